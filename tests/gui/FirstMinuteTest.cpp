// What a new user meets in the first minutes, tried with real keys and the real mouse:
// the keyboard focus is in the text after New, Open and Clear All; both tool bar rows
// show every tool and control on a 1024-pixel screen; the status text stays while the
// pointer is on tools and menu items; a right click moves the insertion point before
// the context menu opens; a save that fails or is cancelled after Yes to the save
// question stops Close, New and Open; a file that cannot be read says why; the Edit
// menu greys out what can do nothing; the help viewer opens at a size to read in.
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "editor/NarrixRichEdit.h"
#include "voice/NarrixVoiceCombo.h"
#include "voice/NarrixVoiceSpin.h"

namespace {

NarrixVoice& Voice()
{
    return NarrixFrame::m_NarrixTTS.m_voice;
}

wxString TempFolder()
{
    char tmpl[] = "/tmp/narrix-first-XXXXXX";
    return wxString(mkdtemp(tmpl));
}

class FirstMinuteTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        ASSERT_NE(frame, nullptr);
        editor = frame->Getm_pRichEdit();
        folder = TempFolder();
        frame->Raise();
        editor->SetFocus();
        Pump(20);
    }
    void TearDown() override
    {
        frame->ProcessCommand(ID_STOP_SPEAK);
        editor->SetValue("");
        frame->Setm_filename("");
        frame->SetTitle("Untitled");
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        Pump(20);
    }
    wxString Path(const wxString& name) const { return folder + "/" + name; }

    NarrixFrame* frame = nullptr;
    NarrixRichEdit* editor = nullptr;
    wxString folder;
};

// ---------------------------------------------------------------------------------
// The keyboard focus.

TEST_F(FirstMinuteTest, TypingAfterNewOpenAndClearAllGoesIntoTheText)
{
    WriteDocument(Path("opened.t2s"), kPlatformVoiceUnnamed, U"opened ");
    struct Case {
        const char* name;
        std::function<void()> command;
    } cases[] = {
        {"New", [&] { frame->ProcessCommand(ID_NEW_DOCUMENT); }},
        {"Open", [&] { wxTEST_DIALOG(frame->ProcessCommand(ID_OPEN_DOCUMENT), ExpectFile(Path("opened.t2s"))); }},
        {"Clear All", [&] { frame->ProcessCommand(ID_CLEAR_ALL); }},
        {"Open of a vanished file",
         [&] {
             wxTEST_DIALOG(frame->OpenDocument(Path("missing.t2s")),
                           ExpectMessage("The file cannot be opened: No such file or directory."));
         }},
    };
    wxUIActionSimulator sim;
    for (const Case& c : cases) {
        editor->SetValue("");
        frame->Setm_filename("");
        // The user was last in the speed spinner.
        frame->Getm_speedspin()->SetFocus();
        Pump(30);
        ASSERT_NE(wxWindow::FindFocus(), editor) << c.name;
        c.command();
        Pump(50);
        wxString expected = editor->GetValue();
        expected.insert(size_t(editor->GetInsertionPoint()), "typed");
        sim.Text("typed");
        Pump(150);
        EXPECT_EQ(editor->GetValue(), expected) << "after " << c.name;
        frame->Setm_filename("");
    }
}

// ---------------------------------------------------------------------------------
// The tool bar on a narrow screen.

// Where a tool bar item is drawn, in the tool bar's coordinates; empty when the tool bar
// has put it into its overflow menu or not shown it at all.
wxRect ShownItemRect(GtkToolItem* item)
{
    GtkWidget* widget = GTK_WIDGET(item);
    if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget) || !gtk_widget_get_mapped(widget))
        return wxRect();
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return wxRect(a.x, a.y, a.width, a.height);
}

GtkToolbar* FindGtkToolbar(GtkWidget* widget)
{
    if (!widget || GTK_IS_TOOLBAR(widget))
        return widget ? GTK_TOOLBAR(widget) : nullptr;
    GtkToolbar* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                GtkToolbar** out = static_cast<GtkToolbar**>(data);
                if (!*out)
                    *out = FindGtkToolbar(child);
            },
            &found);
    }
    return found;
}

