// Reading and writing the pronunciation rules file; see PronunciationRulesFile.h.
#include "speech/PronunciationRulesFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/TranslatableText.h"
#include "base/Utf8.h"
#include "document/FileBytes.h"
#include "document/SafeFileWriter.h"

namespace {

// Keeps a rules file as a list of entries, each holding one rule and the lines that stood before
// it, with separate lists for the file's head and tail, so that reading and writing round-trip
// what people typed. Load checks and reads the file and hands its bytes to Parse; Save writes
// whatever Format builds from the same lists. Insert, Remove and SwapWithNext edit the entries in
// between and keep the lines attached. The text below goes out only when the last parse was given
// no bytes.
const char kHeader[] =
    "# Narrix pronunciation rules, one a line: from, to, flags and language, separated by tabs.\n"
    "# Flags: w whole word, c match case, r regular expression ($1 in \"to\" is its first group).\n"
    "# An empty language means every voice; \"en\" means the voices whose language starts with en.\n";

// An empty line counts as blank too, because the search then finds nothing.
bool Blank(const std::string& line)
{
    return line.find_first_not_of(" \t\f\v") == std::string::npos;
}

// The result has one field more than the line has tabs, so it is never empty: "a", tab, "b", tab
// gives "a", "b" and an empty third field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Makes the folders of `path` that do not exist yet (private to the user, as the
// configuration folder should be).
bool MakeFolders(const std::string& path)
{
    // The search starts at 1 to pass over the root slash, and the part after the last slash is
    // never made, since that is the file itself. For /a/b/c.tsv it makes /a, then /a/b.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A folder that is already there is no failure and keeps its mode. On any other failure
        // errno is left as mkdir set it, for Save to report.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

std::string PronunciationRulesFile::DefaultPath()
{
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // An empty HOME is treated like a missing one. The user database is asked next, and
        // without an entry there the path starts at /.config.
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "";
        }
        config = std::string(home) + "/.config";
    }
    return config + "/narrix/pronunciation.tsv";
}

bool PronunciationRulesFile::Load(const std::string& path, std::string& error)
{
    // Emptying everything first means that each early return below, for a missing file or a failed
    // open, leaves no rules of an earlier load behind.
    Parse(std::string());
    m_read = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        error = std::strerror(errno);
        return false;
    }
    // The size and type are asked of the open descriptor, so they describe the very file that is
    // read even if the path is replaced meanwhile.
    struct stat st;
    std::string bytes;
    bool ok = fstat(fd, &st) == 0;
    // A folder can be opened for reading, so it gets this far and has to be turned away here.
    if (ok && !S_ISREG(st.st_mode)) {
        error = N_("not a file");
        ok = false;
    } else if (ok && static_cast<uint64_t>(st.st_size) > kMaxBytes) {
        // The shift turns bytes into megabytes: 16 << 20 gives 16. A file of exactly that size is
        // still read.
        error = "larger than " + std::to_string(kMaxBytes >> 20) + " MB";
        ok = false;
    } else if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        const ssize_t got = FileBytes::ReadAt(fd, &bytes[0], bytes.size(), 0);
        ok = got >= 0;
        // The file may have shrunk since fstat, so the buffer is cut to the count really read.
        if (ok)
            bytes.resize(static_cast<size_t>(got));
        else
            error = std::strerror(errno);
    } else {
        // Only a failed fstat leads here, so errno is its own.
        error = std::strerror(errno);
    }
    close(fd);
    if (ok)
        Parse(bytes);
    return ok;
}

