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

#include <wx/translation.h>

#include "document/DocumentCodec.h"
#include "speech/SpokenText.h"
#include "voice/FixedConversions.h"

namespace {

const char kProgram[] = "narrix-export";

// Set by SIGINT/SIGTERM/SIGHUP: the export stops after the current piece and removes
// its temporary file before the program ends.
volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int)
{
    g_interrupted = 1;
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

// A message in the user's language (English where the catalog has none), as UTF-8 for the
// terminal, with printf's arguments put in (msgfmt --check holds the catalogs to the
// same directives).
std::string Say(const wxString& format)
{
    wxString text = format;
    text.Replace("%%", "%");
    return text.utf8_string();
}

template <typename... Args> std::string Say(const wxString& format, Args... args)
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

} // namespace

int NarrixExportCommand::Error(int code, const std::string& message) const
{
    std::fprintf(m_err, "%s: %s\n", kProgram, message.c_str());
    return code;
}

void NarrixExportCommand::Usage() const
{
    std::fputs(Say(wxGetTranslation("usage: %s [--voice NAME] [--speed N] [--pitch N] [--volume N]\n"
                                    "                     [--format wav|flac|ogg|opus|mp3] INPUT OUTPUT\n"
                                    "       %s --list-voices\n"),
                   kProgram, kProgram)
                   .c_str(),
               m_err);
    std::fputs(Say(wxGetTranslation("INPUT is a Narrix document (.t2s), a UTF-8 text file or - for standard input.\n"
                                    "Speed and pitch: 1-1000 (words per minute, pitch number); volume: 0-100 (%%).\n"))
                   .c_str(),
               m_err);
    std::fputs(Say(wxGetTranslation("Exit status: 0 done, 1 synthesizer failure or interrupted, 2 usage, 3 unknown "
                                    "voice,\n4 unreadable input, 5 output cannot be written.\n"))
                   .c_str(),
               m_err);
}

bool NarrixExportCommand::ParseWhole(const char* option, const std::string& value, int min, int max, int& result)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 10);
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
                Error(kUsage, Say(wxGetTranslation("too many arguments ('%s')"), arg.c_str()));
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
        std::string value;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.erase(equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            Error(kUsage, Say(wxGetTranslation("%s needs a value"), arg.c_str()));
            return false;
        }
        if (arg == "--voice") {
            m_voice = value;
            m_hasVoice = true;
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
        } else {
            Error(kUsage, Say(wxGetTranslation("unknown option '%s'"), arg.c_str()));
            return false;
        }
    }
    if (m_listVoices || m_help)
        return true;
    if (count != 2) {
        Error(kUsage, Say(wxGetTranslation("INPUT and OUTPUT are needed")));
        return false;
    }
    m_input = positional[0];
    m_output = positional[1];
    return true;
}

int NarrixExportCommand::Run(int argc, char** argv)
{
    if (!ParseArguments(argc, argv)) {
        Usage();
        return kUsage;
    }
    if (m_help) {
        Usage();
        return kOk;
    }
    if (m_listVoices)
        return ListVoices();

    int format = m_format.empty() ? SpeechFindSoundFileFormat(ExtensionOf(m_output).c_str())
                                  : SpeechFindSoundFileFormat(m_format.c_str());
    if (format < 0) {
        Error(kUsage,
              m_format.empty()
                  ? Say(wxGetTranslation("cannot tell the format from '%s'; name it with --format"), m_output.c_str())
                  : Say(wxGetTranslation("unknown format '%s'"), m_format.c_str()));
        Usage();
        return kUsage;
    }
    m_format = SpeechGetSoundFileFormat(format)->name;

    std::string bytes;
    SpeechRenderSettings settings;
    int code = ReadInput(bytes, settings);
    if (code != kOk)
        return code;
    if (m_hasVoice) {
        settings.hasVoice = true;
        if (SpeechFindVoiceByName(m_voice.c_str(), &settings.voice) != noErr)
            return Error(
                kUnknownVoice,
                Say(wxGetTranslation("unknown voice '%s' (%s --list-voices lists them)"), m_voice.c_str(), kProgram));
    }
    if (m_speed >= 0)
        settings.rate = SpinToFixed(m_speed);
    if (m_pitch >= 0)
        settings.pitch = SpinToFixed(m_pitch);
    if (m_volume >= 0)
        settings.volume = PercentageToFixed(m_volume);
    return Export(bytes, settings);
}