// The GTK tool bar behind a wx tool bar (wx may wrap it in a widget of its own).
GtkToolbar* GtkBarOf(wxToolBar* bar)
{
    return FindGtkToolbar(static_cast<GtkWidget*>(bar->GetHandle()));
}

TEST_F(FirstMinuteTest, EveryToolAndControlIsShownOnA1024PixelScreen)
{
    const wxSize before = frame->GetSize();
    wxToolBar* tools = frame->GetToolBar();
    wxToolBar* voice = frame->Getm_voicebar();
    ASSERT_NE(voice, nullptr);

    // The tools, order and labels, in two rows.
    struct Item {
        int id;
        const char* label;
    };
    const std::vector<Item> row1 = {{ID_NEW_DOCUMENT, "New"}, {ID_OPEN_DOCUMENT, "Open"},    {ID_SAVE_DOCUMENT, "Save"},
                                    {wxID_SEPARATOR, ""},     {ID_SPEAK, "Speak"},           {ID_PAUSE_RESUME, "Pause"},
                                    {ID_STOP_SPEAK, "Stop"},  {wxID_SEPARATOR, ""},          {ID_EXPORT, "Export"},
                                    {wxID_SEPARATOR, ""},     {wxID_PREFERENCES, "Settings"}};
    ASSERT_EQ(tools->GetToolsCount(), row1.size());
    for (size_t i = 0; i < row1.size(); ++i) {
        const wxToolBarToolBase* tool = tools->GetToolByPos(int(i));
        if (row1[i].id == wxID_SEPARATOR) {
            EXPECT_TRUE(tool->IsSeparator()) << i;
        } else {
            EXPECT_EQ(tool->GetId(), row1[i].id) << i;
            EXPECT_EQ(tool->GetLabel(), row1[i].label);
            EXPECT_EQ(tool->GetShortHelp(), row1[i].label);
        }
    }
    ASSERT_EQ(voice->GetToolsCount(), 8u);
    const char* labels[] = {"Voice", "Speed", "Volume"};
    wxControl* controls[] = {frame->Getm_voicecombo(), frame->Getm_speedspin(), frame->Getm_volumespin()};
    for (int i = 0; i < 3; ++i) {
        wxStaticText* label = dynamic_cast<wxStaticText*>(voice->GetToolByPos(2 * i)->GetControl());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetLabel(), labels[i]);
        EXPECT_EQ(voice->GetToolByPos(2 * i + 1)->GetControl(), controls[i]);
    }
    EXPECT_TRUE(voice->GetToolByPos(6)->IsSeparator());
    EXPECT_EQ(voice->GetToolByPos(7)->GetId(), wxID_HELP);
    EXPECT_EQ(voice->GetToolByPos(7)->GetLabel(), "Help");

    // A window as wide as a 1024-pixel screen: every item of both rows is drawn, whole,
    // inside its tool bar, and both tool bars lie inside the window.
    frame->SetSize(1024, 700);
    Pump(300);
    const int clientWidth = frame->GetClientSize().x;
    for (wxToolBar* bar : {tools, voice}) {
        GtkToolbar* gtkBar = GtkBarOf(bar);
        ASSERT_NE(gtkBar, nullptr);
        GtkAllocation barArea;
        gtk_widget_get_allocation(GTK_WIDGET(gtkBar), &barArea);
        EXPECT_LE(barArea.width, clientWidth + 8);
        const int n = gtk_toolbar_get_n_items(gtkBar);
        EXPECT_EQ(n, int(bar->GetToolsCount()));
        for (int i = 0; i < n; ++i) {
            const wxRect r = ShownItemRect(gtk_toolbar_get_nth_item(gtkBar, i));
            EXPECT_FALSE(r.IsEmpty()) << "item " << i << " of a row is hidden at 1024 pixels";
            EXPECT_GE(r.x, barArea.x) << i;
            EXPECT_LE(r.GetRight(), barArea.x + barArea.width - 1) << "item " << i << " is cut off";
        }
    }
    for (wxControl* control : controls) {
        EXPECT_TRUE(control->IsShownOnScreen());
        const wxRect r = control->GetScreenRect();
        const wxRect window = frame->GetScreenRect();
        EXPECT_TRUE(window.Contains(r)) << control->GetName();
    }

    // The chooser shows its longest voice name in full.
    NarrixVoiceCombo* combo = frame->Getm_voicecombo();
    int widest = 0;
    for (unsigned int i = 0; i < combo->GetCount(); ++i)
        widest = std::max(widest, combo->GetTextExtent(combo->GetString(i)).x);
    EXPECT_GE(combo->GetSize().x, widest + 20) << "the longest name is cut off";
    ASSERT_NE(combo->GetToolTip(), nullptr);
    EXPECT_EQ(combo->GetToolTip()->GetTip(), combo->GetStringSelection());

    frame->SetSize(before);
    Pump(100);
}

