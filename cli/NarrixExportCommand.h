// NarrixExportCommand: the narrix-export program — a Narrix document, any file the
// window imports (a text in any encoding, Markdown, a web page, an EPUB or FB2 book,
// an ODT or DOCX document, a PDF) or standard input rendered into a sound file with a
// voice of the speech service, from the command line, with no display.
//
//   narrix-export [--voice NAME] [--speed N] [--pitch N] [--volume N]
//                 [--format wav|flac|ogg|opus|mp3] [--rules FILE|none]
//                 [--split none|chapters|minutes=N] [--timed-text srt|vtt|lrc] [--jobs N]
//                 INPUT... OUTPUT
//   narrix-export --list-voices | --help | --version
//
// Several inputs, a split or timed text make an audiobook export (NarrixExportBook.cpp,
// AudiobookExport): each input is an export of its own into the folder OUTPUT; the
// parts of a split go to "NN - Chapter title.ext" files, in a folder of the input's
// name when there are several inputs. --jobs renders that many parts at once.
//
// A document (".t2s") brings its text and voice settings; the options override them.
// Speed and pitch are the spinners' whole numbers, volume a percentage (0-100). The
// format comes from OUTPUT's extension unless --format names it. Any other INPUT is
// imported as the window imports it and must have something in it to say. The
// pronunciation rules are the window's (PronunciationRulesFile), another file's with
// --rules FILE, or none; a rule that cannot be used is reported with its line and
// skipped. Progress goes to standard error when it is a terminal. The exit status tells
// what went wrong (see ExitCode); a failed or interrupted export leaves no file behind.
// Interrupted by SIGINT, SIGTERM or SIGHUP, the command ends as the signal would have
// ended it (InterruptingSignal), so that a shell loop over files stops.
#ifndef NARRIX_CLI_NARRIXEXPORTCOMMAND_H
#define NARRIX_CLI_NARRIXEXPORTCOMMAND_H

#include <cstdio>
#include <string>
#include <vector>

#include "export/AudiobookPlan.h"
#include "export/TimedTextWriter.h"
#include "import/BookOutline.h"

#include <wx/string.h>

#include "speech/service/SpeechSynthesis.h"

class NarrixExportCommand {
public:
    enum ExitCode {
        kOk = 0,
        kFailed = 1,          // the synthesizer failed, or the export was interrupted
        kUsage = 2,           // bad options or arguments
        kUnknownVoice = 3,    // --voice names no installed voice
        kUnreadableInput = 4, // INPUT cannot be read, is no text or no document, or has nothing to say
        kUnwritableOutput = 5, // OUTPUT cannot be written (folder, permission, full disk)
        kMissingLibrary = 6    // the format needs a library or encoder that is not installed
    };

    NarrixExportCommand(FILE* out, FILE* err) : m_out(out), m_err(err) { }

    // Runs the command line; the exit status (128 + the signal after an interruption).
    int Run(int argc, char** argv);
    // The signal that interrupted the export, or 0: the program then ends by it.
    int InterruptingSignal() const;

private:
    bool ParseArguments(int argc, char** argv);
    bool ParseWhole(const char* option, const std::string& value, int min, int max, int& result);
    int ListVoices();
    int LoadRules();
    // The input (NarrixExportImport.cpp): the bytes to render and, from a document, its
    // voice settings; any other file goes through the importers (ImportInput).
    int ReadInput(std::string& bytes, SpeechRenderSettings& settings);
    int ReadDocument(std::string& bytes, SpeechRenderSettings& settings);
    int ImportInput(std::string& bytes);
    int CheckText(const std::string& bytes, bool markup) const;
    int Export(const std::string& bytes, const SpeechRenderSettings& settings);
    // The message and exit status of a failed export of `path`.
    int ExportFailed(OSErr err, const std::string& path) const;
    // The voice, speed, pitch and volume of the options over the input's.
    int ApplyOptions(SpeechRenderSettings& settings) const;
    // Audiobook exports (NarrixExportBook.cpp): every input, split or with timed text.
    bool IsBookExport() const;
    int ExportBooks();
    int ExportBook(const std::string& output);
    void InstallSignals();
    // The format: --format's, else OUTPUT's extension's (WAV for a folder); false, with
    // the message and the usage, when there is none.
    bool ChooseFormat(bool toFolder);
    // The input's file name without its folder and extension ("Untitled" for standard input).
    static std::string DocumentName(const std::string& input);
    void Usage(FILE* to) const;
    // A message in the user's language (English where the catalog has none), as UTF-8 for
    // the terminal, with printf's arguments put in (msgfmt --check holds the catalogs to
    // the same directives).
    static std::string Say(const wxString& format);
    template <typename... Args> static std::string Say(const wxString& format, Args... args);
    int Error(int code, const std::string& message) const;

    FILE* m_out;
    FILE* m_err;
    bool m_listVoices = false;
    bool m_help = false;
    bool m_version = false;
    std::string m_voice, m_format, m_input, m_output;
    std::string m_rules; // empty: the window's file
    std::vector<std::string> m_inputs;
    AudiobookSplit m_split = AudiobookSplit::None;
    int m_minutes = 0;
    TimedTextFormat m_timedText = TimedTextFormat::None;
    int m_jobs = 0;             // 0: as many as there are cores
    BookOutline m_outline;      // the input's, when imported
    std::string m_importedText; // the imported input's text (UTF-8)
    bool m_hasVoice = false;
    int m_speed = -1, m_pitch = -1, m_volume = -1;
};

template <typename... Args> std::string NarrixExportCommand::Say(const wxString& format, Args... args)
{
    const std::string utf8 = format.utf8_string();
    const int size = std::snprintf(nullptr, 0, utf8.c_str(), args...);
    if (size < 0)
        return utf8;
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(&text[0], text.size(), utf8.c_str(), args...);
    text.resize(static_cast<size_t>(size));
    return text;
}

#endif
