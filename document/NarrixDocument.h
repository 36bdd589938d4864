// NarrixDocument: writes and reads a whole Narrix document file (".t2s") in one call each.
//
// The class is a TinyXML document: SaveDocument builds the head's tree in the object
// itself (so one object serves for one save) and writes the file; GetDocumentValues reads
// a file into the caller's variables and editor. The bytes themselves are DocumentCodec's
// business; this class only adapts it to the program's types.
#ifndef NARRIX_DOCUMENT_NARRIXDOCUMENT_H
#define NARRIX_DOCUMENT_NARRIXDOCUMENT_H

#include <tinyxml.h>
#include <wx/string.h>

#include "document/DocumentCodec.h"

class wxTextCtrl;

class NarrixDocument : public TiXmlDocument {
public:
    NarrixDocument() = default;
    ~NarrixDocument() override;

    // Writes the file `filename`. The voice name stored is `cvoicename`'s bytes (UTF-8)
    // when it is not null, otherwise `voicename` as UTF-8. True when the whole file was
    // written; on failure a file that was there before is left as it was, unless the
    // file could only be rewritten in place: Getm_keptat() then names the whole copy
    // made elsewhere first (see DocumentCodec::WriteFile).
    bool SaveDocument(short voiceenginetype, const wxString& voicename, const char* cvoicename, int pitch, int speed,
                      int volume, const wxString& text, bool highlight, bool isxml, const wxString& filename);

    // Reads the file `filename`: the voice settings into the outputs and the text into
    // `textctrl` (SetValue, or SetValue of nothing followed by AppendText per chunk for a
    // very long text), then moves its insertion point to 0. True when the whole file was
    // read; the outputs are written only then.
    bool GetDocumentValues(short* voiceenginetype, wxString* voicename, int* pitch, int* speed, int* volume,
                           wxTextCtrl* textctrl, bool* highlight, bool* isxml, const wxString& filename);

    // The same with the text going to `sink` instead of an editor.
    bool GetDocumentValues(short* voiceenginetype, wxString* voicename, int* pitch, int* speed, int* volume,
                           const DocumentCodec::TextSink& sink, bool* highlight, bool* isxml, const wxString& filename);

    // After a failed GetDocumentValues: why the file could not be opened or read at all
    // (a system error number, or DocumentCodec::kNotRegularFile); 0 when it was read and
    // is no document.
    int Getm_readerror() const { return m_readerror; }
    // After a failed SaveDocument: the path of a whole copy of the document written
    // elsewhere (the file itself may be incomplete), or empty.
    const std::string& Getm_keptat() const { return m_keptat; }

private:
    int m_readerror = 0;
    std::string m_keptat;
};

#endif
