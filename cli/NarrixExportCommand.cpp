// The narrix-export command: arguments, voice and the export (the input is read in
// NarrixExportImport.cpp); see NarrixExportCommand.h.
#include "cli/NarrixExportCommand.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstring>

#include <wx/translation.h>

#include "speech/PronunciationRulesFile.h"
#include "voice/FixedConversions.h"

namespace {

// Takes the command from its arguments to an exit code. ParseArguments stores the options in
// members; Run then answers help, version or the voice list, hands books to ExportBooks, or takes
// a single file through ChooseFormat, LoadRules, ReadInput, ApplyOptions and Export. That order
// matters: the format and rules are checked before input is read, and options come after the
// input's own settings so that they win. A step that fails prints its message and its code ends
// the run. A signal only sets a flag, which the progress callbacks poll.
const char kProgram[] = "narrix-export";
#ifndef NARRIX_VERSION
#error "NARRIX_VERSION comes from the build (CMakeLists.txt)"
#endif

// Set by SIGINT/SIGTERM/SIGHUP to the signal: the export stops after the current piece
// and removes its temporary file before the program ends.
volatile std::sig_atomic_t g_interrupted = 0;

// Does nothing but store the number, since little else is allowed inside a signal handler. A
// second signal replaces the first.
void OnSignal(int signal)
{
    g_interrupted = signal;
}

// The options that take a value; any other option is a switch or unknown.
bool TakesValue(const std::string& option)
{
    // Keep this list in step with the chain of branches in ParseArguments: a branch whose name is
    // absent here is refused as unknown, and a name here without a branch has its value silently
    // dropped.
    for (const char* name :
         {"--voice", "--format", "--speed", "--pitch", "--volume", "--rules", "--split", "--timed-text", "--jobs"})
        if (option == name)
            return true;
    return false;
}

std::string ExtensionOf(const std::string& path)
{
    // The dot must come after the last slash and have something behind it: "out/tale.mp3" gives
    // "mp3", while "v1.2/tale" and "tale." give an empty string.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return std::string();
    return path.substr(dot + 1);
}

} // namespace

std::string NarrixExportCommand::Say(const wxString& format)
{
    // A message without arguments is a format all the same ("%%" is one "%").
    wxString text = format;
    // The volume paragraph of Usage depends on this: it has no arguments, and its "(%%)" must
    // print as "(%)".
    text.Replace("%%", "%");
    return text.utf8_string();
}

