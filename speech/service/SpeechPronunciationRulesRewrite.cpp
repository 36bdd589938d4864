// Pronunciation rules rewriting a segment: the rules that may match it, each applied to
// the whole piece, tags of markup kept, and where each byte of the result came from; see
// SpeechPronunciationRules.h.
#include "speech/service/SpeechPronunciationRules.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/Utf8.h"
#include "speech/service/SpeechMarkup.h"
#include "speech/service/SpeechPronunciationRulesParts.h"

namespace {

// The length in bytes of the UTF-8 character at `at`.
size_t CharLength(const std::string& text, size_t at)
{
    size_t n = 1;
    while (at + n < text.size() && Utf8::IsContinuation(static_cast<unsigned char>(text[at + n])))
        ++n;
    return n;
}

} // namespace

void SpeechPronunciationRules::Candidates(const std::string& text, const std::vector<char>& applies, long after,
                                          std::vector<size_t>& found) const
{
    const Compiled& c = *m_compiled;
    found.clear();
    auto take = [&](size_t rule) {
        if (static_cast<long>(rule) > after && applies[c.languageOf[rule]])
            found.push_back(rule);
    };
    for (size_t rule : c.outsideSet)
        take(rule);
    if (c.set) {
        thread_local std::vector<int> hits;
        RE2::Set::ErrorInfo info;
        if (c.set->Match(text, &hits, &info)) {
            for (int hit : hits)
                take(c.setRule[static_cast<size_t>(hit)]);
        } else if (info.kind != RE2::Set::kNoError) {
            // The set ran out of memory for its cache: every rule is tried.
            for (size_t rule : c.setRule)
                take(rule);
        }
    }
    std::sort(found.begin(), found.end());
}

bool SpeechPronunciationRules::Apply(const Rule& rule, Piece& piece, Scratch& scratch)
{
    // The piece's text is framed by two line ends (see Piece): a match lies between them;
    // a whole-word rule looks at the characters on either side, framing included.
    const std::string& text = piece.text;
    const re2::StringPiece input(text);
    const size_t last = text.size() - 1;
    const bool wholeWord = rule.wholeWord;
    std::vector<re2::StringPiece>& groups = scratch.groups;
    groups.resize(static_cast<size_t>(rule.submatches));
    Piece& out = scratch.spare;
    out.text.clear();
    out.origin.clear();
    size_t copied = 0, at = 1;
    bool changed = false;
    while (at < last) {
        size_t from = at;
        if (wholeWord) {
            // The search starts at the character before, which may not be part of a word.
            --from;
            while (from > 0 && Utf8::IsContinuation(static_cast<unsigned char>(text[from])))
                --from;
        }
        if (!rule.re->Match(input, from, wholeWord ? text.size() : last, RE2::UNANCHORED, groups.data(),
                            rule.submatches))
            break;
        const re2::StringPiece& whole = groups[0];
        size_t begin = static_cast<size_t>(whole.data() - text.data());
        size_t end = begin + whole.size();
        if (wholeWord) {
            // Without the characters on either side (one each).
            begin += CharLength(text, begin);
            do
                --end;
            while (end > begin && Utf8::IsContinuation(static_cast<unsigned char>(text[end])));
        }
        if (end == begin) {
            // An empty match replaces nothing: look on from the next character.
            at = begin + CharLength(text, begin);
            continue;
        }
        out.text.append(text, copied, begin - copied);
        out.origin.insert(out.origin.end(), piece.origin.begin() + static_cast<long>(copied),
                          piece.origin.begin() + static_cast<long>(begin));
        // What the rule puts in stands for everything its match stood for.
        Piece::Origin fresh = {piece.origin[begin].begin, piece.origin[begin].end, 0, 0, true};
        for (size_t i = begin + 1; i < end; ++i) {
            fresh.begin = std::min(fresh.begin, piece.origin[i].begin);
            fresh.end = std::max(fresh.end, piece.origin[i].end);
        }
        const size_t before = out.text.size();
        for (const Part& part : rule.to) {
            if (part.group < 0) {
                out.text += part.text;
            } else {
                if (part.group == 0) {
                    out.text.append(text, begin, end - begin);
                } else {
                    const re2::StringPiece& g = groups[static_cast<size_t>(part.group)];
                    if (g.data())
                        out.text.append(g.data(), g.size());
                }
            }
        }
        out.origin.insert(out.origin.end(), out.text.size() - before, fresh);
        copied = at = end;
        changed = true;
    }
    if (!changed)
        return false;
    out.text.append(text, copied, std::string::npos);
    out.origin.insert(out.origin.end(), piece.origin.begin() + static_cast<long>(copied), piece.origin.end());
    piece.text.swap(out.text);
    piece.origin.swap(out.origin);
    return true;
}

bool SpeechPronunciationRules::RewritePiece(Piece& piece, const std::vector<char>& applies, Scratch& scratch,
                                            bool candidatesKnown) const
{
    bool changed = false;
    std::vector<size_t>& candidates = scratch.candidates;
    if (!candidatesKnown)
        Candidates(piece.text, applies, -1, candidates);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const size_t rule = candidates[i];
        if (!Apply(m_compiled->rules[rule], piece, scratch))
            continue;
        changed = true;
        // The rules after this one see the text it left.
        Candidates(piece.text, applies, static_cast<long>(rule), candidates);
        i = static_cast<size_t>(-1);
    }
    return changed;
}

