// narrix-export's input: a Narrix document (its text and voice settings), standard
// input (a text), or any other file, imported as the window imports it
// (DocumentImporter); what would give no speech is refused here.
#include "cli/NarrixExportCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <wx/translation.h>

#include "document/DocumentCodec.h"
#include "document/PlainTextCheck.h"
#include "import/DocumentImporter.h"
#include "speech/SpokenText.h"

namespace {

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

int NarrixExportCommand::ReadInput(std::string& bytes, SpeechRenderSettings& settings)
{
    if (m_input != "-" && DocumentImporter::IsNarrixDocument(m_input))
        return ReadDocument(bytes, settings);
    if (m_input != "-")
        return ImportInput(bytes);
    // Standard input.
    if (!ReadAll(STDIN_FILENO, bytes)) {
        const int error = errno;
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("cannot read '%s': %s"), m_input.c_str(), std::strerror(error)));
    }
    if (!PlainTextCheck::LooksLikeText(bytes))
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("'%s' is not a text file; nothing was written"), m_input.c_str()));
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
        return Error(
            kUnreadableInput,
            Say(wxGetTranslation("'%s' is empty: there is nothing to say; nothing was written"), m_input.c_str()));
    if (!PlainTextCheck::HasSomethingToSay(bytes, markup))
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("'%s' has nothing to say; nothing was written"), m_input.c_str()));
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
    // A document of a speech engine this system does not have is read with the default
    // voice and its own pitch, speed and volume (the document's are the other engine's),
    // as the window reads it.
    const bool ownEngine = values.enginetype == 2;
    if (!ownEngine && !m_hasVoice) {
        Error(kOk,
              Say(wxGetTranslation("the document's speech engine (%d) is not available here; using the default "
                                   "voice"),
                  static_cast<int>(values.enginetype)));
    } else if (ownEngine && !values.voicename.empty() && !m_hasVoice) {
        if (SpeechFindVoiceByName(values.voicename.c_str(), &settings.voice) == noErr)
            settings.hasVoice = true;
        else
            Error(kOk,
                  Say(wxGetTranslation("the document's voice '%s' is not installed; using the default voice"),
                      values.voicename.c_str()));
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

int NarrixExportCommand::ImportInput(std::string& bytes)
{
    ImportedDocument imported;
    ImportFailure failure;
    if (!DocumentImporter::ImportFile(m_input, &imported, &failure)) {
        if (failure.error == ImportError::Unreadable)
            return Error(kUnreadableInput,
                         Say(wxGetTranslation("cannot read '%s': %s"), m_input.c_str(),
                             failure.systemError == ImportFailure::kNotRegularFile
                                 ? Say(wxGetTranslation("not a regular file")).c_str()
                                 : std::strerror(failure.systemError)));
        return Error(kUnreadableInput,
                     Say(wxGetTranslation("cannot import '%s': %s"), m_input.c_str(),
                         Say(wxGetTranslation(wxString::FromUTF8(failure.reason))).c_str()));
    }
    m_outline = imported.outline;
    m_importedText = imported.text;
    // The bytes the window would hand to the speech service for this text.
    SpokenText spoken;
    spoken.AssignUtf8(std::move(imported.text));
    bytes = spoken.Bytes();
    return CheckText(bytes, false);
}
