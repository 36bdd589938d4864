// The flite engine behind the service; see SpeechFliteEngine.h.
#include "speech/service/SpeechFliteEngine.h"

#include <dlfcn.h>
#include <flite.h>
#include <setjmp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/Utf8.h"
#include "speech/service/SpeechLibrary.h"
#include "speech/service/SpeechMarkup.h"
#include "speech/service/SpeechVoiceCatalog.h"

namespace {

// The voices Debian packages, in the order they are listed before sorting.
struct KnownVoice {
    const char* identifier; // also the library's and the register function's stem
    const char* name;
    const char* language;
    int gender;
};
const KnownVoice kKnownVoices[] = {
    {"cmu_us_slt", "English (America) slt \xE2\x80\x94 flite", "en-us", 2},
    {"cmu_us_rms", "English (America) rms \xE2\x80\x94 flite", "en-us", 1},
    {"cmu_us_awb", "English (Scotland) awb \xE2\x80\x94 flite", "en-us", 1},
    {"cmu_us_kal16", "English (America) kal16 \xE2\x80\x94 flite", "en-us", 1},
    {"cmu_us_kal", "English (America) kal \xE2\x80\x94 flite", "en-us", 1},
};

// Audio is handed to the sink in chunks of this many samples, as espeak-ng does.
constexpr size_t kChunk = 1024;

// The number of characters (code points) in `size` bytes of UTF-8 at `text`; a stray
// byte counts as one.
int CharacterCount(const char* text, size_t size)
{
    int count = 0;
    for (size_t i = 0; i < size; ++i)
        count += !Utf8::IsContinuation(static_cast<unsigned char>(text[i]));
    return count;
}

// How long a piece of text flite is given at once may grow (bytes): the first piece of a
// text, and the others. A piece ends after a sentence (or, the first, a clause) where
// it can, else at a space before this length.
constexpr size_t kFirstPiece = 24;
constexpr size_t kPiece = 400;

// The end of the piece of `text` that starts at `begin`.
size_t PieceEnd(const std::string& text, size_t begin, size_t longest)
{
    const bool first = longest == kFirstPiece;
    size_t lastSpace = std::string::npos;
    size_t wordStart = begin;
    for (size_t i = begin; i < text.size(); ++i) {
        const char c = text[i];
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (space) {
            // After a sentence's end, or a clause's in the first piece; not after a short
            // capitalised abbreviation such as "Dr." or "U.S.".
            const char before = i > begin ? text[i - 1] : ' ';
            const bool abbreviation =
                before == '.' && i - wordStart <= 4 && std::isupper(static_cast<unsigned char>(text[wordStart]));
            if (((before == '.' && !abbreviation) || before == '!' || before == '?' || before == ';' ||
                 (first && (before == ',' || before == ':'))) &&
                i > begin)
                return i + 1;
            lastSpace = i;
            wordStart = i + 1;
        }
        if (i - begin >= longest && lastSpace != std::string::npos && lastSpace > begin)
            return lastSpace + 1;
    }
    return text.size();
}

// `text` with its tags blanked and its named entities as their characters followed by
// blanks: byte and character positions stay those of the text.
std::string Unmarked(std::string text)
{
    static const struct {
        const char* entity;
        char character;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (size_t at = 0; at < text.size(); ++at) {
        if (const size_t tag = SpeechMarkup::TagLength(text.data(), at, text.size())) {
            text.replace(at, tag, tag, ' ');
            at += tag - 1;
            continue;
        }
        for (const auto& e : kEntities) {
            const size_t n = std::strlen(e.entity);
            if (text.compare(at, n, e.entity) == 0) {
                text.replace(at, n, n, ' ');
                text[at] = e.character;
                at += n - 1;
                break;
            }
        }
    }
    return text;
}

} // namespace

// The functions of flite's library that the engine calls.
// clang-format off
#define NARRIX_FLITE_FUNCTIONS(X) \
    X(flite_init) \
    X(flite_synth_text) \
    X(utt_wave) \
    X(utt_relation) \
    X(relation_head) \
    X(item_next) \
    X(item_prev) \
    X(item_as) \
    X(item_parent) \
    X(item_daughter) \
    X(item_feat_present) \
    X(item_feat_float) \
    X(item_feat_string) \
    X(feat_set_float) \
    X(delete_utterance)
// clang-format on

// The library's entry points, found at run time.
struct SpeechFliteEngine::Library {
    void* handles[3] = {nullptr, nullptr, nullptr};
    NARRIX_FLITE_FUNCTIONS(NARRIX_LIBRARY_FUNCTION_MEMBER)
    // Where flite jumps on an error instead of ending the process (its cst_error()), or
    // null when the library does not export it.
    jmp_buf** errorJump = nullptr;