int NarrixExportCommand::ListVoices()
{
    short count = 0;
    const OSErr err = CountVoices(&count);
    if (err != noErr)
        return Error(kFailed, Say(wxGetTranslation("the speech synthesizer cannot start (error %d)"), err));
    for (short i = 1; i <= count; ++i) {
        VoiceSpec candidate;
        VoiceDescription d;
        if (GetIndVoice(i, &candidate) == noErr && GetVoiceDescription(&candidate, &d, sizeof d) == noErr)
            std::fprintf(m_out, "%s\n", SpeechVoiceName(d).c_str());
    }
    return kOk;
}

int NarrixExportCommand::ReadInput(std::string& bytes, SpeechRenderSettings& settings)
{
    if (m_input != "-" && strcasecmp(ExtensionOf(m_input).c_str(), "t2s") == 0)
        return ReadDocument(bytes, settings);
    const bool standardInput = m_input == "-";
    const int fd = standardInput ? STDIN_FILENO : open(m_input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("cannot read '%s': %s"), m_input.c_str(), std::strerror(errno)));
    struct stat st;
    if (!standardInput && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("cannot read '%s': %s"), m_input.c_str(), std::strerror(EISDIR)));
    }
    const bool read = ReadAll(fd, bytes);
    const int error = errno;
    if (!standardInput)
        close(fd);
    if (!read)
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("cannot read '%s': %s"), m_input.c_str(), std::strerror(error)));
    // A byte order mark is no text.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return kOk;
}

int NarrixExportCommand::ReadDocument(std::string& bytes, SpeechRenderSettings& settings)
{
    const int fd = open(m_input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("cannot read '%s': %s"), m_input.c_str(), std::strerror(errno)));
    DocumentCodec::VoiceValues values;
    wxString text;
    DocumentCodec::TextSink sink{[&](const wxString& t) { text = t; }, [&](const wxString& t) { text += t; }};
    const DocumentCodec::ReadStatus status = DocumentCodec::ReadFd(fd, &values, sink);
    close(fd);
    if (status != DocumentCodec::ReadStatus::Ok)
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("'%s' is not a Narrix document (%s)"), m_input.c_str(),
                         DocumentCodec::StatusName(status)));
    if (values.enginetype != 2)
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("'%s' names speech engine %d, which has no voices to render"),
                         m_input.c_str(), static_cast<int>(values.enginetype)));
    if (!values.voicename.empty() && !m_hasVoice) {
        if (SpeechFindVoiceByName(values.voicename.c_str(), &settings.voice) == noErr)
            settings.hasVoice = true;
        else
            Error(kOk,
                  Say(wxGetTranslation("the document's voice '%s' is not installed; using the default voice"),
                      values.voicename.c_str()));
    }
    settings.pitch = values.pitch;
    settings.rate = values.speed;
    settings.volume = values.volume;
    settings.markup = values.isxml;
    // The bytes the window would hand to the speech service for this text.
    SpokenText spoken;
    spoken.Assign(text);
    bytes = spoken.Bytes();
    return kOk;
}

int NarrixExportCommand::Export(const std::string& bytes, const SpeechRenderSettings& settings)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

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
    case userCanceledErr: return Error(kFailed, Say(wxGetTranslation("interrupted; no file written")));
    case voiceNotFound: return Error(kUnknownVoice, Say(wxGetTranslation("the voice is not installed")));
    case wrPermErr:
        return Error(kUnwritableOutput,
                     Say(wxGetTranslation("cannot write '%s': no permission, or no such folder"), m_output.c_str()));
    case dskFulErr:
        return Error(kUnwritableOutput, Say(wxGetTranslation("cannot write '%s': the disk is full"), m_output.c_str()));
    case ioErr:
        return Error(kUnwritableOutput, Say(wxGetTranslation("cannot write '%s': write error"), m_output.c_str()));
    default: return Error(kFailed, Say(wxGetTranslation("the speech synthesizer failed (error %d)"), err));
    }
}
