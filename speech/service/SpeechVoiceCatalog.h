// The voices of the synthesizer as the service shows them: sorted by name, a stable
// VoiceSpec for each voice and the default voice for the user's language.
//
// A voice's VoiceSpec is derived from its engine identifier ("gmw/en"), never from
// its place in the list, so that it stays the same when voices are added or removed:
// the creator is its engine's (`espk` for espeak-ng, `flte` for flite) and the id the
// 32-bit FNV-1a hash of the identifier (a
// collision, should one ever occur, moves the later voice, in the order of the
// identifiers, to the next free id).
//
// The list is in the order a reader expects of names: letters compared without regard
// to case or accents, so that "Māori" comes between "Malayalam" and "Marathi" and not
// after every name in "M"; names equal that way are ordered by their exact bytes, and
// names equal in every byte by identifier, so that the order never depends on the order
// in which the engine lists its voices.
// A voice's name is shown as the engine gives it, tidied: no white space around it or
// doubled inside it (a name may end in a space, a carriage return or the rest of a
// comment), no underscores for spaces, and a raw name an engine uses for a language
// ("Lang_Belta") read as the language's name. The engine's own name still finds the
// voice, so that a document that names it keeps its voice.
// The catalog is plain data, filled once by the engine and then only read.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHVOICECATALOG_H
#define NARRIX_SPEECH_SERVICE_SPEECHVOICECATALOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "speech/service/SpeechSynthesis.h"

struct SpeechVoiceInfo {
    std::string identifier;                             // the engine's file name, "gmw/en"
    std::string name;                                   // UTF-8, "English (Great Britain)"
    std::string engineName;                             // the name as the engine gave it
    std::vector<std::pair<int, std::string>> languages; // (priority, "en-gb"), lower first
    int gender = 0;                                     // 0 neuter, 1 male, 2 female
    int age = 0;
    VoiceSpec voiceSpec = {0, 0};
    // The voice's own settings: engine pitch 0..100, words per minute, loudness 1.0.
    Fixed pitch = 50 << 16;
    Fixed rate = 175 << 16;
    Fixed volume = 1 << 16;
};

class SpeechVoiceCatalog {
public:
    static const OSType kCreator = 0x6573706B; // 'espk'

    // Gives each voice its VoiceSpec, sorts the voices by name and picks the default
    // voice for `locale` (as LocaleFromEnvironment gives it).
    void Build(std::vector<SpeechVoiceInfo> voices, const std::string& locale);

    size_t Count() const { return m_voices.size(); }
    const SpeechVoiceInfo& At(size_t index) const { return m_voices[index]; }
    // The index of the voice, or -1.
    long Find(const VoiceSpec& voiceSpec) const;
    long FindIdentifier(const std::string& identifier) const;
    // The voice a name means: the exact name, else the name in any case, else the name
    // tidied as the list shows names, else the engine's own name, else its identifier
    // ("gmw/en"); -1 when none is.
    long FindName(const std::string& name) const;
    // -1 when there are no voices.
    long DefaultIndex() const { return m_default; }

    // The voice for a locale name such as "de_DE.UTF-8": the best-ranked voice for
    // language and region, else for the language, else English (Great Britain).
    long IndexForLocale(const std::string& locale) const;

    // The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
    static std::string LocaleFromEnvironment();
    static uint32_t Fnv1a(const std::string& s);
    // An engine's voice name as the list shows it (see above).
    static std::string ReadableName(const std::string& engineName);
    // The name as it sorts: UTF-8 (other bytes read as Latin-1) decoded to code points,
    // letters of the Latin alphabets lower-cased and stripped of their accents.
    static std::u32string SortKey(const std::string& name);
    // True when `a` comes before `b` in the list.
    static bool NameBefore(const SpeechVoiceInfo& a, const SpeechVoiceInfo& b);

private:
    long BestForLanguage(const std::string& language) const;

    std::vector<SpeechVoiceInfo> m_voices;
    long m_default = -1;
};

#endif
