// XmlSaxReader: libxml2's push parsers with callbacks into an XmlSaxHandler; see
// XmlSaxReader.h.
#include "import/XmlSaxReader.h"

#include <cstring>
#include <mutex>

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include "base/Utf8.h"

namespace {

const char* Str(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}

// No NOENT (entities are not substituted by the parser), no DTDLOAD, no XINCLUDE, no
// HUGE: nothing is loaded, and the parser's own limits on depth and sizes hold.
const int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_RECOVER;
const int kHtmlOptions =
    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC;

void InitLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// A declared entity's text as it is put in: the references in it to the predefined
// and HTML entities resolved, any other reference left out (no entity expands into
// another, so no chain of them can grow).
std::string FlatEntityText(const std::string& content)
{
    std::string out;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '&') {
            out += content[i];
            continue;
        }
        const size_t semi = content.find(';', i);
        if (semi == std::string::npos || semi - i > 32) {
            out += content[i];
            continue;
        }
        const std::string name = content.substr(i + 1, semi - i - 1);
        if (xmlEntityPtr e = xmlGetPredefinedEntity(reinterpret_cast<const xmlChar*>(name.c_str())))
            out += Str(e->content);
        else if (const htmlEntityDesc* h = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str())))
            Utf8::Append(out, h->value);
        i = semi;
    }
    return out;
}

} // namespace

struct XmlSaxReader::OwnedEntity {
    xmlEntity entity;
    std::string name, content;
    // The parser hands a declared entity's literal value to the entity it finds under
    // that name right after the declaration (entity.orig), to be freed with it.
    ~OwnedEntity()
    {
        if (entity.orig)
            xmlFree(entity.orig);
    }
};

bool XmlAttributes::Get(const char* localName, std::string* value) const
{
    if (!m_attributes)
        return false;
    if (m_html) {
        for (const xmlChar** a = m_attributes; a[0]; a += 2) {
            if (std::strcmp(Str(a[0]), localName) == 0) {
                *value = a[1] ? Str(a[1]) : "";
                return true;
            }
        }
        return false;
    }
    for (int i = 0; i < m_count; ++i) {
        const xmlChar** a = m_attributes + 5 * i; // localname, prefix, URI, value, end
        if (std::strcmp(Str(a[0]), localName) == 0) {
            value->assign(Str(a[3]), static_cast<size_t>(a[4] - a[3]));
            return true;
        }
    }
    return false;
}

XmlSaxReader::XmlSaxReader(XmlSaxHandler& handler, Syntax syntax) : m_handler(handler), m_syntax(syntax)
{
    InitLibxml();
    std::memset(&m_sax, 0, sizeof m_sax);
    m_sax.initialized = XML_SAX2_MAGIC;
    if (syntax == Syntax::Xml) {
        m_sax.startElementNs = OnStartElementNs;
        m_sax.endElementNs = OnEndElementNs;
        m_sax.getEntity = OnGetEntity;
        m_sax.entityDecl = OnEntityDecl;
    } else {
        m_sax.startElement = OnStartElement;
        m_sax.endElement = OnEndElement;
    }
    m_sax.characters = OnCharacters;
    m_sax.cdataBlock = OnCharacters;
    m_sax.ignorableWhitespace = OnCharacters;
    m_sax.serror = OnStructuredError;
}

XmlSaxReader::~XmlSaxReader()
{
    if (m_ctxt) {
        // The parser keeps a document of its own for the entities a document declares,
        // even when it hands everything to callbacks; it does not free it itself.
        if (m_ctxt->myDoc) {
            xmlFreeDoc(m_ctxt->myDoc);
            m_ctxt->myDoc = nullptr;
        }
        if (m_syntax == Syntax::Html)
            htmlFreeParserCtxt(m_ctxt);
        else
            xmlFreeParserCtxt(m_ctxt);
    }
}

void XmlSaxReader::Start(const char* first, size_t size)
{
    if (m_syntax == Syntax::Xml) {
        m_ctxt = xmlCreatePushParserCtxt(&m_sax, this, first, static_cast<int>(size), nullptr);
        if (m_ctxt)
            xmlCtxtUseOptions(m_ctxt, kXmlOptions);
    } else {
        m_ctxt = htmlCreatePushParserCtxt(&m_sax, this, first, static_cast<int>(size), nullptr,
                                          XML_CHAR_ENCODING_UTF8);
        if (m_ctxt)
            htmlCtxtUseOptions(m_ctxt, kHtmlOptions);
    }
    if (!m_ctxt)
        m_stopped = true;
}

void XmlSaxReader::Feed(const char* bytes, size_t size)
{
    if (m_stopped || size == 0)
        return;
    // Pieces are handed to the parser in parts that an int can count.
    const size_t kPart = 1 << 30;
    if (!m_ctxt) {
        const size_t first = std::min<size_t>(size, 4);
        Start(bytes, first);
        bytes += first;
        size -= first;
    }
    while (size > 0 && !m_stopped) {
        const size_t n = std::min(size, kPart);
        const int r = m_syntax == Syntax::Xml ? xmlParseChunk(m_ctxt, bytes, static_cast<int>(n), 0)
                                              : htmlParseChunk(m_ctxt, bytes, static_cast<int>(n), 0);
        // A fatal error that the parser cannot recover from stops it (XML_ERR_NO_MEMORY,
        // a limit reached): nothing more comes of this document.
        if (r != 0 && m_ctxt->disableSAX)
            m_stopped = true;
        bytes += n;
        size -= n;
    }
}

bool XmlSaxReader::Finish()
{
    if (m_ctxt && !m_stopped) {
        if (m_syntax == Syntax::Xml)
            xmlParseChunk(m_ctxt, nullptr, 0, 1);
        else
            htmlParseChunk(m_ctxt, nullptr, 0, 1);
    }
    m_stopped = true;
    return m_sawElement;
}

