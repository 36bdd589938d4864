// Documents written by hand in the program's format.
#include "tests/support/TestDocument.h"

#include <fstream>

// Builds a document file from fixed XML around the caller's attributes, which go in unescaped and
// so must already be valid XML.
const char kPlatformVoiceUnnamed[] =
    "enginetype=\"2\" voicename=\"\" pitch=\"0\" speed=\"0\" volume=\"0\" highlight=\"1\" isxml=\"0\"";

void WriteDocument(const wxString& path, const std::string& voiceAttributes, const std::u32string& text)
{
    std::ofstream out(path.fn_str(), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NarrixDoc version=\"1.0.0\">\n    <NarrixVoice "
        << voiceAttributes << " />\n    <NarrixContent />\n</NarrixDoc>\n";
    out.put('\0');
    // U'A' (0x41) goes out as the bytes 41 00 00 00, whatever the byte order of the machine.
    for (char32_t c : text + U'\0')
        for (int i = 0; i < 4; ++i)
            out.put(char((c >> (8 * i)) & 0xFF));
}
