// NarrixFrame's way in for any file: a Narrix document opens as a document, any other
// file is imported (DocumentImporter) — from Open, dropped files, the command line and
// the desktop's hand-over alike. An imported text replaces the editor's text with no
// file name kept, so that Save asks for a new document's name and never writes over
// the source; the voice settings stay. A file that cannot be imported leaves the window
// exactly as it was, with a message that names the file and says why.
#include "app/NarrixFrame.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "editor/NarrixRichEdit.h"
#include "import/DocumentImporter.h"

wxString NarrixFrame::OpenDialogWildcard()
{
    // GTK's file chooser matches patterns case by case: "*.[pP][dD][fF]" also finds
    // PAPER.PDF.
    wxString patterns;
    for (const std::string& ext : DocumentImporter::Extensions()) {
        patterns += patterns.empty() ? "*." : ";*.";
        for (char c : ext) {
            if (c >= 'a' && c <= 'z')
                patterns += wxString::Format("[%c%c]", c, c - 'a' + 'A');
            else
                patterns += c;
        }
    }
    return wxGetTranslation("Narrix documents (*.t2s)") + "|*.t2s|" + wxGetTranslation("Texts, books and documents") +
        "|" + patterns + "|" + wxGetTranslation("All files") + "|*";
}

void NarrixFrame::OpenOrImport(const wxString& path)
{
    if (DocumentImporter::IsNarrixDocument(path.utf8_string()))
        OpenDocument(path);
    else
        ImportDocument(path);
}

bool NarrixFrame::ImportDocument(const wxString& path)
{
    wxBusyCursor busy;
    ImportedDocument imported;
    ImportFailure failure;
    const wxString name = wxFileName(path).GetFullName();
    if (!DocumentImporter::ImportFile(path.utf8_string(), &imported, &failure)) {
        wxString reason;
        if (failure.error == ImportError::Unreadable)
            reason = failure.systemError == ImportFailure::kNotRegularFile
                ? wxGetTranslation("it is not a regular file")
                : wxSysErrorMsgStr(static_cast<unsigned long>(failure.systemError));
        else
            reason = wxGetTranslation(wxString::FromUTF8(failure.reason));
        ShowError(wxString::Format(wxGetTranslation("The file \"%s\" cannot be opened: %s."), name, reason));
        m_pRichEdit->SetFocus();
        return false;
    }
    StopSpeechForNewDocument();
    m_pRichEdit->SetValue(wxString::FromUTF8(imported.text.data(), imported.text.size()));
    m_pRichEdit->SetInsertionPoint(0);
    m_pRichEdit->DiscardUndoHistory();
    m_filename.clear();
    m_importedPath = path;
    m_outline = imported.outline;
    SetTitle(wxString::Format(wxGetTranslation("%s (imported)"), name));
    m_pRichEdit->SetFocus();
    return true;
}

void NarrixFrame::OpenDroppedFiles(const wxArrayString& paths)
{
    // Several files at once: the first, as a document holds one text.
    if (paths.empty() || IsBeingDeleted() || !AskSaveDocument())
        return;
    OpenChosenDocument(paths[0]);
}

wxString NarrixFrame::ImportedSaveName() const
{
    if (m_importedPath.empty())
        return wxString();
    return wxFileName(m_importedPath).GetName() + ".t2s";
}

void NarrixFrame::ForgetImport()
{
    m_importedPath.clear();
    m_outline = BookOutline();
}
