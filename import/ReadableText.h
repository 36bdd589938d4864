// ReadableText: builds the text of an import from the pieces a file format's reader
// finds, the way a person would read them aloud. Runs of white space become one space,
// paragraphs are separated by one empty line and lines by a line end, with nothing
// before the first word or after the last; control characters never get in, and bytes
// that are not UTF-8 become U+FFFD. Breaks asked for between pieces only take effect
// before the next word, so a reader may ask for them freely.
//
// It also keeps the chapter marks: a reader says where a chapter (or a heading of some
// level) begins, and the outline gets the marks of the level that structures the text.
#ifndef NARRIX_IMPORT_READABLETEXT_H
#define NARRIX_IMPORT_READABLETEXT_H

#include <cstddef>
#include <string>
#include <vector>

#include "import/BookOutline.h"

class ReadableText {
public:
    explicit ReadableText(size_t maxBytes);

    // Room for about this many bytes of text (no more than the limit), so that a long
    // text is not copied each time it outgrows its buffer. Pages not written cost nothing.
    void Reserve(size_t bytes) { m_text.reserve(bytes < m_max ? bytes : m_max); }

    // Flowing text: white space (space, tab, line ends) separates words and is collapsed.
    void Append(const char* utf8, size_t size);
    void Append(const std::string& utf8) { Append(utf8.data(), utf8.size()); }
    // Text whose lines and spaces count (preformatted text, plain text): line ends
    // (LF, CR LF, CR) end lines, a form feed or U+2029 ends a paragraph, spaces and tabs
    // stay as they are.
    void AppendPreformatted(const char* utf8, size_t size);
    // A word boundary between two pieces that are not separated by white space of their
    // own (two table cells on a line, an image between words).
    void Space();
    // The next text starts a new line / a new paragraph.
    void LineBreak();
    void ParagraphBreak();

    // A chapter or heading of `level` (1 is the highest) begins with the next text.
    // Without a title the chapter is named by its first line. With `titleLine`, the title
    // is written as the chapter's first line unless that line already says it. Level 0
    // marks no chapter: it only puts a title line (a document's title) there.
    void MarkChapter(int level, const std::string& title = std::string(), bool titleLine = false);

    // The text so far is past the limit: what came after it was not kept.
    bool Overflowed() const { return m_overflow; }
    bool Empty() const { return m_text.empty(); }
    // The text's bytes so far (the last line may still be completed).
    const std::string& Text() const { return m_text; }

    // Hands the text over with the chapter marks of one level: the highest level that
    // marks at least two places, else the highest there is. The builder is empty after it.
    void Finish(std::string* text, std::vector<BookChapter>* chapters);

    // A title as one line: white space collapsed, control characters dropped.
    static std::string OneLine(const std::string& text);

private:
    struct Mark {
        size_t byte;       // where the chapter's first line starts
        int level;
        std::string title; // empty: its first line, once complete
        bool titleLine;
        bool open;         // the first line is still being written
    };

    // Writes the break and space asked for before the next word.
    void BeforeWord();
    void Put(const char* bytes, size_t size);
    // The character at `p` that is not simply copied: a byte that is not UTF-8 (U+FFFD),
    // a no-break space (a space), a line or paragraph separator, or one that is dropped.
    void AppendSpecial(const unsigned char*& p, const unsigned char* end);
    // The first line of the chapters whose marks wait for it is complete.
    void CloseMarks();
    bool Room(size_t size);

    std::string m_text;
    size_t m_max;
    bool m_overflow = false;
    int m_pendingBreak = 0; // 0 none, 1 line, 2 paragraph
    bool m_pendingSpace = false;
    std::string m_pendingSpaces; // preformatted spaces and tabs, written before the next word
    bool m_pendingMark = false;
    std::vector<Mark> m_marks;
    size_t m_openMarks = 0; // marks at the end of m_marks whose first line is open
    size_t m_lineStart = 0; // where the last line begins
};

#endif
