// The fixture of the document codec's tests (DocumentCodecTest.cpp,
// DocumentCodecBoundaryTest.cpp): files written into a temporary folder, a recorder of
// what the reader hands over, and a digest of long texts.
#ifndef NARRIX_TESTS_DOCUMENTCODECFIXTURE_H
#define NARRIX_TESTS_DOCUMENTCODECFIXTURE_H

#include "document/DocumentCodec.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// A named namespace, not an anonymous one: the test files that include this share
// one fixture class, as gtest asks of the tests of one suite.
namespace document_codec_test {

using Status = DocumentCodec::ReadStatus;
using Values = DocumentCodec::VoiceValues;

inline std::string U32(std::u32string_view chars)
{
    std::string out;
    for (char32_t c : chars)
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>((static_cast<uint32_t>(c) >> (8 * k)) & 0xFF);
    return out;
}

// A zero character, as 4 bytes of a text part.
const std::string kZeroChar(4, '\0');

// The NarrixVoice attributes in the writer's order; tests replace or drop single ones.
using Attributes = std::vector<std::pair<std::string, std::string>>;

inline Attributes StandardAttributes()
{
    return {{"enginetype", "2"},  {"voicename", "English (Great Britain)"},
            {"pitch", "3276800"}, {"speed", "11796480"},
            {"volume", "65536"},  {"highlight", "1"},
            {"isxml", "0"}};
}

inline std::string HeadWith(const Attributes& attributes)
{
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NarrixDoc version=\"1.0.0\">\n    <NarrixVoice";
    for (const auto& [name, value] : attributes)
        head += " " + name + "=\"" + value + "\"";
    return head + " />\n    <NarrixContent />\n</NarrixDoc>\n";
}

inline Attributes Replaced(const std::string& name, const std::string& value)
{
    Attributes a = StandardAttributes();
    for (auto& [n, v] : a)
        if (n == name)
            v = value;
    return a;
}

inline Attributes Without(const std::string& name)
{
    Attributes a = StandardAttributes();
    for (auto it = a.begin(); it != a.end(); ++it)
        if (it->first == name) {
            a.erase(it);
            break;
        }
    return a;
}

// Records what the reader hands to the text sink.
struct Recorder {
    std::vector<std::pair<char, std::wstring>> calls; // 'R' replace, 'A' append

    DocumentCodec::TextSink Sink()
    {
        return {[this](const wxString& t) { calls.emplace_back('R', t.ToStdWstring()); },
                [this](const wxString& t) { calls.emplace_back('A', t.ToStdWstring()); }};
    }
};

// Counts and hashes the text instead of keeping it, for the very large files.
struct Digest {
    int replaces = 0;
    int appends = 0;
    uint64_t length = 0;
    uint64_t hash = 1469598103934665603ull;

    void Add(const wxString& t)
    {
        const wchar_t* p = t.wx_str();
        for (size_t i = 0, n = t.length(); i < n; ++i)
            hash = (hash ^ static_cast<uint32_t>(p[i])) * 1099511628211ull;
        length += t.length();
    }

    DocumentCodec::TextSink Sink()
    {
        return {[this](const wxString& t) {
                    ++replaces;
                    Add(t);
                },
                [this](const wxString& t) {
                    ++appends;
                    Add(t);
                }};
    }
};

class DocumentCodecFiles : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "narrix-codec-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    Status Read(const std::string& path, Values* values, const DocumentCodec::TextSink& sink,
                size_t limit = DocumentCodec::kSingleReadLimit)
    {
        return DocumentCodec::ReadFile(wxString::FromUTF8(path), values, sink, limit);
    }

    std::string m_dir;
};

} // namespace document_codec_test

using namespace document_codec_test;

#endif