bool SpeechPronunciationRules::Rewrite(const std::string& text, bool markup,
                                       const std::vector<std::string>& voiceLanguages, SpeechRewrittenText& out) const
{
    const Compiled& c = *m_compiled;
    if (c.rules.empty() || text.empty())
        return false;
    thread_local Scratch scratch;
    std::vector<char> applies(c.languages.size()); // by language
    bool any = false;
    for (size_t i = 0; i < c.languages.size(); ++i)
        any |= (applies[i] = Applies(c.languages[i], voiceLanguages)) != 0;
    if (!any)
        return false;
    // Plain text that no rule may match is the common case, and costs one pass.
    if (!markup) {
        Candidates(text, applies, -1, scratch.candidates);
        if (scratch.candidates.empty())
            return false;
    }
    if (!Utf8::IsValid(text))
        return false;

    // The text in runs: tags (markup only) and the text between them, each character
    // of which (an entity as the one it stands for) keeps where it came from.
    const char* t = text.data();
    uint32_t chars = 0;
    bool changed = false;
    const Piece::Origin frame = {0, 0, 0, 0, false};
    scratch.used = 0;
    for (size_t i = 0; i < text.size();) {
        if (scratch.used == scratch.runs.size())
            scratch.runs.emplace_back();
        Scratch::Run& run = scratch.runs[scratch.used++];
        run.begin = run.end = i;
        run.firstChar = chars;
        run.tag = run.changed = false;
        run.piece.text.clear();
        run.piece.origin.clear();
        const size_t tag = markup ? SpeechMarkup::TagLength(t, i, text.size()) : 0;
        if (tag) {
            run.tag = true;
            run.end = i + tag;
            for (size_t k = i; k < run.end; ++k)
                chars += !Utf8::IsContinuation(static_cast<unsigned char>(t[k]));
        } else {
            Piece& p = run.piece;
            p.text.reserve(text.size() + 2);
            p.origin.reserve(text.size() + 2);
            p.text.push_back('\n');
            p.origin.push_back(frame);
            size_t k = i;
            while (k < text.size() && !(markup && t[k] == '<' && SpeechMarkup::TagLength(t, k, text.size()))) {
                const size_t entity = markup && t[k] == '&' ? SpeechMarkup::EntityLength(t, k, text.size()) : 0;
                const size_t before = p.text.size();
                size_t length;
                uint32_t count;
                if (entity) {
                    Utf8::Append(p.text, SpeechMarkup::EntityValue(t, k, entity));
                    length = entity;
                    count = static_cast<uint32_t>(entity); // entities are ASCII
                } else {
                    length = std::max<size_t>(1, Utf8::SequenceLength(static_cast<unsigned char>(t[k])));
                    p.text.append(t + k, length);
                    count = 1;
                }
                p.origin.insert(p.origin.end(), p.text.size() - before,
                                {chars, chars + count, static_cast<uint32_t>(k), static_cast<uint8_t>(length), false});
                chars += count;
                k += length;
            }
            p.text.push_back('\n');
            p.origin.push_back(frame);
            run.end = k;
            // Plain text: the one run is the whole text, whose candidates are known.
            run.changed = RewritePiece(p, applies, scratch, !markup);
            changed |= run.changed;
        }
        i = run.end;
    }
    if (!changed)
        return false;

    out.Clear(chars, text.size() + text.size() / 2);
    for (size_t r = 0; r < scratch.used; ++r) {
        const Scratch::Run& run = scratch.runs[r];
        if (!run.changed) {
            out.AppendOriginal(t + run.begin, run.end - run.begin, run.firstChar);
            continue;
        }
        const Piece& p = run.piece;
        for (size_t i = 1; i + 1 < p.text.size();) {
            const Piece::Origin& o = p.origin[i];
            size_t length = CharLength(p.text, i);
            if (!o.fresh) {
                // Characters no rule touched, in the form they had: as many as follow
                // one another in the original at once.
                size_t sourceEnd = o.source + o.sourceBytes;
                while (i + length + 1 < p.text.size() && !p.origin[i + length].fresh &&
                       p.origin[i + length].source == sourceEnd) {
                    sourceEnd += p.origin[i + length].sourceBytes;
                    length += CharLength(p.text, i + length);
                }
                out.AppendOriginal(t + o.source, sourceEnd - o.source, o.begin);
            } else {
                const char c = p.text[i];
                const char* escape = !markup ? nullptr
                    : c == '<'               ? "&lt;"
                    : c == '>'               ? "&gt;"
                    : c == '&'               ? "&amp;"
                                             : nullptr;
                if (escape)
                    out.Append(escape, std::char_traits<char>::length(escape), {o.begin, o.end});
                else
                    out.Append(p.text.data() + i, length, {o.begin, o.end});
            }
            i += length;
        }
    }
    return true;
}
