// The text espeak-ng is given, and the way back to the text it came from; see
// SpeechEspeakText.h.
#include "speech/service/SpeechEspeakText.h"

#include <algorithm>
#include <cctype>

#include "base/GraphemeCluster.h"
#include "base/Utf8.h"
#include "speech/service/SpeechMarkup.h"
#include "speech/service/SpeechSymbolSpacing.h"

namespace {

bool IsSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

int SpeechEspeakText::RulesFor(const std::string& identifier)
{
    // Found by fuzzing the Hindi and English voices and probing all the others: the
    // faults are in the engine's switching between languages, which any voice does. The
    // Latvian voices read Cyrillic as a foreign script, and fail on its words as on
    // Greek ones.
    const bool latvian = identifier == "bat/lv" || identifier == "bat/ltg";
    return SpeechSymbolSpacing::IndicRunsApart | SpeechSymbolSpacing::SymbolsApart | SpeechSymbolSpacing::StandIns |
        SpeechSymbolSpacing::ScriptRunsApart | SpeechSymbolSpacing::WordMarksApart |
        (latvian ? SpeechSymbolSpacing::CyrillicWordMarksApart : 0);
}

std::string SpeechEspeakText::Prepare(const std::string& text, bool markup, int spacingRules,
                                      std::vector<uint32_t>& fromChars)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    std::string out;
    out.reserve(n + n / 8);
    fromChars.clear();
    fromChars.reserve(n + 1);
    uint32_t ch = 0;                       // the index of the character of `text` at byte i
    size_t entityBegin = 0, entityEnd = 0; // markup: the entity being copied
    size_t run = 0;                        // bytes since the last white space, tags left out
    size_t dotted = 0;                     // bytes of single letters before a dot since the last line end
    bool afterWordChar = false;
    bool plainWord = false; // the word since the last white space has two letters in a row
    SpeechSymbolSpacing spacing(spacingRules);
    auto put = [&](char c, uint32_t from) {
        fromChars.push_back(from);
        out.push_back(c);
    };
    auto putSpace = [&] {
        put(' ', ch);
        run = 0;
    };
    // Counts `bytes` more of a word, after a space put in first where the word grows too
    // long (not inside an entity, nor before a character that extends the one before,
    // unless it goes on and on).
    auto grow = [&](size_t bytes, uint32_t cp, size_t at) {
        // After a run of dotted letters the word shares their buffer.
        const size_t shared = 2 * dotted < kDottedRunAndWordBytes - 20 ? kDottedRunAndWordBytes - 2 * dotted : 20;
        const size_t soft = dotted ? std::min(kMaxWordBytes, shared) : kMaxWordBytes;
        const size_t hard = dotted ? std::min(kMaxWordBytesHard, shared) : kMaxWordBytesHard;
        if (run > 0 && (at >= entityEnd || at == entityBegin) &&
            ((run + bytes > soft && !GraphemeCluster::Extends(cp)) || run + bytes > hard))
            putSpace();
        run += bytes;
    };
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (markup && i >= entityEnd) {
            if (c == '<') {
                if (const size_t tag = SpeechMarkup::TagLength(text.data(), i, n)) {
                    // Tags go as they are, each character pointing at itself.
                    for (size_t k = i; k < i + tag; ++k) {
                        if (!Utf8::IsContinuation(s[k]))
                            fromChars.push_back(ch++);
                        out.push_back(static_cast<char>(s[k]));
                    }
                    afterWordChar = false;
                    i += tag;
                    continue;
                }
            } else if (c == '&') {
                if (const size_t entity = SpeechMarkup::EntityLength(text.data(), i, n)) {
                    // Spaced as the character it stands for; one with a stand-in is
                    // replaced whole. Otherwise its bytes count as the word's.
                    entityBegin = i;
                    entityEnd = i + entity;
                    const uint32_t value = SpeechMarkup::EntityValue(text.data(), i, entity);
                    const char standIn = spacing.StandInFor(value);
                    if (spacing.Next(standIn ? standIn : value))
                        putSpace();
                    if (standIn) {
                        grow(1, static_cast<unsigned char>(standIn), i);
                        afterWordChar = false;
                        put(standIn, ch);
                        ch += static_cast<uint32_t>(entity);
                        i = entityEnd;
                        continue;
                    }
                }
            }
        }
        const bool inEntity = i >= entityBegin && i < entityEnd;
        size_t len = c < 0x80 ? 1 : std::max<size_t>(1, Utf8::SequenceLength(c));
        if (i + len > n)
            len = 1;
        const size_t next = i + len;
        char standIn = 0; // what the engine gets in place of the character, if not the character
        if (IsSpace(c) || c == 0) {
            spacing.Next(' ');
            run = 0;
            // A line end, or a word of two letters or more, ends the engine's run of dotted letters.
            if (c == '\n' || plainWord)
                dotted = 0;
            plainWord = false;
            afterWordChar = false;
        } else {
            const uint32_t cp = c < 0x80 || len == 1 ? c : Utf8::CodePoint(s + i, len);
            standIn = spacing.StandInFor(cp);
            // An entity was spaced where it begins.
            if (!inEntity && spacing.Next(standIn ? standIn : cp))
                putSpace();
            // A letter on its own before a dot ("U.S.A."): espeak-ng gathers a run of them
            // into one word, through spaces and sentence ends, in a buffer of 80 bytes. A
            // line end stops the run.
            const bool wordChar = c >= 0x80 || std::isalnum(c);
            if (wordChar && !afterWordChar && next < n && s[next] == '.' && (i >= entityEnd || i == entityBegin)) {
                if (dotted + len > kMaxDottedLetterBytes) {
                    put('\n', ch);
                    dotted = run = 0;
                }
                dotted += len;
            }
            plainWord = plainWord || (wordChar && afterWordChar);
            afterWordChar = wordChar;
            grow(len, cp, i);
        }
        if (standIn) {
            put(standIn, ch);
        } else {
            fromChars.push_back(ch);
            if (c == 0)
                out.push_back(' ');
            else
                out.append(text, i, len);
        }
        ++ch;
        i = next;
    }
    fromChars.push_back(ch);
    return out;
}

void SpeechEspeakText::MapBack(const std::vector<uint32_t>& fromChars, int& position, int& length)
{
    if (fromChars.empty())
        return;
    const size_t last = fromChars.size() - 1;
    const size_t index = std::min<size_t>(position > 0 ? static_cast<size_t>(position - 1) : 0, last);
    const size_t end = std::min<size_t>(index + static_cast<size_t>(std::max(length, 0)), last);
    position = static_cast<int>(fromChars[index]) + 1;
    length = static_cast<int>(fromChars[end] - fromChars[index]);
}
