// NarrixRichEdit: the main window's text area — a multi-line text control with a
// context menu of editing and speaking commands and the speech markup commands.
// The spoken word is shown as its ordinary selection, set by the speech controller;
// meanwhile the editor keeps the user's own insertion point aside, and any edit the
// user starts first runs the hook the main window gives it (which stops speech and puts
// the insertion point back), so that a key never replaces the spoken word.
#ifndef NARRIX_EDITOR_NARRIXRICHEDIT_H
#define NARRIX_EDITOR_NARRIXRICHEDIT_H

#include <functional>
#include <string>

#include <wx/menu.h>
#include <wx/textctrl.h>

typedef struct _GtkTextBuffer GtkTextBuffer;

#include "editor/ChunkedText.h"
#include "editor/NarrixUndoHistory.h"

// The editor's own commands. ID_RICH_EDIT_CLEAR_ALL has the value of the main
// window's ID_SPEAK: a 10014 that reaches the editor clears the text and goes no further.
enum {
    ID_RICH_EDIT_PASTE = 10013,
    ID_RICH_EDIT_CLEAR_ALL = 10014,
    ID_RICH_EDIT_START_BREAK = 10015,
    ID_RICH_EDIT_END_BREAK = 10016,
    ID_RICH_EDIT_CLEAR_BREAKS = 10017,
    ID_RICH_EDIT_VOICE_SETTINGS = 10018
};

class NarrixRichEdit : public wxTextCtrl {
public:
    NarrixRichEdit(wxWindow* parent, int id, const wxString& value, const wxPoint& pos, const wxSize& size, long style);
    ~NarrixRichEdit() override;

    wxMenu* GetContextMenu() { return m_contextMenu; }

    // GTK's text view keeps no undo history: the editor keeps its own.
    bool CanUndo() const override;
    void Undo() override;
    // Cut and Paste are edits of the user's (see PrepareUserEdit).
    void Cut() override;
    void Paste() override;

    // What runs before an edit the user starts while the user's place is kept: a key
    // that edits (a character, Enter, Backspace, Delete, paste, cut, undo), a middle-click
    // paste, Cut, Paste, Undo, Clear Selection, Clear All and the markup commands.
    void SetBeforeUserEdit(std::function<void()> hook) { m_beforeUserEdit = std::move(hook); }
    // From the start of speech to its end the selection shows the spoken word: the
    // user's insertion point is kept aside meanwhile (where it was at the start, or where
    // the user has clicked since).
    void StartKeepingUserPlace();
    void StopKeepingUserPlace() { m_keepingUserPlace = false; }
    bool IsKeepingUserPlace() const { return m_keepingUserPlace; }
    long UserPlace() const { return m_userPlace; }
    // Runs the hook when the user's place is kept (the edit commands of the menu bar
    // call it before they act on the editor).
    void PrepareUserEdit();
    // A new or opened document starts with nothing to undo: undoing its loading would
    // bring back the text of the document before, to be saved under this one's name.
    void DiscardUndoHistory();
    // The history's view of edits, fed by the text view's insert and delete signals.
    void RecordInsert(long pos, const wxString& text);
    void RecordDelete(long pos, const wxString& text);
    // A copy of the text kept in step with every change by the same signals, from which
    // a copy of the whole text can be taken at once (the recovery copy takes it).
    const ChunkedText& GetChunkedText() const { return m_text; }
    ChunkedText& GetChunkedText() { return m_text; }
    // The characters [from, to) as UTF-8 (to < 0: to the end), read straight from the text
    // view's buffer, which holds them so: a long text costs one copy, where GetValue first
    // converts every character to a wide one.
    std::string GetUtf8Range(long from, long to) const;
    // Sets the enabled state of the context menu's items from the control's state.
    void UpdateContextMenu();

    void OnContextMenu(wxContextMenuEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnClearAll(wxCommandEvent& event);
    void OnSetStartBreak(wxCommandEvent& event);
    void OnSetEndBreak(wxCommandEvent& event);
    void OnClearAllBreaks(wxCommandEvent& event);
    void OnSetVoiceSetttings(wxCommandEvent& event);

private:
    // The text view's buffer, or null before the control is made.
    GtkTextBuffer* TextBuffer() const;
    void ConnectUndoRecording();
    void OnKeyDownBreaksTyping(wxKeyEvent& event);
    void OnMouseBreaksTyping(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnClearSelection(wxCommandEvent& event);
    // Whether the key about to reach the text view changes the text.
    static bool IsEditingKey(const wxKeyEvent& event);
    void OnRightDown(wxMouseEvent& event);

    wxMenu* m_contextMenu;
    NarrixUndoHistory m_history;
    ChunkedText m_text;
    std::function<void()> m_beforeUserEdit;
    bool m_keepingUserPlace = false;
    long m_userPlace = 0;
    bool m_replaying;

    wxDECLARE_CLASS(NarrixRichEdit);
    wxDECLARE_EVENT_TABLE();
};

#endif
