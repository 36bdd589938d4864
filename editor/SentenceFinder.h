// SentenceFinder: where the sentences and paragraphs of a text begin, for moving through
// a text while it is read aloud (Next/Previous Sentence and Paragraph). A paragraph is a
// line that holds more than blanks; a sentence never runs over a line break. Sentence
// ends come from ICU's sentence rules for the text's language, with the abbreviations of
// English, German and French that ICU would take for an end ("Dr.", "z. B.", "M.",
// initials, German ordinals) kept inside their sentence.
//
// The text is read through a callback, a piece at a time around the position asked
// about, so that a move in a very long text costs its paragraph, not the whole text.
// Positions count characters (Unicode code points), as the editor does.
#ifndef NARRIX_EDITOR_SENTENCEFINDER_H
#define NARRIX_EDITOR_SENTENCEFINDER_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SentenceFinder {
public:
    // The characters [from, to) of the text.
    typedef std::function<std::u32string(long from, long to)> TextReader;

    // `length`: the text's length in characters. `language`: an ISO 639 code ("en", "de",
    // "fr", "de-CH"...); empty or unknown languages follow the English rules.
    SentenceFinder(TextReader reader, long length, const std::string& language);
    ~SentenceFinder();

    // The start of the first sentence (paragraph) that begins after `pos`, or -1 when
    // none does.
    long NextSentence(long pos);
    long NextParagraph(long pos);
    // The start of the sentence (paragraph) before the one that holds `pos`; when that
    // one is the first, its own start; -1 for a text with nothing but blanks. A position
    // among the blanks between two of them belongs to the one before.
    long PreviousSentence(long pos);
    long PreviousParagraph(long pos);

    // Where the sentences of `paragraph` begin, as offsets into it, in order; the first
    // is its first character that is not blank.
    std::vector<long> SentenceStarts(const std::u32string& paragraph) const;

private:
    struct Line {
        long from = 0; // first character
        long to = 0;   // the line break after it, or the text's end
    };
    // The line that holds `pos` (a position on a line break belongs to the line it ends).
    Line LineAt(long pos);
    // The first (last) line after (before) `line` that holds more than blanks; a line
    // with `from` < 0 when there is none.
    Line NextTextLine(const Line& line);
    Line PreviousTextLine(const Line& line);
    bool HasText(const Line& line);
    // The sentence starts of a line, as text positions.
    std::vector<long> LineSentenceStarts(const Line& line);
    std::u32string Read(long from, long to);
    bool AbbreviationBefore(const std::u32string& text, long end) const;

    TextReader m_reader;
    long m_length;
    std::string m_language;
    struct Breaker;
    std::unique_ptr<Breaker> m_breaker;
};

#endif