// ---------------------------------------------------------------------------------
// The status text.

TEST_F(FirstMinuteTest, TheStatusTextStaysWhileThePointerIsOnToolsAndMenuItems)
{
    ASSERT_EQ(StatusText(), "Ready");
    wxUIActionSimulator sim;
    // The real pointer over each tool of the first row in turn.
    GtkToolbar* gtkBar = GtkBarOf(frame->GetToolBar());
    ASSERT_NE(gtkBar, nullptr);
    const wxPoint barOnScreen = frame->GetToolBar()->GetScreenPosition();
    for (int i = 0; i < gtk_toolbar_get_n_items(gtkBar); ++i) {
        const wxRect r = ShownItemRect(gtk_toolbar_get_nth_item(gtkBar, i));
        if (r.IsEmpty())
            continue;
        sim.MouseMove(barOnScreen + r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
        Pump(60);
        EXPECT_EQ(StatusText(), "Ready") << "pointer on tool " << i;
    }
    // A menu item under the pointer, as the menu reports it to the window.
    for (int id : {int(ID_SPEAK), int(ID_OPEN_DOCUMENT), int(wxID_ABOUT)}) {
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, id);
        highlight.SetEventObject(frame);
        frame->ProcessWindowEvent(highlight);
        EXPECT_EQ(StatusText(), "Ready") << "menu item " << id;
    }
    // Speaking: the status shows it, also after the pointer has been on the Speak tool.
    editor->SetValue("A sentence long enough to still be spoken when it is looked at.");
    frame->ProcessCommand(ID_SPEAK);
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ID_SPEAK);
    frame->ProcessWindowEvent(highlight);
    wxMenuEvent closed(wxEVT_MENU_CLOSE, 0);
    frame->ProcessWindowEvent(closed);
    EXPECT_EQ(StatusText(), "Speaking");
    frame->ProcessCommand(ID_STOP_SPEAK);
    sim.MouseMove(editor->GetScreenRect().GetPosition() + wxPoint(40, 40));
    Pump(50);
}

// ---------------------------------------------------------------------------------
// The context menu.

// Right-clicks the character at `pos` with the real mouse; the context menu that opens
// is closed with Escape, or Speak from Cursor is chosen from it with `speak`.
void RightClickAt(NarrixRichEdit* editor, long pos, bool speak)
{
    wxPoint at = editor->PositionToCoords(pos);
    ASSERT_NE(at, wxDefaultPosition);
    at += wxPoint(2, editor->GetCharHeight() / 2);
    wxUIActionSimulator sim;
    sim.MouseMove(editor->ClientToScreen(at));
    Pump(50);
    bool answered = false;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxUIActionSimulator keys;
        if (speak) {
            keys.Char(WXK_UP); // the last item: Speak from Cursor
            keys.Char(WXK_RETURN);
        } else {
            keys.Char(WXK_ESCAPE);
        }
        answered = true;
    });
    answer.StartOnce(400);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return answered; }, 5000)) << "the context menu did not open";
    Pump(150);
}

