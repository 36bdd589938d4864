// SRT, WebVTT and LRC from rendered word positions; see TimedTextWriter.h.
#include "export/TimedTextWriter.h"

#include <algorithm>
#include <cstdio>

#include "export/AudiobookPlan.h"

namespace {

// Turns the sample positions of rendered words into subtitles or lyrics. The text is first cut
// into sentences by AudiobookPlan, and the words falling in each become one or more cues; the cues
// are then written in order, with times computed from samples. Word offsets are bytes of the same
// text that is passed in, and both words and sentences are walked forward once, so the words must
// come in text order. SRT and WebVTT share the layout of cues and lines, while LRC gets one line
// for each sentence.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t Characters(const std::string& s)
{
    size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte "é" is one character.
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Blanks collapsed to one space.
std::string Collapse(const std::string& text, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (IsBlank(text[i])) {
            // Blanks at the start vanish, but one at the end stays as a single space; Write needs
            // it to join pieces and to find places for a line break.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EscapeVtt(const std::string& s)
{
    std::string out;
    // One pass over the source characters, so the '&' of an entity just written is not escaped
    // again.
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// One cue: words [first, last) of the list, the text's bytes [from, to).
struct Cue {
    size_t first, last;
    size_t from, to;
};

} // namespace

bool TimedTextWriter::Parse(const std::string& name, TimedTextFormat& format)
{
    // An unknown name leaves `format` unchanged.
    if (name == "none")
        format = TimedTextFormat::None;
    else if (name == "srt")
        format = TimedTextFormat::Srt;
    else if (name == "vtt" || name == "webvtt")
        format = TimedTextFormat::WebVtt;
    else if (name == "lrc")
        format = TimedTextFormat::Lrc;
    else
        return false;
    return true;
}

const char* TimedTextWriter::Extension(TimedTextFormat format)
{
    switch (format) {
    case TimedTextFormat::Srt: return "srt";
    case TimedTextFormat::WebVtt: return "vtt";
    case TimedTextFormat::Lrc: return "lrc";
    default: return "";
    }
}

std::string TimedTextWriter::Time(TimedTextFormat format, uint64_t ms)
{
    char buffer[32];
    // LRC has no hours field, so its minutes run past 59, and its hundredths are cut off, not
    // rounded: 3725678 ms gives "62:05.67". The same time is "01:02:05,678" in SRT and
    // "01:02:05.678" in WebVTT.
    if (format == TimedTextFormat::Lrc) {
        std::snprintf(buffer, sizeof buffer, "%02llu:%02llu.%02llu", static_cast<unsigned long long>(ms / 60000),
                      static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms / 10 % 100));
    } else {
        std::snprintf(buffer, sizeof buffer, "%02llu:%02llu:%02llu%c%03llu",
                      static_cast<unsigned long long>(ms / 3600000), static_cast<unsigned long long>(ms / 60000 % 60),
                      static_cast<unsigned long long>(ms / 1000 % 60), format == TimedTextFormat::Srt ? ',' : '.',
                      static_cast<unsigned long long>(ms % 1000));
    }
    return buffer;
}

std::string TimedTextWriter::Write(TimedTextFormat format, const std::string& text,
                                   const std::vector<SpeechRenderedWord>& words, int sampleRate, uint64_t frames,
                                   const std::string& title)
{
    if (format == TimedTextFormat::None || sampleRate <= 0)
        return std::string();
    // Rounds to the nearest millisecond by adding half the rate before dividing: at 22050 Hz,
    // sample 12 (0.54 ms) gives (12000 + 11025) / 22050 = 1.
    const auto ms = [&](uint64_t sample) { return (sample * 1000 + static_cast<uint64_t>(sampleRate) / 2) / sampleRate; };
    const auto wordEnd = [&](size_t w) { return static_cast<size_t>(words[w].offset) + words[w].length; };

    // The cues: each sentence's words, a sentence longer than a cue holds cut before the
    // word that would not fit.
    std::vector<Cue> cues;
    const size_t maxChars = kLineLength * kCueLines;
    size_t w = 0;
    for (const auto& sentence : AudiobookPlan::Sentences(text, 0, text.size())) {
        // A word belongs to the sentence in which it starts. Words that start between two
        // sentences are passed over, and a sentence without words gets no cue.
        while (w < words.size() && words[w].offset < sentence.first)
            ++w;
        const size_t first = w;
        while (w < words.size() && words[w].offset < sentence.second)
            ++w;
        if (first == w)
            continue;
        const bool whole = format == TimedTextFormat::Lrc;
        size_t cueFirst = first, cueFrom = sentence.first;
        // Starts at the second word, so that a cue holds at least one word even if that word alone
        // is too long. The length is measured up to the end of word k with blanks collapsed, as it
        // will be written.
        for (size_t k = first + 1; k < w && !whole; ++k) {
            if (Characters(Collapse(text, cueFrom, wordEnd(k))) > maxChars) {
                cues.push_back({cueFirst, k, cueFrom, words[k].offset});
                cueFirst = k;
                cueFrom = words[k].offset;
            }
        }
        cues.push_back({cueFirst, w, cueFrom, sentence.second});
    }

    std::string out;
    if (format == TimedTextFormat::WebVtt)
        out = "WEBVTT\n\n";
    else if (format == TimedTextFormat::Lrc && !title.empty())
        out = "[ti:" + Collapse(title, 0, title.size()) + "]\n";
    for (size_t c = 0; c < cues.size(); ++c) {
        const Cue& cue = cues[c];
        const uint64_t start = ms(words[cue.first].sample);
        // A cue lasts until the next one starts, and the last until the end of the audio, so text
        // stays up through pauses. The minimum of 1 ms keeps the end after the start when two cues
        // begin in the same millisecond.
        const uint64_t end = std::max(start + 1, ms(c + 1 < cues.size() ? words[cues[c + 1].first].sample : frames));
        if (format == TimedTextFormat::Lrc) {
            out += "[" + Time(format, start) + "]" + Collapse(text, cue.from, cue.to) + "\n";
            continue;
        }
        // Pieces between the words' starts; the line break goes at the blank nearest the
        // middle of a cue longer than a line.
        std::vector<std::string> pieces; // pieces[i]: from word i's start (the cue's start for 0)
        for (size_t k = cue.first; k < cue.last; ++k) {
            // The first piece begins at the cue's start, which keeps an opening quote before the
            // first word; each piece also takes the punctuation and blank that follow its word.
            const size_t from = k == cue.first ? cue.from : words[k].offset;
            const size_t to = k + 1 < cue.last ? words[k + 1].offset : cue.to;
            pieces.push_back(Collapse(text, from, std::max(from, to)));
        }
        size_t total = 0;
        for (const std::string& p : pieces)
            total += Characters(p);
        // 0 means no line break, as the first piece can't follow one.
        size_t breakBefore = 0, best = total;
        if (total > kLineLength) {
            size_t before = 0;
            for (size_t i = 1; i < pieces.size(); ++i) {
                before += Characters(pieces[i - 1]);
                // With a total of 50 the middle is 25: a break after 20 characters is 5 away, one
                // after 28 is 3 away and wins. The larger value is the one subtracted from, as
                // these are unsigned.
                const size_t distance = before > total / 2 ? before - total / 2 : total / 2 - before;
                if (!pieces[i - 1].empty() && pieces[i - 1].back() == ' ' && distance < best) {
                    best = distance;
                    breakBefore = i;
                }
            }
        }
        std::string body;
        for (size_t i = 0; i < pieces.size(); ++i) {
            std::string piece = pieces[i];
            // The line break takes the place of this blank.
            if (i + 1 == breakBefore && !piece.empty() && piece.back() == ' ')
                piece.pop_back();
            if (i + 1 == pieces.size())
                while (!piece.empty() && piece.back() == ' ')
                    piece.pop_back();
            if (i == breakBefore && i > 0)
                body += '\n';
            if (format == TimedTextFormat::WebVtt) {
                // The first word needs no time tag, since the cue's own start is its time. The tag
                // is added outside EscapeVtt, which would turn its angle brackets into text.
                if (i > 0)
                    body += "<" + Time(format, ms(words[cue.first + i].sample)) + ">";
                body += EscapeVtt(piece);
            } else {
                body += piece;
            }
        }
        if (format == TimedTextFormat::Srt)
            out += std::to_string(c + 1) + "\n";
        // The empty line ends the cue in both formats. The body can't hold one of its own, because
        // Collapse has turned the text's line breaks into spaces.
        out += Time(format, start) + " --> " + Time(format, end) + "\n" + body + "\n\n";
    }
    return out;
}
