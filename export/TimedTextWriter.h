// TimedTextWriter: the timed text that goes beside a sound file — SubRip (SRT), WebVTT
// or LRC — made from the words' sample positions in that file, so that every time is
// exact to the sample of the audio written. SRT and WebVTT cues are sentences, a long
// sentence cut at word ends into cues of at most two lines; WebVTT cues carry each
// later word's start (<00:00:01.250>). LRC has a line per sentence. A cue lasts until
// the next one starts (the last one until the end of the audio).
#ifndef NARRIX_EXPORT_TIMEDTEXTWRITER_H
#define NARRIX_EXPORT_TIMEDTEXTWRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "speech/service/SpeechSynthesis.h"

enum class TimedTextFormat { None, Srt, WebVtt, Lrc };

class TimedTextWriter {
public:
    // The characters of a cue's line, and lines of a cue, at most (a longer word stays whole).
    static constexpr size_t kLineLength = 42;
    static constexpr size_t kCueLines = 2;

    // "srt", "vtt" (or "webvtt"), "lrc", "none"; false for anything else.
    static bool Parse(const std::string& name, TimedTextFormat& format);
    // The file name extension (without the dot); empty for None.
    static const char* Extension(TimedTextFormat format);

    // The timed text of `text` (UTF-8), whose `words` (byte offsets into `text`, in
    // order) start at their samples of audio at `sampleRate` that is `frames` long.
    // `title`: LRC's [ti:] line.
    static std::string Write(TimedTextFormat format, const std::string& text,
                             const std::vector<SpeechRenderedWord>& words, int sampleRate, uint64_t frames,
                             const std::string& title);

    // A time as "HH:MM:SS,mmm" (SRT), "HH:MM:SS.mmm" (WebVTT) or "mm:ss.xx" (LRC).
    static std::string Time(TimedTextFormat format, uint64_t milliseconds);
};

#endif
