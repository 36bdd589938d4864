// NarrixUndoHistory: recording, grouping and bounding the editor's edits.
#include "editor/NarrixUndoHistory.h"

#include <wx/crt.h>

NarrixUndoHistory::NarrixUndoHistory(size_t maxChars) : m_chars(0), m_maxChars(maxChars), m_mayMerge(false)
{
}

void NarrixUndoHistory::Inserted(long pos, const wxString& text)
{
    if (text.empty())
        return;
    // A character typed right after the previous one joins its step, up to a blank.
    if (m_mayMerge && text.length() == 1 && !m_edits.empty()) {
        Edit& last = m_edits.back();
        if (last.inserted && last.pos + long(last.text.length()) == pos && !wxIsspace(last.text.Last())) {
            last.text += text;
            ++m_chars;
            return;
        }
    }
    Push(Edit{true, pos, text});
    m_mayMerge = text.length() == 1;
}

void NarrixUndoHistory::Deleted(long pos, const wxString& text)
{
    if (text.empty())
        return;
    Push(Edit{false, pos, text});
    m_mayMerge = false;
}

void NarrixUndoHistory::Push(Edit edit)
{
    if (edit.text.length() > m_maxChars) {
        Clear(); // too large to keep: what came before can no longer be replayed either
        return;
    }
    m_chars += edit.text.length();
    m_edits.push_back(std::move(edit));
    while (m_chars > m_maxChars) {
        m_chars -= m_edits.front().text.length();
        m_edits.pop_front();
    }
}

NarrixUndoHistory::Edit NarrixUndoHistory::PopForUndo()
{
    Edit edit = std::move(m_edits.back());
    m_edits.pop_back();
    m_chars -= edit.text.length();
    m_mayMerge = false;
    return edit;
}

void NarrixUndoHistory::Clear()
{
    m_edits.clear();
    m_chars = 0;
    m_mayMerge = false;
}
