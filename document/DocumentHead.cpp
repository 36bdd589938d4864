// DocumentHead: building, printing and parsing the XML head of a document file.
#include "document/DocumentHead.h"

#include <cstdio>
#include <cstdlib>

#include "base/Utf8.h"

namespace {

// Decodes UTF-8, showing every byte that does not belong to a valid sequence as U+FFFD.
wxString DecodeUtf8Replacing(const std::string& bytes)
{
    wxString out;
    out.reserve(bytes.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0, n = bytes.size(); i < n;) {
        uint32_t c = 0;
        const size_t len = Utf8::Decode(p + i, n - i, &c);
        out.append(1, static_cast<wchar_t>(len ? c : Utf8::kReplacementCharacter));
        i += len ? len : 1;
    }
    return out;
}

bool HoldsOnlyScalarValues(const wxString& s)
{
    const wchar_t* p = s.wx_str();
    for (size_t i = 0, n = s.length(); i < n; ++i)
        if (!Utf8::IsScalarValue(static_cast<uint32_t>(p[i])))
            return false;
    return true;
}

} // namespace

void DocumentHead::BuildTree(TiXmlDocument& doc, const Values& values)
{
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));

    TiXmlElement* root = new TiXmlElement("NarrixDoc");
    root->SetAttribute("version", "1.0.0");
    doc.LinkEndChild(root);

    TiXmlElement* voice = new TiXmlElement("NarrixVoice");
    root->LinkEndChild(voice);
    voice->SetAttribute("enginetype", static_cast<int>(values.enginetype));
    voice->SetAttribute("voicename", ValidVoiceNameBytes(values.voicename).c_str());
    voice->SetAttribute("pitch", values.pitch);
    voice->SetAttribute("speed", values.speed);
    voice->SetAttribute("volume", values.volume);
    voice->SetAttribute("highlight", values.highlight ? 1 : 0);
    voice->SetAttribute("isxml", values.isxml ? 1 : 0);

    root->LinkEndChild(new TiXmlElement("NarrixContent"));
}

std::string DocumentHead::Print(const TiXmlDocument& doc)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    if (!out)
        return std::string();
    doc.Print(out, 0);
    std::fclose(out);
    std::string head(data ? data : "", size);
    std::free(data);
    return head;
}

std::string DocumentHead::Text(const Values& values)
{
    TiXmlDocument doc;
    BuildTree(doc, values);
    return Print(doc);
}

std::string DocumentHead::VoiceNameBytes(const wxString& voicename)
{
    std::string out;
    out.reserve(voicename.length());
    const wchar_t* p = voicename.wx_str();
    for (size_t i = 0, n = voicename.length(); i < n && p[i] != 0; ++i) // a C string
        Utf8::Append(out, static_cast<uint32_t>(p[i]));
    return out;
}

std::string DocumentHead::ValidVoiceNameBytes(const std::string& bytes)
{
    // Valid UTF-8 decodes and encodes to the same bytes; the attribute ends at a zero byte.
    return VoiceNameBytes(DecodeVoiceName(bytes.substr(0, bytes.find('\0'))));
}

wxString DocumentHead::DecodeVoiceName(const std::string& bytes)
{
    if (bytes.empty())
        return wxString();
    wxString name = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!name.empty() && HoldsOnlyScalarValues(name))
        return name;
    return DecodeUtf8Replacing(bytes);
}

DocumentHead::ParseStatus DocumentHead::Parse(const std::string& head, Values* values)
{
    // TinyXML's LoadFile turns CR LF and lone CR into LF, up to the first zero byte,
    // before it parses; the same is done here so that the same heads give the same values.
    std::string normalized;
    normalized.reserve(head.size());
    for (size_t i = 0; i < head.size() && head[i] != '\0'; ++i) {
        if (head[i] == '\r') {
            normalized += '\n';
            if (i + 1 < head.size() && head[i + 1] == '\n')
                ++i;
        } else {
            normalized += head[i];
        }
    }

    // In UTF-8 mode TinyXML steps over a whole multi-byte sequence at once, so a lead byte
    // just before the end would carry it past the terminating zero: keep zeros there for it
    // to land on.
    normalized.append(8, '\0');

    TiXmlDocument doc;
    doc.Parse(normalized.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (doc.Error())
        return ParseStatus::NotXml;

    const TiXmlElement* root = doc.FirstChildElement();
    if (!root)
        return ParseStatus::NoRootElement;
    const TiXmlNode* voiceNode = root->FirstChild("NarrixVoice");
    const TiXmlElement* voice = voiceNode ? voiceNode->ToElement() : nullptr;
    if (!voice)
        return ParseStatus::NoVoiceElement;
    const TiXmlNode* contentNode = root->FirstChild("NarrixContent");
    if (!contentNode || !contentNode->ToElement())
        return ParseStatus::NoContentElement;

    int value = 0;
    if (voice->QueryIntAttribute("enginetype", &value) != TIXML_SUCCESS)
        return ParseStatus::BadInteger;
    values->enginetype = static_cast<short>(value);
    if (voice->QueryIntAttribute("pitch", &values->pitch) != TIXML_SUCCESS)
        return ParseStatus::BadInteger;
    if (voice->QueryIntAttribute("speed", &values->speed) != TIXML_SUCCESS)
        return ParseStatus::BadInteger;
    if (voice->QueryIntAttribute("volume", &values->volume) != TIXML_SUCCESS)
        return ParseStatus::BadInteger;
    if (voice->QueryIntAttribute("highlight", &value) != TIXML_SUCCESS)
        return ParseStatus::BadInteger;
    values->highlight = value != 0;
    if (voice->QueryIntAttribute("isxml", &value) != TIXML_SUCCESS)
        return ParseStatus::BadInteger;
    values->isxml = value != 0;

    const char* name = voice->Attribute("voicename");
    if (!name)
        return ParseStatus::NoVoiceName;
    values->voicename = name;
    return ParseStatus::Ok;
}
