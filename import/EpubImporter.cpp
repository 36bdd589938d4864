// EpubImporter: container, package, table of contents and spine; see EpubImporter.h.
#include "import/EpubImporter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <wx/translation.h>

#include "import/HtmlTextExtractor.h"
#include "import/PlainTextImporter.h"
#include "import/ReadableText.h"
#include "import/XmlSaxReader.h"
#include "import/ZipArchive.h"

// Reads a book from its archive in the order its parts refer to each other: the container names
// the package, whose manifest and spine name the content files. SAX handlers collect what each of
// these parts says, and ResolvePath brings their links to one form, a path from the archive's
// root, so that they can be compared as strings. Import then rules out an encrypted book, takes
// the table of contents from the navigation document or the NCX, and streams the spine's files
// into one ReadableText. Chapter marks are set along the way, and `out` is filled at the very end.
const char* const EpubImporter::kNotEpub = wxTRANSLATE("it is damaged (it is no EPUB book: its package is missing)");
const char* const EpubImporter::kProtected =
    wxTRANSLATE("the book is protected (encrypted by DRM), so its text cannot be read");
const char* const EpubImporter::kNoText = wxTRANSLATE("it holds no text");

namespace {

// The package's parts as far as the import needs them.
struct ManifestItem {
    std::string path, mediaType, properties;
};

struct TocEntry {
    std::string path, fragment, title;
    int level = 1;
};

// Keeps the trailing slash, because ResolvePath joins folder and link by putting one after the
// other. A file at the root has an empty folder.
std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// META-INF/container.xml: the first rootfile's full-path.
class ContainerHandler : public XmlSaxHandler {
public:
    std::string packagePath;
    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        if (packagePath.empty() && std::strcmp(name, "rootfile") == 0)
            packagePath = a.Value("full-path");
    }
    void EndElement(const char*, const char*) override { }
    void Characters(const char*, size_t) override { }
};

// The package document: metadata, manifest, spine.
class PackageHandler : public XmlSaxHandler {
public:
    explicit PackageHandler(const std::string& folder) : m_folder(folder) { }

    std::string title, author, tocId;
    std::map<std::string, ManifestItem> manifest;
    std::vector<std::string> spine; // item ids

    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        if (std::strcmp(name, "metadata") == 0) {
            m_metadata = true;
        } else if (m_metadata && std::strcmp(name, "title") == 0 && title.empty()) {
            // Capture starts only while `title` is still empty, so a title that yielded text is
            // not replaced by a later one, such as a subtitle. The creator is treated in the same
            // way.
            m_capture = &m_title;
        } else if (m_metadata && std::strcmp(name, "creator") == 0 && author.empty()) {
            m_capture = &m_author;
        } else if (std::strcmp(name, "item") == 0) {
            ManifestItem item;
            // Links in the package are relative to its own folder: "text/a.xhtml" in "OEBPS/"
            // becomes "OEBPS/text/a.xhtml".
            item.path = EpubImporter::ResolvePath(m_folder, a.Value("href"));
            item.mediaType = a.Value("media-type");
            item.properties = a.Value("properties");
            // emplace keeps the first item when an id occurs twice.
            manifest.emplace(a.Value("id"), item);
        } else if (std::strcmp(name, "spine") == 0) {
            tocId = a.Value("toc");
        } else if (std::strcmp(name, "itemref") == 0) {
            spine.push_back(a.Value("idref"));
        }
    }
    void EndElement(const char* name, const char*) override
    {
        if (std::strcmp(name, "metadata") == 0) {
            m_metadata = false;
        } else if (m_capture && (std::strcmp(name, "title") == 0 || std::strcmp(name, "creator") == 0)) {
            if (m_capture == &m_title)
                title = ReadableText::OneLine(m_title);
            else
                author = ReadableText::OneLine(m_author);
            m_capture = nullptr;
        }
    }
    void Characters(const char* text, size_t size) override
    {
        // The size is tested before the append, so the text can pass 4096 by the length of one
        // piece; the limit bounds memory and is not an exact length.
        if (m_capture && m_capture->size() < 4096)
            m_capture->append(text, size);
    }

private:
    std::string m_folder;
    bool m_metadata = false;
    std::string* m_capture = nullptr;
    std::string m_title, m_author;
};

