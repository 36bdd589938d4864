// Where sentences and paragraphs begin: the sentence ends of English, German and French
// with their abbreviations, the moves to the next and previous sentence and paragraph,
// and a move in a long text reading only around the position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/SentenceFinder.h"

namespace {

// Expects well-formed UTF-8 and does not check continuation bytes. For the two bytes C3 BC, n is
// 2, C3 & 1F gives 3, and 3 << 6 joined with 3C gives FC, the letter ü.
std::u32string U32(const std::string& utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        // Plain char may be signed; bytes from 80 up would then be negative and pass the first
        // comparison as ASCII.
        const unsigned char c = utf8[i];
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (utf8[i + k] & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

// Lets a SentenceFinder read its text through a callback and adds up how much it asks for. The
// callback holds this, so a Finder must stay where it was built: a copy's finder would still read
// from the original.
struct Finder {
    explicit Finder(const std::u32string& t, const std::string& language = "en")
        : text(t), finder(
                       [this](long from, long to) {
                           // Counts characters requested, so a stretch read twice counts twice.
                           read += to - from;
                           return text.substr(size_t(from), size_t(to - from));
                       },
                       long(t.size()), language)
    {
    }
    // Members are initialised in this order: the text and the counter are ready before the finder
    // that may call back into them.
    std::u32string text;
    long read = 0;
    SentenceFinder finder;
};

// Each case marks with '|' where a sentence must begin; the text is the case without them.
TEST(SentenceFinder, SentencesEndWhereTheLanguageEndsThem)
{
    struct Case {
        const char* language;
        const char* marked;
    } cases[] = {
        {"en", "|Dr. Smith met Mr. Jones at 5 p.m. today. |Then they left! |Really? |Yes."},
        {"en", "|J. R. R. Tolkien wrote it, e.g. this one. |So do I. |No. 5 is here. |He said No. |Fine."},
        {"en", "|It costs 3.50 dollars. |The U.S. |(A remark in brackets.) |\"A quote.\" |End"},
        {"en-GB", "  |Leading blanks are not a sentence.   |Trailing ones belong to it.   "},
        {"de", "|Das ist z. B. ein Satz. |Dr. Müller kam um 5 Uhr, d. h. pünktlich. |Es gibt u. a. Äpfel."},
        {"de", "|Prof. Dr. Meier sagt das. |Der 3. Oktober ist ein Feiertag. |Nr. 5 ist da. |Vgl. S. 12."},
        {"de", "|Er sagte: »Hallo.« |Dann ging er. |Sie antwortete: „Gut.“ |Ende."},
        {"fr", "|M. Dupont et Mme Durand sont là. |Ils sont arrivés, c.-à-d. hier. |Voir p. 5 pour plus."},
        {"fr", "|Le Dr Martin a dit : « Bonjour. » |Puis il est parti. |Mlle Roux aussi."},
        {"",
         "|\xF0\x9F\x98\x80 Emoji before. |Gr\xC3\xBC\xC3\x9F"
         "e danach."},
    };
    for (const Case& c : cases) {
        std::u32string text;
        std::vector<long> expected;
        // A marker records the length of the text so far and is itself left out: "|Yes. |No."
        // gives the text "Yes. No." and the starts 0 and 5. Offsets count code points, so the
        // emoji case moves on by one for its four bytes.
        for (char32_t ch : U32(c.marked)) {
            if (ch == U'|')
                expected.push_back(long(text.size()));
            else
                text += ch;
        }
        Finder f(text, c.language);
        EXPECT_EQ(f.finder.SentenceStarts(text), expected) << c.marked;
    }
}

TEST(SentenceFinder, MovesBySentenceAndByParagraph)
{
    const std::u32string text = U"First one. Second one.\n\n  Third here. Fourth!\nFifth line.\n";
    Finder f(text);
    // Finds the first occurrence, so each word used must be unique up to there. The blank line is
    // at 22 + 1 = 23, the blanks before "Third" begin at 24 and the word itself is at 26.
    auto at = [&](const char32_t* word, long plus = 0) { return long(text.find(word)) + plus; };
    enum Move {
        NextS,
        PrevS,
        NextP,
        PrevP
    };
    // A backward move goes to the start of the unit before the current one, not to the current
    // one's own start: from inside "Second" it lands on "First". With nothing further on, forward
    // moves give -1, while backward moves stay at the first start. A single newline is enough to
    // end a paragraph.
    struct Case {
        Move move;
        long pos;
        long expected;
    } cases[] = {
        {NextS, at(U"First"), at(U"Second")},
        {NextS, at(U"Second", 3), at(U"Third")}, // over the blank line
        {NextS, at(U"Fourth", 2), at(U"Fifth")},
        {NextS, at(U"Fifth"), -1},
        {PrevS, at(U"Second", 2), at(U"First")},
        {PrevS, at(U"First", 3), at(U"First")}, // the first has none before it
        {PrevS, at(U"Third"), at(U"Second")},
        {PrevS, at(U"\n\n", 1), at(U"First")}, // the blank line belongs to "Second one."
        {PrevS, at(U"Fifth", 4), at(U"Fourth")},
        {NextP, at(U"First"), at(U"Third")},
        {NextP, at(U"  Third"), at(U"Third")}, // from the blanks before it
        {NextP, at(U"Fourth"), at(U"Fifth")},
        {NextP, at(U"Fifth"), -1},
        {PrevP, at(U"Fourth"), at(U"First")},
        {PrevP, at(U"First"), at(U"First")},
        {PrevP, at(U"Fifth", 2), at(U"Third")},
        {PrevP, at(U"  Third"), at(U"First")},
    };
    for (const Case& c : cases) {
        // No case expects -2, whereas -1 is a real answer, so a move left out of the switch cannot
        // pass unnoticed.
        long got = -2;
        switch (c.move) {
        case NextS: got = f.finder.NextSentence(c.pos); break;
        case PrevS: got = f.finder.PreviousSentence(c.pos); break;
        case NextP: got = f.finder.NextParagraph(c.pos); break;
        case PrevP: got = f.finder.PreviousParagraph(c.pos); break;
        }
        EXPECT_EQ(got, c.expected) << "move " << c.move << " from " << c.pos;
    }

    // With only blanks there is no start to fall back on, so the backward moves give -1 here too.
    Finder blank(U"  \n\n \n");
    EXPECT_EQ(blank.finder.NextSentence(0), -1);
    EXPECT_EQ(blank.finder.PreviousSentence(3), -1);
    EXPECT_EQ(blank.finder.NextParagraph(0), -1);
    EXPECT_EQ(blank.finder.PreviousParagraph(5), -1);
}

TEST(SentenceFinder, AMoveInALongTextReadsOnlyAroundIt)
{
    std::u32string text;
    for (int i = 0; i < 20000; ++i)
        text += U"A paragraph of a long book. It has two sentences.\n";
    // One paragraph longer than the pieces the text is read in.
    const long longOne = long(text.size());
    // 400 times 25 characters make 10000 without a newline, so finding either end of this
    // paragraph takes more than a short look around.
    for (int i = 0; i < 400; ++i)
        text += U"Words that go on and on. ";
    text += U"\nThe end.";
    Finder f(text);
    const long middle = 10000 * 51 + 3; // in "A paragraph" of the line 10000
    const long next = f.finder.NextSentence(middle);
    EXPECT_EQ(text.substr(size_t(next), 11), U"It has two ");
    // The whole text is 1010009 characters, so the limit allows less than a tenth of it. The moves
    // further down are checked for their result only.
    EXPECT_LT(f.read, 100000) << "of " << text.size();

    const long sentence = 25; // "Words that go on and on. "
    EXPECT_EQ(f.finder.NextSentence(longOne + 300 * sentence + 3), longOne + 301 * sentence);
    // Starts in the long paragraph's first sentence, so the move has to cross the newline back
    // into the last short line, to 999978.
    EXPECT_EQ(f.finder.PreviousSentence(longOne + 2), long(text.rfind(U"It has", size_t(longOne))));
    // Passes over almost the whole long paragraph, from 1000005 to 1010001; the next line makes
    // the same journey backwards.
    EXPECT_EQ(f.finder.NextParagraph(longOne + 5), long(text.rfind(U"The end.")));
    EXPECT_EQ(f.finder.PreviousParagraph(long(text.size()) - 2), longOne);
}

} // namespace
