// SpeechLibrary: a shared library that the service opens the first time it needs it
// rather than at program start. espeak-ng and the sound server's client library (with
// the libraries they need in turn) would otherwise be loaded and relocated before main,
// on the way to the first window; opened this way they load on the thread that starts
// the engines or connects to the server. Libraries are never closed.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHLIBRARY_H
#define NARRIX_SPEECH_SERVICE_SPEECHLIBRARY_H

class SpeechLibrary {
public:
    // Opens the library `soname` ("libpulse.so.0"); false when it cannot be opened.
    bool Open(const char* soname);
    // Sets `function` to the library's function `name`; false (and null) when the
    // library has none.
    template <typename F> bool Find(F& function, const char* name) const
    {
        function = reinterpret_cast<F>(Symbol(name));
        return function != nullptr;
    }

    // A new table of the functions of library `soname`, filled by `findAll(library,
    // table)`, which tells whether every function was found; null when the library
    // cannot be opened or lacks one. Tables are never freed.
    template <typename Table, typename FindAll> static const Table* LoadTable(const char* soname, FindAll findAll)
    {
        SpeechLibrary library;
        if (!library.Open(soname))
            return nullptr;
        Table* table = new Table;
        if (!findAll(library, table)) {
            delete table;
            return nullptr;
        }
        return table;
    }

private:
    void* Symbol(const char* name) const;

    void* m_handle = nullptr;
};

// The members of a table of a library's functions, each of the type its header declares
// and with its name, from a list of the form X(function) X(function)...
#define NARRIX_LIBRARY_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
// In LoadTable's `findAll`: looks up one such member of `table` in `library`; `ok`
// turns false on a miss.
#define NARRIX_LIBRARY_FIND_FUNCTION(name) ok = library.Find(table->name, #name) && ok;

// Declares `struct Table` with the functions of LIST (a list of the form above) and
// `const Table* accessor()`, which opens the library `soname` at its first call (from
// any thread) and returns null ever after when it or one of the functions is missing.
#define NARRIX_LIBRARY_FUNCTIONS(Table, accessor, soname, LIST)                                                        \
    struct Table {                                                                                                     \
        LIST(NARRIX_LIBRARY_FUNCTION_MEMBER)                                                                           \
    };                                                                                                                 \
    const Table* accessor()                                                                                            \
    {                                                                                                                  \
        static const Table* const functions =                                                                          \
            SpeechLibrary::LoadTable<Table>(soname, [](const SpeechLibrary& library, Table* table) {                   \
                bool ok = true;                                                                                        \
                LIST(NARRIX_LIBRARY_FIND_FUNCTION)                                                                     \
                return ok;                                                                                             \
            });                                                                                                        \
        return functions;                                                                                              \
    }

#endif
