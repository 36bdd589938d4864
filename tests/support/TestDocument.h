// Documents written by hand, byte for byte as the program's format has them, for
// tests that open or hand over a document without going through the program's save.
#ifndef NARRIX_TESTS_SUPPORT_TESTDOCUMENT_H
#define NARRIX_TESTS_SUPPORT_TESTDOCUMENT_H

#include <string>

#include <wx/string.h>

// Voice attributes for a document whose values do not matter to the test.
extern const char kPlatformVoiceUnnamed[];

// Writes a document: the XML head with a NarrixVoice element of `voiceAttributes`,
// a NUL, then `text` as UTF-32LE ended by a NUL character.
void WriteDocument(const wxString& path, const std::string& voiceAttributes, const std::u32string& text);

#endif
