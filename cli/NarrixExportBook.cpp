// narrix-export's audiobook exports: several inputs, a split by chapters or minutes,
// timed text, parts rendered side by side (AudiobookExport); see NarrixExportCommand.h.
#include "cli/NarrixExportCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <wx/translation.h>

#include "export/AudiobookExport.h"

namespace {

// Renders one or more documents into audiobook files, either one sound file or a folder of them.
// ExportBooks settles once what the books share (format, rules, job count, signal handlers, output
// folder), then gives each input its own path and passes it to ExportBook. That reads the input,
// lays the command line's options over its settings and runs an AudiobookExport. The members
// m_input, m_outline and m_importedText carry the current book, so books are handled strictly one
// after another.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "1:05:09" or "5:09".
std::string Duration(double seconds)
{
    // Rounded before it is split, so 59.6 becomes 60 and prints as "1:00", not "0:60".
    const long s = static_cast<long>(seconds + 0.5);
    char buffer[32];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", s / 60, s % 60);
    return buffer;
}

} // namespace

bool NarrixExportCommand::IsBookExport() const
{
    // --jobs alone is enough to come here, even for a single input and a plain output file.
    return m_inputs.size() > 1 || m_split != AudiobookSplit::None || m_timedText != TimedTextFormat::None ||
        m_jobs > 0 || IsFolder(m_output);
}

int NarrixExportCommand::ExportBooks()
{
    const bool oneFile = m_inputs.size() == 1 && m_split == AudiobookSplit::None && !IsFolder(m_output);
    if (!ChooseFormat(!oneFile))
        return kUsage;
    const int format = SpeechFindSoundFileFormat(m_format.c_str());
    int code = LoadRules();
    if (code != kOk)
        return code;
    // The default is filled in only now: IsBookExport takes a positive m_jobs as a request for a
    // book export.
    if (m_jobs <= 0) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        m_jobs = static_cast<int>(cores > 0 ? cores : 1);
    }
    SpeechSetEngineProcesses(m_jobs);
    InstallSignals();
    if (!oneFile && !IsFolder(m_output) && mkdir(m_output.c_str(), 0777) != 0)
        return Error(kUnwritableOutput,
                     Say(wxGetTranslation("cannot make the folder '%s': %s"), m_output.c_str(), std::strerror(errno)));

    int status = kOk;
    for (const std::string& input : m_inputs) {
        m_input = input;
        std::string output = m_output;
        // With inputs Emma.epub and Ivanhoe.epub and output "out", a split gives each book a
        // folder, "out/Emma"; without a split each is a file, "out/Emma.mp3". A single split book
        // goes into "out" itself.
        if (!oneFile && m_inputs.size() > 1 && m_split != AudiobookSplit::None)
            output += "/" + AudiobookPlan::SafeFileName(DocumentName(input));
        else if (!oneFile && m_split == AudiobookSplit::None)
            output += "/" + AudiobookPlan::SafeFileName(DocumentName(input)) + "." +
                SpeechGetSoundFileFormat(format)->extension;
        code = ExportBook(output);
        // The first failure decides the exit status; an unreadable input does not keep the later
        // ones from being exported.
        if (code != kOk && status == kOk)
            status = code;
        // An interruption, a full disk or a missing encoder ends them all.
        if (InterruptingSignal() || code == kUnwritableOutput || code == kMissingLibrary || code == kUsage)
            break;
    }
    return status;
}

int NarrixExportCommand::ExportBook(const std::string& output)
{
    std::string bytes;
    // Emptied for each book, because text left in m_importedText would be taken below in place of
    // this input's bytes.
    m_outline = BookOutline();
    m_importedText.clear();
    AudiobookSource source;
    int code = ReadInput(bytes, source.settings);
    if (code == kOk)
        code = ApplyOptions(source.settings);
    if (code != kOk)
        return code;
    source.text = m_importedText.empty() ? std::move(bytes) : std::move(m_importedText);
    source.outline = m_outline;
    source.name = DocumentName(m_input);
    VoiceDescription voice;
    if (GetVoiceDescription(source.settings.hasVoice ? &source.settings.voice : nullptr, &voice, sizeof voice) == noErr)
        source.voiceName = SpeechVoiceName(voice);

    AudiobookOptions options;
    options.format = SpeechFindSoundFileFormat(m_format.c_str());
    options.split = m_split;
    options.minutes = m_minutes;
    options.timedText = m_timedText;
    options.jobs = m_jobs;
    options.output = output;
    AudiobookExport book(std::move(source), options);
    book.Plan();
    // Asks m_outline, as source has been moved from. Error with kOk only prints a notice and the
    // export goes on.
    if (m_split == AudiobookSplit::Chapters && m_outline.chapters.empty())
        Error(kOk, Say(wxGetTranslation("'%s' has no chapters; it is exported as one file"), m_input.c_str()));

    const bool showProgress = isatty(fileno(m_err));
    bool shown = false;
    const OSErr err = book.Run([&](const AudiobookProgress& p) {
        if (showProgress) {
            std::string line = "\rnarrix-export: ";
            if (p.parts > 1)
                line +=
                    Say(wxGetTranslation("chapter %d of %d, "), static_cast<int>(p.part), static_cast<int>(p.parts));
            line += std::to_string(static_cast<int>(p.done * 100)) + "%";
            if (p.secondsLeft >= 0)
                line += Say(wxGetTranslation(", %s left"), Duration(p.secondsLeft).c_str());
            // The line changes length as the time left comes and goes, so the rest of the old one
            // is erased.
            std::fprintf(m_err, "%s\033[K", line.c_str());
            std::fflush(m_err);
            shown = true;
        }
        return InterruptingSignal() == 0;
    });
    if (shown)
        std::fputc('\n', m_err);
    return ExportFailed(err, book.FailedPath());
}
