// NarrixRichEdit: the context menu and the editor's own commands.
#include "editor/NarrixRichEdit.h"

#include <cstring>

#include <gtk/gtk.h>
#include <wx/intl.h>

#include "base/NarrixCommandIds.h"

// Every change to the text, whether typed, pasted or made by a command, reaches the buffer's two
// signals, and their handlers feed both the chunked copy and the undo history. The commands
// therefore only change the control and do no recording themselves. Those that edit call
// PrepareUserEdit first, because its hook may move the insertion point or change the selection
// they are about to use. Undo changes the text by the same route, with m_replaying set so that the
// history does not record its own work.
wxIMPLEMENT_CLASS(NarrixRichEdit, wxTextCtrl);

// This table is searched before wxTextCtrl's own, so wxID_CLEAR comes here, while ids without an
// entry, such as wxID_CUT or ID_SPEAK_FROM_CURSOR, go on past this class.
wxBEGIN_EVENT_TABLE(NarrixRichEdit, wxTextCtrl)
    EVT_CONTEXT_MENU(NarrixRichEdit::OnContextMenu)
    EVT_MENU(ID_RICH_EDIT_PASTE, NarrixRichEdit::OnPaste)
    EVT_MENU(ID_RICH_EDIT_CLEAR_ALL, NarrixRichEdit::OnClearAll)
    EVT_MENU(ID_RICH_EDIT_START_BREAK, NarrixRichEdit::OnSetStartBreak)
    EVT_MENU(ID_RICH_EDIT_END_BREAK, NarrixRichEdit::OnSetEndBreak)
    EVT_MENU(ID_RICH_EDIT_CLEAR_BREAKS, NarrixRichEdit::OnClearAllBreaks)
    EVT_MENU(ID_RICH_EDIT_VOICE_SETTINGS, NarrixRichEdit::OnSetVoiceSetttings)
    EVT_MENU(wxID_CLEAR, NarrixRichEdit::OnClearSelection)
    EVT_KEY_DOWN(NarrixRichEdit::OnKeyDownBreaksTyping)
    EVT_LEFT_DOWN(NarrixRichEdit::OnMouseBreaksTyping)
    EVT_MIDDLE_DOWN(NarrixRichEdit::OnMiddleDown)
    EVT_RIGHT_DOWN(NarrixRichEdit::OnRightDown)
wxEND_EVENT_TABLE()

namespace {

// The text view's buffer reports every change, typed or made by the program, before
// it happens; positions are in characters.
void OnBufferInsert(GtkTextBuffer*, GtkTextIter* where, gchar* text, gint len, gpointer data)
{
    NarrixRichEdit* editor = static_cast<NarrixRichEdit*>(data);
    // The offset counts characters but len counts bytes: an "é" typed at 7 arrives as offset 7,
    // length 2.
    const gint at = gtk_text_iter_get_offset(where);
    editor->GetChunkedText().Insert(static_cast<size_t>(at), text, len < 0 ? std::strlen(text) : size_t(len));
    editor->RecordInsert(at, wxString::FromUTF8(text, len));
}

void OnBufferDelete(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, gpointer data)
{
    NarrixRichEdit* editor = static_cast<NarrixRichEdit*>(data);
    // The text has to be read now, as it is gone once the buffer's own handler has run. TRUE
    // includes invisible text, and the returned string is ours to free.
    gchar* text = gtk_text_buffer_get_text(buffer, start, end, TRUE);
    const gint from = gtk_text_iter_get_offset(start);
    editor->GetChunkedText().Erase(static_cast<size_t>(from), static_cast<size_t>(gtk_text_iter_get_offset(end)));
    editor->RecordDelete(from, wxString::FromUTF8(text));
    g_free(text);
}

} // namespace

NarrixRichEdit::NarrixRichEdit(wxWindow* parent, int id, const wxString& value, const wxPoint& pos, const wxSize& size,
                               long style)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, "text"), m_replaying(false)
{
    ConnectUndoRecording();
    // The base constructor set the initial value before the signals were connected, so the copy is
    // filled by hand here. The undo history does not see that value, so it cannot be undone.
    if (!value.empty())
        m_text.Insert(0, value.utf8_string());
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
    // The menu is only ever popped up and never attached to a menu bar, so the editor owns it.
    delete m_contextMenu;
    // The widget outlives this destructor's body, so the handlers are taken off first; a later
    // signal would reach an editor whose members are gone.
    if (GtkTextBuffer* buffer = TextBuffer())
        g_signal_handlers_disconnect_by_data(buffer, this);
}

