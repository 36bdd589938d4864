// The byte-level codec of Narrix document files (".t2s"), with no window involved.
//
// A document file is an XML head printed by TinyXML, one zero byte, then the text as
// UTF-32LE characters followed by one zero character. This class puts the parts
// together: the head (DocumentHead), the text part (DocumentText) and the safe writer
// (SafeFileWriter). It writes a whole file and reads one, finding the zero byte with
// buffered reads and handing the text to a TextSink. NarrixDocument is the thin layer
// between it and the editor; tests, the fuzz target and the benchmark use it directly.
#ifndef NARRIX_DOCUMENT_DOCUMENTCODEC_H
#define NARRIX_DOCUMENT_DOCUMENTCODEC_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <tinyxml.h>
#include <wx/string.h>

#include "document/DocumentHead.h"

class DocumentCodec {
public:
    // The voice settings kept in the head's NarrixVoice element.
    using VoiceValues = DocumentHead::Values;

    // Where the text goes while a file is read. A text part that fits in one read arrives
    // as one call of `replace`; a longer one as `replace` with an empty string followed
    // by one `append` per chunk.
    struct TextSink {
        std::function<void(const wxString&)> replace;
        std::function<void(const wxString&)> append;
    };

    // Why a read failed (Ok when it did not).
    enum class ReadStatus {
        Ok,
        Unreadable,       // cannot be opened, is not a regular file, or a read error
        NoSeparator,      // no zero byte in the file
        NotXml,           // the head does not parse, or is far longer than any head
        NoRootElement,    // the head holds no element
        NoVoiceElement,   // the root's first child named NarrixVoice is missing or no element
        NoContentElement, // the same for NarrixContent
        BadInteger,       // an integer attribute is missing or does not start with an integer
        NoVoiceName,      // the voicename attribute is missing
        NoText,           // nothing follows the zero byte
        ShortRead         // a read of the text returned fewer bytes than the file promised
    };

    // A text part of at most this many bytes is handed over in one piece; a longer one in
    // chunks of this size (a multiple of 4, so chunks start on whole characters). Either
    // way the bytes are read and decoded in blocks of 1 MiB straight into the string that
    // is handed over, so no more than that block is held besides it.
    static constexpr size_t kSingleReadLimit = 131072000;

    // --- Writing -------------------------------------------------------------------

    // Links the declaration, NarrixDoc, NarrixVoice with its seven attributes and
    // NarrixContent into `doc`, after whatever it already holds. The voice name is written
    // as its bytes when they are valid UTF-8 (see ValidVoiceNameBytes).
    static void BuildHeadTree(TiXmlDocument& doc, const VoiceValues& values);

    // What TiXmlDocument::Print writes for `doc` at depth 0.
    static std::string PrintHead(const TiXmlDocument& doc);

    // The head of a document with these values, as the writer stores it.
    static std::string HeadText(const VoiceValues& values);

    // A voice name held as a wide string, as the bytes stored in the head (UTF-8).
    static std::string VoiceNameBytes(const wxString& voicename);

    // `bytes` when they are valid UTF-8, else the same with each stray byte turned into
    // U+FFFD: a head that declares UTF-8 and holds anything else cannot be parsed again.
    // The head tree is always built with this.
    static std::string ValidVoiceNameBytes(const std::string& bytes);

    // The voicename bytes of a head as a string: UTF-8, with each byte that is not part of
    // a valid sequence shown as U+FFFD.
    static wxString DecodeVoiceName(const std::string& bytes);

    // Writes head, the zero byte and `text` as UTF-32LE with its zero character to the
    // file `filename`. The bytes go to a temporary file in the same folder, which is
    // synced and then renamed over the target, so on failure the old file is untouched and
    // no temporary file is left. An existing file's permission bits are kept; a new file
    // gets 0666 less the umask. A file that exists but may not be written, or is no regular
    // file, is refused. A file that can only be rewritten in place (its folder takes no
    // new file) gets a whole copy in the rescue folder first (see SafeFileWriter). False
    // when anything failed; `keptAt` then receives the path of that copy when the file
    // itself may be incomplete, else it is emptied.
    static bool WriteFile(const wxString& filename, const std::string& head, const wxString& text,
                          std::string* keptAt = nullptr);
    // Where whole copies of documents go that could only be rewritten in place:
    // "saved" in the recovery folder (see RecoveryStore).
    static std::string RescueFolder();

    // --- Reading -------------------------------------------------------------------

    // Reads the document `filename`: the head's values into `values` (each as it is read),
    // the text into `sink`. Nothing reaches the sink unless the head is valid and a text
    // part follows the zero byte; a chunked read that fails part way leaves the chunks
    // already handed over. When the status is Unreadable and `systemError` is given, it
    // receives why: the system's error number (EISDIR for a folder), or kNotRegularFile
    // for another kind of file that is not a regular one; otherwise it receives 0.
    static ReadStatus ReadFile(const wxString& filename, VoiceValues* values, const TextSink& sink,
                               size_t singleReadLimit = kSingleReadLimit, int* systemError = nullptr);

    // The same on an open file descriptor; reads by position, from offset 0.
    static ReadStatus ReadFd(int fd, VoiceValues* values, const TextSink& sink,
                             size_t singleReadLimit = kSingleReadLimit, int* systemError = nullptr);

    // The `systemError` of a file that is neither a regular file nor a folder (a FIFO, a
    // device): no error number of the system says that.
    static constexpr int kNotRegularFile = -1;

    // Checks the head (the bytes before the zero byte) and takes the values from it, as
    // TinyXML's LoadFile followed by the attribute queries would.
    static ReadStatus ParseHead(const std::string& head, VoiceValues* values);

    // The text held by `size` bytes of UTF-32LE: the whole characters up to the first zero
    // character; trailing 1 to 3 bytes are ignored; surrogates and values above 0x10FFFF
    // become U+FFFD.
    static wxString DecodeText(const unsigned char* bytes, size_t size);

    // The bytes of `text` as stored in a file: UTF-32LE, followed by the zero character.
    static std::string EncodeText(const wxString& text);

    // The path bytes for the C file functions, without losing characters in the C locale.
    static std::string FileNameBytes(const wxString& filename);

    static const char* StatusName(ReadStatus status);
};

#endif