std::string NarrixExportCommand::DocumentName(const std::string& input)
{
    if (input == "-")
        return Say(wxGetTranslation("Untitled"));
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole input is the name.
    std::string name = input.substr(input.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes, and a leading dot is not one: "war.and.peace.txt" becomes
    // "war.and.peace", ".notes" stays. A path that ends in a slash leaves nothing and is called
    // Untitled.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? Say(wxGetTranslation("Untitled")) : name;
}

// Hands the code back so that a caller can report and return in one statement. With kOk it serves
// for notices that do not stop the export.
int NarrixExportCommand::Error(int code, const std::string& message) const
{
    std::fprintf(m_err, "%s: %s\n", kProgram, message.c_str());
    return code;
}

void NarrixExportCommand::Usage(FILE* to) const
{
    // One message a paragraph, for the translators.
    const std::string text =
        Say(wxGetTranslation(
                "usage: %s [--voice NAME] [--speed N] [--pitch N] [--volume N]\n"
                "                     [--format wav|flac|ogg|opus|mp3] [--rules FILE|none]\n"
                "                     [--split none|chapters|minutes=N] [--timed-text srt|vtt|lrc] [--jobs N]\n"
                "                     INPUT... OUTPUT\n"
                "       %s --list-voices | --help | --version\n"),
            kProgram, kProgram) +
        Say(wxGetTranslation(
            "Reads INPUT aloud into the sound file OUTPUT.\n"
            "With several inputs, --split chapters (a file per chapter of a book) or minutes=N (a file\n"
            "every N minutes, cut at a sentence end), OUTPUT is a folder; files are named\n"
            "\"NN - Chapter title.ext\". --timed-text writes subtitles (SRT, WebVTT with word times)\n"
            "or lyrics (LRC) beside each sound file. --jobs: parts rendered at once (default: cores).\n")) +
        Say(wxGetTranslation("INPUT is a Narrix document (.t2s), a text, book or document (.txt .md .html .epub .fb2\n"
                             ".odt .docx .pdf; a text in any encoding) or - for standard input (UTF-8).\n")) +
        Say(wxGetTranslation("--rules: the pronunciation rules to use (default: the window's, in %s).\n"),
            PronunciationRulesFile::DefaultPath().c_str()) +
        Say(wxGetTranslation("Speed and pitch: 1-1000 (words per minute, pitch number); volume: 0-100 (%%).\n"
                             "--list-voices lists the names --voice takes; the format comes from OUTPUT's\n"
                             "extension unless --format names it.\n")) +
        Say(wxGetTranslation("Exit status: 0 done, 1 synthesizer failure, 2 usage, 3 unknown voice,\n"
                             "4 input unreadable, no text or nothing to say, 5 output cannot be written,\n"
                             "6 a library the format needs is missing;\n"
                             "interrupted by a signal, it ends by that signal and leaves no file.\n"));
    // The text is already formatted, so it is written as it is; a second pass through a printf
    // format would misread its percent signs.
    std::fputs(text.c_str(), to);
}

bool NarrixExportCommand::ParseWhole(const char* option, const std::string& value, int min, int max, int& result)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 10);
    // Trailing characters are refused ("12x" stops at the x), and the range is checked while the
    // value is still a long, before it is narrowed to int. On failure result keeps its former
    // value.
    if (value.empty() || *end || errno || v < min || v > max) {
        Error(
            kUsage,
            Say(wxGetTranslation("%s takes a whole number from %d to %d, not '%s'"), option, min, max, value.c_str()));
        return false;
    }
    result = static_cast<int>(v);
    return true;
}

bool NarrixExportCommand::ParseArguments(int argc, char** argv)
{
    bool optionsEnd = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Only the first "--" is dropped; after it everything is positional, so a file whose name
        // starts with a dash can be given.
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        // A lone "-" means standard input and is no option. An empty argument also lands here, as
        // its first character is the terminating null.
        if (optionsEnd || arg == "-" || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--list-voices") {
            m_listVoices = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            m_help = true;
            continue;
        }
        if (arg == "--version") {
            m_version = true;
            continue;
        }
        std::string value;
        // Cut at the first equals sign only: "--split=minutes=10" becomes the option "--split"
        // with the value "minutes=10". A switch given a value, such as "--help=x", matched none of
        // the tests above and is refused below as unknown.
        const size_t equals = arg.find('=');
        const bool inline_ = equals != std::string::npos;
        if (inline_)
            arg.erase(equals);
        if (!TakesValue(arg)) {
            Error(kUsage, Say(wxGetTranslation("unknown option '%s'"), arg.c_str()));
            return false;
        }
        if (inline_) {
            // Read again from argv because arg has already lost its value.
            value = std::string(argv[i]).substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like: "--voice --speed" asks for a
            // voice named "--speed".
            value = argv[++i];
        } else {
            Error(kUsage, Say(wxGetTranslation("%s needs a value"), arg.c_str()));
            return false;
        }
        if (arg == "--voice") {
            m_voice = value;
            m_hasVoice = true;
        } else if (arg == "--rules") {
            // An empty m_rules means to LoadRules that no file was named, so an empty value cannot
            // be let through.
            if (value.empty()) {
                Error(kUsage, Say(wxGetTranslation("--rules takes a file, or none")));
                return false;
            }
            m_rules = value;
        } else if (arg == "--format") {
            // Stored unchecked; ChooseFormat looks it up later.
            m_format = value;
        } else if (arg == "--speed") {
            if (!ParseWhole("--speed", value, 1, 1000, m_speed))
                return false;
        } else if (arg == "--pitch") {
            if (!ParseWhole("--pitch", value, 1, 1000, m_pitch))
                return false;
        } else if (arg == "--volume") {
            if (!ParseWhole("--volume", value, 0, 100, m_volume))
                return false;
        } else if (arg == "--split") {
            if (!AudiobookPlan::ParseSplit(value, m_split, m_minutes)) {
                Error(kUsage,
                      Say(wxGetTranslation("--split takes none, chapters or minutes=N (1-1440), not '%s'"),
                          value.c_str()));
                return false;
            }
        } else if (arg == "--timed-text") {
            if (!TimedTextWriter::Parse(value, m_timedText)) {
                Error(kUsage, Say(wxGetTranslation("--timed-text takes srt, vtt or lrc, not '%s'"), value.c_str()));
                return false;
            }
        } else if (arg == "--jobs") {
            if (!ParseWhole("--jobs", value, 1, 64, m_jobs))
                return false;
        }
    }
    // These need no files, so they leave before the positional arguments are counted. A bad option
    // anywhere on the line has still failed by then.
    if (m_listVoices || m_help || m_version)
        return true;
    if (positional.size() < 2) {
        Error(kUsage, Say(wxGetTranslation("INPUT and OUTPUT are needed")));
        return false;
    }
    // The last positional argument is the output and all before it are inputs, in the order given.
    // m_input starts as the first one; ExportBooks sets it anew for each book.
    m_output = positional.back();
    m_inputs.assign(positional.begin(), positional.end() - 1);
    m_input = m_inputs[0];
    // The first read would use up standard input and leave nothing for a second.
    if (std::count(m_inputs.begin(), m_inputs.end(), std::string("-")) > 1) {
        Error(kUsage, Say(wxGetTranslation("standard input (-) can be read only once")));
        return false;
    }
    return true;
}