    bool Open()
    {
        // The language and lexicon libraries come with every voice; open them
        // globally so that the voices' own libraries find them.
        const char* const names[] = {"libflite.so.1", "libflite_usenglish.so.1", "libflite_cmulex.so.1"};
        for (int i = 0; i < 3; ++i)
            if (!(handles[i] = dlopen(names[i], RTLD_NOW | RTLD_GLOBAL)))
                return false;
        // Opened again for its functions: the same library, still global.
        SpeechLibrary library;
        if (!library.Open(names[0]))
            return false;
        Library* const table = this;
        bool ok = true;
        NARRIX_FLITE_FUNCTIONS(NARRIX_LIBRARY_FIND_FUNCTION)
        return ok && FindErrorJump();
    }

    bool FindErrorJump()
    {
        errorJump = reinterpret_cast<jmp_buf**>(dlsym(handles[0], "cst_errjmp"));
        return true; // optional
    }

    // flite_synth_text, or null when flite met an error in the text: flite then jumps
    // back here (what it had built of the utterance is lost) instead of ending the process.
    cst_utterance* SynthText(const char* text, cst_voice* voice) const
    {
        if (!errorJump)
            return flite_synth_text(text, voice);
        jmp_buf* const outer = *errorJump;
        jmp_buf here;
        cst_utterance* volatile utt = nullptr;
        *errorJump = &here;
        if (setjmp(here) == 0)
            utt = flite_synth_text(text, voice);
        *errorJump = outer;
        return utt;
    }

    // A feature's float value, or `otherwise` when the item or the feature is missing
    // (flite ends the process on a missing feature).
    float Float(const cst_item* item, const char* name, float otherwise) const
    {
        return item && item_feat_present(item, name) ? item_feat_float(item, name) : otherwise;
    }
};

// A voice: its library, opened when the voice first speaks, and flite's voice object.
struct SpeechFliteEngine::Voice {
    std::string identifier;
    std::string library;
    void* handle = nullptr;
    cst_voice* voice = nullptr;
};

SpeechFliteEngine::SpeechFliteEngine() = default;
SpeechFliteEngine::~SpeechFliteEngine() = default;

SpeechFliteEngine* SpeechFliteEngine::Instance()
{
    // Deliberately never destroyed, like the espeak-ng engine: channels may be disposed
    // of after main returns.
    static SpeechFliteEngine* const engine = [] {
        SpeechFliteEngine* e = new SpeechFliteEngine;
        if (!e->Load()) {
            delete e;
            return static_cast<SpeechFliteEngine*>(nullptr);
        }
        return e;
    }();
    return engine;
}

bool SpeechFliteEngine::Load()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_lib.reset(new Library);
    if (!m_lib->Open())
        return false;
    m_lib->flite_init();
    // A voice's library is a few megabytes of relocated data: it is opened when the voice
    // first speaks. Until then it is looked for beside flite's own library (where the
    // package puts them all); where that folder is unknown, it is opened now to know.
    std::string folder;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(m_lib->flite_init), &info) && info.dli_fname) {
        folder = info.dli_fname;
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    }
    for (const KnownVoice& known : kKnownVoices) {
        const std::string library = "libflite_" + std::string(known.identifier) + ".so.1";
        void* handle = nullptr;
        if (folder.empty()) {
            if (!(handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)))
                continue;
        } else if (access((folder + library).c_str(), R_OK) != 0) {
            continue;
        }
        auto voice = std::make_unique<Voice>();
        voice->identifier = known.identifier;
        voice->library = folder.empty() ? library : folder + library;
        voice->handle = handle;
        m_loaded.push_back(std::move(voice));

        SpeechVoiceInfo info;
        info.identifier = known.identifier;
        info.name = known.name;
        // Behind espeak-ng's own voice for the language when a default is chosen.
        info.languages.emplace_back(10, known.language);
        info.gender = known.gender;
        info.voiceSpec = {kCreator, SpeechVoiceCatalog::Fnv1a(known.identifier)};
        m_voices.push_back(std::move(info));
    }
    return !m_voices.empty();
}

