// Benchmark of the document file codec: saving and loading a document with a 100 MB text
// part (25,000,000 characters) through NarrixDocument / DocumentCodec, beside a raw
// write (with and without fsync) and a raw read of the same bytes, measured in the same
// run; and refusing a 100 MB file that has no zero byte, beside reading it raw.
// Prints the median of several rounds and the ratios against the raw baselines.
//
// Still to come: opening a 10 MB document into the editor beside a plain SetValue of the
// same text (needs a display; belongs with the GUI benchmarks).
#include "document/NarrixDocument.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kChars = 25000000; // 100 MB as UTF-32
constexpr int kRounds = 5;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool RawWrite(const std::string& path, const std::string& bytes, bool sync)
{
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (sync)
        ok = ok && fsync(fd) == 0;
    return (close(fd) == 0) && ok;
}

size_t RawRead(const std::string& path, char* buffer, size_t size)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t done = 0;
    for (ssize_t got; done < size && (got = read(fd, buffer + done, size - done)) > 0;)
        done += static_cast<size_t>(got);
    close(fd);
    return done;
}

void Report(const char* what, double seconds, double megabytes, double baseline, const char* baselineName)
{
    std::printf("%-44s %8.1f ms  %7.0f MB/s  x%.2f of %s\n", what, seconds * 1000, megabytes / seconds,
                seconds / baseline, baselineName);
}

} // namespace

int main()
{
    wxInitializer wx;
    if (!wx.IsOk())
        return 2;

    std::string dir =
        (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/narrix-bench-XXXXXX";
    if (!mkdtemp(&dir[0]))
        return 2;
    const std::string documentPath = dir + "/bench.t2s";
    const std::string rawPath = dir + "/raw.bin";

    // A text of lines with some accented, CJK and emoji characters.
    const wchar_t pattern[] =
        L"The quick brown fox jumps over the lazy dog. \u00E9\u00FC\u00DF \u65E5\u672C \U0001F600\n";
    const size_t patternSize = sizeof pattern / sizeof pattern[0] - 1;
    wxString text;
    text.reserve(kChars);
    while (text.length() + patternSize <= kChars)
        text.append(pattern, patternSize);
    text.append(pattern, kChars - text.length());

    const std::string head =
        DocumentCodec::HeadText({2, "English (Great Britain)", 3276800, 11796480, 65536, true, true});
    const std::string fileBytes = head + '\0' + DocumentCodec::EncodeText(text);
    const double megabytes = fileBytes.size() / 1e6;
    std::printf("document of %zu characters, %.1f MB on disk, in %s; median of %d rounds\n", text.length(), megabytes,
                dir.c_str(), kRounds);

    std::vector<double> save, rawSync, rawNoSync, load, rawRead, rawReadString, refuse, refuseRaw;
    std::unique_ptr<char[]> buffer(new char[fileBytes.size()]);
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        rawSync.push_back(Seconds([&] { ok &= RawWrite(rawPath, fileBytes, true); }));
        rawNoSync.push_back(Seconds([&] { ok &= RawWrite(rawPath, fileBytes, false); }));
        save.push_back(Seconds([&] {
            NarrixDocument doc;
            ok &= doc.SaveDocument(2, wxString(), "English (Great Britain)", 3276800, 11796480, 65536, text, true, true,
                                   wxString::FromUTF8(documentPath));
        }));

        rawRead.push_back(
            Seconds([&] { ok &= RawRead(documentPath, buffer.get(), fileBytes.size()) == fileBytes.size(); }));
        // The least any reader must do: the bytes read, then copied into a new string.
        rawReadString.push_back(Seconds([&] {
            const size_t got = RawRead(documentPath, buffer.get(), fileBytes.size());
            const size_t at = head.size() + 1;
            const size_t count = (got - at) / 4 - 1;
            std::unique_ptr<wchar_t[]> units(new wchar_t[count]);
            std::memcpy(units.get(), buffer.get() + at, count * 4);
            const wxString copy(units.get(), count);
            ok &= copy.length() == kChars;
        }));
        load.push_back(Seconds([&] {
            size_t length = 0;
            DocumentCodec::TextSink sink{[&](const wxString& t) { length += t.length(); },
                                         [&](const wxString& t) { length += t.length(); }};
            short engine;
            wxString name;
            int pitch, speed, volume;
            bool highlight, isxml;
            NarrixDocument doc;
            ok &= doc.GetDocumentValues(&engine, &name, &pitch, &speed, &volume, sink, &highlight, &isxml,
                                        wxString::FromUTF8(documentPath));
            ok &= length == kChars;
        }));
    }

    // A file with no zero byte at all: refused after one pass of buffered reads.
    std::string noZero = fileBytes;
    std::replace(noZero.begin(), noZero.end(), '\0', ' ');
    ok &= RawWrite(rawPath, noZero, false);
    for (int round = 0; round < kRounds; ++round) {
        refuseRaw.push_back(Seconds([&] { ok &= RawRead(rawPath, buffer.get(), noZero.size()) == noZero.size(); }));
        refuse.push_back(Seconds([&] {
            DocumentCodec::VoiceValues values;
            DocumentCodec::TextSink sink{[](const wxString&) {}, [](const wxString&) {}};
            ok &= DocumentCodec::ReadFile(wxString::FromUTF8(rawPath), &values, sink) ==
                DocumentCodec::ReadStatus::NoSeparator;
        }));
    }
    std::filesystem::remove_all(dir);

    const double rawSyncS = Median(rawSync), rawNoSyncS = Median(rawNoSync), rawReadS = Median(rawRead);
    Report("raw write + fsync (baseline)", rawSyncS, megabytes, rawSyncS, "raw write + fsync");
    Report("raw write, no fsync", rawNoSyncS, megabytes, rawSyncS, "raw write + fsync");
    Report("SaveDocument (temporary file, fsync, rename)", Median(save), megabytes, rawSyncS, "raw write + fsync");
    Report("raw read (baseline)", rawReadS, megabytes, rawReadS, "raw read");
    Report("raw read, then copied into a new wxString", Median(rawReadString), megabytes, rawReadS, "raw read");
    Report("GetDocumentValues into a sink", Median(load), megabytes, rawReadS, "raw read");
    Report("raw read of a file without zero byte", Median(refuseRaw), megabytes, Median(refuseRaw), "raw read");
    Report("refusing a file without zero byte", Median(refuse), megabytes, Median(refuseRaw), "raw read");
    if (!ok) {
        std::printf("FAILED: a save or load did not do what it should\n");
        return 1;
    }
    return 0;
}
