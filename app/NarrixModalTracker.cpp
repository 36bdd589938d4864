// NarrixModalTracker: counting modal dialogs and running held-back work after them.
#include "app/NarrixModalTracker.h"

#include <wx/app.h>

NarrixModalTracker::NarrixModalTracker() : m_shown(0), m_runQueued(false)
{
    Register();
}

int NarrixModalTracker::Enter(wxDialog*)
{
    ++m_shown;
    return wxID_NONE; // the dialog is shown as usual
}

void NarrixModalTracker::Exit(wxDialog*)
{
    if (m_shown > 0)
        --m_shown;
    if (m_shown == 0 && !m_heldBack.empty() && !m_runQueued && wxTheApp) {
        // Not from inside ShowModal: its caller may go on to show the next dialog.
        m_runQueued = true;
        wxTheApp->CallAfter([this] { RunHeldBack(); });
    }
}

void NarrixModalTracker::RunOutsideModal(std::function<void()> work)
{
    if (IsModalShown() || !m_heldBack.empty()) {
        m_heldBack.push_back(std::move(work));
        return;
    }
    work();
}

void NarrixModalTracker::RunHeldBack()
{
    m_runQueued = false;
    // Each piece of work may show dialogs of its own; what is left waits for their end.
    while (!m_heldBack.empty() && !IsModalShown()) {
        std::function<void()> work = std::move(m_heldBack.front());
        m_heldBack.pop_front();
        work();
    }
}
