// The Export command in the window: the export dialog with its format chooser, the
// file dialog with the format's wildcard and extension, the sound file it writes (read
// back with libsndfile), and the ways it ends without a file — Cancel or the close box
// in the export dialog, Cancel in the progress dialog at any moment. Failures and two
// exports one after the other: ExportFailureTest.cpp. After each the window is ready for
// the next command.
#include "ExportTestFixture.h"

namespace {

TEST_F(ExportTest, WritesTheChosenFormatAddingItsExtension)
{
    const struct {
        int format;
        const char* typed;
        const char* written;
        int rate;
    } cases[] = {
        {kSpeechFileWav, "speech", "speech.wav", 22050},
        {kSpeechFileMp3, "talk.mp3", "talk.mp3", 22050},
        {kSpeechFileOpus, "voice", "voice.opus", 48000},
    };
    int previous = kSpeechFileWav; // nothing chosen yet: WAV
    size_t written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(c.format, wxID_OK, previous),
                      ExpectSaveDialog(folder + "/" + c.typed, Wildcard(c.format)));
        const SoundFile f = ReadSound(folder + "/" + c.written);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_GT(f.frames, f.rate) << "more than a second of speech";
        EXPECT_EQ(FilesIn(), ++written) << "the file and nothing else";
        EXPECT_EQ(frame->Getm_exportformat(), c.format);
        previous = c.format; // offered again next time
    }
}

// The file dialog proposes the document's name with the format's extension, in the
// document's folder (an untitled document's in the documents folder); the status bar
// names the file once it is written.
TEST_F(ExportTest, TheFileDialogProposesTheDocumentsNameAndFolder)
{
    const struct {
        wxString document;
        int format;
        wxString proposed;
    } cases[] = {
        {folder + "/notes.t2s", kSpeechFileMp3, folder + "/notes.mp3"},
        {folder + "/a.b/report.final.t2s", kSpeechFileWav, folder + "/a.b/report.final.wav"},
        // An untitled document's goes where the last export went (the cases above).
        {"", kSpeechFileFlac, folder + "/Untitled.flac"},
    };
    ASSERT_TRUE(wxFileName::Mkdir(folder + "/a.b"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed.utf8_string());
        frame->Setm_filename(c.document);
        const wxString chosen = folder + "/chosen." + SpeechGetSoundFileFormat(c.format)->extension;
        wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(c.format),
                      ExpectSaveDialog(chosen, Wildcard(c.format), c.proposed));
        EXPECT_GT(ReadSound(chosen).frames, 0);
        EXPECT_EQ(StatusText(), "Exported to " + chosen);
        wxRemoveFile(chosen);
    }
    frame->Setm_filename("");
}

// The export dialog is wide enough for its own title in the window manager's title bar.
TEST_F(ExportTest, TheExportDialogIsWideEnoughForItsTitle)
{
    NarrixExportDlg dialog(frame, ID_EXPORT_DIALOG, "Narrix Export to Audio", wxDefaultPosition, wxDefaultSize,
                           wxDEFAULT_DIALOG_STYLE);
    wxFont bold = dialog.GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    wxClientDC dc(&dialog);
    dc.SetFont(bold);
    // The title in a bold font, and the title bar's close, maximise and minimise buttons.
    EXPECT_GE(dialog.GetSize().x, dc.GetTextExtent(dialog.GetTitle()).x + 3 * 24);
}

TEST_F(ExportTest, CancelInTheExportDialogEndsTheCommand)
{
    // Cancel and the close box both end the dialog with wxID_CANCEL: no file dialog follows.
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileMp3, wxID_CANCEL));
    EXPECT_EQ(FilesIn(), 0u);
    EXPECT_EQ(frame->Getm_exportformat(), -1) << "the choice of a cancelled dialog is not kept";
}

TEST_F(ExportTest, AFileNamedByTheAddedExtensionIsAskedAboutBeforeItIsReplaced)
{
    const wxString path = folder + "/speech.wav";
    std::ofstream(path.fn_str()) << "old";
    const wxString question = "A file named \"speech.wav\" already exists. Do you want to replace it?";
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileWav),
                  ExpectSaveDialog(folder + "/speech", Wildcard(kSpeechFileWav)),
                  ExpectMessage(question, wxID_NO, wxICON_QUESTION));
    EXPECT_EQ(ReadSound(path).frames, 0) << "kept as it was";
    EXPECT_EQ(FilesIn(), 1u);
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileWav),
                  ExpectSaveDialog(folder + "/speech", Wildcard(kSpeechFileWav)),
                  ExpectMessage(question, wxID_YES, wxICON_QUESTION));
    EXPECT_GT(ReadSound(path).frames, 22050);
}

TEST_F(ExportTest, CancelInTheProgressDialogLeavesNoFile)
{
    editor->SetValue(LongText(100000));
    WhileExporting canceller(&PressCancel);
    wxTEST_DIALOG(frame->ProcessCommand(ID_EXPORT), ExpectExportDialog(kSpeechFileOggVorbis),
                  ExpectSaveDialog(folder + "/long.ogg", Wildcard(kSpeechFileOggVorbis)));
    canceller.Stop();
    EXPECT_TRUE(canceller.done) << "the progress dialog was shown with some of the text done";
    EXPECT_EQ(FilesIn(), 0u) << "neither the file nor its temporary file";
    ExpectReadyWindow(LongText(100000));
}

TEST_F(ExportTest, ACancelAtAnyMomentLeavesTheOldFileOrTheWholeNewOne)
{
    // One whole export first: its length, and how long an export of the text takes.
    const wxString text = LongText(3000);
    editor->SetValue(text);
    wxStopWatch sw;
    Export(kSpeechFileWav, "whole.wav");
    const long took = sw.Time();
    const sf_count_t frames = ReadSound(folder + "/whole.wav").frames;
    ASSERT_GT(frames, 22050 * 60);

    // Cancel pressed that long after the progress dialog shows: at once, near and past
    // the end, and at moments drawn from a fixed seed; in WAV and in FLAC, over an old file.
    std::vector<long> moments = {0, took * 9 / 10, took, took * 11 / 10};
    std::mt19937 random(16);
    std::uniform_int_distribution<long> anywhere(0, took * 11 / 10);
    for (int i = 0; i < 10; ++i)
        moments.push_back(anywhere(random));
    int stopped = 0;
    for (size_t i = 0; i < moments.size(); ++i) {
        const int format = i % 2 ? kSpeechFileFlac : kSpeechFileWav;
        const wxString name = wxString("speech.") + SpeechGetSoundFileFormat(format)->extension;
        SCOPED_TRACE(wxString::Format("%s, cancel after %ld ms", name, moments[i]).utf8_string());
        std::ofstream((folder + "/" + name).fn_str()) << "the old file";
        WhileExporting canceller(&PressCancel, moments[i]);
        Export(format, name);
        canceller.Stop();
        if (FirstLine(folder + "/" + name) == "the old file") {
            ++stopped;
        } else {
            const SoundFile f = ReadSound(folder + "/" + name);
            EXPECT_EQ(f.type, TypeOf(format));
            EXPECT_NEAR(f.frames, frames, frames / 50) << "the whole text, or the old file";
        }
        EXPECT_EQ(FilesIn(), 1u + (i > 0) + 1u) << "no temporary file";
        const bool whole = FirstLine(folder + "/" + name) != "the old file";
        ExpectReadyWindow(text, whole ? folder + "/" + name : wxString());
    }
    std::printf("%zu cancels over about %ld ms of exporting: %d stopped the export\n", moments.size(), took, stopped);
}

} // namespace
