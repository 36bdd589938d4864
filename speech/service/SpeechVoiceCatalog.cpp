// The service's voice list; see SpeechVoiceCatalog.h.
#include "speech/service/SpeechVoiceCatalog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>
#include <unordered_set>

#include "base/Utf8.h"

namespace {

// The base letters of U+00C0 to U+00FF and of U+0100 to U+017F ('*': no base letter,
// the character stands for itself).
const char kLatin1Letters[] = "aaaaaaaceeeeiiii"
                              "dnooooo*ouuuuy*s"
                              "aaaaaaaceeeeiiii"
                              "dnooooo*ouuuuy*y";
// Position is meaning here: entry n is the letter for U+0100 + n, upper and lower case alike.
// Ligatures sort under their first letter, so U+0132 (entry 50) gives i and U+0152 gives o.
const char kLatinExtendedALetters[] = "aaaaaa"
                                      "cccccccc"
                                      "dddd"
                                      "eeeeeeeeee"
                                      "gggggggg"
                                      "hhhh"
                                      "iiiiiiiiii"
                                      "ii"
                                      "jj"
                                      "kkk"
                                      "llllllllll"
                                      "nnnnnnnnn"
                                      "oooooo"
                                      "oo"
                                      "rrrrrr"
                                      "ssssssss"
                                      "tttttt"
                                      "uuuuuuuuuuuu"
                                      "ww"
                                      "yyy"
                                      "zzzzzz"
                                      "s";
// The extra 1 is the terminating zero. A letter lost or doubled in a table would shift the base of
// every character after it, and these checks stop the build when the length no longer fits.
static_assert(sizeof kLatin1Letters == 64 + 1, "one letter for each of U+00C0 to U+00FF");
static_assert(sizeof kLatinExtendedALetters == 128 + 1, "one letter for each of U+0100 to U+017F");

// The code point as it sorts: lower case, Latin letters without accents.
char32_t SortFold(char32_t cp)
{
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + 0x20 : cp;
    // The star entries fall through to the character itself. Capital thorn is the one of them with
    // a case, so it is lowered by hand; the multiplication and division signs stay as they are.
    if (cp >= 0xC0 && cp <= 0xFF) {
        const char base = kLatin1Letters[cp - 0xC0];
        if (base != '*')
            return static_cast<char32_t>(base);
        return cp == 0xDE ? 0xFE : cp; // Þ sorts as þ
    }
    if (cp >= 0x100 && cp <= 0x17F)
        return static_cast<char32_t>(kLatinExtendedALetters[cp - 0x100]);
    // Both alphabets keep their small letters 0x20 above the capitals in these ranges, while
    // U+0400 to U+040F have theirs 0x50 above: U+0407 becomes U+0457.
    if ((cp >= 0x391 && cp <= 0x3A9) || (cp >= 0x410 && cp <= 0x42F))
        return cp + 0x20; // Greek and Russian capitals
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50; // other Cyrillic capitals
    return cp;
}

// Engine names that name a language in a way of their own, and the name a reader knows
// it by (after the tidying of ReadableName).
const struct {
    // Compared with the tidied name, so an entry is written with single spaces and no underscores;
    // "Lang_Belta" would never match here.
    const char* engine;
    const char* readable;
} kRawNames[] = {
    {"Lang Belta", "Belter Creole"}, // espeak-ng's art/qdb
};

// Takes an unsigned byte so that the bytes of multi-byte UTF-8 characters, all 0x80 or above, do
// not count as blank.
bool IsBlank(unsigned char c)
{
    return c <= ' ' || c == 0x7F;
}

std::string Lower(std::string s)
{
    // tolower is defined only for unsigned char values and EOF, hence the cast before the call.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// The product wraps modulo 2^32, as the hash requires. Changing either constant, or the order of
// xor and multiply, would give the voices other ids, and a VoiceSpec kept from before would no
// longer find its voice.
uint32_t SpeechVoiceCatalog::Fnv1a(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string SpeechVoiceCatalog::ReadableName(const std::string& engineName)
{
    std::string name = engineName;
    // What a voice file's comment left behind.
    const size_t comment = name.find("//");
    if (comment != std::string::npos)
        name.erase(comment);
    std::string tidy;
    tidy.reserve(name.size());
    bool blank = false;
    for (char c : name) {
        // A blank is only remembered here and written when a further character follows. Runs
        // therefore shrink to one space, and blanks at either end vanish: " English__(GB) " gives
        // "English (GB)".
        if (c == '_' || IsBlank(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank && !tidy.empty())
            tidy += ' ';
        blank = false;
        tidy += c;
    }
    for (const auto& raw : kRawNames)
        if (strcasecmp(tidy.c_str(), raw.engine) == 0)
            return raw.readable;
    return tidy;
}

long SpeechVoiceCatalog::FindName(const std::string& name) const
{
    if (name.empty())
        return -1;
    const std::string readable = ReadableName(name);
    // The pass is the outer loop, so a better kind of match anywhere in the list beats a weaker
    // one nearer the top. Within one pass the first voice in list order wins.
    for (int pass = 0; pass < 5; ++pass)
        for (size_t i = 0; i < m_voices.size(); ++i) {
            const SpeechVoiceInfo& v = m_voices[i];
            bool found = false;
            switch (pass) {
            case 0: found = v.name == name; break;
            case 1: found = strcasecmp(v.name.c_str(), name.c_str()) == 0; break;
            // A name of blanks alone tidies to nothing; the check keeps it from matching a voice
            // by an empty name.
            case 2: found = !readable.empty() && strcasecmp(v.name.c_str(), readable.c_str()) == 0; break;
            case 3: found = !v.engineName.empty() && strcasecmp(v.engineName.c_str(), name.c_str()) == 0; break;
            default: found = strcasecmp(v.identifier.c_str(), name.c_str()) == 0; break;
            }
            if (found)
                return static_cast<long>(i);
        }
    return -1;
}

std::u32string SpeechVoiceCatalog::SortKey(const std::string& name)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t size = name.size();
    std::u32string key;
    key.reserve(size);
    for (size_t i = 0; i < size;) {
        size_t n = Utf8::SequenceLength(p[i]);
        // The length is tested against the end before the bytes are validated, so a sequence cut
        // off by the end of the name is not read past it. A lone 0xE9 is taken as U+00E9 and sorts
        // as e.
        if (n == 0 || i + n > size || !Utf8::IsValid(name.data() + i, n))
            n = 1; // not UTF-8: the byte is a Latin-1 character
        key.push_back(SortFold(n == 1 ? p[i] : Utf8::CodePoint(p + i, n)));
        i += n;
    }
    return key;
}

bool SpeechVoiceCatalog::NameBefore(const SpeechVoiceInfo& a, const SpeechVoiceInfo& b)
{
    // Folded keys decide first. The later comparisons only separate names with equal keys, which
    // gives the sort one definite order for voices that differ in name or identifier.
    const int byKey = SortKey(a.name).compare(SortKey(b.name));
    if (byKey != 0)
        return byKey < 0;
    if (a.name != b.name)
        return a.name < b.name;
    return a.identifier < b.identifier;
}

void SpeechVoiceCatalog::Build(std::vector<SpeechVoiceInfo> voices, const std::string& locale)
{
    // Ids are handed out in the order of the identifiers, whatever order the engine
    // lists its voices in and however they are shown.
    std::sort(voices.begin(), voices.end(),
              [](const SpeechVoiceInfo& a, const SpeechVoiceInfo& b) { return a.identifier < b.identifier; });
    // Holds creator and id together as one 64-bit key, so equal ids clash only between voices of
    // the same creator.
    std::unordered_set<uint64_t> used;
    for (SpeechVoiceInfo& v : voices) {
        // The engine's name must be saved before v.name is overwritten below, since FindName still
        // searches by it. A name that tidies to nothing is replaced by the identifier.
        if (v.engineName.empty())
            v.engineName = v.name;
        const std::string readable = ReadableName(v.engineName);
        v.name = readable.empty() ? v.identifier : readable;
        // Each engine's voices keep the creator it gave them.
        const OSType creator = v.voiceSpec.creator ? v.voiceSpec.creator : kCreator;
        uint32_t id = Fnv1a(v.identifier);
        // insert reports false for a pair already taken, and the id then steps up until a free one
        // is found. The outcome depends on the sort by identifier above.
        while (!used.insert(uint64_t(creator) << 32 | id).second)
            ++id;
        v.voiceSpec.creator = creator;
        v.voiceSpec.id = id;
    }
    std::sort(voices.begin(), voices.end(), NameBefore);
    m_voices = std::move(voices);
    // IndexForLocale searches m_voices and returns a position in it, so this must come after both
    // the sort by name and the move.
    m_default = IndexForLocale(locale);
}

long SpeechVoiceCatalog::Find(const VoiceSpec& voiceSpec) const
{
    // Both halves must match, because an id is unique only within its creator.
    for (size_t i = 0; i < m_voices.size(); ++i)
        if (m_voices[i].voiceSpec.creator == voiceSpec.creator && m_voices[i].voiceSpec.id == voiceSpec.id)
            return static_cast<long>(i);
    return -1;
}

long SpeechVoiceCatalog::FindIdentifier(const std::string& identifier) const
{
    for (size_t i = 0; i < m_voices.size(); ++i)
        if (m_voices[i].identifier == identifier)
            return static_cast<long>(i);
    return -1;
}

long SpeechVoiceCatalog::BestForLanguage(const std::string& language) const
{
    long best = -1;
    int bestPriority = 0;
    for (size_t i = 0; i < m_voices.size(); ++i) {
        for (const auto& lang : m_voices[i].languages) {
            // Only the voice's side is lowered, so the caller must pass lower case. The strict
            // comparison leaves a tie with the voice earlier in the list; of priorities 5, 2 and
            // 2, the first 2 wins.
            if (Lower(lang.second) == language && (best < 0 || lang.first < bestPriority)) {
                best = static_cast<long>(i);
                bestPriority = lang.first;
            }
        }
    }
    return best;
}

long SpeechVoiceCatalog::IndexForLocale(const std::string& locale) const
{
    if (m_voices.empty())
        return -1;
    // "de_DE.UTF-8@euro" -> language "de", region "de".
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    // "C.UTF-8" is already cut to "C" here. Such locales name no language and go straight to the
    // English fallback.
    if (!name.empty() && name != "C" && name != "POSIX") {
        const size_t sep = name.find_first_of("_-");
        const std::string language = Lower(name.substr(0, sep));
        const std::string region = sep == std::string::npos ? std::string() : Lower(name.substr(sep + 1));
        long found = -1;
        // The locale's underscore becomes the hyphen of the voices' language tags: "pt_BR.UTF-8"
        // asks for "pt-br" first and then for "pt".
        if (!region.empty())
            found = BestForLanguage(language + "-" + region);
        if (found < 0 && !language.empty())
            found = BestForLanguage(language);
        if (found >= 0)
            return found;
    }
    const long english = FindIdentifier("gmw/en");
    if (english >= 0)
        return english;
    const long anyEnglish = BestForLanguage("en");
    // With no English voice either, the first voice of the list serves, so a catalog that is not
    // empty always has a default.
    return anyEnglish >= 0 ? anyEnglish : 0;
}

std::string SpeechVoiceCatalog::LocaleFromEnvironment()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        // A variable set to an empty string counts as unset, and the next one is tried.
        if (value && *value)
            return value;
    }
    return std::string();
}
