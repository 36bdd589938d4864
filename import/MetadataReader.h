// MetadataReader: the title and author an office document's metadata part gives
// (ODT's meta.xml, DOCX's docProps/core.xml): dc:title, and dc:creator or else
// meta:initial-creator, each as one line.
#ifndef NARRIX_IMPORT_METADATAREADER_H
#define NARRIX_IMPORT_METADATAREADER_H

#include <string>

#include "import/XmlSaxReader.h"

class MetadataReader : public XmlSaxHandler {
public:
    std::string title, author;

    void StartElement(const char* name, const char* ns, const XmlAttributes& attributes) override;
    void EndElement(const char* name, const char* ns) override;
    void Characters(const char* text, size_t size) override;

private:
    std::string* m_capture = nullptr;
    std::string m_title, m_creator, m_initial;
};

#endif
