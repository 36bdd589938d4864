// The pronunciation rules file: what each kind of line gives (rules, comments, lines
// skipped with their numbers and reasons), what a rewrite keeps of what people wrote
// when rules are added, removed and moved, and where the file lives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "speech/PronunciationRulesFile.h"

namespace {

std::vector<std::string> RuleLines(const PronunciationRulesFile& file)
{
    std::vector<std::string> lines;
    for (const SpeechPronunciationRule& r : file.Rules())
        lines.push_back(PronunciationRulesFile::FormatRule(r));
    return lines;
}

// A temporary folder, removed with what is in it.
struct Folder {
    Folder()
    {
        char name[] = "/tmp/narrix-rules-test.XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

// Sets an environment variable for a scope (unset: null).
struct Environment {
    Environment(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }
    const char* m_name;
    bool m_had;
    std::string m_old;
};

} // namespace

TEST(PronunciationRulesFile, EachLineIsARuleACommentOrAProblemWithItsNumber)
{
    struct Case {
        std::string line;
        std::string rule;    // as the file writes it back; empty: no rule
        std::string problem; // the start of it; empty: none
    };
    const Case cases[] = {
        {"SQL\tsequel\tw\t", "SQL\tsequel\tw\t", ""},
        {"US\tUnited States\twc\ten", "US\tUnited States\twc\ten", ""},
        {"(\\d+) ?km\t$1 kilometres\trw\t", "(\\d+) ?km\t$1 kilometres\twr\t", ""},
        // Fields missing at the end are empty: no flags, every voice.
        {"Narrix\tnarrates\tw", "Narrix\tnarrates\tw\t", ""},
        {"Narrix\tnarrates", "Narrix\tnarrates\t\t", ""},
        {"um\t\tw\t", "um\t\tw\t", ""}, // an empty "to" drops the word
        {"Grüß"
         "e\thello\tw\tde\r",
         "Grüß"
         "e\thello\tw\tde",
         ""},
        {"# a comment\twith a tab", "", ""},
        {"   ", "", ""},
        {"SQL sequel w", "", "no tab; a rule is from, to, flags and language"},
        {"a\tb\tw\ten\textra", "", "5 fields; a rule is from, to, flags and language"},
        {"a\tb\twx\t", "", "unknown flag 'x'; the flags are w (whole word), c (match case) and r"},
        {"(abc\tx\tr\t", "", "the regular expression is not valid: missing )"},
        {"(a)b\t$2\tr\t", "", "the replacement uses group $2"},
        {"\tx\tw\t", "", "the text to find is empty"},
        {"a\tb\tw\ten gb", "", "the language \"en gb\" is not a language code"},
        {"caf\xE9\tcoffee\tw\t", "", "not UTF-8 text"}, // Latin-1
    };
    // Each line alone, then all of them in one file, where the numbers must hold.
    std::string all;
    std::vector<std::string> rules;
    std::vector<std::string> problems;
    int number = 0;
    for (const Case& c : cases) {
        PronunciationRulesFile file;
        file.Parse(c.line + "\n");
        EXPECT_EQ(c.rule.empty() ? std::vector<std::string>() : std::vector<std::string>{c.rule}, RuleLines(file))
            << c.line;
        ASSERT_EQ(c.problem.empty() ? 0u : 1u, file.Problems().size()) << c.line;
        if (!c.problem.empty()) {
            EXPECT_EQ(1, file.Problems()[0].line);
            EXPECT_EQ(c.problem, file.Problems()[0].message.substr(0, c.problem.size())) << c.line;
            problems.push_back(std::to_string(number + 1) + ": " + file.Problems()[0].message);
        }
        if (!c.rule.empty())
            rules.push_back(c.rule);
        all += c.line + "\n";
        ++number;
    }
    PronunciationRulesFile file;
    file.Parse("﻿" + all);
    EXPECT_EQ(rules, RuleLines(file));
    std::vector<std::string> found;
    for (const auto& p : file.Problems())
        found.push_back(std::to_string(p.line) + ": " + p.message);
    EXPECT_EQ(problems, found);
}

TEST(PronunciationRulesFile, RewritingKeepsCommentsAndSkippedLinesWithTheirRules)
{
    const std::string text = "# my rules\n"
                             "\n"
                             "# databases\n"
                             "SQL\tsequel\tw\t\n"
                             "broken line\n"
                             "# units\n"
                             "km\tkilometres\tw\t\n"
                             "# the end\n";
    PronunciationRulesFile file;
    file.Parse(text);
    EXPECT_EQ(text, file.Format());

    SpeechPronunciationRule added;
    added.from = "GUI";
    added.to = "gooey";
    file.Insert(file.Count(), added);
    file.SwapWithNext(0); // SQL moves below km, with its comment
    EXPECT_EQ("# my rules\n"
              "\n"
              "broken line\n"
              "# units\n"
              "km\tkilometres\tw\t\n"
              "# databases\n"
              "SQL\tsequel\tw\t\n"
              "GUI\tgooey\tw\t\n"
              "# the end\n",
              file.Format());
    file.Remove(0); // km goes; its lines stay, now before SQL's
    file.Remove(1); // GUI goes
    EXPECT_EQ("# my rules\n"
              "\n"
              "broken line\n"
              "# units\n"
              "# databases\n"
              "SQL\tsequel\tw\t\n"
              "# the end\n",
              file.Format());
    // A new file explains itself in a comment.
    PronunciationRulesFile fresh;
    fresh.Parse("");
    fresh.Insert(0, added);
    const std::string written = fresh.Format();
    EXPECT_EQ('#', written[0]);
    EXPECT_NE(std::string::npos, written.find("\nGUI\tgooey\tw\t\n"));
    PronunciationRulesFile again;
    again.Parse(written);
    EXPECT_EQ(RuleLines(fresh), RuleLines(again));
    EXPECT_TRUE(again.Problems().empty());
}

TEST(PronunciationRulesFile, LivesInTheConfigurationFolder)
{
    {
        Environment xdg("XDG_CONFIG_HOME", "/somewhere/config"), home("HOME", "/home/reader");
        EXPECT_EQ("/somewhere/config/narrix/pronunciation.tsv", PronunciationRulesFile::DefaultPath());
    }
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        Environment x("XDG_CONFIG_HOME", xdg), home("HOME", "/home/reader");
        EXPECT_EQ("/home/reader/.config/narrix/pronunciation.tsv", PronunciationRulesFile::DefaultPath());
    }
}

TEST(PronunciationRulesFile, SavesIntoNewFoldersAndReadsBack)
{
    Folder folder;
    const std::string path = folder.path + "/config/narrix/pronunciation.tsv";
    std::string error;
    PronunciationRulesFile file;
    EXPECT_TRUE(file.Load(path, error)) << error; // none yet: no rules
    EXPECT_EQ(0u, file.Count());
    SpeechPronunciationRule rule;
    rule.from = "SQL";
    rule.to = "sequel";
    file.Insert(0, rule);
    ASSERT_TRUE(file.Save(path, error)) << error;
    PronunciationRulesFile read;
    ASSERT_TRUE(read.Load(path, error)) << error;
    EXPECT_EQ(RuleLines(file), RuleLines(read));

    // A folder where the file should be, and a file too large, are not read.
    const std::string notAFile = folder.path + "/config/narrix";
    EXPECT_FALSE(read.Load(notAFile, error));
    EXPECT_EQ("not a file", error);
    EXPECT_EQ(0u, read.Count());
    const std::string large = folder.path + "/large.tsv";
    std::ofstream(large).close();
    ASSERT_EQ(0, truncate(large.c_str(), PronunciationRulesFile::kMaxBytes + 1));
    EXPECT_FALSE(read.Load(large, error));
    EXPECT_EQ("larger than 16 MB", error);
}
