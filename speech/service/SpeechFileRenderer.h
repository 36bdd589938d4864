// SpeechFileRenderer: a text rendered into one sound file, the work behind
// SpeechRenderTextToFile. A short text is synthesized and encoded segment by segment on
// the calling thread. A long one is cut at sentence ends into pieces (Cuts) that are
// synthesized side by side, each into an unnamed scratch file beside the target, while
// the calling thread encodes the finished pieces in order into the file: synthesis and
// encoding share the cores, and the scratch files hold at most a few pieces' audio
// whatever the text's length.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHFILERENDERER_H
#define NARRIX_SPEECH_SERVICE_SPEECHFILERENDERER_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "speech/service/SpeechEngine.h"
#include "speech/service/SpeechSynthesis.h"

class SpeechSoundFileSink;

class SpeechFileRenderer {
public:
    // About how many bytes of text a piece holds: some minutes of speech, so that
    // starting an engine for each costs little.
    static constexpr size_t kPieceBytes = 16 * 1024;

    // Where a text of `size` bytes is cut into pieces: ascending byte offsets, each the
    // end of a segment that ends a sentence, at least `pieceBytes` after the cut before,
    // with at least half that left after it. Empty when the text is one piece (it is
    // shorter than two, or it is markup, whose elements may span any cut).
    static std::vector<size_t> Cuts(const char* text, size_t size, bool markup, size_t pieceBytes = kPieceBytes);

    SpeechFileRenderer(const SpeechRenderSettings& settings, const char* text, size_t size,
                       const SpeechRenderProgress& progress, SpeechFileRenderExtras& extras);

    // Renders the text into `path` in `format` (SpeechRenderTextToFile's contract).
    OSErr Render(const char* path, int format);

private:
    struct Piece;
    class ScratchSink;

    OSErr RenderWhole(SpeechSoundFileSink& file);
    OSErr RenderPieces(SpeechSoundFileSink& file, const char* path, const std::vector<size_t>& cuts);
    // Renders piece `index` into its scratch file, on a worker thread.
    OSErr RenderPiece(Piece& piece, size_t index, const char* path, const std::atomic<bool>& stop);

    const SpeechRenderSettings m_settings;
    const char* const m_text;
    const size_t m_size;
    const SpeechRenderProgress m_progress;
    SpeechFileRenderExtras& m_extras;
    bool m_freshEngines = false; // each piece on an engine process of its own
    SpeechEngineSettings m_resolved;
    std::unique_ptr<SpeechEngine> m_engine; // the whole text's, or the first piece's
};

#endif