// EPUB 3's navigation document: the links of <nav epub:type="toc"> (else of the first
// <nav>), their depth the depth of the lists they stand in.
class NavHandler : public XmlSaxHandler {
public:
    explicit NavHandler(const std::string& folder) : m_folder(folder) { }

    // A nav marked as "toc" but without links does not count; the second pass then takes the first
    // nav that has some.
    std::vector<TocEntry> Entries() const
    {
        for (const Nav& nav : m_navs)
            if (nav.toc && !nav.entries.empty())
                return nav.entries;
        for (const Nav& nav : m_navs)
            if (!nav.entries.empty())
                return nav.entries;
        return std::vector<TocEntry>();
    }

    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        if (std::strcmp(name, "nav") == 0) {
            // Only an outermost nav opens a new list of entries; one nested in it adds to the same
            // list. The list depth starts afresh with it.
            if (m_navDepth++ == 0) {
                m_navs.emplace_back();
                m_navs.back().toc = a.Value("type").find("toc") != std::string::npos;
                m_listDepth = 0;
            }
        } else if (m_navDepth && std::strcmp(name, "ol") == 0) {
            ++m_listDepth;
        } else if (m_navDepth && std::strcmp(name, "a") == 0 && !m_link) {
            m_link = true;
            m_href = a.Value("href");
            m_text.clear();
        }
    }
    void EndElement(const char* name, const char*) override
    {
        if (std::strcmp(name, "nav") == 0) {
            if (m_navDepth)
                --m_navDepth;
        } else if (m_navDepth && std::strcmp(name, "ol") == 0) {
            --m_listDepth;
        } else if (m_link && std::strcmp(name, "a") == 0) {
            m_link = false;
            // `m_navs` is not empty here, since a link is opened only inside a nav. The limits
            // keep a huge or hostile document from filling memory: links from the 17th nav on are
            // dropped, and so are those of a nav that already holds 100001.
            if (m_href.empty() || m_navs.size() > 16 || m_navs.back().entries.size() > 100000)
                return;
            TocEntry e;
            e.path = EpubImporter::ResolvePath(m_folder, m_href, &e.fragment);
            e.title = ReadableText::OneLine(m_text);
            // A link in the outer list has level 1, one in a list within it level 2; a link
            // outside any list counts as level 1.
            e.level = m_listDepth < 1 ? 1 : m_listDepth;
            m_navs.back().entries.push_back(e);
        }
    }
    void Characters(const char* text, size_t size) override
    {
        if (m_link && m_text.size() < 4096)
            m_text.append(text, size);
    }

private:
    struct Nav {
        bool toc = false;
        std::vector<TocEntry> entries;
    };
    std::string m_folder;
    std::vector<Nav> m_navs;
    int m_navDepth = 0, m_listDepth = 0;
    bool m_link = false;
    std::string m_href, m_text;
};

// EPUB 2's NCX: the navPoints of the navMap, nested.
class NcxHandler : public XmlSaxHandler {
public:
    explicit NcxHandler(const std::string& folder) : m_folder(folder) { }
    std::vector<TocEntry> entries;

    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        if (std::strcmp(name, "navMap") == 0) {
            m_inMap = true;
        } else if (!m_inMap) {
            return;
        } else if (std::strcmp(name, "navPoint") == 0) {
            ++m_depth;
            // Cleared so that a point without a label does not inherit the one before it. The
            // label is expected ahead of its content element, which is where the entry is made,
            // and a nested point clears it only after its parent's entry is stored.
            m_label.clear();
        } else if (std::strcmp(name, "text") == 0) {
            m_inText = true;
            m_label.clear();
        } else if (std::strcmp(name, "content") == 0 && m_depth > 0) {
            TocEntry e;
            e.path = EpubImporter::ResolvePath(m_folder, a.Value("src"), &e.fragment);
            e.title = ReadableText::OneLine(m_label);
            e.level = m_depth;
            // An entry without a path could not be matched to a file of the spine.
            if (!e.path.empty() && entries.size() < 100000)
                entries.push_back(e);
        }
    }
    void EndElement(const char* name, const char*) override
    {
        if (std::strcmp(name, "navMap") == 0)
            m_inMap = false;
        else if (m_inMap && std::strcmp(name, "navPoint") == 0)
            --m_depth;
        else if (std::strcmp(name, "text") == 0)
            m_inText = false;
    }
    void Characters(const char* text, size_t size) override
    {
        if (m_inText && m_label.size() < 4096)
            m_label.append(text, size);
    }

