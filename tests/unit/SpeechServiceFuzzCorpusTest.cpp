// Replays every input of the speech fuzz target's seed corpus (tests/fuzz/speech_corpus/)
// through the same contract check as the fuzz target (SpeakTextContract): arbitrary
// bytes, speech markup, every script, stops and second texts on real voices. Run here,
// the sanitizer builds of the test suite cover the speech path with these inputs too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/SpeakTextContract.h"

namespace {

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(NARRIX_SPEECH_CORPUS)) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                files.push_back(std::string(NARRIX_SPEECH_CORPUS) + "/" + e->d_name);
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(SpeechServiceFuzzCorpus, EveryInputKeepsTheSpeakTextContract)
{
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_FALSE(files.empty()) << "no corpus in " << NARRIX_SPEECH_CORPUS;
    SpeakTextContract::Prepare();
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ("", SpeakTextContract::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file;
    }
    // A routine of a disposed channel that comes late still counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ("", SpeakTextContract::LateViolations());
    SpeakTextContract::Release();
}
