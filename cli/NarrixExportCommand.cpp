// The narrix-export command: arguments, input, voice and the export; see
// NarrixExportCommand.h.
#include "cli/NarrixExportCommand.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "document/DocumentCodec.h"
#include "document/PlainTextCheck.h"
#include "import/DocumentImporter.h"
#include "speech/PronunciationRulesFile.h"
#include "speech/SpokenText.h"
#include "voice/FixedConversions.h"

namespace {

const char kProgram[] = "narrix-export";
#ifndef NARRIX_VERSION
#error "NARRIX_VERSION comes from the build (CMakeLists.txt)"
#endif

// Set by SIGINT/SIGTERM/SIGHUP to the signal: the export stops after the current piece
// and removes its temporary file before the program ends.
volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int signal)
{
    g_interrupted = signal;
}

// The options that take a value; any other option is a switch or unknown.
bool TakesValue(const std::string& option)
{
    for (const char* name : {"--voice", "--format", "--speed", "--pitch", "--volume", "--rules"})
        if (option == name)
            return true;
    return false;
}

std::string ExtensionOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return std::string();
    return path.substr(dot + 1);
}

// All bytes from `fd`; false (errno set) on a read error.
bool ReadAll(int fd, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

int NarrixExportCommand::Error(int code, const std::string& message) const
{
    std::fprintf(m_err, "%s: %s\n", kProgram, message.c_str());
    return code;
}

void NarrixExportCommand::Usage(FILE* to) const
{
    std::fprintf(to,
                 "usage: %s [--voice NAME] [--speed N] [--pitch N] [--volume N]\n"
                 "                     [--format wav|flac|ogg|opus|mp3] [--rules FILE|none] INPUT OUTPUT\n"
                 "       %s --list-voices | --help | --version\n"
                 "Reads INPUT aloud into the sound file OUTPUT.\n"
                 "INPUT is a Narrix document (.t2s), a text, book or document (.txt .md .html .epub .fb2\n"
                 ".odt .docx .pdf; a text in any encoding) or - for standard input (UTF-8).\n"
                 "--rules: the pronunciation rules to use (default: the window's, in %s).\n"
                 "Speed and pitch: 1-1000 (words per minute, pitch number); volume: 0-100 (%%).\n"
                 "--list-voices lists the names --voice takes; the format comes from OUTPUT's\n"
                 "extension unless --format names it.\n"
                 "Exit status: 0 done, 1 synthesizer failure, 2 usage, 3 unknown voice,\n"
                 "4 input unreadable, no text or nothing to say, 5 output cannot be written,\n"
                 "6 a library the format needs is missing;\n"
                 "interrupted by a signal, it ends by that signal and leaves no file.\n",
                 kProgram, kProgram, PronunciationRulesFile::DefaultPath().c_str());
}

bool NarrixExportCommand::ParseWhole(const char* option, const std::string& value, int min, int max, int& result)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || errno || v < min || v > max) {
        std::fprintf(m_err, "%s: %s takes a whole number from %d to %d, not '%s'\n", kProgram, option, min, max,
                     value.c_str());
        return false;
    }
    result = static_cast<int>(v);
    return true;
}

bool NarrixExportCommand::ParseArguments(int argc, char** argv)
{
    bool optionsEnd = false;
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (optionsEnd || arg == "-" || arg[0] != '-') {
            if (count == 2) {
                std::fprintf(m_err, "%s: too many arguments ('%s')\n", kProgram, arg.c_str());
                return false;
            }
            positional[count++] = arg;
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
        const size_t equals = arg.find('=');
        const bool inline_ = equals != std::string::npos;
        if (inline_)
            arg.erase(equals);
        if (!TakesValue(arg)) {
            std::fprintf(m_err, "%s: unknown option '%s'\n", kProgram, arg.c_str());
            return false;
        }
        if (inline_) {
            value = std::string(argv[i]).substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            std::fprintf(m_err, "%s: %s needs a value\n", kProgram, arg.c_str());
            return false;
        }
        if (arg == "--voice") {
            m_voice = value;
            m_hasVoice = true;
        } else if (arg == "--rules") {
            if (value.empty()) {
                std::fprintf(m_err, "%s: --rules takes a file, or none\n", kProgram);
                return false;
            }
            m_rules = value;
        } else if (arg == "--format") {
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
        }
    }
    if (m_listVoices || m_help || m_version)
        return true;
    if (count != 2) {
        std::fprintf(m_err, "%s: INPUT and OUTPUT are needed\n", kProgram);
        return false;
    }
    m_input = positional[0];
    m_output = positional[1];
    return true;
}