private:
    std::string m_folder;
    bool m_inMap = false, m_inText = false;
    int m_depth = 0;
    std::string m_label;
};

// META-INF/encryption.xml: the parts it says are encrypted (paths from the archive's
// root), font obfuscation included.
class EncryptionHandler : public XmlSaxHandler {
public:
    std::set<std::string> paths;
    void StartElement(const char* name, const char*, const XmlAttributes& a) override
    {
        // These links count from the archive's root, hence the empty base. Going through
        // ResolvePath gives them the same form as the manifest's paths, with which Import compares
        // them.
        if (std::strcmp(name, "CipherReference") == 0)
            paths.insert(EpubImporter::ResolvePath(std::string(), a.Value("URI")));
    }
    void EndElement(const char*, const char*) override { }
    void Characters(const char*, size_t) override { }
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%20" becomes 2 * 16 + 0 = 32, a space. A percent sign without two hex digits after it is kept
// as it stands.
std::string PercentDecoded(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

// `base` is empty or ends in a slash. Fragment and query are cut off before decoding, so that an
// encoded "%23" stays part of the name and is not taken for a "#". With base "OEBPS/text/", the
// link "../img/a%20b.png#x" gives "OEBPS/img/a b.png" and the fragment "x". A link that is nothing
// but a fragment gives an empty path, with the fragment still set.
std::string EpubImporter::ResolvePath(const std::string& base, const std::string& href, std::string* fragment)
{
    std::string ref = href;
    const size_t hash = ref.find('#');
    if (fragment)
        *fragment = hash == std::string::npos ? std::string() : PercentDecoded(ref.substr(hash + 1));
    if (hash != std::string::npos)
        ref.resize(hash);
    const size_t query = ref.find('?');
    if (query != std::string::npos)
        ref.resize(query);
    ref = PercentDecoded(ref);
    if (ref.empty())
        return std::string();
    std::string joined = ref[0] == '/' ? ref.substr(1) : base + ref;
    // "." and ".." steps; a ".." above the root stays at the root.
    std::vector<std::string> parts;
    size_t start = 0;
    // The last part has no slash after it, so the end of the string serves as one; `start` then
    // passes the size and the loop ends. Empty parts from double or trailing slashes are dropped.
    while (start <= joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos)
            slash = joined.size();
        const std::string part = joined.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

bool EpubImporter::Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                          ImportFailure* failure) const
{
    ZipArchive zip(bytes, size, limits.maxUnpackedBytes);
    if (!zip.IsOpen(failure))
        return false;

    ContainerHandler container;
    bool missing = false;
    // An absent part means the archive is no EPUB, and gets that reason; for another error the
    // failure stays as ParseXml left it.
    if (!zip.ParseXml("META-INF/container.xml", container, failure, &missing))
        return missing ? failure->Set(ImportError::Damaged, kNotEpub) : false;
    if (container.packagePath.empty())
        return failure->Set(ImportError::Damaged, kNotEpub);
    const std::string packagePath = ResolvePath(std::string(), container.packagePath);
    const std::string folder = Folder(packagePath);
    PackageHandler package(folder);
    if (!zip.ParseXml(packagePath, package, failure, &missing))
        return missing ? failure->Set(ImportError::Damaged, kNotEpub) : false;
    if (package.spine.empty())
        return failure->Set(ImportError::Damaged, kNotEpub);

    // Encrypted content files: a protected book.
    if (zip.Has("META-INF/encryption.xml")) {
        EncryptionHandler encryption;
        if (!zip.ParseXml("META-INF/encryption.xml", encryption, failure))
            return false;
        // Only files of the spine are looked up, so a book in which nothing but the fonts is
        // encrypted can still be read.
        for (const std::string& id : package.spine) {
            const auto item = package.manifest.find(id);
            if (item != package.manifest.end() && encryption.paths.count(item->second.path))
                return failure->Set(ImportError::Protected, kProtected);
        }
    }

    // The table of contents: the navigation document, else the NCX.
    std::vector<TocEntry> toc;
    for (const auto& item : package.manifest) {
        const std::string& p = item.second.properties;
        // The properties are a list separated by spaces, so "nav", "nav scripted" and "scripted
        // nav" all match. The search ends at the first match; if that part cannot be read, `toc`
        // stays empty and the NCX is tried.
        if (p == "nav" || p.find("nav ") == 0 || p.find(" nav") != std::string::npos) {
            NavHandler nav(Folder(item.second.path));
            ImportFailure ignored;
            if (zip.ParseXml(item.second.path, nav, &ignored))
                toc = nav.Entries();
            break;
        }
    }
    if (toc.empty()) {
        std::string ncxPath;
        // The item named by the spine's toc attribute comes first; the media type is a second way
        // to find the NCX when that id leads nowhere.
        const auto byId = package.manifest.find(package.tocId);
        if (byId != package.manifest.end())
            ncxPath = byId->second.path;
        for (const auto& item : package.manifest)
            if (ncxPath.empty() && item.second.mediaType == "application/x-dtbncx+xml")
                ncxPath = item.second.path;
        if (!ncxPath.empty()) {
            NcxHandler ncx(Folder(ncxPath));
            ImportFailure ignored;
            if (zip.ParseXml(ncxPath, ncx, &ignored))
                toc = ncx.entries;
        }
    }
    // The pointers refer to elements of `toc`, which must not change from here on. Entries for the
    // same file keep the order of the table.
    std::map<std::string, std::vector<const TocEntry*>> tocByPath;
    for (const TocEntry& e : toc)
        tocByPath[e.path].push_back(&e);

    ReadableText text(limits.maxTextBytes);
    uint64_t spineBytes = 0;
    // An estimate, markup included, made to spare the text repeated growth. It is held to the text
    // limit, so sizes stated by a damaged archive cannot ask for more memory than that.
    for (const std::string& id : package.spine) {
        const auto item = package.manifest.find(id);
        if (item != package.manifest.end())
            spineBytes += zip.SizeOf(item->second.path);
    }
    text.Reserve(static_cast<size_t>(std::min<uint64_t>(spineBytes, limits.maxTextBytes)));
    std::set<std::string> read;
    for (const std::string& id : package.spine) {
        const auto item = package.manifest.find(id);
        if (item == package.manifest.end())
            continue;
        const ManifestItem& m = item->second;
        const bool html = m.mediaType == "text/html";
        if (m.mediaType != "application/xhtml+xml" && !html)
            continue; // pictures and other media in the spine hold no text
        // A file is read once, even if the spine repeats its id or two ids share a path.
        if (!read.insert(m.path).second)
            continue;
        HtmlTextExtractor::Options options;
        // Both are off because the chapters of a book are marked below, from its table of contents
        // or file by file.
        options.titleLine = false;
        options.headingChapters = false;
        HtmlTextExtractor chapter(text, options);
        text.ParagraphBreak();
        // Without a table of contents each file read becomes a chapter of level 1. With one, a
        // file it does not mention gets no mark, and its text goes on in the chapter before it.
        if (toc.empty()) {
            text.MarkChapter(1);
        } else {
            const auto entries = tocByPath.find(m.path);
            if (entries != tocByPath.end()) {
                for (const TocEntry* e : entries->second) {
                    // An entry without a fragment means the start of the file and is marked at
                    // once. The others are handed to the extractor, which must know the ids before
                    // the file is streamed through it.
                    if (e->fragment.empty())
                        text.MarkChapter(e->level, e->title, true);
                    else
                        chapter.MarkAtId(e->fragment, e->level, e->title);
                }
            }
        }
        ImportFailure partFailure;
        XmlSaxReader reader(chapter, html ? XmlSaxReader::Syntax::Html : XmlSaxReader::Syntax::Xml);
        const bool ok = zip.Stream(
            m.path,
            [&](const char* b, size_t n) {
                reader.Feed(b, n);
                // Asks for no more data once the text is over its limit, so the rest of the file
                // need not be unpacked.
                return !text.Overflowed();
            },
            &partFailure, &missing);
        reader.Finish();
        // A file the spine names but the archive lacks is skipped; a damaged one, a bomb
        // or a protected one ends the import.
        if (!ok && !missing)
            return failure->Set(partFailure.error, partFailure.reason);
        if (text.Overflowed())
            return failure->Set(ImportError::TooLarge, PlainTextImporter::kTooLarge);
    }
    // Reached, for instance, when the spine holds nothing but pictures.
    if (text.Empty())
        return failure->Set(ImportError::NoText, kNoText);
    // `out` is first written here, after the last check, so a failed import leaves it as the
    // caller passed it.
    out->outline.title = package.title;
    out->outline.author = package.author;
    text.Finish(&out->text, &out->outline.chapters);
    return true;
}