TEST_F(FirstMinuteTest, ARightClickMovesTheInsertionPointToTheClickedCharacterFirst)
{
    const wxString text = "The first words, then the middle, and the words at the end.";
    struct Case {
        const char* what;
        long selFrom, selTo, click;
        long expectFrom, expectTo;
    } cases[] = {
        {"no selection", 0, 0, 26, 26, 26},
        {"a click on the selection keeps it", 4, 15, 9, 4, 15},
        {"a click outside the selection", 4, 15, 38, 38, 38},
    };
    for (const Case& c : cases) {
        editor->SetValue(text);
        editor->SetFocus();
        editor->SetSelection(c.selFrom, c.selTo);
        Pump(30);
        RightClickAt(editor, c.click, false);
        long from = -1, to = -1;
        editor->GetSelection(&from, &to);
        EXPECT_EQ(from, c.expectFrom) << c.what;
        EXPECT_EQ(to, c.expectTo) << c.what;
    }

    // Speak from Cursor chosen in the menu starts where the user clicked.
    editor->SetValue(text);
    editor->SetInsertionPoint(0);
    RightClickAt(editor, 26, true);
    EXPECT_EQ(NarrixFrame::m_NarrixTTS.Getm_startcursorpos(), 26);
    EXPECT_NE(Voice().Getm_VoiceStatus(), IDLE);
    frame->ProcessCommand(ID_STOP_SPEAK);
}

// ---------------------------------------------------------------------------------
// The save question: Yes with nothing saved stops the command.

// A second main window, so that closing it leaves the application's own.
class SaveFailureTest : public testing::Test {
protected:
    void SetUp() override
    {
        other = new NarrixFrame(nullptr, ID_MAIN_FRAME, "Untitled", wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_FRAME_STYLE);
        other->Show();
        Pump(20);
    }
    void TearDown() override
    {
        if (wxTopLevelWindows.Find(other)) {
            other->Getm_pRichEdit()->SetValue("");
            other->Setm_filename("");
            other->Destroy();
        }
        Pump(50);
        NarrixTTS::m_pRichEdit.store(TheFrame()->Getm_pRichEdit());
        NarrixFrame::m_NarrixTTS.Setm_frameowner(TheFrame());
    }
    NarrixFrame* other = nullptr;
};

TEST_F(SaveFailureTest, YesWithNothingSavedKeepsTheTextForCloseNewAndOpen)
{
    const char* const commands[] = {"Close", "New", "Open"};
    for (const char* command : commands) {
        for (bool cancelled : {true, false}) {
            const std::string what = std::string(command) + (cancelled ? ", save dialog cancelled" : ", write failed");
            other->Getm_pRichEdit()->SetValue("precious words");
            other->Setm_filename(cancelled ? "" : "/nonexistent-folder/precious.t2s");
            other->SetTitle("before");
            auto run = [&] {
                if (std::string(command) == "Close")
                    other->Close();
                else
                    other->ProcessCommand(std::string(command) == "New" ? ID_NEW_DOCUMENT : ID_OPEN_DOCUMENT);
            };
            // Only the save's own dialogs: no Open dialog follows, nothing closes.
            if (cancelled) {
                wxTEST_DIALOG(run(), ExpectMessage("Do you want to save your changes?", wxID_YES),
                              wxExpectModal<wxFileDialog>("", wxID_CANCEL).Describe("Save dialog"));
            } else {
                wxTEST_DIALOG(run(), ExpectMessage("Do you want to save your changes?", wxID_YES),
                              ExpectMessage(kSaveFailedTextInWindow));
            }
            Pump(50);
            ASSERT_TRUE(wxTopLevelWindows.Find(other)) << what << ": the window closed";
            EXPECT_EQ(other->Getm_pRichEdit()->GetValue(), "precious words") << what;
            EXPECT_EQ(other->GetTitle(), "before") << what;
        }
    }
    // No, and a save that works, still let the command go on.
    other->Getm_pRichEdit()->SetValue("saved words");
    other->Setm_filename("");
    char tmpl[] = "/tmp/narrix-first-XXXXXX";
    const wxString saved = wxString(mkdtemp(tmpl)) + "/saved.t2s";
    wxTEST_DIALOG(other->ProcessCommand(ID_NEW_DOCUMENT), ExpectMessage("Do you want to save your changes?", wxID_YES),
                  ExpectFile(saved));
    EXPECT_TRUE(other->Getm_pRichEdit()->IsEmpty());
    EXPECT_TRUE(wxFileName::FileExists(saved));
    wxFileName::Rmdir(wxFileName(saved).GetPath(), wxPATH_RMDIR_RECURSIVE);
}

