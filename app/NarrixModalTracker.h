// NarrixModalTracker: knows whether a modal dialog is up, and holds back work that must
// not run inside one until the last has closed.
//
// A document handed over by a second start arrives through the event queue, which a
// modal dialog's own loop also runs: opening it there would change the document under
// an open settings dialog or file dialog, or ask the save question inside another.
#ifndef NARRIX_APP_NARRIXMODALTRACKER_H
#define NARRIX_APP_NARRIXMODALTRACKER_H

#include <deque>
#include <functional>

#include <wx/modalhook.h>

class NarrixModalTracker : public wxModalDialogHook {
public:
    NarrixModalTracker(); // registers itself; the hook's destructor unregisters it

    bool IsModalShown() const { return m_shown > 0; }
    // Runs `work` now when no modal dialog is up, otherwise from the event loop once
    // none is (work held back runs in the order it came).
    void RunOutsideModal(std::function<void()> work);

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void RunHeldBack();

    int m_shown;
    std::deque<std::function<void()>> m_heldBack;
};

#endif
