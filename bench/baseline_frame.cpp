// The start-up benchmark's baseline: a bare wx program whose main window carries the
// same kind of controls as Narrix's (a menu bar, a wxTB_TEXT tool bar with ten 32x32
// tools, a read-only combo box of 131 entries and two spin controls, a multi-line text
// control and a status bar), and nothing else: no speech service, no help book, no
// document code. bench_startup starts it beside build/narrix and times both until their
// main window is mapped. Not a benchmark itself (bench/run.sh runs only bench_*).
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

namespace {

const int kTools = 10;
const int kComboEntries = 131;

// A 32x32 picture with a transparent border, as the tool pictures have.
wxBitmap ToolPicture(int index)
{
    wxImage image(32, 32);
    const unsigned char shade = static_cast<unsigned char>(40 + 20 * index);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool border = x < 2 || y < 2 || x > 29 || y > 29;
            if (border)
                image.SetRGB(x, y, 255, 0, 255);
            else
                image.SetRGB(x, y, shade, static_cast<unsigned char>(255 - shade), 128);
        }
    wxBitmap bitmap(image);
    bitmap.SetMask(new wxMask(bitmap, wxColour(255, 0, 255)));
    return bitmap;
}

wxMenu* Menu(const char* const* labels, int count, int firstId)
{
    wxMenu* menu = new wxMenu;
    for (int i = 0; i < count; ++i)
        menu->Append(firstId + i, labels[i]);
    return menu;
}

class BaselineFrame : public wxFrame {
public:
    BaselineFrame() : wxFrame(nullptr, wxID_ANY, "Baseline frame")
    {
        static const char* const file[] = {"New\tCtrl-N", "Open\tCtrl-O", "Save\tCtrl-S", "Save As...\tCtrl-Shift-S"};
        static const char* const speech[] = {"Speak\tCtrl-F1",        "Speak from Cursor\tCtrl-Shift-F1",
                                             "Pause/Resume\tCtrl-F2", "Stop\tCtrl-F3",
                                             "Export\tCtrl-F8",       "Settings\tCtrl-,"};
        static const char* const edit[] = {"Cut\tCtrl-X",  "Copy\tCtrl-C",    "Paste\tCtrl-V", "Select All\tCtrl-A",
                                           "Undo\tCtrl-Z", "Clear Selection", "Clear All"};
        static const char* const help[] = {"Help\tF1", "About..."};
        wxMenuBar* bar = new wxMenuBar;
        bar->Append(Menu(file, 4, 1000), "&File");
        bar->Append(Menu(speech, 6, 1100), "&Speech");
        bar->Append(Menu(edit, 7, 1200), "&Edit");
        bar->Append(Menu(help, 2, 1300), "&Help");
        SetMenuBar(bar);

        new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);

        wxStatusBar* status = CreateStatusBar(1);
        status->SetStatusText("Ready");

        wxToolBar* toolbar = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT, wxID_ANY);
        for (int i = 0; i < kTools; ++i) {
            const wxString label = wxString::Format("Tool %d", i + 1);
            toolbar->AddTool(2000 + i, label, ToolPicture(i), label);
            if (i == 8) {
                wxArrayString names;
                for (int n = 0; n < kComboEntries; ++n)
                    names.Add(wxString::Format("Voice number %d (language, variant)", n + 1));
                toolbar->AddControl(new wxStaticText(toolbar, wxID_ANY, "Voice"));
                toolbar->AddControl(new wxComboBox(toolbar, wxID_ANY, names[0], wxDefaultPosition, wxDefaultSize, names,
                                                   wxCB_READONLY));
                toolbar->AddControl(new wxStaticText(toolbar, wxID_ANY, "Speed"));
                toolbar->AddControl(new wxSpinCtrl(toolbar, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                                   wxSP_ARROW_KEYS, 80, 1000, 175));
                toolbar->AddControl(new wxStaticText(toolbar, wxID_ANY, "Volume"));
                toolbar->AddControl(new wxSpinCtrl(toolbar, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                                   wxSP_ARROW_KEYS, 0, 100, 100));
                toolbar->AddSeparator();
            }
        }
        toolbar->Realize();

        // The size Narrix gives its window: the work area's width, 90% of its height.
        const wxRect work = wxGetClientDisplayRect();
        SetSize(work.GetWidth(), static_cast<int>(work.GetHeight() * 0.9));
    }
};

class BaselineApp : public wxApp {
public:
    bool OnInit() override
    {
        (new BaselineFrame)->Show(true);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(BaselineApp);
