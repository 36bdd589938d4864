// NarrixHelpController: a new help viewer laid out at its size before it is shown.
#include "app/NarrixHelpController.h"

#include <algorithm>

#include <wx/html/helpfrm.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

namespace {

// The pages of the viewer's notebook (contents, index, search) laid out at the size the
// notebook leaves them; the toolkit gives each its exact size when it shows it.
void LayOutNotebookPages(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (wxNotebook* book = dynamic_cast<wxNotebook*>(child)) {
            const wxSize area = book->GetClientSize();
            const wxSize page(std::max(1, area.x), std::max(1, area.y - 3 * book->GetCharHeight()));
            for (size_t i = 0; i < book->GetPageCount(); ++i) {
                if (wxSizer* sizer = book->GetPage(i)->GetSizer())
                    sizer->SetDimension(wxPoint(0, 0), page);
            }
        }
        LayOutNotebookPages(child);
    }
}

} // namespace

wxHtmlHelpFrame* NarrixHelpController::CreateHelpFrame(wxHtmlHelpData* data)
{
    wxHtmlHelpFrame* viewer = wxHtmlHelpController::CreateHelpFrame(data);
    if (!m_newViewerRect.IsEmpty())
        viewer->SetSize(m_newViewerRect);
    viewer->SendSizeEvent();
    LayOutNotebookPages(viewer);
    return viewer;
}
