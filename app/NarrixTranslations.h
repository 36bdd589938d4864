// NarrixTranslations: the program in the user's language. At the start it picks the
// language from the environment (LANGUAGE, then LC_ALL, LC_MESSAGES and LANG, as GNU
// programs read them) and loads the message catalogs: the program's own ("narrix") and,
// for the window, the toolkit's ("wxstd": stock buttons, file dialogs). The catalogs are
// found without a generated system locale, and no locale is set: documents, numbers in
// files and the engines behave the same in every language. Shared by the window and
// narrix-export (wxBase only).
#ifndef NARRIX_APP_NARRIXTRANSLATIONS_H
#define NARRIX_APP_NARRIXTRANSLATIONS_H

#include <string>

#include <wx/string.h>

class NarrixTranslations {
public:
    enum Catalogs { kProgramOnly, kWithToolkit };

    // Loads the catalogs for the user's language, looking beside the program first (a
    // build's own "locale" folder, then an installation's "../share/locale") and in the
    // system's folders after. The language used ("de", "fr"), or empty for English.
    static wxString Start(Catalogs catalogs);

    // The C library's messages (strerror, the toolkit's own widgets) follow the user's
    // language as well: when the environment leaves them in the C locale, or names one
    // that is not generated, they are read in C.UTF-8 with LANGUAGE taken from the
    // locale's name. Changes only the messages' category. Call while the program has
    // one thread.
    static void FollowLanguageInSystemMessages();

    // The language part ("de_DE") of a locale name such as "de_DE.UTF-8@euro"; empty for
    // "C", "POSIX" and names starting with "C.".
    static std::string LanguageOfLocaleName(const std::string& name);
};

#endif
