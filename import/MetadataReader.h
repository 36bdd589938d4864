// MetadataReader: the title and author an office document's metadata part gives
// (ODT's meta.xml, DOCX's docProps/core.xml): dc:title, and dc:creator or else
// meta:initial-creator, each as one line; and the reading both formats share, of the
// content part and the metadata part (ImportParts).
#ifndef NARRIX_IMPORT_METADATAREADER_H
#define NARRIX_IMPORT_METADATAREADER_H

#include <string>

#include "import/Importer.h"
#include "import/XmlSaxReader.h"

class ReadableText;
class ZipArchive;

class MetadataReader : public XmlSaxHandler {
public:
    std::string title, author;

    // Reads an office document's content part `contentPart` of `zip` through `content`,
    // which writes `text` (a missing part fails as damage, with `notThisFormat`), then
    // the title and author of the metadata part `metaPart` where there is one, and
    // hands the text and its outline to `out`.
    static bool ImportParts(ZipArchive& zip, const std::string& contentPart, XmlSaxHandler& content, ReadableText& text,
                            const std::string& metaPart, const char* notThisFormat, ImportedDocument* out,
                            ImportFailure* failure);

    void StartElement(const char* name, const char* ns, const XmlAttributes& attributes) override;
    void EndElement(const char* name, const char* ns) override;
    void Characters(const char* text, size_t size) override;

private:
    std::string* m_capture = nullptr;
    std::string m_title, m_creator, m_initial;
};

#endif
