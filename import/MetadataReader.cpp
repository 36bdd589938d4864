// MetadataReader: see MetadataReader.h.
#include "import/MetadataReader.h"

#include <cstring>

#include "import/PlainTextImporter.h"
#include "import/ReadableText.h"
#include "import/ZipArchive.h"

// Runs two parses over one archive: the content part, whose handler fills the text, and then the
// metadata part, for which this class is itself the handler. A failure in the content ends the
// import, while one in the metadata is ignored and leaves whatever title and author were read by
// then.
bool MetadataReader::ImportParts(ZipArchive& zip, const std::string& contentPart, XmlSaxHandler& content,
                                 ReadableText& text, const std::string& metaPart, const char* notThisFormat,
                                 ImportedDocument* out, ImportFailure* failure)
{
    text.Reserve(zip.SizeOf(contentPart));
    bool missing = false;
    if (!zip.ParseXml(contentPart, content, failure, &missing))
        return missing ? failure->Set(ImportError::Damaged, notThisFormat) : false;
    if (text.Overflowed())
        return failure->Set(ImportError::TooLarge, PlainTextImporter::kTooLarge);
    MetadataReader meta;
    ImportFailure ignored;
    if (zip.Has(metaPart))
        zip.ParseXml(metaPart, meta, &ignored);
    out->outline.title = meta.title;
    out->outline.author = meta.author;
    text.Finish(&out->text, &out->outline.chapters);
    return true;
}

// An element is captured only while its string is empty, so the first one with text wins.
void MetadataReader::StartElement(const char* name, const char*, const XmlAttributes&)
{
    if (std::strcmp(name, "title") == 0 && m_title.empty())
        m_capture = &m_title;
    else if (std::strcmp(name, "creator") == 0 && m_creator.empty())
        m_capture = &m_creator;
    else if (std::strcmp(name, "initial-creator") == 0 && m_initial.empty())
        m_capture = &m_initial;
}

void MetadataReader::EndElement(const char*, const char*)
{
    if (!m_capture)
        return;
    // Any end tag stops the capture, a nested one included. Both results are then worked out
    // afresh, with the creator ahead of the initial one whatever their order.
    m_capture = nullptr;
    title = ReadableText::OneLine(m_title);
    author = ReadableText::OneLine(m_creator.empty() ? m_initial : m_creator);
}

void MetadataReader::Characters(const char* text, size_t size)
{
    // The size is tested before appending, so the last chunk may carry the string past 4096 bytes.
    if (m_capture && m_capture->size() < 4096)
        m_capture->append(text, size);
}
