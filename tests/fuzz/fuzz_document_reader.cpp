// libFuzzer target for the document file reader.
//
// The first input byte picks the chunk size of the text reads (small sizes exercise the
// chunked path that real files reach only past 131,072,000 bytes); the rest is the file.
// The file goes through DocumentCodec::ReadFd and, independently, through a plain model
// of the format built on TinyXML's own LoadFile, which reads the whole file; any
// difference in acceptance, values or the text handed over aborts (except where a UTF-8
// lead byte stands right before the first zero byte, see below). A head that was read is
// also printed again and must parse to the same values.
#include "document/DocumentCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using Calls = std::vector<std::pair<char, std::wstring>>;

struct Outcome {
    bool ok = false;
    DocumentCodec::VoiceValues values;
    Calls calls;
};

std::wstring ModelText(const uint8_t* p, size_t size)
{
    std::wstring text;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t c = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
        if (c == 0)
            break;
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        text += static_cast<wchar_t>(c);
    }
    return text;
}

bool QueryInt(const TiXmlElement* e, const char* name, int* value)
{
    return e->QueryIntAttribute(name, value) == TIXML_SUCCESS;
}

// The format as the plain steps describe it: load the whole file with TinyXML, query the
// attributes, find the zero byte one byte at a time, read the text in one piece or chunks.
Outcome Model(const uint8_t* file, size_t size, size_t limit)
{
    Outcome o;
    if (size == 0)
        return o; // fmemopen cannot open an empty buffer; LoadFile refuses an empty file
    FILE* f = fmemopen(const_cast<uint8_t*>(file), size, "rb");
    if (!f)
        abort();
    TiXmlDocument doc;
    const bool loaded = doc.LoadFile(f, TIXML_ENCODING_UNKNOWN);
    fclose(f);
    if (!loaded)
        return o;
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root)
        return o;
    const TiXmlNode* voiceNode = root->FirstChild("NarrixVoice");
    const TiXmlNode* contentNode = root->FirstChild("NarrixContent");
    if (!voiceNode || !voiceNode->ToElement() || !contentNode || !contentNode->ToElement())
        return o;
    const TiXmlElement* voice = voiceNode->ToElement();
    int engine = 0, highlight = 0, isxml = 0;
    DocumentCodec::VoiceValues& v = o.values;
    if (!QueryInt(voice, "enginetype", &engine) || !QueryInt(voice, "pitch", &v.pitch) ||
        !QueryInt(voice, "speed", &v.speed) || !QueryInt(voice, "volume", &v.volume) ||
        !QueryInt(voice, "highlight", &highlight) || !QueryInt(voice, "isxml", &isxml))
        return o;
    v.enginetype = static_cast<short>(engine);
    v.highlight = highlight != 0;
    v.isxml = isxml != 0;
    const char* name = voice->Attribute("voicename");
    if (!name)
        return o;
    v.voicename = name;

    size_t offset = 0;
    while (offset < size && file[offset++] != 0) { }
    if (offset == size)
        return o;
    const size_t content = size - offset;
    if (content <= limit) {
        o.calls.emplace_back('R', ModelText(file + offset, content));
    } else {
        o.calls.emplace_back('R', std::wstring());
        for (size_t done = 0; done < content; done += limit)
            o.calls.emplace_back('A', ModelText(file + offset + done, std::min(limit, content - done)));
    }
    o.ok = true;
    return o;
}

bool SameValues(const DocumentCodec::VoiceValues& a, const DocumentCodec::VoiceValues& b)
{
    return a.enginetype == b.enginetype && a.voicename == b.voicename && a.pitch == b.pitch && a.speed == b.speed &&
        a.volume == b.volume && a.highlight == b.highlight && a.isxml == b.isxml;
}

bool ValidText(const wxString& s)
{
    const wchar_t* p = s.wx_str();
    for (size_t i = 0; i < s.length(); ++i) {
        const uint32_t c = static_cast<uint32_t>(p[i]);
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t limit = (data[0] & 0x80) ? DocumentCodec::kSingleReadLimit : 4 * (1 + (data[0] & 0x3F));
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;

    static const int fd = memfd_create("document", 0);
    Check(fd >= 0, "memfd_create");
    Check(ftruncate(fd, 0) == 0, "ftruncate");
    Check(pwrite(fd, file, fileSize, 0) == static_cast<ssize_t>(fileSize), "pwrite");

    Outcome got;
    DocumentCodec::TextSink sink{[&](const wxString& t) {
                                     Check(ValidText(t), "invalid character handed over");
                                     got.calls.emplace_back('R', t.ToStdWstring());
                                 },
                                 [&](const wxString& t) {
                                     Check(ValidText(t), "invalid character handed over");
                                     got.calls.emplace_back('A', t.ToStdWstring());
                                 }};
    const DocumentCodec::ReadStatus status = DocumentCodec::ReadFd(fd, &got.values, sink, limit);
    got.ok = status == DocumentCodec::ReadStatus::Ok;

    // LoadFile's buffer goes on after the first zero byte, and in UTF-8 mode TinyXML steps
    // over a multi-byte sequence whole: a lead byte right before the zero carries its
    // parser on into the text. The reader parses only what precedes the zero, so for such
    // files (never valid UTF-8, never written by the program) the two may differ.
    // The same happens at the end of a file without a zero byte, where TinyXML's own
    // reading runs past the end of its buffer: such files are not given to the model.
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(file, 0, fileSize));
    const uint8_t* headEnd = zero ? zero : file + fileSize;
    for (const uint8_t* p = headEnd - std::min<size_t>(3, headEnd - file); p < headEnd; ++p)
        if (*p >= 0xC0)
            return 0;

    const Outcome expected = Model(file, fileSize, limit);

    Check(got.ok == expected.ok, "acceptance differs from LoadFile's");
    if (!got.ok) {
        Check(got.calls.empty(), "text handed over by a failed read");
        return 0;
    }
    Check(SameValues(got.values, expected.values), "values differ");
    Check(got.calls == expected.calls, "text differs");
    Check(ValidText(DocumentCodec::DecodeVoiceName(got.values.voicename)), "invalid voice name");

    // What was read, written again, reads the same (the name as shown). TinyXML's printer
    // passes "&#x..." through unescaped, so such names are left out.
    if (got.values.voicename.find("&#x") == std::string::npos) {
        DocumentCodec::VoiceValues again;
        Check(DocumentCodec::ParseHead(DocumentCodec::HeadText(got.values), &again) == DocumentCodec::ReadStatus::Ok,
              "printed head does not parse");
        Check(DocumentCodec::DecodeVoiceName(again.voicename) == DocumentCodec::DecodeVoiceName(got.values.voicename),
              "printed head reads a different name");
        again.voicename = got.values.voicename;
        Check(SameValues(again, got.values), "printed head reads differently");
    }
    return 0;
}