int NarrixExportCommand::Run(int argc, char** argv)
{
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

    int format = m_format.empty() ? SpeechFindSoundFileFormat(ExtensionOf(m_output).c_str())
                                  : SpeechFindSoundFileFormat(m_format.c_str());
    if (format < 0) {
        Error(kUsage,
              m_format.empty() ? "cannot tell the format from '" + m_output + "'; name it with --format"
                               : "unknown format '" + m_format + "'");
        Usage(m_err);
        return kUsage;
    }
    m_format = SpeechGetSoundFileFormat(format)->name;

    int code = LoadRules();
    if (code != kOk)
        return code;
    std::string bytes;
    SpeechRenderSettings settings;
    code = ReadInput(bytes, settings);
    if (code != kOk)
        return code;
    if (m_hasVoice) {
        settings.hasVoice = true;
        if (SpeechFindVoiceByName(m_voice.c_str(), &settings.voice) != noErr)
            return Error(kUnknownVoice, "unknown voice '" + m_voice + "' (" + kProgram + " --list-voices lists them)");
    }
    if (m_speed >= 0)
        settings.rate = SpinToFixed(m_speed);
    if (m_pitch >= 0)
        settings.pitch = SpinToFixed(m_pitch);
    if (m_volume >= 0)
        settings.volume = PercentageToFixed(m_volume);
    return Export(bytes, settings);
}

int NarrixExportCommand::InterruptingSignal() const
{
    return g_interrupted;
}

int NarrixExportCommand::ListVoices()
{
    short count = 0;
    const OSErr err = CountVoices(&count);
    if (err != noErr)
        return Error(kFailed, "the speech synthesizer cannot start (error " + std::to_string(err) + ")");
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
    if (m_rules == "none")
        return kOk;
    const bool named = !m_rules.empty();
    const std::string path = named ? m_rules : PronunciationRulesFile::DefaultPath();
    // A file named on the command line must be there; the window's may be missing.
    if (named && access(path.c_str(), F_OK) != 0)
        return Error(kUnreadableInput, "cannot read the rules '" + path + "': " + std::strerror(errno));
    PronunciationRulesFile file;
    std::string error;
    if (!file.Load(path, error)) {
        if (named)
            return Error(kUnreadableInput, "cannot read the rules '" + path + "': " + error);
        std::fprintf(m_err, "%s: cannot read the rules '%s' (%s); going on without them\n", kProgram, path.c_str(),
                     error.c_str());
        return kOk;
    }
    for (const PronunciationRulesFile::Problem& p : file.Problems())
        std::fprintf(m_err, "%s: %s:%d: %s; the line is skipped\n", kProgram, path.c_str(), p.line, p.message.c_str());
    SpeechSetPronunciationRules(file.Rules());
    return kOk;
}

