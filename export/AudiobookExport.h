// AudiobookExport: one export of a text into sound files — a single file, a file per
// chapter or a file every N minutes (AudiobookPlan) — each with its tags and, if asked,
// its timed text (TimedTextWriter). The parts are rendered on several threads at once,
// each with an engine worker process of its own (the service spreads renderings over
// SpeechSetEngineProcesses workers), and each thread encodes its part's audio while
// the other parts are synthesized. A single long file is rendered in pieces cut at
// sentence ends, side by side on the jobs' engines (SpeechFileRenderExtras). Every file of the export is written whole or not at
// all: when the export fails (a full disk, the engine) or is cancelled, every file it
// wrote, finished parts included, is removed. No window: narrix-export and the
// window's export share it.
#ifndef NARRIX_EXPORT_AUDIOBOOKEXPORT_H
#define NARRIX_EXPORT_AUDIOBOOKEXPORT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "export/AudiobookPlan.h"
#include "export/TimedTextWriter.h"
#include "import/BookOutline.h"
#include "speech/service/SpeechSynthesis.h"

struct AudiobookSource {
    std::string text;    // UTF-8
    BookOutline outline; // from the import; may be empty
    std::string name;    // the document's name (its file name without the extension)
    SpeechRenderSettings settings;
    std::string voiceName; // for the files' comment
};

struct AudiobookOptions {
    int format = kSpeechFileWav;
    AudiobookSplit split = AudiobookSplit::None;
    int minutes = 0; // Minutes: the length of a file
    TimedTextFormat timedText = TimedTextFormat::None;
    int jobs = 1; // parts rendered at once
    // None: the sound file's path; else the folder the files go to (made if missing).
    std::string output;
};

struct AudiobookProgress {
    size_t part = 0, parts = 0; // the part under way, from 1
    double done = 0;            // share of the text rendered, 0 to 1
    double secondsLeft = -1;    // -1 while not known
};

class AudiobookExport {
public:
    // How often Run reports progress, in milliseconds.
    static constexpr int kProgressInterval = 100;

    AudiobookExport(AudiobookSource source, AudiobookOptions options);

    // Plans the parts and their file names (done by Run when not called before).
    void Plan();
    const std::vector<AudiobookPart>& Parts() const { return m_parts; }
    // The sound files, in the parts' order, and the timed text beside each.
    const std::vector<std::string>& SoundFiles() const { return m_soundFiles; }
    const std::vector<std::string>& TimedTextFiles() const { return m_textFiles; }

    // Renders every part; `progress` is called on this thread every kProgressInterval
    // and returns false to cancel (userCanceledErr). The result is the first failure's
    // (SpeechRenderTextToFile's codes), and FailedPath() the file it was writing.
    OSErr Run(const std::function<bool(const AudiobookProgress&)>& progress);
    const std::string& FailedPath() const { return m_failedPath; }

    // The tags of part `index`.
    SpeechSoundFileTags TagsOf(size_t index) const;

private:
    OSErr RenderPart(size_t index, const std::function<bool(size_t)>& onward);
    OSErr WriteTimedText(size_t index, const std::vector<SpeechRenderedWord>& words, int rate, uint64_t frames);

    AudiobookSource m_source;
    AudiobookOptions m_options;
    bool m_planned = false;
    std::vector<AudiobookPart> m_parts;
    std::vector<std::string> m_soundFiles, m_textFiles;
    std::string m_failedPath;
};

#endif
