// SpeechLibrary: opening a shared library at first need; see SpeechLibrary.h.
#include "speech/service/SpeechLibrary.h"

#include <dlfcn.h>

#include <cstdio>

bool SpeechLibrary::Open(const char* soname)
{
    if (!m_handle)
        m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        std::fprintf(stderr, "narrix: %s\n", dlerror());
    return m_handle != nullptr;
}

void* SpeechLibrary::Symbol(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}