int NarrixExportCommand::ReadInput(std::string& bytes, SpeechRenderSettings& settings)
{
    if (m_input != "-" && DocumentImporter::IsNarrixDocument(m_input))
        return ReadDocument(bytes, settings);
    if (m_input != "-")
        return ImportInput(bytes);
    const bool standardInput = m_input == "-";
    const int fd = standardInput ? STDIN_FILENO : open(m_input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(kUnreadableInput, "cannot read '" + m_input + "': " + std::strerror(errno));
    struct stat st;
    if (!standardInput && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return Error(kUnreadableInput, "cannot read '" + m_input + "': " + std::strerror(EISDIR));
    }
    const bool read = ReadAll(fd, bytes);
    const int error = errno;
    if (!standardInput)
        close(fd);
    if (!read)
        return Error(kUnreadableInput, "cannot read '" + m_input + "': " + std::strerror(error));
    if (!PlainTextCheck::LooksLikeText(bytes))
        return Error(kUnreadableInput, "'" + m_input + "' is not a text file; nothing was written");
    // A byte order mark is no text.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return CheckText(bytes, false);
}

// As the window refuses to speak an empty text, an input that would give no speech
// gives no sound file.
int NarrixExportCommand::CheckText(const std::string& bytes, bool markup) const
{
    if (bytes.empty())
        return Error(kUnreadableInput, "'" + m_input + "' is empty: there is nothing to say; nothing was written");
    if (!PlainTextCheck::HasSomethingToSay(bytes, markup))
        return Error(kUnreadableInput, "'" + m_input + "' has nothing to say; nothing was written");
    return kOk;
}

int NarrixExportCommand::ReadDocument(std::string& bytes, SpeechRenderSettings& settings)
{
    const int fd = open(m_input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(kUnreadableInput, "cannot read '" + m_input + "': " + std::strerror(errno));
    DocumentCodec::VoiceValues values;
    wxString text;
    DocumentCodec::TextSink sink{[&](const wxString& t) { text = t; }, [&](const wxString& t) { text += t; }};
    const DocumentCodec::ReadStatus status = DocumentCodec::ReadFd(fd, &values, sink);
    close(fd);
    if (status != DocumentCodec::ReadStatus::Ok)
        return Error(kUnreadableInput,
                     "'" + m_input + "' is not a Narrix document (" + DocumentCodec::StatusName(status) + ")");
    // A document of a speech engine this system does not have is read with the default
    // voice and its own pitch, speed and volume (the document's are the other engine's),
    // as the window reads it.
    const bool ownEngine = values.enginetype == 2;
    if (!ownEngine && !m_hasVoice) {
        std::fprintf(m_err, "%s: the document's speech engine (%d) is not available here; using the default voice\n",
                     kProgram, values.enginetype);
    } else if (ownEngine && !values.voicename.empty() && !m_hasVoice) {
        if (SpeechFindVoiceByName(values.voicename.c_str(), &settings.voice) == noErr)
            settings.hasVoice = true;
        else
            std::fprintf(m_err, "%s: the document's voice '%s' is not installed; using the default voice\n", kProgram,
                         values.voicename.c_str());
    }
    if (ownEngine) {
        settings.pitch = values.pitch;
        settings.rate = values.speed;
        settings.volume = values.volume;
    }
    settings.markup = values.isxml;
    // The bytes the window would hand to the speech service for this text.
    SpokenText spoken;
    spoken.Assign(text);
    bytes = spoken.Bytes();
    return CheckText(bytes, settings.markup);
}

int NarrixExportCommand::Export(const std::string& bytes, const SpeechRenderSettings& settings)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start (a background job, nohup) stays ignored.
        struct sigaction old;
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }

    const bool showProgress = isatty(fileno(m_err));
    int shown = -1;
    const OSErr err =
        SpeechRenderTextToFile(settings, bytes.data(), bytes.size(), m_output.c_str(),
                               SpeechFindSoundFileFormat(m_format.c_str()), [&](uint64_t done, uint64_t total) {
                                   if (showProgress) {
                                       const int percent = total ? static_cast<int>(done * 100 / total) : 100;
                                       if (percent != shown) {
                                           shown = percent;
                                           std::fprintf(m_err, "\r%s: %3d%%", kProgram, percent);
                                           std::fflush(m_err);
                                       }
                                   }
                                   return g_interrupted == 0;
                               });
    if (showProgress && shown >= 0)
        std::fputc('\n', m_err);
    switch (err) {
    case noErr: return kOk;
    case userCanceledErr:
        Error(kFailed, "interrupted; no file written");
        return g_interrupted ? 128 + g_interrupted : kFailed;
    case voiceNotFound: return Error(kUnknownVoice, "the voice is not installed");
    case wrPermErr:
        return Error(kUnwritableOutput, "cannot write '" + m_output + "': no permission, or no such folder");
    case dskFulErr: return Error(kUnwritableOutput, "cannot write '" + m_output + "': the disk is full");
    case ioErr: return Error(kUnwritableOutput, "cannot write '" + m_output + "': write error");
    case codecNotFound: {
        const int format = SpeechFindSoundFileFormat(m_format.c_str());
        return Error(kMissingLibrary, std::string("cannot write ") + SpeechGetSoundFileFormat(format)->description +
                         ": " + SpeechSoundFileMissing(format) + " is missing (not installed, or it cannot be loaded)");
    }
    case synthFailed: return Error(kFailed, "the voice stopped unexpectedly; no file written");
    default: return Error(kFailed, "the speech synthesizer failed (error " + std::to_string(err) + ")");
    }
}
