// NarrixRichEdit: the context menu and the editor's own commands.
#include "editor/NarrixRichEdit.h"

#include <wx/intl.h>

#include "app/NarrixCommandIds.h"

wxIMPLEMENT_CLASS(NarrixRichEdit, wxTextCtrl);

wxBEGIN_EVENT_TABLE(NarrixRichEdit, wxTextCtrl)
    EVT_CONTEXT_MENU(NarrixRichEdit::OnContextMenu)
    EVT_MENU(ID_RICH_EDIT_PASTE, NarrixRichEdit::OnPaste)
    EVT_MENU(ID_RICH_EDIT_CLEAR_ALL, NarrixRichEdit::OnClearAll)
    EVT_MENU(ID_RICH_EDIT_START_BREAK, NarrixRichEdit::OnSetStartBreak)
    EVT_MENU(ID_RICH_EDIT_END_BREAK, NarrixRichEdit::OnSetEndBreak)
    EVT_MENU(ID_RICH_EDIT_CLEAR_BREAKS, NarrixRichEdit::OnClearAllBreaks)
    EVT_MENU(ID_RICH_EDIT_VOICE_SETTINGS, NarrixRichEdit::OnSetVoiceSetttings)
wxEND_EVENT_TABLE()

NarrixRichEdit::NarrixRichEdit(wxWindow* parent, int id, const wxString& value,
                               const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, "text")
{
    m_contextMenu = new wxMenu;
    m_contextMenu->Append(wxID_CUT, wxGetTranslation("Cut"));
    m_contextMenu->Append(wxID_COPY, wxGetTranslation("Copy"));
    m_contextMenu->Append(wxID_PASTE, wxGetTranslation("Paste"));
    m_contextMenu->AppendSeparator();
    m_contextMenu->Append(wxID_SELECTALL, wxGetTranslation("Select All"));
    m_contextMenu->AppendSeparator();
    m_contextMenu->Append(wxID_UNDO, wxGetTranslation("Undo"));
    m_contextMenu->AppendSeparator();
    m_contextMenu->Append(wxID_CLEAR, wxGetTranslation("Clear Selection"));
    m_contextMenu->Append(ID_RICH_EDIT_CLEAR_ALL, wxGetTranslation("Clear All"));
    m_contextMenu->AppendSeparator();
    m_contextMenu->Append(ID_SPEAK_FROM_CURSOR, wxGetTranslation("Speak from Cursor"));
}

NarrixRichEdit::~NarrixRichEdit()
{
    delete m_contextMenu;
}

void NarrixRichEdit::UpdateContextMenu()
{
    m_contextMenu->Enable(wxID_CUT, CanCut());
    m_contextMenu->Enable(wxID_COPY, CanCopy());
    m_contextMenu->Enable(wxID_PASTE, CanPaste());
    m_contextMenu->Enable(wxID_UNDO, CanUndo());
    m_contextMenu->Enable(wxID_CLEAR, true);
    m_contextMenu->Enable(wxID_SELECTALL, true);
}

void NarrixRichEdit::OnContextMenu(wxContextMenuEvent& event)
{
    UpdateContextMenu();
    wxPoint pos = event.GetPosition();
    pos = pos == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(pos);
    PopupMenu(m_contextMenu, pos);
}

void NarrixRichEdit::OnPaste(wxCommandEvent&)
{
    Paste();
}

void NarrixRichEdit::OnClearAll(wxCommandEvent&)
{
    SetValue(wxEmptyString);
}

void NarrixRichEdit::OnSetStartBreak(wxCommandEvent&)
{
    WriteText("<break type=\"start\">");
}

void NarrixRichEdit::OnSetEndBreak(wxCommandEvent&)
{
    WriteText("<break type=\"end\">");
}

void NarrixRichEdit::OnClearAllBreaks(wxCommandEvent&)
{
}

void NarrixRichEdit::OnSetVoiceSetttings(wxCommandEvent&)
{
    static const wxString openTag = "<prosody pitch=\"high\" speed=\"+150\">";
    long from = 0, to = 0;
    GetSelection(&from, &to);
    SetInsertionPoint(from);
    WriteText(openTag);
    SetInsertionPoint(to + static_cast<long>(openTag.length()));
    WriteText("</prosody>");
}
