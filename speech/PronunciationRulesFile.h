// PronunciationRulesFile: the file of pronunciation rules that the window, its
// Pronunciation dialog and narrix-export share, read and written as people keep it.
//
// $XDG_CONFIG_HOME/narrix/pronunciation.tsv (else ~/.config/narrix/pronunciation.tsv),
// UTF-8, one rule a line: from, to, flags and language, separated by tabs. The flags
// are any of w (whole word), c (match case) and r (regular expression); an empty
// language means every voice. Fields missing at the end of a line count as empty, so a
// rule survives an editor that trims trailing tabs. Lines that start with '#' are
// comments; blank lines are kept too. A line that cannot be a rule (too few or too many
// fields, an unknown flag, a bad expression, bytes that are not UTF-8) is reported with
// its number and skipped, and the rules around it still count.
//
// Writing keeps what people wrote: the file's head (the lines before the first rule, up
// to the last blank line among them, or all of them without one) stays at the top; the
// comments and skipped lines before a rule go with it when it moves (and on to the next
// rule when it is removed); those after the last rule stay at the end.
#ifndef NARRIX_SPEECH_PRONUNCIATIONRULESFILE_H
#define NARRIX_SPEECH_PRONUNCIATIONRULESFILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "speech/service/SpeechSynthesis.h"

class PronunciationRulesFile {
public:
    // A line that was skipped: its number (from 1) and why (English).
    struct Problem {
        int line;
        std::string message;
    };

    // A larger file is not read.
    static const size_t kMaxBytes = 16 << 20;

    // Where the rules live for this user.
    static std::string DefaultPath();

    // Reads `path`. A file that does not exist holds no rules. False, with `error`
    // (English) and no rules, when it exists and cannot be read.
    bool Load(const std::string& path, std::string& error);
    // Takes the bytes of a rules file.
    void Parse(const std::string& bytes);
    // Writes the rules to `path`, making its folder if needed; the old file stays as it
    // was when anything fails (false, with `error`).
    bool Save(const std::string& path, std::string& error) const;
    // The file's text as Save writes it.
    std::string Format() const;
    // One rule as a line of the file (without the line end).
    static std::string FormatRule(const SpeechPronunciationRule& rule);

    const std::vector<Problem>& Problems() const { return m_problems; }

    // The rules, in order.
    std::vector<SpeechPronunciationRule> Rules() const;
    size_t Count() const { return m_entries.size(); }
    const SpeechPronunciationRule& At(size_t index) const { return m_entries[index].rule; }
    void Set(size_t index, const SpeechPronunciationRule& rule) { m_entries[index].rule = rule; }
    // Puts `rule` at `index` (Count() appends).
    void Insert(size_t index, const SpeechPronunciationRule& rule);
    void Remove(size_t index);
    // Swaps the rule at `index` with the one after it.
    void SwapWithNext(size_t index);

private:
    struct Entry {
        SpeechPronunciationRule rule;
        std::vector<std::string> linesBefore;
    };

    bool m_read = false; // the file had something in it
    std::vector<std::string> m_top, m_bottom;
    std::vector<Entry> m_entries;
    std::vector<Problem> m_problems;
};

#endif
