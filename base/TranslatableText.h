// N_: marks an English text for the message catalogs where it is written, in code that
// has no toolkit to translate it (the speech service): it is the text itself, found by
// `make pot`; the window and narrix-export look it up in the catalog when they show it.
#ifndef NARRIX_BASE_TRANSLATABLETEXT_H
#define NARRIX_BASE_TRANSLATABLETEXT_H

#define N_(text) text

#endif
