// Speaking one arbitrary input and checking the routines' contract; see
// SpeakTextContract.h.
#include "tests/fuzz/SpeakTextContract.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "speech/service/SpeechSynthesis.h"
#include "speech/service/SpeechVoiceCatalog.h"
#include "speech/service/SpeechWorkerEngine.h"
#include "speech/service/SpeechWorkerPool.h"
#include "tests/support/InstantOutput.h"

namespace {

// Bounds a wait that only a fault makes long (libFuzzer's -timeout usually ends it first).
const std::chrono::seconds kPatience(60);

// The espeak-ng voices tried, a few scripts and languages; those installed are used.
const char* const kEspeakVoices[] = {"gmw/en", "gmw/de", "roa/fr", "sit/cmn", "sem/ar", "zle/ru", "inc/hi",
                                     "jpx/ja", "grk/el", "sem/he", "tai/th",  "aav/vi", "ko"};

enum Ending {
    kToTheEnd = 0,
    kStopAtOnce = 1,
    kStopAfterFirstWord = 2,
    kSpeakAgain = 3
};

// What the routines see and check; guarded by `lock`. Never destroyed: a routine that
// comes late, after everything else, still finds it.
struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::set<uintptr_t> disposed; // channels disposed of (handles are never reused)
    SpeechChannel chan = nullptr; // the channel speaking now
    std::string text;
    std::vector<bool> inTag; // markup: the bytes of tags
    bool markup = false;
    size_t lastEnd = 0;       // end of the last word reported
    bool unordered = false;   // a second SpeakText is under way: old and new words mix
    bool silenced = false;    // StopSpeech or a second SpeakText has returned
    int words = 0;            // since the text (or the second text) started
    int doneCalls = 0;        // likewise
    int doneCallsBetween = 0; // during the second SpeakText: the old text's or the new one's
    std::string violations;

    void Violation(const std::string& what)
    {
        std::fprintf(stderr, "SpeakText contract: %s\n", what.c_str());
        violations += what + "\n";
    }
};

State& Shared()
{
    static State* const state = new State;
    return *state;
}

struct Voices {
    std::vector<VoiceSpec> espeak, flite;
};

const Voices& TheVoices()
{
    static const Voices voices = [] {
        Voices v;
        short count = 0;
        if (CountVoices(&count) != noErr)
            return v;
        std::vector<std::pair<std::string, VoiceSpec>> all;
        for (short i = 1; i <= count; ++i) {
            VoiceSpec voice;
            VoiceDescription d;
            if (GetIndVoice(i, &voice) != noErr || GetVoiceDescription(&voice, &d, sizeof d) != noErr)
                continue;
            const std::string name(reinterpret_cast<const char*>(d.name + 1), d.name[0]);
            const std::string identifier(reinterpret_cast<const char*>(d.comment + 1), d.comment[0]);
            if (name.find("\xE2\x80\x94 flite") != std::string::npos)
                v.flite.push_back(voice);
            else
                all.emplace_back(identifier, voice);
        }
        for (const char* wanted : kEspeakVoices)
            for (const auto& e : all)
                if (e.first == wanted)
                    v.espeak.push_back(e.second);
        if (v.espeak.empty() && !all.empty())
            v.espeak.push_back(all.front().second);
        return v;
    }();
    return voices;
}

bool IsSpaceByte(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0;
}

// The tags of a marked-up text, found independently of the service: '<' or "</", one of
// the SSML element names, then XML white space, '/' or '>', up to the first '>' within 256
// bytes and before any other '<'.
std::vector<bool> TagBytes(const std::string& text)
{
    static const char* const kNames[] = {"speak", "break", "prosody", "emphasis", "say-as",  "voice", "audio",
                                         "mark",  "p",     "s",       "sub",      "phoneme", "lang"};
    std::vector<bool> in(text.size(), false);
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        if (text[at] == '<') {
            const size_t name = at + 1 < text.size() && text[at + 1] == '/' ? at + 2 : at + 1;
            for (const char* n : kNames) {
                const size_t k = std::strlen(n);
                if (text.compare(name, k, n) != 0 || name + k >= text.size())
                    continue;
                const char after = text[name + k];
                if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\n' && after != '\r')
                    continue;
                for (size_t i = name + k; i < text.size() && i < at + 256; ++i) {
                    if (text[i] == '<')
                        break;
                    if (text[i] == '>') {
                        length = i + 1 - at;
                        break;
                    }
                }
            }
        }
        if (length) {
            for (size_t i = at; i < at + length; ++i)
                in[i] = true;
            at += length;
        } else {
            ++at;
        }
    }
    return in;
}

