// DocumentHead: the XML head of a document file — NarrixDoc with its NarrixVoice element
// (engine type, voice name, pitch, speed, volume and the two switches) and NarrixContent,
// built and printed by TinyXML, whose printer's exact output is part of the format; and
// parsed back as TinyXML's LoadFile followed by the attribute queries would.
#ifndef NARRIX_DOCUMENT_DOCUMENTHEAD_H
#define NARRIX_DOCUMENT_DOCUMENTHEAD_H

#include <string>

#include <tinyxml.h>
#include <wx/string.h>

class DocumentHead {
public:
    // The voice settings kept in the head's NarrixVoice element.
    struct Values {
        short enginetype = 0;
        std::string voicename; // the attribute's bytes, UTF-8
        int pitch = 0;
        int speed = 0;
        int volume = 0;
        bool highlight = false;
        bool isxml = false;
    };

    // What Parse found wrong (Ok when nothing).
    enum class ParseStatus {
        Ok,
        NotXml,           // the head does not parse
        NoRootElement,    // the head holds no element
        NoVoiceElement,   // the root's first child named NarrixVoice is missing or no element
        NoContentElement, // the same for NarrixContent
        BadInteger,       // an integer attribute is missing or does not start with an integer
        NoVoiceName       // the voicename attribute is missing
    };

    // Links the declaration, NarrixDoc, NarrixVoice with its seven attributes and
    // NarrixContent into `doc`, after whatever it already holds. The voice name is written
    // as its bytes when they are valid UTF-8 (see ValidVoiceNameBytes).
    static void BuildTree(TiXmlDocument& doc, const Values& values);

    // What TiXmlDocument::Print writes for `doc` at depth 0.
    static std::string Print(const TiXmlDocument& doc);

    // The head of a document with these values, as the writer stores it.
    static std::string Text(const Values& values);

    // Checks the head (the bytes before the zero byte) and takes the values from it, each
    // as it is read.
    static ParseStatus Parse(const std::string& head, Values* values);

    // A voice name held as a wide string, as the bytes stored in the head (UTF-8).
    static std::string VoiceNameBytes(const wxString& voicename);

    // `bytes` when they are valid UTF-8, else the same with each stray byte turned into
    // U+FFFD: a head that declares UTF-8 and holds anything else cannot be parsed again.
    static std::string ValidVoiceNameBytes(const std::string& bytes);

    // The voicename bytes of a head as a string: UTF-8, with each byte that is not part of
    // a valid sequence shown as U+FFFD.
    static wxString DecodeVoiceName(const std::string& bytes);
};

#endif
