// NarrixTranslations: choosing the language and loading the message catalogs; see
// NarrixTranslations.h.
#include "document/NarrixTranslations.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

namespace {

// The best of the preferred languages that `domain` has a catalog for; empty for English.
std::string ChooseFor(wxTranslations& translations, const wxString& domain, const std::vector<std::string>& preferred)
{
    std::vector<std::string> available;
    for (const wxString& language : translations.GetAvailableTranslations(domain))
        available.push_back(language.utf8_string());
    return NarrixTranslations::ChooseLanguage(preferred, available);
}

// Loads `domain` in `language` (the toolkit's own choice would put the locale's
// language before LANGUAGE's list).
bool Load(wxTranslations& translations, const wxString& domain, const std::string& language)
{
    if (language.empty())
        return false;
    translations.SetLanguage(wxString::FromUTF8(language));
    return translations.AddCatalog(domain);
}

} // namespace

wxString NarrixTranslations::Start(Catalogs catalogs)
{
    // A build's catalogs sit in "locale" beside the program; an installed program's in
    // "share/locale" beside its "bin". The toolkit looks in the system's folders after.
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(program.GetPath() + "/locale");
    wxFileName installed(program.GetPath() + "/../share/locale", "");
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(installed.GetPath());

    // The translations alone, without a wxLocale: that would set the C library's locale
    // for every category, numbers included, and fail where the locale is not generated.
    wxTranslations* translations = new wxTranslations;
    wxTranslations::Set(translations);
    const std::vector<std::string> preferred = PreferredLanguages([](const char* name) { return std::getenv(name); });
    const std::string language = ChooseFor(*translations, "narrix", preferred);
    if (catalogs == kWithToolkit) {
        // The toolkit's buttons in the program's language; in the user's own when the
        // program has no catalog for it. The toolkit's catalog is loaded first: a string
        // of both ("&Edit") is looked up in the catalog loaded last.
        const std::vector<std::string> toolkitPreferred =
            language.empty() ? preferred : std::vector<std::string>{language};
        Load(*translations, "wxstd-3.2", ChooseFor(*translations, "wxstd-3.2", toolkitPreferred)) ||
            Load(*translations, "wxstd", ChooseFor(*translations, "wxstd", toolkitPreferred));
    }
    const bool translated = Load(*translations, "narrix", language);
    return translated ? wxString::FromUTF8(language) : wxString();
}

void NarrixTranslations::FollowLanguageInSystemMessages()
{
    const char* current = std::setlocale(LC_MESSAGES, "");
    if (current && std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0)
        return;
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8"))
        return;
    // The C library reads LANGUAGE in any locale but C: it names the language when the
    // locale that LC_ALL, LC_MESSAGES or LANG names is not generated.
    const char* language = std::getenv("LANGUAGE");
    if (language && *language)
        return;
    const std::vector<std::string> preferred = PreferredLanguages([](const char* name) { return std::getenv(name); });
    if (!preferred.empty())
        setenv("LANGUAGE", preferred.front().c_str(), 1);
}

std::vector<std::string> NarrixTranslations::PreferredLanguages(const Environment& environment)
{
    std::vector<std::string> languages;
    const char* list = environment("LANGUAGE");
    if (list && *list) {
        std::string rest = list;
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string language = LanguageOfLocaleName(rest.substr(0, colon));
            if (!language.empty())
                languages.push_back(language);
            rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        }
        if (!languages.empty())
            return languages;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = environment(variable);
        if (value && *value) {
            const std::string language = LanguageOfLocaleName(value);
            if (!language.empty())
                languages.push_back(language);
            break;
        }
    }
    return languages;
}

std::string NarrixTranslations::ChooseLanguage(const std::vector<std::string>& preferred,
                                               const std::vector<std::string>& available)
{
    auto has = [&](const std::string& language) {
        for (const std::string& candidate : available)
            if (candidate == language)
                return true;
        return false;
    };
    for (const std::string& language : preferred) {
        const std::string base = language.substr(0, language.find('_'));
        // The strings are English: asking for English ends the search.
        if (base == "en")
            return std::string();
        if (has(language))
            return language;
        if (has(base))
            return base;
    }
    return std::string();
}

std::string NarrixTranslations::LanguageOfLocaleName(const std::string& name)
{
    const std::string language = name.substr(0, name.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX")
        return std::string();
    return language;
}
