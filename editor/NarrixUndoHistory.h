// NarrixUndoHistory: the edits of the text, newest last, so that Undo can take them
// back one by one. GTK's text view keeps no history of its own; the editor records
// each insertion and deletion here (positions in characters) and replays the inverse.
// Typing is grouped: characters typed one after another form one step, as in other
// editors. Very large edits (loading a long document) are not kept: they clear the
// history instead, so that it never holds more than a bounded amount of text.
#ifndef NARRIX_EDITOR_NARRIXUNDOHISTORY_H
#define NARRIX_EDITOR_NARRIXUNDOHISTORY_H

#include <cstddef>
#include <deque>

#include <wx/string.h>

class NarrixUndoHistory {
public:
    struct Edit {
        bool inserted; // true: `text` was inserted at `pos`; false: deleted from there
        long pos;
        wxString text;
    };

    explicit NarrixUndoHistory(size_t maxChars = 4 * 1024 * 1024);

    void Inserted(long pos, const wxString& text);
    void Deleted(long pos, const wxString& text);
    // Typing after this starts a new step (the caret moved, a command ran).
    void Break() { m_mayMerge = false; }

    bool CanUndo() const { return !m_edits.empty(); }
    // Takes the newest step out of the history; the caller applies its inverse.
    Edit PopForUndo();
    void Clear();
    size_t HeldChars() const { return m_chars; }

private:
    void Push(Edit edit);

    std::deque<Edit> m_edits;
    size_t m_chars;
    size_t m_maxChars;
    bool m_mayMerge;
};

#endif