GtkTextBuffer* NarrixRichEdit::TextBuffer() const
{
    // A multi-line control's handle is a scrolled window with the text view as its child. The type
    // checks turn any other widget into null, which the callers must handle.
    GtkWidget* view = GetHandle() && GTK_IS_BIN(GetHandle()) ? gtk_bin_get_child(GTK_BIN(GetHandle())) : nullptr;
    return view && GTK_IS_TEXT_VIEW(view) ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)) : nullptr;
}

void NarrixRichEdit::ConnectUndoRecording()
{
    GtkTextBuffer* buffer = TextBuffer();
    if (!buffer)
        return;
    // Plain connections run before the buffer's own handler makes the change, so the offsets still
    // fit the text held in m_text. Without a buffer neither the copy nor the history is fed.
    g_signal_connect(buffer, "insert-text", G_CALLBACK(OnBufferInsert), this);
    g_signal_connect(buffer, "delete-range", G_CALLBACK(OnBufferDelete), this);
}

std::string NarrixRichEdit::GetUtf8Range(long from, long to) const
{
    // A frozen control shows a stand-in buffer: only wx knows the text then.
    GtkTextBuffer* buffer = IsFrozen() ? nullptr : TextBuffer();
    if (!buffer) {
        const wxScopedCharBuffer utf8 = GetRange(from, to < 0 ? GetLastPosition() : to).utf8_str();
        return std::string(utf8.data(), utf8.length());
    }
    GtkTextIter start, end;
    // Offsets are characters, and GTK takes one past the end as the end.
    gtk_text_buffer_get_iter_at_offset(buffer, &start, static_cast<gint>(from));
    if (to < 0)
        gtk_text_buffer_get_end_iter(buffer, &end);
    else
        gtk_text_buffer_get_iter_at_offset(buffer, &end, static_cast<gint>(to));
    gchar* utf8 = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string text(utf8 ? utf8 : "");
    g_free(utf8);
    return text;
}

void NarrixRichEdit::RecordInsert(long pos, const wxString& text)
{
    // While Undo replays an edit, recording it would push its opposite, and the next Undo would
    // only bring the change back.
    if (!m_replaying)
        m_history.Inserted(pos, text);
}

void NarrixRichEdit::RecordDelete(long pos, const wxString& text)
{
    if (!m_replaying)
        m_history.Deleted(pos, text);
}

bool NarrixRichEdit::CanUndo() const
{
    return IsEditable() && m_history.CanUndo();
}

void NarrixRichEdit::DiscardUndoHistory()
{
    m_history.Clear();
}

void NarrixRichEdit::StartKeepingUserPlace()
{
    // This has to run before the first spoken word is selected, or the word's position would be
    // kept instead of the user's.
    m_userPlace = GetInsertionPoint();
    m_keepingUserPlace = true;
}

void NarrixRichEdit::PrepareUserEdit()
{
    // The flag is not cleared here: until StopKeepingUserPlace is called, each further edit runs
    // the hook again.
    if (m_keepingUserPlace && m_beforeUserEdit)
        m_beforeUserEdit();
}

bool NarrixRichEdit::IsEditingKey(const wxKeyEvent& event)
{
    // Key-down events give letters as capitals whatever Shift is, so 'V' below matches either
    // case.
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    switch (key) {
    case WXK_BACK:
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return true;
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT: return modifiers == wxMOD_SHIFT; // paste
    default: break;
    }
    if (modifiers == wxMOD_CONTROL || modifiers == (wxMOD_CONTROL | wxMOD_SHIFT))
        return key == 'V' || key == 'X' || key == 'Z';
    // Shift alone passes on to the character test; other combinations with Ctrl, Alt or Meta count
    // as commands.
    if (modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_META))
        return false;
    const wxChar typed = event.GetUnicodeKey();
    // Keys that yield no character, such as the arrows or F5, give WXK_NONE.
    return typed != WXK_NONE && typed >= ' ' && typed != WXK_DELETE;
}

void NarrixRichEdit::Cut()
{
    PrepareUserEdit();
    wxTextCtrl::Cut();
}

void NarrixRichEdit::Paste()
{
    PrepareUserEdit();
    wxTextCtrl::Paste();
}

void NarrixRichEdit::OnClearSelection(wxCommandEvent&)
{
    PrepareUserEdit();
    RemoveSelection();
}

