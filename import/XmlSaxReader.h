// XmlSaxReader: libxml2's streaming parsers (XML, and HTML for web pages) set up for
// files nobody vouches for. Elements and text go to an XmlSaxHandler as they are read,
// so no tree is built and a part of an archive can be fed in pieces as it is unpacked.
// Nothing is ever loaded from outside the bytes given: no DTD, no external entity, no
// network. The XML reader knows the five predefined entities, the named entities of
// HTML (which XHTML books use without declaring them) and short text entities that the
// document declares itself, the latter within a budget, so that a small file cannot
// expand into gigabytes. Errors are not printed; the parser recovers from them.
#ifndef NARRIX_IMPORT_XMLSAXREADER_H
#define NARRIX_IMPORT_XMLSAXREADER_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include <libxml/parser.h>

// The attributes of an element as the parser hands them over (XML: local names with
// namespaces; HTML: lower-case names).
class XmlAttributes {
public:
    XmlAttributes(const xmlChar** attributes, int count, bool html)
        : m_attributes(attributes), m_count(count), m_html(html)
    {
    }
    // The value of the first attribute with this local name, whatever its namespace.
    bool Get(const char* localName, std::string* value) const;
    std::string Value(const char* localName) const
    {
        std::string v;
        Get(localName, &v);
        return v;
    }

private:
    const xmlChar** m_attributes;
    int m_count;
    bool m_html;
};

class XmlSaxHandler {
public:
    virtual ~XmlSaxHandler() = default;
    // `name` is the element's local name (lower case for HTML), `ns` its namespace URI or
    // null.
    virtual void StartElement(const char* name, const char* ns, const XmlAttributes& attributes) = 0;
    virtual void EndElement(const char* name, const char* ns) = 0;
    // Text, UTF-8, in pieces of any size.
    virtual void Characters(const char* text, size_t size) = 0;
};

class XmlSaxReader {
public:
    enum class Syntax { Xml, Html };

    // HTML input must be UTF-8: the reader ignores what the page says of its encoding
    // (HtmlImporter decides and converts first).
    XmlSaxReader(XmlSaxHandler& handler, Syntax syntax);
    ~XmlSaxReader();
    XmlSaxReader(const XmlSaxReader&) = delete;
    XmlSaxReader& operator=(const XmlSaxReader&) = delete;

    // The next piece of the document.
    void Feed(const char* bytes, size_t size);
    // The end of the document. False when the parser could not make anything of it
    // (no root element).
    bool Finish();
    // Stops reading: later pieces are ignored (a handler that has seen enough).
    void Stop();

    // The whole document in one piece.
    static bool Parse(const char* bytes, size_t size, XmlSaxHandler& handler, Syntax syntax);

    // How many bytes the text of entities a document declares may add up to.
    static constexpr size_t kEntityBudget = 16 * 1024 * 1024;

private:
    static void OnStartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                                 int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                                 const xmlChar** attributes);
    static void OnEndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);
    static void OnStartElement(void* ctx, const xmlChar* name, const xmlChar** attributes);
    static void OnEndElement(void* ctx, const xmlChar* name);
    static void OnCharacters(void* ctx, const xmlChar* text, int size);
    static xmlEntityPtr OnGetEntity(void* ctx, const xmlChar* name);
    static void OnEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                             const xmlChar* systemId, xmlChar* content);
    static void OnStructuredError(void* ctx, xmlErrorPtr error);

    xmlEntityPtr Entity(const char* name);
    void Start(const char* first, size_t size);

    struct OwnedEntity;
    XmlSaxHandler& m_handler;
    Syntax m_syntax;
    xmlSAXHandler m_sax;
    xmlParserCtxtPtr m_ctxt = nullptr;
    bool m_stopped = false;
    bool m_sawElement = false;
    size_t m_entityBytes = 0;
    std::map<std::string, std::string> m_declared;
    std::map<std::string, std::unique_ptr<OwnedEntity>> m_entities;
};

#endif