int NarrixExportCommand::Run(int argc, char** argv)
{
    // The particular message has been printed by now; the usage text follows it on the error
    // stream, whereas --help writes it to the normal output.
    if (!ParseArguments(argc, argv)) {
        Usage(m_err);
        return kUsage;
    }
    if (m_help) {
        Usage(m_out);
        return kOk;
    }
    if (m_version) {
        std::fprintf(m_out, "%s %s\n", kProgram, NARRIX_VERSION);
        return kOk;
    }
    if (m_listVoices)
        return ListVoices();
    // Has to come before ChooseFormat(false), which would look for an extension on a folder's
    // name.
    if (IsBookExport())
        return ExportBooks();

    if (!ChooseFormat(false))
        return kUsage;

    int code = LoadRules();
    if (code != kOk)
        return code;
    std::string bytes;
    SpeechRenderSettings settings;
    // Fills settings as well as the text, so ApplyOptions has to run after it to override them.
    code = ReadInput(bytes, settings);
    if (code != kOk)
        return code;
    code = ApplyOptions(settings);
    if (code != kOk)
        return code;
    return Export(bytes, settings);
}

int NarrixExportCommand::ApplyOptions(SpeechRenderSettings& settings) const
{
    if (m_hasVoice) {
        settings.hasVoice = true;
        // The settings are already marked as having a voice when the lookup fails, so a caller
        // must drop them on any code but kOk, as both callers do.
        if (SpeechFindVoiceByName(m_voice.c_str(), &settings.voice) != noErr)
            return Error(
                kUnknownVoice,
                Say(wxGetTranslation("unknown voice '%s' (%s --list-voices lists them)"), m_voice.c_str(), kProgram));
    }
    // A negative number means the option was not given. ParseWhole accepts nothing below 0 for
    // these, so "--volume 0" still counts as a choice and silences the voice.
    if (m_speed >= 0)
        settings.rate = SpinToFixed(m_speed);
    if (m_pitch >= 0)
        settings.pitch = SpinToFixed(m_pitch);
    if (m_volume >= 0)
        settings.volume = PercentageToFixed(m_volume);
    return kOk;
}

