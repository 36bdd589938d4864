// NarrixTranslations: choosing the language and loading the message catalogs; see
// NarrixTranslations.h.
#include "app/NarrixTranslations.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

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
    if (catalogs == kWithToolkit)
        translations->AddStdCatalog();
    if (!translations->AddCatalog("narrix"))
        return wxString();
    return translations->GetBestTranslation("narrix");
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
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            const std::string named = LanguageOfLocaleName(value);
            if (!named.empty())
                setenv("LANGUAGE", named.c_str(), 1);
            return;
        }
    }
}

std::string NarrixTranslations::LanguageOfLocaleName(const std::string& name)
{
    const std::string language = name.substr(0, name.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX")
        return std::string();
    return language;
}
