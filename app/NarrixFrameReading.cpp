// NarrixFrame while reading: Next/Previous Sentence and Paragraph (speech goes on from
// the start of that sentence or paragraph, as Speak from Cursor would), the reader's
// place kept by Stop, and Speak Clipboard, which reads a text from the clipboard or the
// desktop's selection in the clipboard pane without touching the document.
#include "app/NarrixFrame.h"

#include <algorithm>
#include <string>

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include "app/NarrixClipboardPane.h"
#include "editor/NarrixRichEdit.h"
#include "editor/SentenceFinder.h"

namespace {

// The characters [from, to) of a text control, as the sentence finder reads them (the
// editor's straight from its buffer).
std::u32string TextRange(wxTextCtrl* text, long from, long to)
{
    const NarrixRichEdit* editor = dynamic_cast<NarrixRichEdit*>(text);
    const wxString range = editor ? wxString::FromUTF8(editor->GetUtf8Range(from, to)) : text->GetRange(from, to);
    std::u32string out;
    out.reserve(range.length());
    for (wxUniChar c : range)
        out += static_cast<char32_t>(c.GetValue());
    return out;
}

// Moves the insertion point without scrolling the view to it (the toolkit's
// SetInsertionPoint does).
void PlaceInsertionPoint(wxTextCtrl* text, long pos)
{
    GtkWidget* handle = text->GetHandle();
    GtkWidget* view = handle && GTK_IS_BIN(handle) ? gtk_bin_get_child(GTK_BIN(handle)) : nullptr;
    if (!view || !GTK_IS_TEXT_VIEW(view) || text->IsFrozen()) {
        text->SetInsertionPoint(pos);
        return;
    }
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, gint(pos));
    gtk_text_buffer_place_cursor(buffer, &at);
}

} // namespace

std::string NarrixFrame::VoiceLanguage()
{
    NarrixVoice& voice = m_NarrixTTS.m_voice;
    VoiceDescription desc;
    if (voice.Getm_VoiceEngineType() != MACOSXSPMANAGER ||
        GetVoiceDescription(voice.Getm_pMacOSXSpManVoice(), &desc, sizeof desc) != noErr)
        return std::string();
    // The voice's identifier: espeak-ng's "gmw/en-GB-x-rp", "roa/fr"; flite's voices
    // ("cmu_us_slt") are English.
    const std::string identifier(reinterpret_cast<const char*>(desc.comment + 1), desc.comment[0]);
    if (identifier.compare(0, 4, "cmu_") == 0)
        return "en";
    return identifier.substr(identifier.rfind('/') + 1);
}

void NarrixFrame::ReadFrom(wxTextCtrl* text, long start)
{
    m_NarrixTTS.Setm_startcursorpos(start);
    NarrixTTS::m_gstartcursorpos.store(start);
    const VoiceEngineType engine = m_NarrixTTS.m_voice.Getm_VoiceEngineType();
    if (engine == CEPSTRAL || engine == MACOSXSPMANAGER)
        NarrixTTS::m_pRichEdit.store(text);
    if (text == m_pRichEdit)
        m_NarrixTTS.SpeakUtf8(m_pRichEdit->GetUtf8Range(start, -1));
    else
        m_NarrixTTS.SpeakUtf8(text->GetRange(start, text->GetLastPosition()).utf8_string());
    SyncFrameWithVoice();
}

void NarrixFrame::OnMoveWhileReading(wxCommandEvent& event)
{
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() == IDLE)
        return;
    wxTextCtrl* text = NarrixTTS::m_pRichEdit.load();
    if (!text)
        return;
    // From the word being heard, or from where the speech began when no word has been.
    long pos = NarrixTTS::m_gspokenpos.load();
    if (pos < 0)
        pos = NarrixTTS::m_gstartcursorpos.load();
    SentenceFinder finder([text](long from, long to) { return TextRange(text, from, to); }, text->GetLastPosition(),
                          VoiceLanguage());
    long target = -1;
    switch (event.GetId()) {
    case ID_NEXT_SENTENCE: target = finder.NextSentence(pos); break;
    case ID_PREVIOUS_SENTENCE: target = finder.PreviousSentence(pos); break;
    case ID_NEXT_PARAGRAPH: target = finder.NextParagraph(pos); break;
    case ID_PREVIOUS_PARAGRAPH: target = finder.PreviousParagraph(pos); break;
    default: break;
    }
    // Past the last sentence there is nowhere to go: the speech goes on.
    if (target < 0) {
        wxBell();
        return;
    }
    m_NarrixTTS.Stop();
    ReadFrom(text, target);
}

void NarrixFrame::KeepReadersPlace()
{
    wxTextCtrl* text = NarrixTTS::m_pRichEdit.load();
    if (!text)
        text = m_pRichEdit;
    long pos = NarrixTTS::m_gspokenpos.load();
    if (pos < 0)
        pos = NarrixTTS::m_gstartcursorpos.load();
    PlaceInsertionPoint(text, std::min(pos, text->GetLastPosition()));
}

void NarrixFrame::SpeakClipboard(bool selection)
{
    wxString copied;
    if (wxTheClipboard->Open()) {
        wxTheClipboard->UsePrimarySelection(selection);
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            copied = data.GetText();
        wxTheClipboard->UsePrimarySelection(false);
        wxTheClipboard->Close();
    }
    if (copied.find_first_not_of(" \t\r\n") == wxString::npos) {
        ShowError(selection ? wxGetTranslation("No text is selected to be spoken.")
                            : wxGetTranslation("The clipboard holds no text to be spoken."));
        return;
    }
    // What is read now is the copied text; the speech of the document, or of an earlier
    // copied text, ends.
    if (m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE)
        m_NarrixTTS.Stop();
    // The voice the user chose, not the default one that the window starts with.
    FillVoiceControls();
    m_clipboardPane->ShowText(copied, selection);
    if (!m_clipboardPane->IsShown()) {
        m_clipboardPane->Show();
        Layout();
    }
    ReadFrom(m_clipboardPane->GetText(), 0);
}

void NarrixFrame::OnSpeakClipboard(wxCommandEvent&)
{
    SpeakClipboard(false);
}

void NarrixFrame::OnCloseClipboardPane(wxCommandEvent&)
{
    // Its words must not go on without the text they are shown in.
    if (NarrixTTS::m_pRichEdit.load() == m_clipboardPane->GetText()) {
        if (m_NarrixTTS.m_voice.Getm_VoiceStatus() != IDLE) {
            m_NarrixTTS.Stop();
            SyncFrameWithVoice();
        }
        NarrixTTS::m_pRichEdit.store(m_pRichEdit);
    }
    m_clipboardPane->Hide();
    Layout();
    m_pRichEdit->SetFocus();
}