void XmlSaxReader::Stop()
{
    m_stopped = true;
    if (m_ctxt)
        xmlStopParser(m_ctxt);
}

bool XmlSaxReader::Parse(const char* bytes, size_t size, XmlSaxHandler& handler, Syntax syntax)
{
    XmlSaxReader reader(handler, syntax);
    if (size > static_cast<size_t>(INT32_MAX)) {
        reader.Feed(bytes, size);
        return reader.Finish();
    }
    // The whole document at once: the parsers read a buffer they hold whole faster than
    // one they are fed (the HTML parser looks ahead for the end of each piece).
    reader.m_ctxt = syntax == Syntax::Xml ? xmlCreateMemoryParserCtxt(bytes, static_cast<int>(size))
                                          : htmlCreateMemoryParserCtxt(bytes, static_cast<int>(size));
    if (!reader.m_ctxt)
        return false;
    xmlSAXHandler* sax = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
    if (!sax)
        return false;
    std::memcpy(sax, &reader.m_sax, sizeof *sax);
    xmlFree(reader.m_ctxt->sax);
    reader.m_ctxt->sax = sax;
    reader.m_ctxt->userData = &reader;
    if (syntax == Syntax::Xml) {
        xmlCtxtUseOptions(reader.m_ctxt, kXmlOptions);
        xmlParseDocument(reader.m_ctxt);
    } else {
        htmlCtxtUseOptions(reader.m_ctxt, kHtmlOptions);
        xmlSwitchEncoding(reader.m_ctxt, XML_CHAR_ENCODING_UTF8);
        htmlParseDocument(reader.m_ctxt);
    }
    reader.m_stopped = true;
    return reader.m_sawElement;
}

void XmlSaxReader::OnStartElementNs(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int,
                                    const xmlChar**, int nbAttributes, int, const xmlChar** attributes)
{
    XmlSaxReader* self = static_cast<XmlSaxReader*>(ctx);
    if (self->m_stopped)
        return;
    self->m_sawElement = true;
    self->m_handler.StartElement(Str(localname), Str(uri), XmlAttributes(attributes, nbAttributes, false));
}

void XmlSaxReader::OnEndElementNs(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri)
{
    XmlSaxReader* self = static_cast<XmlSaxReader*>(ctx);
    if (!self->m_stopped)
        self->m_handler.EndElement(Str(localname), Str(uri));
}

void XmlSaxReader::OnStartElement(void* ctx, const xmlChar* name, const xmlChar** attributes)
{
    XmlSaxReader* self = static_cast<XmlSaxReader*>(ctx);
    if (self->m_stopped)
        return;
    self->m_sawElement = true;
    self->m_handler.StartElement(Str(name), nullptr, XmlAttributes(attributes, 0, true));
}

void XmlSaxReader::OnEndElement(void* ctx, const xmlChar* name)
{
    XmlSaxReader* self = static_cast<XmlSaxReader*>(ctx);
    if (!self->m_stopped)
        self->m_handler.EndElement(Str(name), nullptr);
}

void XmlSaxReader::OnCharacters(void* ctx, const xmlChar* text, int size)
{
    XmlSaxReader* self = static_cast<XmlSaxReader*>(ctx);
    if (!self->m_stopped && size > 0)
        self->m_handler.Characters(Str(text), static_cast<size_t>(size));
}

xmlEntityPtr XmlSaxReader::OnGetEntity(void* ctx, const xmlChar* name)
{
    if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name))
        return predefined;
    return static_cast<XmlSaxReader*>(ctx)->Entity(Str(name));
}

xmlEntityPtr XmlSaxReader::Entity(const char* name)
{
    std::string content;
    const auto declared = m_declared.find(name);
    if (declared != m_declared.end()) {
        // Each use of a declared entity spends its length from the budget.
        if (m_entityBytes + declared->second.size() > kEntityBudget)
            return nullptr;
        m_entityBytes += declared->second.size();
        content = declared->second;
    } else if (const htmlEntityDesc* h = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name))) {
        Utf8::Append(content, h->value);
    } else {
        return nullptr;
    }
    std::unique_ptr<OwnedEntity>& owned = m_entities[name];
    if (!owned) {
        owned.reset(new OwnedEntity);
        std::memset(&owned->entity, 0, sizeof owned->entity);
        owned->name = name;
        owned->content = content;
        owned->entity.type = XML_ENTITY_DECL;
        owned->entity.name = reinterpret_cast<const xmlChar*>(owned->name.c_str());
        owned->entity.content = reinterpret_cast<xmlChar*>(&owned->content[0]);
        owned->entity.length = static_cast<int>(owned->content.size());
        // The parser puts the text of a predefined entity in as it is, without parsing
        // it again for markup or references.
        owned->entity.etype = XML_INTERNAL_PREDEFINED_ENTITY;
    }
    return &owned->entity;
}

void XmlSaxReader::OnEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar*, const xmlChar*,
                                xmlChar* content)
{
    // Only short text declared in the document itself; nothing external.
    const size_t kLongest = 4096;
    if (type != XML_INTERNAL_GENERAL_ENTITY || !name || !content || xmlStrlen(content) > static_cast<int>(kLongest))
        return;
    XmlSaxReader* self = static_cast<XmlSaxReader*>(ctx);
    if (self->m_declared.size() < 10000)
        self->m_declared.emplace(Str(name), FlatEntityText(Str(content)));
}

void XmlSaxReader::OnStructuredError(void*, xmlErrorPtr)
{
    // Broken files are common; the parser recovers and the reader takes what it gets.
}