// Under s.lock: the calling channel may call a routine now.
bool MayCall(State& s, SpeechChannel chan, const char* routine)
{
    if (s.disposed.count(reinterpret_cast<uintptr_t>(chan))) {
        s.Violation(std::string(routine) + " routine called after DisposeSpeechChannel returned");
        return false;
    }
    if (chan != s.chan) {
        s.Violation(std::string(routine) + " routine called for a channel that speaks no text");
        return false;
    }
    if (s.silenced) {
        s.Violation(std::string(routine) + " routine of a stopped text called after StopSpeech or SpeakText returned");
        return false;
    }
    return true;
}

void OnWord(SpeechChannel chan, long, unsigned long pos, unsigned short len)
{
    State& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!MayCall(s, chan, "word"))
        return;
    auto where = [&] {
        return " (word at " + std::to_string(pos) + ", length " + std::to_string(len) + ", text of " +
            std::to_string(s.text.size()) + " bytes)";
    };
    if (len == 0 || pos >= s.text.size() || s.text.size() - pos < len) {
        s.Violation("word outside the text" + where());
    } else {
        if (IsSpaceByte(s.text[pos]) || IsSpaceByte(s.text[pos + len - 1]))
            s.Violation("word begins or ends with white space" + where());
        if (!s.unordered && pos < s.lastEnd)
            s.Violation("word before the end of the previous one at " + std::to_string(s.lastEnd) + where());
        if (s.markup)
            for (size_t i = pos; i < pos + len; ++i)
                if (s.inTag[i]) {
                    s.Violation("word holds a tag's byte " + std::to_string(i) + where());
                    break;
                }
        if (!s.unordered && s.doneCalls > 0)
            s.Violation("word after the done routine" + where());
        if (!s.unordered)
            s.lastEnd = pos + len;
    }
    ++s.words;
    s.changed.notify_all();
}

void OnDone(SpeechChannel chan, long)
{
    State& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!MayCall(s, chan, "done"))
        return;
    if (s.unordered)
        ++s.doneCallsBetween;
    else if (++s.doneCalls > 1)
        s.Violation("done routine called " + std::to_string(s.doneCalls) + " times");
    s.changed.notify_all();
}

// Waits until `ready` holds or the patience is out.
template <typename Ready> bool WaitFor(State& s, Ready ready)
{
    std::unique_lock<std::mutex> lk(s.lock);
    return s.changed.wait_for(lk, kPatience, [&] { return ready(); });
}

// Waits until the engine workers have done every call asked of them so far (a stopped
// text's last segment among them): a call of our own comes after them.
void WaitForTheWorkers()
{
    class Discard : public SpeechEngineSink {
        bool OnSynthesized(const int16_t*, size_t, const SpeechEngineEvent*, size_t) override { return true; }
    } discard;
    SpeechEngineSettings settings;
    settings.identifier = "gmw/en";
    SpeechWorkerEngine(SpeechVoiceCatalog::kCreator, 22050).Synthesize(settings, "", false, discard);
}

std::string TakeViolations(State& s)
{
    std::lock_guard<std::mutex> hold(s.lock);
    std::string out;
    out.swap(s.violations);
    return out;
}

} // namespace

void SpeakTextContract::Prepare()
{
    SpeechSetAudioOutputFactory([] { return std::unique_ptr<SpeechAudioOutput>(new InstantOutput); });
    TheVoices();
}

void SpeakTextContract::Release()
{
    SpeechSetAudioOutputFactory(SpeechAudioOutputFactory());
}

std::string SpeakTextContract::LateViolations()
{
    return TakeViolations(Shared());
}

bool SpeakTextContract::Decode(const uint8_t* data, size_t size, Input& input)
{
    const uint8_t voiceByte = size > 0 ? data[0] : 0;
    const uint8_t rateByte = size > 1 ? data[1] : 0x30;
    const uint8_t modeByte = size > 2 ? data[2] : 0;
    const size_t header = size < 3 ? size : 3;
    input.text.assign(reinterpret_cast<const char*>(data) + header, size - header);
    input.markup = modeByte & 1;
    input.ending = (modeByte >> 1) & 3;
    input.rate = (80 + (rateByte >> 1) * 4) << 16;
    input.pitch = (20 + (rateByte & 7) * 10) << 16;
    const Voices& voices = TheVoices();
    // flite synthesizes many times slower than espeak-ng (under the fuzzer's sanitizers
    // above all): one input in eight.
    const std::vector<VoiceSpec>& engine = (voiceByte & 7) == 7 && !voices.flite.empty() ? voices.flite : voices.espeak;
    if (engine.empty())
        return false;
    input.voice = engine[(voiceByte >> 3) % engine.size()];
    return true;
}

