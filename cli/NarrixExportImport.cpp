// narrix-export's inputs other than Narrix documents and standard input: the file is
// imported as the window imports it (DocumentImporter), and its readable text is
// rendered.
#include "cli/NarrixExportCommand.h"

#include <cstring>

#include <wx/translation.h>

#include "import/DocumentImporter.h"
#include "speech/SpokenText.h"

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
