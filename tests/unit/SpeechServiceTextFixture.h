// Helpers of the tests of the service's text handling (SpeechServiceTextTest.cpp,
// SpeechServiceWordsTest.cpp): texts and the pieces a segmenter or a locator makes of them.
#ifndef NARRIX_TESTS_SPEECHSERVICETEXTFIXTURE_H
#define NARRIX_TESTS_SPEECHSERVICETEXTFIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "base/Utf8.h"
#include "speech/service/SpeechEspeakText.h"
#include "speech/service/SpeechMarkup.h"
#include "speech/service/SpeechSymbolSpacing.h"
#include "speech/service/SpeechTextSegmenter.h"
#include "speech/service/SpeechWordLocator.h"

// A named namespace, not an anonymous one: the test files that include this share
// one fixture class, as gtest asks of the tests of one suite.
namespace speech_service_text_test {

inline std::vector<SpeechTextSegment> Segments(const std::string& text, size_t maxBytes)
{
    SpeechTextSegmenter segmenter(text.data(), text.size(), maxBytes);
    std::vector<SpeechTextSegment> out;
    SpeechTextSegment s;
    while (segmenter.Next(s))
        out.push_back(s);
    return out;
}

// The words the locator reports for engine word events given as the engine gives them
// (1-based character position in the segment's engine text, length in characters),
// mapped through the segment's character offsets as the channel maps them.
inline std::vector<std::string> LocatedWords(const std::string& text, const std::vector<std::pair<int, int>>& events,
                                      bool markup = false)
{
    SpeechTextSegmenter segmenter(text.data(), text.size(), SpeechTextSegmenter::kMaxBytes, markup);
    SpeechTextSegment segment;
    EXPECT_TRUE(segmenter.Next(segment));
    std::vector<uint32_t> offsets;
    SpeechTextSegmenter::EngineText(text.data(), segment, offsets);
    SpeechWordLocator locator(text.data(), text.size());
    std::vector<std::string> words;
    for (const auto& e : events) {
        const size_t index = std::min<size_t>(e.first - 1, offsets.size() - 1);
        const size_t last = std::min<size_t>(index + e.second, offsets.size() - 1);
        size_t pos = 0, len = 0;
        if (locator.Locate(segment.begin + offsets[index], segment, pos, len, segment.begin + offsets[last]))
            words.push_back(text.substr(pos, len));
    }
    return words;
}

// The first segment of `text` as espeak-ng gets it with `rules`, and for each of its
// characters the byte offset in `text` it points at (one more entry: the segment's end).
inline std::string EspeakText(const std::string& text, bool markup, int rules, std::vector<uint32_t>& offsets,
                       SpeechTextSegment* first = nullptr)
{
    SpeechTextSegmenter segmenter(text.data(), text.size(), SpeechTextSegmenter::kMaxBytes, markup);
    SpeechTextSegment segment;
    EXPECT_TRUE(segmenter.Next(segment));
    std::vector<uint32_t> neutral, fromChars;
    const std::string prepared =
        SpeechEspeakText::Prepare(SpeechTextSegmenter::EngineText(text.data(), segment, neutral), markup, rules, fromChars);
    offsets.clear();
    for (uint32_t c : fromChars)
        offsets.push_back(neutral[c]);
    if (first)
        *first = segment;
    return prepared;
}

} // namespace speech_service_text_test

using namespace speech_service_text_test;

#endif
