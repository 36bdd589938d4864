// NarrixModalTracker: counting modal dialogs and running held-back work after them.
#include "app/NarrixModalTracker.h"

#include <wx/app.h>

NarrixModalTracker::NarrixModalTracker() : m_shown(0)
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
    // Not from inside ShowModal: its caller may go on to show the next dialog. Should
    // one open and close before this runs, a second run finds nothing left to do.
    if (m_shown == 0 && !m_heldBack.empty() && wxTheApp)
        wxTheApp->CallAfter([this] { RunHeldBack(); });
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
    // Each piece of work may show dialogs of its own; what is left waits for their end.
    while (!m_heldBack.empty() && !IsModalShown()) {
        std::function<void()> work = std::move(m_heldBack.front());
        m_heldBack.pop_front();
        work();
    }
}
