// NarrixDocument: the document file's writer and reader as the main window calls them,
// on top of DocumentCodec.
#include "document/NarrixDocument.h"

#include <wx/textctrl.h>

// Adapts the codec's calls to separate variables and a text control. Saving gathers the settings
// into one record, builds the head's tree in this object, prints it and hands the result to the
// file writer together with the text. Loading passes the text through a sink and the settings
// through a local record. Details of a failure stay in m_keptat and m_readerror for the caller to
// fetch.
NarrixDocument::~NarrixDocument() = default;

bool NarrixDocument::SaveDocument(short voiceenginetype, const wxString& voicename, const char* cvoicename, int pitch,
                                  int speed, int volume, const wxString& text, bool highlight, bool isxml,
                                  const wxString& filename)
{
    DocumentCodec::VoiceValues values;
    values.enginetype = voiceenginetype;
    // Only a null pointer selects the wide name; an empty cvoicename is stored as an empty name.
    values.voicename = cvoicename ? std::string(cvoicename) : DocumentCodec::VoiceNameBytes(voicename);
    values.pitch = pitch;
    values.speed = speed;
    values.volume = volume;
    values.highlight = highlight;
    values.isxml = isxml;

    DocumentCodec::BuildHeadTree(*this, values);
    return DocumentCodec::WriteFile(filename, DocumentCodec::PrintHead(*this), text, &m_keptat);
}

bool NarrixDocument::GetDocumentValues(short* voiceenginetype, wxString* voicename, int* pitch, int* speed, int* volume,
                                       wxTextCtrl* textctrl, bool* highlight, bool* isxml, const wxString& filename)
{
    DocumentCodec::TextSink sink;
    // The callbacks hold the bare pointer, so the control must outlive the read.
    sink.replace = [textctrl](const wxString& text) { textctrl->SetValue(text); };
    sink.append = [textctrl](const wxString& text) { textctrl->AppendText(text); };
    if (!GetDocumentValues(voiceenginetype, voicename, pitch, speed, volume, sink, highlight, isxml, filename))
        return false;
    textctrl->SetInsertionPoint(0);
    return true;
}

bool NarrixDocument::GetDocumentValues(short* voiceenginetype, wxString* voicename, int* pitch, int* speed, int* volume,
                                       const DocumentCodec::TextSink& sink, bool* highlight, bool* isxml,
                                       const wxString& filename)
{
    DocumentCodec::VoiceValues values;
    // Filling a local record first keeps the caller's variables unchanged when the read fails.
    if (DocumentCodec::ReadFile(filename, &values, sink, DocumentCodec::kSingleReadLimit, &m_readerror) !=
        DocumentCodec::ReadStatus::Ok)
        return false;
    *voiceenginetype = values.enginetype;
    *voicename = DocumentCodec::DecodeVoiceName(values.voicename);
    *pitch = values.pitch;
    *speed = values.speed;
    *volume = values.volume;
    *highlight = values.highlight;
    *isxml = values.isxml;
    return true;
}
