// MetadataReader: see MetadataReader.h.
#include "import/MetadataReader.h"

#include <cstring>

#include "import/ReadableText.h"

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
    m_capture = nullptr;
    title = ReadableText::OneLine(m_title);
    author = ReadableText::OneLine(m_creator.empty() ? m_initial : m_creator);
}

void MetadataReader::Characters(const char* text, size_t size)
{
    if (m_capture && m_capture->size() < 4096)
        m_capture->append(text, size);
}