bool SpeechFliteEngine::Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                                   SpeechEngineSink& sink, bool markup)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Voice* voice = nullptr;
    for (auto& v : m_loaded)
        if (v->identifier == settings.identifier)
            voice = v.get();
    if (!voice)
        return false;
    if (!voice->handle && !(voice->handle = dlopen(voice->library.c_str(), RTLD_NOW | RTLD_LOCAL)))
        return false;
    if (!voice->voice) {
        typedef cst_voice* (*Register)(const char*);
        const std::string symbol = "register_" + voice->identifier;
        Register reg = reinterpret_cast<Register>(dlsym(voice->handle, symbol.c_str()));
        voice->voice = reg ? reg(nullptr) : nullptr;
        if (!voice->voice)
            return false;
    }
    const Library& lib = *m_lib;
    const double rate = std::max(1, settings.rate);
    lib.feat_set_float(voice->voice->features, "duration_stretch", static_cast<float>(175.0 / rate));
    lib.feat_set_float(voice->voice->features, "f0_shift",
                     static_cast<float>(std::pow(2.0, (std::clamp(settings.pitch, 0, 100) - 50) / 50.0)));
    const double gain = std::clamp(settings.volume, 0, 100) / 100.0;

    // flite reads the text up to its first zero byte.
    std::string text = utf8Text.substr(0, utf8Text.find('\0'));
    if (markup)
        text = Unmarked(text);
    // flite makes a whole utterance before any of its audio: the text goes in a sentence
    // at a time, the first piece cut shorter still, so that the first sound comes soon.
    int64_t sampleBase = 0;
    int charBase = 0;
    bool ok = true;
    for (size_t begin = 0; ok && begin < text.size();) {
        const size_t end = PieceEnd(text, begin, begin == 0 ? kFirstPiece : kPiece);
        ok = SpeakPiece(*voice, text.substr(begin, end - begin), charBase, gain, sampleBase, sink);
        charBase += CharacterCount(text.data() + begin, end - begin);
        begin = end;
    }
    (void)endPause; // flite ends every utterance with a pause of its own
    return ok;
}

bool SpeechFliteEngine::SpeakPiece(Voice& voice, const std::string& text, int charBase, double gain,
                                   int64_t& sampleBase, SpeechEngineSink& sink)
{
    const Library& lib = *m_lib;
    cst_utterance* utt = lib.SynthText(text.c_str(), voice.voice);
    if (!utt)
        return true; // nothing to say, or flite could not say it: the text goes on
    cst_wave* wave = lib.utt_wave(utt);
    const int sourceRate = wave && wave->sample_rate > 0 ? wave->sample_rate : kSampleRate;
    const int factor = sourceRate == kSampleRate / 2 ? 2 : 1;

    // One event per token of the text, at the first of its words that has audio. Tokens
    // are found again in the text in order: flite gives their text, not their place.
    std::vector<SpeechEngineEvent> events;
    size_t cursor = 0;
    const cst_item* lastToken = nullptr;
    for (cst_item* word = lib.relation_head(lib.utt_relation(utt, "Word")); word; word = lib.item_next(word)) {
        const cst_item* asToken = lib.item_as(word, "Token");
        const cst_item* token = asToken ? lib.item_parent(asToken) : nullptr;
        if (!token || token == lastToken)
            continue;
        const cst_item* structure = lib.item_as(word, "SylStructure");
        const cst_item* syllable = structure ? lib.item_daughter(structure) : nullptr;
        const cst_item* phone = syllable ? lib.item_daughter(syllable) : nullptr;
        const cst_item* segment = phone ? lib.item_as(phone, "Segment") : nullptr;
        if (!segment)
            continue; // a word without audio; the token's next word may have some
        lastToken = token;
        const char* name = lib.item_feat_string(token, "name");
        const size_t nameSize = name ? std::strlen(name) : 0;
        if (nameSize == 0)
            continue;
        const size_t at = text.find(name, cursor);
        if (at == std::string::npos)
            continue;
        cursor = at + nameSize;
        const double start = lib.Float(lib.item_prev(segment), "end", 0.0f);
        const int64_t sample = sampleBase + static_cast<int64_t>(start * sourceRate) * factor;
        events.push_back({SpeechEngineEvent::Word, charBase + CharacterCount(text.data(), at) + 1, sample,
                          CharacterCount(name, nameSize)});
    }

    // The audio, in chunks, each with the events that fall into it.
    bool ok = true;
    const size_t sourceCount = wave && wave->samples && wave->num_samples > 0 ? wave->num_samples : 0;
    const size_t total = sourceCount * factor;
    std::vector<int16_t> chunk;
    size_t nextEvent = 0;
    for (size_t done = 0; ok && done < total;) {
        const size_t n = std::min(kChunk, total - done);
        chunk.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const size_t out = done + i;
            const size_t in = out / factor;
            double value = wave->samples[in];
            if (factor == 2 && (out & 1))
                value = (value + wave->samples[std::min(in + 1, sourceCount - 1)]) / 2.0;
            chunk[i] = static_cast<int16_t>(std::lround(std::clamp(value * gain, -32768.0, 32767.0)));
        }
        size_t eventEnd = nextEvent;
        while (eventEnd < events.size() && events[eventEnd].sample < sampleBase + static_cast<int64_t>(done + n))
            ++eventEnd;
        ok = sink.OnSynthesized(chunk.data(), n, events.data() + nextEvent, eventEnd - nextEvent);
        nextEvent = eventEnd;
        done += n;
    }
    // Words placed past the audio (none in practice) still reach the sink.
    if (ok && nextEvent < events.size())
        ok = sink.OnSynthesized(nullptr, 0, events.data() + nextEvent, events.size() - nextEvent);
    lib.delete_utterance(utt);
    sampleBase += static_cast<int64_t>(total);
    return ok;
}
