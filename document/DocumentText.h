// DocumentText: the text part of a document file — the characters as UTF-32LE followed
// by one zero character. It decodes the part in blocks straight into the string that is
// handed over (whole characters up to the first zero one; invalid values become U+FFFD)
// and writes a text with its zero character.
#ifndef NARRIX_DOCUMENT_DOCUMENTTEXT_H
#define NARRIX_DOCUMENT_DOCUMENTTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

class DocumentText {
public:
    // Size of the blocks in which the text part is read and decoded (a multiple of 4, so
    // that blocks hold whole characters).
    static constexpr size_t kBlock = 1024 * 1024;

    // Reads `size` bytes of text at `offset`, a block at a time through `block` (room for
    // kBlock bytes), into `text`: the whole characters up to the first zero character.
    // The bytes after that character are still read, so that a file shorter than it
    // claims is noticed. False when fewer bytes arrive.
    static bool ReadPart(int fd, uint64_t offset, uint64_t size, wchar_t* block, wxString* text);

    // Writes `text` and its zero character as UTF-32LE at the file position.
    static bool Write(int fd, const wxString& text);

    // The text held by `size` bytes of UTF-32LE (see ReadPart).
    static wxString Decode(const unsigned char* bytes, size_t size);

    // The bytes of `text` as stored in a file: UTF-32LE, followed by the zero character.
    static std::string Encode(const wxString& text);
};

#endif
