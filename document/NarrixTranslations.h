// NarrixTranslations: the program in the user's language. At the start it picks the
// language as GNU programs do (the list in LANGUAGE, else the first of LC_ALL,
// LC_MESSAGES and LANG) and loads the message catalogs: the program's own ("narrix") and,
// for the window, the toolkit's ("wxstd": stock buttons, file dialogs). The catalogs are
// found without a generated system locale, and no locale is set: documents, numbers in
// files and the engines behave the same in every language. Shared by the window and
// narrix-export (wxBase only).
#ifndef NARRIX_DOCUMENT_NARRIXTRANSLATIONS_H
#define NARRIX_DOCUMENT_NARRIXTRANSLATIONS_H

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

class NarrixTranslations {
public:
    enum Catalogs {
        kProgramOnly,
        kWithToolkit
    };

    // Loads the catalogs for the user's language, looking beside the program first (a
    // build's own "locale" folder, then an installation's "../share/locale") and in the
    // system's folders after. The language of the program's catalog ("de", "fr"), or
    // empty for English.
    static wxString Start(Catalogs catalogs);

    // The C library's messages (strerror, the toolkit's own widgets) follow the user's
    // language as well: when the environment leaves them in the C locale, or names one
    // that is not generated, they are read in C.UTF-8 with LANGUAGE taken from the
    // locale's name. Changes only the messages' category. Call while the program has
    // one thread.
    static void FollowLanguageInSystemMessages();

    using Environment = std::function<const char*(const char*)>;
    // The languages the user asks for, best first: LANGUAGE's list when it is set, else
    // the language of the first of LC_ALL, LC_MESSAGES and LANG that is set ("de_AT").
    static std::vector<std::string> PreferredLanguages(const Environment& environment);
    // The first preferred language that has a catalog (a region falling back to its
    // language, "de_AT" to "de"); empty when none has one before English is asked for.
    static std::string ChooseLanguage(const std::vector<std::string>& preferred,
                                      const std::vector<std::string>& available);
    // The language part ("de_DE") of a locale name such as "de_DE.UTF-8@euro"; empty for
    // "C", "C.UTF-8" and "POSIX".
    static std::string LanguageOfLocaleName(const std::string& name);
};

#endif