bool NarrixExportCommand::ChooseFormat(bool toFolder)
{
    // A folder has no extension to tell the format: WAV unless --format names one.
    const std::string name = !m_format.empty() ? m_format : toFolder ? std::string("wav") : ExtensionOf(m_output);
    const int format = SpeechFindSoundFileFormat(name.c_str());
    if (format < 0) {
        Error(kUsage,
              m_format.empty()
                  ? Say(wxGetTranslation("cannot tell the format from '%s'; name it with --format"), m_output.c_str())
                  : Say(wxGetTranslation("unknown format '%s'"), m_format.c_str()));
        Usage(m_err);
        return false;
    }
    // From here m_format holds the format's own name, whether it came from the option, the
    // extension or the folder default. The export and ExportFailed look it up again by this name,
    // so they depend on this call having succeeded.
    m_format = SpeechGetSoundFileFormat(format)->name;
    return true;
}

// Gives NarrixExportBook.cpp access to the flag, which is private to this file; 0 means no signal
// has come.
int NarrixExportCommand::InterruptingSignal() const
{
    return g_interrupted;
}

int NarrixExportCommand::ListVoices()
{
    short count = 0;
    const OSErr err = CountVoices(&count);
    if (err != noErr)
        return Error(kFailed, Say(wxGetTranslation("the speech synthesizer cannot start (error %d)"), err));
    // Voice indexes start at 1. A voice that cannot be described is left out of the list without
    // ending it.
    for (short i = 1; i <= count; ++i) {
        VoiceSpec candidate;
        VoiceDescription d;
        if (GetIndVoice(i, &candidate) == noErr && GetVoiceDescription(&candidate, &d, sizeof d) == noErr)
            std::fprintf(m_out, "%s\n", SpeechVoiceName(d).c_str());
    }
    return kOk;
}

int NarrixExportCommand::LoadRules()
{
    // The word is reserved: a rules file really called "none" has to be given as "./none".
    if (m_rules == "none")
        return kOk;
    const bool named = !m_rules.empty();
    const std::string path = named ? m_rules : PronunciationRulesFile::DefaultPath();
    // A file named on the command line must be there; the window's may be missing.
    if (named && access(path.c_str(), F_OK) != 0)
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("cannot read the rules '%s': %s"), path.c_str(), std::strerror(errno)));
    PronunciationRulesFile file;
    std::string error;
    // The same failure weighs differently by source: a file the user named ends the run with
    // kUnreadableInput, while the default file only causes a notice and the export goes on without
    // rules.
    if (!file.Load(path, error)) {
        if (named)
            return Error(kUnreadableInput,
                         Say(wxGetTranslation("cannot read the rules '%s': %s"), path.c_str(),
                             Say(wxGetTranslation(wxString::FromUTF8(error))).c_str()));
        Error(kOk,
              Say(wxGetTranslation("cannot read the rules '%s' (%s); going on without them"), path.c_str(),
                  Say(wxGetTranslation(wxString::FromUTF8(error))).c_str()));
        return kOk;
    }
    // A bad line costs only itself; the rules that could be read are still put to use below.
    for (const PronunciationRulesFile::Problem& p : file.Problems())
        Error(kOk,
              Say(wxGetTranslation("%s:%d: %s; the line is skipped"), path.c_str(), p.line,
                  Say(wxGetTranslation(wxString::FromUTF8(p.message))).c_str()));
    SpeechSetPronunciationRules(file.Rules());
    return kOk;
}