std::string SpeakTextContract::Run(const uint8_t* data, size_t size)
{
    State& s = Shared();
    Input input;
    if (!Decode(data, size, input))
        return "no voice installed";
    const std::string& text = input.text;
    const bool markup = input.markup;
    const Ending ending = static_cast<Ending>(input.ending);
    VoiceSpec voice = input.voice;

    // An engine process that ends while it speaks this input is a fault found: the
    // input that made it crash is kept as any other.
    const std::vector<pid_t> workers = SpeechWorkerPool::Instance().Pids();

    SpeechChannel chan = nullptr;
    OSErr err = NewSpeechChannel(&voice, &chan);
    if (err != noErr)
        return "NewSpeechChannel failed: " + std::to_string(err);
    SetSpeechRate(chan, input.rate);
    SetSpeechPitch(chan, input.pitch);
    const OSType mode = markup ? modeMarkup : modeText;
    SetSpeechInfo(chan, soInputMode, &mode);
    SpeechDoneUPP done = NewSpeechDoneUPP(OnDone);
    SpeechWordUPP word = NewSpeechWordUPP(OnWord);
    SetSpeechInfo(chan, soSpeechDoneCallBack, done);
    SetSpeechInfo(chan, soWordCallBack, word);
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.chan = chan;
        s.text = text;
        s.markup = markup;
        s.inTag = markup ? TagBytes(text) : std::vector<bool>();
        s.lastEnd = 0;
        s.unordered = s.silenced = false;
        s.words = s.doneCalls = s.doneCallsBetween = 0;
    }

    err = SpeakText(chan, text.data(), text.size());
    if (err != noErr) {
        std::lock_guard<std::mutex> hold(s.lock);
        s.Violation("SpeakText failed: " + std::to_string(err));
    } else {
        switch (ending) {
        case kToTheEnd:
            if (!WaitFor(s, [&] { return s.doneCalls > 0; })) {
                std::lock_guard<std::mutex> hold(s.lock);
                s.Violation("no done routine");
            }
            break;
        case kStopAfterFirstWord:
            WaitFor(s, [&] { return s.words > 0 || s.doneCalls > 0; });
            // fall through
        case kStopAtOnce:
            StopSpeech(chan);
            {
                std::lock_guard<std::mutex> hold(s.lock);
                s.silenced = true;
            }
            break;
        case kSpeakAgain: {
            {
                std::lock_guard<std::mutex> hold(s.lock);
                s.unordered = true;
            }
            err = SpeakText(chan, text.data(), text.size());
            std::lock_guard<std::mutex> hold(s.lock);
            s.unordered = false;
            s.lastEnd = 0;
            s.words = 0;
            if (err != noErr)
                s.Violation("SpeakText on a busy channel failed: " + std::to_string(err));
            break;
        }
        }
        if (ending == kSpeakAgain && err == noErr) {
            // The new text's done may have come while SpeakText was under way.
            const bool ended = WaitFor(s, [&] { return s.doneCalls > 0 || s.doneCallsBetween > 0; });
            std::lock_guard<std::mutex> hold(s.lock);
            if (!ended)
                s.Violation("no done routine for the second text");
            if (s.doneCallsBetween > 2)
                s.Violation("done routine called " + std::to_string(s.doneCallsBetween) + " times for two texts");
        }
    }

    SpeechErrorInfo errors = {};
    GetSpeechInfo(chan, soErrors, &errors);
    err = DisposeSpeechChannel(chan);
    WaitForTheWorkers();
    const std::vector<pid_t> after = SpeechWorkerPool::Instance().Pids();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (errors.count > 0)
            s.Violation("the engine failed while it spoke (error " + std::to_string(errors.newest) + ")");
        for (pid_t worker : workers)
            if (std::find(after.begin(), after.end(), worker) == after.end())
                s.Violation("the engine process " + std::to_string(worker) +
                            " ended while it spoke this input (see the line above)");
    }
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.disposed.insert(reinterpret_cast<uintptr_t>(chan));
        s.chan = nullptr;
        if (err != noErr)
            s.Violation("DisposeSpeechChannel failed: " + std::to_string(err));
    }
    DisposeSpeechDoneUPP(done);
    DisposeSpeechWordUPP(word);
    return TakeViolations(s);
}
