// The service's voice list; see SpeechVoiceCatalog.h.
#include "speech/service/SpeechVoiceCatalog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_set>

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

uint32_t SpeechVoiceCatalog::Fnv1a(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

void SpeechVoiceCatalog::Build(std::vector<SpeechVoiceInfo> voices, const std::string& locale)
{
    std::sort(voices.begin(), voices.end(),
              [](const SpeechVoiceInfo& a, const SpeechVoiceInfo& b) { return a.identifier < b.identifier; });
    std::unordered_set<uint32_t> used;
    for (SpeechVoiceInfo& v : voices) {
        uint32_t id = Fnv1a(v.identifier);
        while (!used.insert(id).second)
            ++id;
        v.voiceSpec.creator = kCreator;
        v.voiceSpec.id = id;
    }
    m_voices = std::move(voices);
    m_default = IndexForLocale(locale);
}

long SpeechVoiceCatalog::Find(const VoiceSpec& voiceSpec) const
{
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
    if (!name.empty() && name != "C" && name != "POSIX") {
        const size_t sep = name.find_first_of("_-");
        const std::string language = Lower(name.substr(0, sep));
        const std::string region = sep == std::string::npos ? std::string() : Lower(name.substr(sep + 1));
        long found = -1;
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
    return anyEnglish >= 0 ? anyEnglish : 0;
}

std::string SpeechVoiceCatalog::LocaleFromEnvironment()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return value;
    }
    return std::string();
}