void NarrixExportCommand::InstallSignals()
{
    struct sigaction action;
    // Zeroing leaves sa_flags without SA_RESTART, so a blocking system call that a signal
    // interrupts can return with EINTR instead of being resumed.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start (a background job, nohup) stays ignored.
        struct sigaction old;
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

int NarrixExportCommand::Export(const std::string& bytes, const SpeechRenderSettings& settings)
{
    // The input has been read by now. Until this call a signal has its usual effect and ends the
    // program; after it, a signal takes effect when the progress callback next runs.
    InstallSignals();
    const bool showProgress = isatty(fileno(m_err));
    // No percentage equals -1, so the first report is drawn even at 0%, and a value still at -1 at
    // the end means that no line needs closing.
    int shown = -1;
    // The file's tags: its title and album are the document's name (or the book's).
    SpeechFileRenderExtras extras;
    const std::string name = DocumentName(m_input);
    extras.tags.title = name;
    extras.tags.album = m_outline.title.empty() ? name : m_outline.title;
    extras.tags.artist = m_outline.author;
    VoiceDescription voice;
    // A null voice asks for the default one, which is what reads the text when neither the
    // document nor --voice chose another.
    if (GetVoiceDescription(settings.hasVoice ? &settings.voice : nullptr, &voice, sizeof voice) == noErr)
        extras.tags.comment = "Read by the voice " + SpeechVoiceName(voice);
    const OSErr err = SpeechRenderTextToFile(
        settings, bytes.data(), bytes.size(), m_output.c_str(), SpeechFindSoundFileFormat(m_format.c_str()),
        [&](uint64_t done, uint64_t total) {
            if (showProgress) {
                // A total of 0 counts as finished, which also avoids dividing by zero. The
                // division rounds down, so 2 of 3 shows 66%.
                const int percent = total ? static_cast<int>(done * 100 / total) : 100;
                // Redrawn only when the whole percentage changes. The fixed width of "%3d" lets
                // the new line cover the old one without erasing it.
                if (percent != shown) {
                    shown = percent;
                    std::fprintf(m_err, "\r%s: %3d%%", kProgram, percent);
                    std::fflush(m_err);
                }
            }
            // Returning false asks the renderer to stop; ExportFailed reports the resulting
            // userCanceledErr as an interruption.
            return g_interrupted == 0;
        },
        extras);
    // Ends the progress line so that a message from ExportFailed starts on a line of its own.
    if (showProgress && shown >= 0)
        std::fputc('\n', m_err);
    return ExportFailed(err, m_output);
}

int NarrixExportCommand::ExportFailed(OSErr err, const std::string& path) const
{
    // Called after every export, successful or not; this is where the synthesizer's error codes
    // become the command's exit codes. The path is the file to name in the message, which for a
    // book is the one its export reports as failed.
    switch (err) {
    case noErr: return kOk;
    case userCanceledErr:
        Error(kFailed, Say(wxGetTranslation("interrupted; no file written")));
        // Follows the shell's convention for a program ended by a signal: SIGINT (2) gives 130,
        // SIGTERM (15) gives 143. Without a recorded signal a cancelled export is an ordinary
        // failure.
        return g_interrupted ? 128 + g_interrupted : kFailed;
    case voiceNotFound: return Error(kUnknownVoice, Say(wxGetTranslation("the voice is not installed")));
    case wrPermErr:
        return Error(kUnwritableOutput,
                     Say(wxGetTranslation("cannot write '%s': no permission, or no such folder"), path.c_str()));
    case dskFulErr:
        return Error(kUnwritableOutput, Say(wxGetTranslation("cannot write '%s': the disk is full"), path.c_str()));
    case ioErr: return Error(kUnwritableOutput, Say(wxGetTranslation("cannot write '%s': write error"), path.c_str()));
    case codecNotFound: {
        // ChooseFormat has already put a known format's name in m_format, so this lookup finds an
        // entry and the index can be used directly.
        const int format = SpeechFindSoundFileFormat(m_format.c_str());
        return Error(kMissingLibrary,
                     Say(wxGetTranslation("cannot write %s: %s is missing (not installed, or it cannot be loaded)"),
                         Say(wxGetTranslation(SpeechGetSoundFileFormat(format)->description)).c_str(),
                         Say(wxGetTranslation(wxString::FromUTF8(SpeechSoundFileMissing(format)))).c_str()));
    }
    case synthFailed: return Error(kFailed, Say(wxGetTranslation("the voice stopped unexpectedly; no file written")));
    default: return Error(kFailed, Say(wxGetTranslation("the speech synthesizer failed (error %d)"), err));
    }
}
