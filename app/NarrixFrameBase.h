// NarrixFrameBase: the main window as the speech controller and the voice settings
// dialog see it — the speech controller's address and the two export hooks.
#ifndef NARRIX_APP_NARRIXFRAMEBASE_H
#define NARRIX_APP_NARRIXFRAMEBASE_H

#include <wx/frame.h>

class NarrixFrameBase : public wxFrame {
public:
    NarrixFrameBase() {}
    virtual void* Getpm_NarrixTTS() = 0;
    virtual void Setm_exportformat(const int& format) = 0;
    virtual void Setm_dataexportformat(void* data) = 0;
};

#endif