// ---------------------------------------------------------------------------------
// Why a file cannot be opened.

TEST_F(FirstMinuteTest, AFileThatCannotBeReadSaysWhyAndANonDocumentIsCorrupt)
{
    wxMkdir(Path("folder.t2s"));
    std::ofstream(Path("text.t2s").fn_str()) << "just some text";
    WriteDocument(Path("unreadable.t2s"), kPlatformVoiceUnnamed, U"secret");
    chmod(Path("unreadable.t2s").fn_str(), 0);
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"folder.t2s", "The file cannot be opened: Is a directory."},
        {"vanished.t2s", "The file cannot be opened: No such file or directory."},
        {"text.t2s", "The file is corrupt and cannot be opened."},
    };
    for (const Case& c : cases) {
        wxTEST_DIALOG(frame->OpenDocument(Path(c.name)), ExpectMessage(c.message));
        EXPECT_TRUE(frame->Getm_filename().empty()) << c.name;
    }
    if (geteuid() != 0) { // root reads it all the same
        wxTEST_DIALOG(frame->OpenDocument(Path("unreadable.t2s")),
                      ExpectMessage("The file cannot be opened: Permission denied."));
    }
}

// ---------------------------------------------------------------------------------
// The Edit menu and the help viewer.

bool EditItemEnabled(NarrixFrame* frame, int id)
{
    wxUpdateUIEvent update(id);
    update.SetEventObject(frame);
    frame->ProcessWindowEvent(update);
    return !update.GetSetEnabled() || update.GetEnabled();
}

TEST_F(FirstMinuteTest, SelectAllAndClearSelectionAreGreyWhenTheyCanDoNothing)
{
    struct Case {
        const char* text;
        long from, to;
        bool selectAll, clearSelection;
    } cases[] = {
        {"", 0, 0, false, false},
        {"some words", 3, 3, true, false},
        {"some words", 0, 4, true, true},
    };
    for (const Case& c : cases) {
        editor->SetValue(c.text);
        editor->SetSelection(c.from, c.to);
        editor->SetFocus();
        Pump(20);
        EXPECT_EQ(EditItemEnabled(frame, wxID_SELECTALL), c.selectAll) << "'" << c.text << "' " << c.from;
        EXPECT_EQ(EditItemEnabled(frame, wxID_CLEAR), c.clearSelection) << "'" << c.text << "' " << c.from;
    }
}

TEST_F(FirstMinuteTest, TheHelpViewerOpensAtAReadableSizeOnTheMainWindow)
{
    wxHtmlHelpController* help = wxGetApp().m_helpcontroller;
    ASSERT_NE(help, nullptr);
    frame->ProcessCommand(wxID_HELP);
    Pump(300);
    wxFrame* viewer = help->GetFrame();
    ASSERT_NE(viewer, nullptr);
    const wxRect r = viewer->GetRect();
    EXPECT_GE(r.width, 640);
    EXPECT_GE(r.height, 480);
    const wxPoint mainCentre = frame->GetRect().GetPosition() + frame->GetSize() / 2;
    const wxPoint viewerCentre = r.GetPosition() + r.GetSize() / 2;
    EXPECT_LE(std::abs(viewerCentre.x - mainCentre.x), 60);
    EXPECT_LE(std::abs(viewerCentre.y - mainCentre.y), 60);
    viewer->Close(true);
    Pump(100);
}

TEST_F(FirstMinuteTest, TheEditorHasAnAccessibleName)
{
    GtkWidget* outer = static_cast<GtkWidget*>(editor->GetHandle());
    GtkWidget* view = GTK_IS_BIN(outer) ? gtk_bin_get_child(GTK_BIN(outer)) : nullptr;
    ASSERT_TRUE(view && GTK_IS_TEXT_VIEW(view));
    const char* name = atk_object_get_name(gtk_widget_get_accessible(view));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Text to speak");
}

} // namespace
