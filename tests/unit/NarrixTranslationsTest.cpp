// NarrixTranslations: the language chosen from the environment as GNU programs choose
// it, a region falling back to its language, English ending the search; the catalogs
// found from LANGUAGE alone (no generated locale) with no category of the C library's
// locale changed, and numbers formatted as before.
#include <clocale>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/translation.h>

#include "document/NarrixTranslations.h"

namespace {

using Languages = std::vector<std::string>;

TEST(NarrixTranslationsTest, PreferredLanguagesFollowTheGnuOrder)
{
    struct Case {
        std::map<std::string, std::string> environment;
        Languages expected;
    } cases[] = {
        {{{"LANGUAGE", "de:fr"}, {"LANG", "es_ES.UTF-8"}}, {"de", "fr"}},
        {{{"LANGUAGE", "pt_BR.UTF-8::fr"}}, {"pt_BR", "fr"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", "fr_CA.UTF-8"}, {"LANG", "de_DE"}}, {"fr_CA"}},
        {{{"LC_ALL", "de_DE.UTF-8@euro"}, {"LC_MESSAGES", "fr_FR"}}, {"de_DE"}},
        {{{"LANG", "C.UTF-8"}}, {}},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const Languages chosen = NarrixTranslations::PreferredLanguages([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(chosen, c.expected) << testing::PrintToString(c.environment);
    }
}

TEST(NarrixTranslationsTest, TheFirstLanguageWithACatalogIsChosen)
{
    const Languages shipped = {"de", "es", "fr"};
    struct Case {
        Languages preferred, available;
        std::string expected;
    } cases[] = {
        {{"de_AT"}, shipped, "de"},
        {{"pt", "fr"}, shipped, "fr"},
        {{"en", "de"}, shipped, ""},
        {{"en_GB"}, shipped, ""},
        {{"pt_BR"}, {"pt", "pt_BR"}, "pt_BR"},
        {{"pt_BR"}, {"pt"}, "pt"},
        {{"ja"}, shipped, ""},
        {{}, shipped, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NarrixTranslations::ChooseLanguage(c.preferred, c.available), c.expected)
            << testing::PrintToString(c.preferred);
}

TEST(NarrixTranslationsTest, CatalogsComeFromLanguageAloneAndLeaveTheLocaleAlone)
{
    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
    const char* languageBefore = std::getenv("LANGUAGE");
    const std::string savedLanguage = languageBefore ? languageBefore : "";
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(NARRIX_BUILD_DIR "/locale");

    struct Case {
        const char* language;
        const char* file;
        const char* untitled;
    } cases[] = {{"de", "&Datei", "Unbenannt"}, {"fr_FR", "&Fichier", "Sans titre"}, {"es", "&Archivo", "Sin título"},
                 {"en:de", "&File", "Untitled"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        setenv("LANGUAGE", c.language, 1);
        NarrixTranslations::Start(NarrixTranslations::kProgramOnly);
        EXPECT_EQ(wxGetTranslation("&File"), c.file);
        EXPECT_EQ(wxGetTranslation("Untitled"), wxString::FromUTF8(c.untitled));
        // A string no catalog has stays English: never an empty label.
        EXPECT_EQ(wxGetTranslation("No catalog has this string"), "No catalog has this string");
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
        EXPECT_EQ(wxString::Format("%.2f %d", 1234.5, 1000000), "1234.50 1000000");
    }

    wxTranslations::Set(nullptr);
    if (savedLanguage.empty())
        unsetenv("LANGUAGE");
    else
        setenv("LANGUAGE", savedLanguage.c_str(), 1);
}

TEST(NarrixTranslationsTest, SystemMessagesFollowALocaleThatIsNotGenerated)
{
    // Run in a child: the test changes the process's environment and messages' locale.
    EXPECT_EXIT(
        {
            unsetenv("LANGUAGE");
            unsetenv("LC_ALL");
            unsetenv("LC_MESSAGES");
            setenv("LANG", "xx_YY.UTF-8", 1); // a locale no system generates
            const std::string characters = std::setlocale(LC_CTYPE, nullptr);
            NarrixTranslations::FollowLanguageInSystemMessages();
            const char* language = std::getenv("LANGUAGE");
            const bool ok = std::string(std::setlocale(LC_MESSAGES, nullptr)) == "C.UTF-8" && language &&
                            std::string(language) == "xx_YY" && characters == std::setlocale(LC_CTYPE, nullptr);
            // Without the exit handlers: the forked child has none of the parent's other
            // threads, and a leak check at exit would take what they hold for leaks.
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
