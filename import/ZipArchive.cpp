// ZipArchive: libzip over a buffer, with the unpacking budget; see ZipArchive.h.
#include "import/ZipArchive.h"

#include <zip.h>

#include <wx/translation.h>

// Stream does all unpacking: it finds a part, checks its encryption and declared size, then hands
// it to a sink in pieces of up to 64 KB. Read and ParseXml are sinks on top of it. One running
// total of unpacked bytes lasts as long as the object, so a part read twice is charged twice. The
// constructor reports no failure itself; a null handle stands for an archive that did not open,
// and the methods test it before calling libzip.
const char* const ZipArchive::kDamaged = wxTRANSLATE("it is damaged (its archive cannot be read)");
const char* const ZipArchive::kTooLarge =
    wxTRANSLATE("it would unpack to far more than any book or document holds (a zip bomb?)");
const char* const ZipArchive::kPassword = wxTRANSLATE("it is protected by a password");

ZipArchive::ZipArchive(const char* bytes, size_t size, uint64_t unpackLimit) : m_limit(unpackLimit)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 keeps libzip from freeing the buffer. It reads from the caller's memory without
    // copying it, so the bytes must outlive this object.
    zip_source_t* source = zip_source_buffer_create(bytes, size, 0, &error);
    if (source) {
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        // libzip takes over the source only when the open succeeds. After a failure it is still
        // ours to free; after a success, freeing it here would release it twice.
        if (!m_zip)
            zip_source_free(source);
    }
    if (!m_zip)
        m_openError = zip_error_code_zip(&error);
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipArchive::IsOpen(ImportFailure* failure) const
{
    if (m_zip)
        return true;
    return failure->Set(ImportError::Damaged, kDamaged);
}

bool ZipArchive::Has(const std::string& name) const
{
    return m_zip && zip_name_locate(m_zip, name.c_str(), 0) >= 0;
}

uint64_t ZipArchive::SizeOf(const std::string& name) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    // `valid` tells which fields libzip filled in. An empty part also gives 0, so only Has can
    // tell it from an absent one.
    if (!m_zip || zip_stat(m_zip, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return st.size;
}

std::vector<std::string> ZipArchive::Names() const
{
    std::vector<std::string> names;
    if (!m_zip)
        return names;
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0))
            names.push_back(name);
    return names;
}

bool ZipArchive::Stream(const std::string& name, const std::function<bool(const char*, size_t)>& sink,
                        ImportFailure* failure, bool* missing)
{
    // Reset first, so a flag reused from an earlier call cannot linger. An archive that did not
    // open leaves it false.
    if (missing)
        *missing = false;
    if (!m_zip)
        return failure->Set(ImportError::Damaged, kDamaged);
    const zip_int64_t index = zip_name_locate(m_zip, name.c_str(), 0);
    if (index < 0) {
        if (missing)
            *missing = true;
        return failure->Set(ImportError::Damaged, kDamaged);
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return failure->Set(ImportError::Damaged, kDamaged);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return failure->Set(ImportError::PasswordProtected, kPassword);
    // What the archive declares is checked before anything is unpacked.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > m_limit - m_unpacked)
        return failure->Set(ImportError::ArchiveTooLarge, kTooLarge);
    zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        // Encryption can also come to light only on opening; these codes keep it from being
        // reported as damage.
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            return failure->Set(ImportError::PasswordProtected, kPassword);
        return failure->Set(ImportError::Damaged, kDamaged);
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            // A checksum or inflation error: the data are damaged.
            ok = failure->Set(ImportError::Damaged, kDamaged);
            break;
        }
        if (n == 0)
            break;
        // And what really comes out, in case the declared size lies.
        if (static_cast<uint64_t>(n) > m_limit - m_unpacked) {
            ok = failure->Set(ImportError::ArchiveTooLarge, kTooLarge);
            break;
        }
        // Counting after the check keeps m_unpacked at or below m_limit, so the unsigned
        // subtraction cannot wrap. With a limit of 100 and 90 used, a piece of 10 passes and one
        // of 11 is refused.
        m_unpacked += static_cast<uint64_t>(n);
        // `ok` stays true here, and the bytes of this last piece remain counted.
        if (!sink(buffer, static_cast<size_t>(n)))
            break;
    }
    zip_fclose(file);
    return ok;
}

bool ZipArchive::Read(const std::string& name, std::string* out, ImportFailure* failure, bool* missing)
{
    // A failure midway leaves the pieces appended so far in `out`.
    out->clear();
    return Stream(
        name,
        [out](const char* bytes, size_t size) {
            out->append(bytes, size);
            return true;
        },
        failure, missing);
}

bool ZipArchive::ParseXml(const std::string& name, XmlSaxHandler& handler, ImportFailure* failure, bool* missing)
{
    XmlSaxReader reader(handler, XmlSaxReader::Syntax::Xml);
    const bool ok = Stream(
        name,
        [&reader](const char* bytes, size_t size) {
            // Pieces end where the buffer does, so a tag or a character may be split between two
            // calls; one reader must take them all.
            reader.Feed(bytes, size);
            return true;
        },
        failure, missing);
    // Runs after a failed Stream too, so the handler may have seen part of the document when false
    // is returned.
    reader.Finish();
    return ok;
}