void PronunciationRulesFile::Parse(const std::string& bytes)
{
    // This looks at the bytes and not at the rules: a file of comments alone counts as read, and
    // Format does not put the standard header above them.
    m_read = !bytes.empty();
    m_top.clear();
    m_bottom.clear();
    m_entries.clear();
    m_problems.clear();
    std::vector<std::string> pending; // lines kept for the next rule
    // A byte order mark is skipped, as it would otherwise hide a '#' at the start of the first
    // line. It is not written back.
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (int number = 1; start < bytes.size(); ++number) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // Without a final line end this passes the size and stops the loop; with one it equals the
        // size, so no extra empty line is counted.
        start = end + 1;
        // Lines with Windows ends lose their carriage return, and Format writes them with a plain
        // line end.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        std::string problem;
        SpeechPronunciationRule rule;
        if (!Utf8::IsValid(line)) {
            problem = N_("not UTF-8 text");
        } else if (Blank(line) || line[0] == '#') {
            // Blank is tested first, so line[0] is looked at only when the line has a character. A
            // line of nothing but tabs is kept as blank and not reported as a rule.
            pending.push_back(line);
            continue;
        } else {
            const std::vector<std::string> fields = SplitTabs(line);
            if (fields.size() < 2 || fields.size() > 4) {
                problem = (fields.size() < 2 ? std::string("no tab") : std::to_string(fields.size()) + " fields") +
                    "; a rule is from, to, flags and language, separated by tabs";
            } else {
                rule.from = fields[0];
                rule.to = fields[1];
                // A missing w has to mean off, whatever the rule type starts with.
                rule.wholeWord = false;
                for (char c : fields.size() > 2 ? fields[2] : std::string()) {
                    if (c == 'w') {
                        rule.wholeWord = true;
                    } else if (c == 'c') {
                        rule.matchCase = true;
                    } else if (c == 'r') {
                        rule.regex = true;
                    } else {
                        problem = "unknown flag '" + std::string(1, c) +
                            "'; the flags are w (whole word), c (match case) and r (regular expression)";
                        break;
                    }
                }
                if (fields.size() > 3)
                    rule.language = fields[3];
                // The rule is checked only when its flags were understood, so the first problem
                // found is the one reported.
                if (problem.empty())
                    problem = SpeechCheckPronunciationRule(rule);
            }
        }
        if (!problem.empty()) {
            m_problems.push_back({number, problem});
            // A skipped line waits with the comments, so Format writes it back where it stood.
            pending.push_back(line);
            continue;
        }
        if (m_entries.empty()) {
            // The file's head ends with its last blank line before the first rule;
            // what follows it belongs to that rule.
            size_t head = pending.size();
            // With "# A", an empty line and "# B" waiting, head goes from 3 to 2: the first two
            // lines become the file's head and "# B" stays with the rule.
            while (head > 0 && !Blank(pending[head - 1]))
                --head;
            if (head == 0)
                head = pending.size();
            m_top.assign(pending.begin(), pending.begin() + static_cast<long>(head));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(head));
        }
        m_entries.push_back({rule, std::move(pending)});
        // A moved-from vector has no promised content, so it is emptied before the next lines are
        // gathered.
        pending.clear();
    }
    // In a file without rules all lines are head, so a rule inserted later is written below them.
    if (m_entries.empty())
        m_top.swap(pending);
    else
        m_bottom.swap(pending);
}

std::string PronunciationRulesFile::FormatRule(const SpeechPronunciationRule& rule)
{
    std::string flags;
    if (rule.wholeWord)
        flags += 'w';
    if (rule.matchCase)
        flags += 'c';
    if (rule.regex)
        flags += 'r';
    // All four fields are written even when the last ones are empty, so "cat" to "kat" with w
    // alone ends in a tab. Flags come out in the order w, c, r, whatever order was read.
    return rule.from + '\t' + rule.to + '\t' + flags + '\t' + rule.language;
}

std::string PronunciationRulesFile::Format() const
{
    // The header is never stored in m_top, so saving twice from the same object does not double
    // it.
    std::string text = m_read ? std::string() : kHeader;
    auto put = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            text += line + '\n';
    };
    put(m_top);
    for (const Entry& e : m_entries) {
        put(e.linesBefore);
        text += FormatRule(e.rule) + '\n';
    }
    put(m_bottom);
    return text;
}

bool PronunciationRulesFile::Save(const std::string& path, std::string& error) const
{
    const std::string text = Format();
    // A value left by earlier calls must not be reported as the cause; when the failing step sets
    // none, EIO stands in.
    errno = 0;
    if (!MakeFolders(path) ||
        !SafeFileWriter::Write(path, [&](int fd) { return FileBytes::WriteAll(fd, text.data(), text.size()); })) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

std::vector<SpeechPronunciationRule> PronunciationRulesFile::Rules() const
{
    std::vector<SpeechPronunciationRule> rules;
    for (const Entry& e : m_entries)
        rules.push_back(e.rule);
    return rules;
}

void PronunciationRulesFile::Insert(size_t index, const SpeechPronunciationRule& rule)
{
    // An index past the end appends. The new rule has no lines of its own: inserted at 0, it goes
    // below the file's head and above the comments of the former first rule.
    m_entries.insert(m_entries.begin() + static_cast<long>(std::min(index, m_entries.size())), Entry{rule, {}});
}

void PronunciationRulesFile::Remove(size_t index)
{
    if (index >= m_entries.size())
        return;
    // The lines are taken out before erase destroys the entry that holds them.
    std::vector<std::string> lines = std::move(m_entries[index].linesBefore);
    m_entries.erase(m_entries.begin() + static_cast<long>(index));
    // After the erase, the same index names the rule that followed. When the last rule was
    // removed, the lines go to the file's tail.
    std::vector<std::string>& next = index < m_entries.size() ? m_entries[index].linesBefore : m_bottom;
    // They go in front of the lines already there, which keeps the order they had in the file.
    next.insert(next.begin(), lines.begin(), lines.end());
}

void PronunciationRulesFile::SwapWithNext(size_t index)
{
    // Whole entries change places, so each rule takes its comments along while the head stays put.
    // The last rule has no partner and is left alone.
    if (index + 1 < m_entries.size())
        std::swap(m_entries[index], m_entries[index + 1]);
}
