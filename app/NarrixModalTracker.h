// NarrixModalTracker: knows whether a modal dialog is up, and holds back work that must
// not run inside one until the last has closed.
//
// A document handed over by a second start arrives through the event queue, which a
// modal dialog's own loop also runs: opening it there would change the document under
// an open settings dialog or file dialog, or ask the save question inside another. An
// export's progress, which keeps the window's input to itself without being a modal
// dialog, counts as one too (a ModalWork for as long as it runs).
#ifndef NARRIX_APP_NARRIXMODALTRACKER_H
#define NARRIX_APP_NARRIXMODALTRACKER_H

#include <deque>
#include <functional>

#include <wx/modalhook.h>

class NarrixModalTracker : public wxModalDialogHook {
public:
    NarrixModalTracker(); // registers itself; the hook's destructor unregisters it

    // Counts as a modal dialog while it lives.
    class ModalWork {
    public:
        explicit ModalWork(NarrixModalTracker* tracker) : m_tracker(tracker)
        {
            if (m_tracker)
                m_tracker->Enter(nullptr);
        }
        ~ModalWork()
        {
            if (m_tracker)
                m_tracker->Exit(nullptr);
        }
        ModalWork(const ModalWork&) = delete;
        ModalWork& operator=(const ModalWork&) = delete;

    private:
        NarrixModalTracker* m_tracker;
    };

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