void NarrixRichEdit::Undo()
{
    PrepareUserEdit();
    // Tested after the hook, which may itself have changed the state, and before PopForUndo, which
    // takes the last edit without checking that there is one.
    if (!CanUndo())
        return;
    const NarrixUndoHistory::Edit edit = m_history.PopForUndo();
    m_replaying = true;
    // An insertion of "cat" at 5 is undone by removing [5, 8), a deletion of it by writing "cat"
    // back at 5. The signals still update m_text meanwhile.
    if (edit.inserted) {
        Remove(edit.pos, edit.pos + long(edit.text.length()));
        SetInsertionPoint(edit.pos);
    } else {
        SetInsertionPoint(edit.pos);
        WriteText(edit.text);
    }
    m_replaying = false;
    ShowPosition(GetInsertionPoint());
}

void NarrixRichEdit::OnKeyDownBreaksTyping(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_RETURN:
    case WXK_BACK:
    case WXK_DELETE: m_history.Break(); break;
    default: break;
    }
    // The text view handles typing by itself, without the Cut and Paste overrides, so the hook has
    // to run here, before Skip lets the key through.
    if (m_keepingUserPlace && IsEditingKey(event))
        PrepareUserEdit();
    event.Skip();
}

void NarrixRichEdit::OnMouseBreaksTyping(wxMouseEvent& event)
{
    m_history.Break();
    // A click while the spoken word is selected puts the user's place there.
    long clicked = 0;
    // Only the kept place is changed here; Skip then lets the text view handle the click as usual.
    if (m_keepingUserPlace && HitTest(event.GetPosition(), &clicked) != wxTE_HT_UNKNOWN)
        m_userPlace = clicked;
    event.Skip();
}

void NarrixRichEdit::OnMiddleDown(wxMouseEvent& event)
{
    // The text view pastes the primary selection where the pointer is.
    PrepareUserEdit();
    event.Skip();
}

void NarrixRichEdit::OnRightDown(wxMouseEvent& event)
{
    // The context menu acts where the user clicked (Speak from Cursor starts there): the
    // insertion point moves to the clicked character, unless the click is on the
    // selection, which the menu's Cut and Copy are for.
    long clicked = 0;
    if (HitTest(event.GetPosition(), &clicked) != wxTE_HT_UNKNOWN) {
        long from = 0, to = 0;
        GetSelection(&from, &to);
        // The selection is half open: with [4, 9) selected, a click on 4 keeps it and a click on 9
        // moves the insertion point.
        if (from == to || clicked < from || clicked >= to) {
            m_history.Break();
            SetInsertionPoint(clicked);
        }
    }
    event.Skip();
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
    // The event gives screen coordinates and PopupMenu wants client ones. A menu opened from the
    // keyboard has wxDefaultPosition, which must not be converted, or it would become an ordinary
    // point.
    pos = pos == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(pos);
    PopupMenu(m_contextMenu, pos);
}

void NarrixRichEdit::OnPaste(wxCommandEvent&)
{
    Paste();
}

void NarrixRichEdit::OnClearAll(wxCommandEvent&)
{
    PrepareUserEdit();
    // The deletion passes through OnBufferDelete like any other, so it is recorded for Undo.
    SetValue(wxEmptyString);
}

void NarrixRichEdit::OnSetStartBreak(wxCommandEvent&)
{
    PrepareUserEdit();
    WriteText("<break type=\"start\">");
}

void NarrixRichEdit::OnSetEndBreak(wxCommandEvent&)
{
    PrepareUserEdit();
    WriteText("<break type=\"end\">");
}

void NarrixRichEdit::OnClearAllBreaks(wxCommandEvent&)
{
}

void NarrixRichEdit::OnSetVoiceSetttings(wxCommandEvent&)
{
    static const wxString openTag = "<prosody pitch=\"high\" speed=\"+150\">";
    PrepareUserEdit();
    long from = 0, to = 0;
    // Read after the hook, which may have replaced the spoken word's selection with the user's own
    // place.
    GetSelection(&from, &to);
    // This drops the selection, so the tag is inserted before the selected words instead of
    // replacing them.
    SetInsertionPoint(from);
    WriteText(openTag);
    // The opening tag has pushed the end along by its 35 characters: for a selection [10, 14) the
    // closing tag goes in at 49. With nothing selected the two tags end up side by side.
    SetInsertionPoint(to + static_cast<long>(openTag.length()));
    WriteText("</prosody>");
}
