// PlainTextImporter: see PlainTextImporter.h.
#include "import/PlainTextImporter.h"

#include <wx/translation.h>

#include "base/Utf8.h"
#include "import/ReadableText.h"
#include "import/TextEncoding.h"

// Brings a file's bytes to UTF-8 and then to readable text. Decode refuses binary data and finds
// the encoding; Import passes the result to ReadableText, which tidies line ends and spaces and
// enforces the size limit.
const char* const PlainTextImporter::kNotText =
    wxTRANSLATE("it is not a text, book or document that Narrix can read");
const char* const PlainTextImporter::kTooLarge = wxTRANSLATE("its text is larger than Narrix can hold (1 GiB)");

// *text points into `bytes` or into *storage, so both must outlive its use and stay unchanged
// meanwhile. On failure the three outputs are left as they were.
bool PlainTextImporter::Decode(const char* bytes, size_t size, std::string* storage, const char** text,
                               size_t* textSize, ImportFailure* failure)
{
    if (TextEncoding::LooksBinary(bytes, size))
        return failure->Set(ImportError::UnknownFormat, kNotText);
    size_t mark = 0;
    const std::string encoding = TextEncoding::FromByteOrderMark(bytes, size, &mark);
    // A mark for another encoding wins over the validity check: "A" in UTF-16, 41 00, is
    // well-formed UTF-8 too.
    if ((encoding.empty() || encoding == "UTF-8") && Utf8::IsValid(bytes + mark, size - mark)) {
        // The common case: the bytes themselves, no copy.
        *text = bytes + mark;
        *textSize = size - mark;
        return true;
    }
    storage->clear();
    TextEncoding::DecodeText(bytes, size, storage);
    *text = storage->data();
    *textSize = storage->size();
    return true;
}

bool PlainTextImporter::Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                               ImportFailure* failure) const
{
    std::string storage;
    const char* text = nullptr;
    size_t textSize = 0;
    if (!Decode(bytes, size, &storage, &text, &textSize, failure))
        return false;
    ReadableText readable(limits.maxTextBytes);
    readable.Reserve(textSize);
    readable.AppendPreformatted(text, textSize);
    // Checked before Finish, so a text cut off at the limit never reaches `out`.
    if (readable.Overflowed())
        return failure->Set(ImportError::TooLarge, kTooLarge);
    readable.Finish(&out->text, &out->outline.chapters);
    return true;
}
