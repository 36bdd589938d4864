// SpokenText: encoding the spoken text for the service and mapping byte offsets back.
#include "speech/SpokenText.h"

#include "base/GraphemeCluster.h"
#include "base/Utf8.h"

#include <algorithm>

#include <wx/strconv.h>

// Holds one text as encoded bytes and turns byte offsets into character positions. The Assign
// methods choose the encoding and end with the bytes, the two encoding flags, the table and the
// cursor all set for the new text. CharRange widens a byte range and asks CharIndex for both ends.
// CharIndex moves the shared cursor even though it only answers a question, so lookups on one
// object change its state and need outside locking if threads share it.
SpokenText::SpokenText() : m_utf8(true), m_ascii(true), m_cursorByte(0), m_cursorChar(0)
{
}

void SpokenText::Assign(const wxString& text)
{
    // Most texts are plain ASCII: the same bytes in every encoding, one byte a character.
    const wxStringCharType* wide = text.wx_str();
    const size_t length = text.length();
    size_t i = 0;
    while (i < length && static_cast<unsigned long>(wide[i]) < 0x80)
        ++i;
    if (i == length) {
        m_bytes.resize(length);
        for (size_t k = 0; k < length; ++k)
            m_bytes[k] = static_cast<char>(wide[k]);
        m_utf8 = true;
        m_ascii = true;
        m_cursorByte = 0;
        m_cursorChar = 0;
        m_checkpoints.assign(1, 0);
        return;
    }
    std::string bytes;
    // A conversion can fail or replace characters it lacks, so the bytes are used only if
    // converting them back gives the same text.
    const wxCharBuffer local = text.mb_str(wxConvLocal);
    if (local.length() > 0 && wxString(local, wxConvLocal) == text)
        bytes.assign(local.data(), local.length());
    if (bytes.empty()) {
        const wxScopedCharBuffer utf8 = text.utf8_str();
        bytes.assign(utf8.data(), utf8.length());
    }
    AssignBytes(std::move(bytes));
}

void SpokenText::AssignUtf8(std::string utf8)
{
    // In any other locale the text has to be widened first, so that Assign can try the local
    // encoding.
    if (LocalEncodingIsUtf8())
        AssignBytes(std::move(utf8));
    else
        Assign(wxString::FromUTF8(utf8.data(), utf8.size()));
}

void SpokenText::AssignBytes(std::string bytes)
{
    m_bytes = std::move(bytes);
    // The cursor counts bytes of the old text and would give wrong positions in the new one.
    m_cursorByte = 0;
    m_cursorChar = 0;
    // Plain ASCII needs neither the UTF-8 check nor the table.
    m_ascii = std::all_of(m_bytes.begin(), m_bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (m_ascii) {
        m_utf8 = true;
        m_checkpoints.assign(1, 0);
        return;
    }
    m_utf8 = Utf8::IsValid(m_bytes);
    BuildCheckpoints();
}

bool SpokenText::LocalEncodingIsUtf8()
{
    // The letter U+00E9 is C3 A9 in UTF-8 and a single byte in Latin-1, so encoding it tells which
    // encoding is in use.
    const wxCharBuffer e = wxString(wxUniChar(0xE9)).mb_str(wxConvLocal);
    return e.length() == 2 && static_cast<unsigned char>(e[0]) == 0xC3 && static_cast<unsigned char>(e[1]) == 0xA9;
}

void SpokenText::Clear()
{
    AssignBytes(std::string());
}

void SpokenText::BuildCheckpoints()
{
    m_checkpoints.clear();
    m_checkpoints.push_back(0);
    if (!m_utf8)
        return; // one character a byte: no table needed
    long chars = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_bytes.data());
    // The count is stored at the start of each block: 150000 bytes give entries for 0, 65536 and
    // 131072, while exactly 131072 bytes give only two.
    for (size_t block = 0; block < m_bytes.size(); block += kCheckpointBytes) {
        if (block > 0)
            m_checkpoints.push_back(chars);
        const size_t end = std::min(m_bytes.size(), block + kCheckpointBytes);
        for (size_t i = block; i < end; ++i)
            chars += !Utf8::IsContinuation(p[i]);
    }
}

long SpokenText::CharIndex(unsigned long byteOffset)
{
    size_t target = byteOffset < m_bytes.size() ? byteOffset : m_bytes.size();
    if (!m_utf8 || m_ascii)
        return static_cast<long>(target);
    // The cursor jumps when the target lies behind it or more than a block ahead, so a lookup
    // never walks over more than one block.
    if (target < m_cursorByte || target - m_cursorByte > kCheckpointBytes) {
        // The end of a text of whole blocks has no checkpoint: it starts from the last.
        const size_t k = std::min(target / kCheckpointBytes, m_checkpoints.size() - 1);
        m_cursorByte = k * kCheckpointBytes;
        m_cursorChar = m_checkpoints[k];
    }
    // Counting first bytes makes an offset inside a character include it: in C3 A9, offsets 1 and
    // 2 both give 1.
    for (; m_cursorByte < target; ++m_cursorByte)
        if (!Utf8::IsContinuation(static_cast<unsigned char>(m_bytes[m_cursorByte])))
            ++m_cursorChar;
    return m_cursorChar;
}

void SpokenText::CharRange(unsigned long byteOffset, unsigned long byteLength, long& from, long& to)
{
    size_t begin = byteOffset < m_bytes.size() ? byteOffset : m_bytes.size();
    // Comparing with the bytes left avoids the overflow that adding a huge length to begin could
    // cause.
    size_t end = byteLength < m_bytes.size() - begin ? begin + byteLength : m_bytes.size();
    if (m_utf8 && !m_ascii)
        GraphemeCluster::Widen(reinterpret_cast<const unsigned char*>(m_bytes.data()), 0, m_bytes.size(), begin, end);
    // The start is looked up first, so the cursor only has to move forward for the end.
    from = CharIndex(begin);
    to = CharIndex(end);
}
