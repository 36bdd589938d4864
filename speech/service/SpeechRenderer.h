// SpeechRenderer: synthesizes a whole text into a SpeechRenderSink as fast as the
// engine goes, for export to a sound file.
//
// It drives the engine the way a channel's synthesis thread does — the same segments
// (SpeechTextSegmenter), the same engine text, the same end-of-sentence pauses and the
// same settings — so that its samples equal what a channel plays for the same bytes.
// Each segment is synthesized (by the rendering's own engine, which holds one worker
// process for it) into a buffer of its own, and handed to the sink afterwards: a slow
// encoder never holds up a channel speaking through the same worker, and no more than
// one segment's audio is held. An engine that fails fails the rendering (synthFailed).
#ifndef NARRIX_SPEECH_SERVICE_SPEECHRENDERER_H
#define NARRIX_SPEECH_SERVICE_SPEECHRENDERER_H

#include <cstddef>
#include <memory>
#include <vector>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechEngines.h"
#include "speech/service/SpeechSynthesis.h"

class SpeechRenderer {
public:
    // The engine settings of a channel opened on the settings' voice with their pitch,
    // rate and volume set (clamped and rounded as the channel does). voiceNotFound when
    // there is no such voice. `engine` gets a new engine that speaks the voice.
    static OSErr ResolveSettings(const SpeechEngines& engines, const SpeechRenderSettings& settings,
                                 SpeechEngineSettings& resolved, std::unique_ptr<SpeechEngine>& engine);

    SpeechRenderer(SpeechEngine& engine, const SpeechEngineSettings& settings, bool markup = false);

    // A text's audio starts with its first sound: a channel and a rendering leave out the
    // silence (exact zeros) an engine puts before it at the start of a text — espeak-ng
    // 12 ms before an "h", up to 50 ms before a "p" — but never more than this (a text
    // spoken at volume 0 is silence all through, and as long as ever).
    static constexpr double kMaxLeadingSilence = 0.1; // seconds
    // How many of the `count` samples, at most `limit`, are silent before the first sound.
    static size_t LeadingSilence(const int16_t* samples, size_t count, size_t limit);

    // Renders `size` bytes of `text` into `sink`: noErr, userCanceledErr when `progress`
    // said stop, ioErr when the sink refused samples, synthFailed when the engine failed.
    // `continuing`: the text goes on from a rendering before it (a piece of a longer
    // text cut at a sentence end), so that the silence before its first sound stays.
    OSErr Render(const char* text, size_t size, SpeechRenderSink& sink, const SpeechRenderProgress& progress,
                 bool continuing = false);

private:
    class SegmentBuffer;

    SpeechEngine& m_engine;
    const SpeechEngineSettings m_settings;
    const bool m_markup;
};

#endif
