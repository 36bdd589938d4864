// The espeak-ng engine behind the service; see SpeechEspeakEngine.h.
#include "speech/service/SpeechEspeakEngine.h"

#include "speech/service/SpeechLibrary.h"
#include "speech/service/SpeechEspeakText.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <vector>

namespace {

// The engine's synthesis callback carries no pointer of ours; the running call's
// engine is found here (only one Synthesize runs at a time, under the lock).
SpeechEspeakEngine* g_runningEngine = nullptr;

// The engine's start and its voice listing share the library's global state: one at
// a time, whichever threads ask.
std::mutex g_startLock;

// The functions of espeak-ng that the engine calls.
// clang-format off
#define NARRIX_ESPEAK_FUNCTIONS(X) \
    X(espeak_ng_InitializePath) \
    X(espeak_ng_Initialize) \
    X(espeak_ng_ClearErrorContext) \
    X(espeak_ng_InitializeOutput) \
    X(espeak_ng_GetSampleRate) \
    X(espeak_Info) \
    X(espeak_SetSynthCallback) \
    X(espeak_ListVoices) \
    X(espeak_SetVoiceByName) \
    X(espeak_SetParameter) \
    X(espeak_Synth)
// clang-format on

// espeak-ng's functions, from the library opened on first call (under g_startLock);
// null when it cannot be opened.
NARRIX_LIBRARY_FUNCTIONS(EspeakFunctions, Espeak, "libespeak-ng.so.1", NARRIX_ESPEAK_FUNCTIONS)

} // namespace

SpeechEspeakEngine* SpeechEspeakEngine::Instance()
{
    // Deliberately never destroyed: channels may be disposed of after main returns.
    static SpeechEspeakEngine* const engine = [] {
        SpeechEspeakEngine* e = new SpeechEspeakEngine;
        if (!e->Start()) {
            delete e;
            return static_cast<SpeechEspeakEngine*>(nullptr);
        }
        return e;
    }();
    return engine;
}

bool SpeechEspeakEngine::Start()
{
    std::lock_guard<std::mutex> start(g_startLock);
    std::lock_guard<std::mutex> hold(m_lock);
    const EspeakFunctions* es = Espeak();
    if (!es)
        return false;
    es->espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    // Sets the character type locale (C.UTF-8) and loads the engine's data.
    const espeak_ng_STATUS status = es->espeak_ng_Initialize(&context);
    es->espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK)
        return false;
    // The synchronous mode never plays through espeak-ng's own output (though its sound
    // library still looks for a sound server here): the samples come to the callback.
    if (es->espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK)
        return false;
    const int rate = es->espeak_ng_GetSampleRate();
    if (rate <= 0)
        return false;
    m_sampleRate = rate;
    const char* version = es->espeak_Info(nullptr);
    m_version = version ? version : "";
    // A function of exactly the engine's callback type (events as espeak_EVENT*).
    es->espeak_SetSynthCallback(
        [](short* samples, int count, espeak_EVENT* events) { return OnEngineAudio(samples, count, events); });
    return true;
}

std::vector<SpeechVoiceInfo> SpeechEspeakEngine::ListVoices()
{
    std::lock_guard<std::mutex> start(g_startLock);
    std::vector<SpeechVoiceInfo> voices;
    const EspeakFunctions* es = Espeak();
    if (!es)
        return voices;
    // Finding the data folder is all the listing needs: no locale is touched.
    es->espeak_ng_InitializePath(nullptr);
    const espeak_VOICE** list = es->espeak_ListVoices(nullptr);
    for (size_t i = 0; list && list[i]; ++i) {
        const espeak_VOICE* v = list[i];
        if (!v->identifier || !*v->identifier)
            continue;
        SpeechVoiceInfo info;
        info.identifier = v->identifier;
        info.name = v->name && *v->name ? v->name : v->identifier;
        // languages: (priority byte, zero-terminated name) pairs up to a zero priority.
        for (const char* p = v->languages; p && *p;) {
            const int priority = static_cast<unsigned char>(*p);
            const char* lang = p + 1;
            info.languages.emplace_back(priority, lang);
            p = lang + std::strlen(lang) + 1;
        }
        info.gender = v->gender <= 2 ? v->gender : 0;
        info.age = v->age;
        voices.push_back(std::move(info));
    }
    return voices;
}

int SpeechEspeakEngine::OnEngineAudio(short* samples, int count, void* rawEvents)
{
    SpeechEspeakEngine* self = g_runningEngine;
    if (!self || !self->m_sink)
        return 1;
    std::vector<SpeechEngineEvent> events;
    for (const espeak_EVENT* e = static_cast<const espeak_EVENT*>(rawEvents);
         e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_WORD && e->type != espeakEVENT_SENTENCE)
            continue;
        const bool word = e->type == espeakEVENT_WORD;
        int position = e->text_position, length = word ? e->length : 0;
        if (self->m_fromChars)
            SpeechEspeakText::MapBack(*self->m_fromChars, position, length);
        events.push_back({word ? SpeechEngineEvent::Word : SpeechEngineEvent::Sentence, position, e->sample, length});
    }
    const size_t n = samples && count > 0 ? static_cast<size_t>(count) : 0;
    if (!self->m_sink->OnSynthesized(reinterpret_cast<const int16_t*>(samples), n, events.data(), events.size())) {
        self->m_aborted = true;
        return 1;
    }
    return 0;
}

bool SpeechEspeakEngine::Synthesize(const SpeechEngineSettings& settings, const std::string& utf8Text, bool endPause,
                                    SpeechEngineSink& sink, bool markup)
{
    std::vector<uint32_t> fromChars;
    const std::string prepared =
        SpeechEspeakText::Prepare(utf8Text, markup, SpeechEspeakText::RulesFor(settings.identifier), fromChars);
    return Speak(settings, prepared, endPause, sink, markup, &fromChars);
}

bool SpeechEspeakEngine::SynthesizeAsGiven(const SpeechEngineSettings& settings, const std::string& utf8Text,
                                           bool endPause, SpeechEngineSink& sink, bool markup)
{
    return Speak(settings, utf8Text, endPause, sink, markup, nullptr);
}

bool SpeechEspeakEngine::Speak(const SpeechEngineSettings& settings, const std::string& text, bool endPause,
                               SpeechEngineSink& sink, bool markup, const std::vector<uint32_t>* fromChars)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const EspeakFunctions* es = Espeak(); // opened: the engine started
    if (settings.identifier != m_currentVoice) {
        if (es->espeak_SetVoiceByName(settings.identifier.c_str()) != EE_OK) {
            m_currentVoice.clear();
            return false;
        }
        m_currentVoice = settings.identifier;
    }
    es->espeak_SetParameter(espeakRATE, settings.rate, 0);
    es->espeak_SetParameter(espeakPITCH, settings.pitch, 0);
    es->espeak_SetParameter(espeakVOLUME, settings.volume, 0);

    m_sink = &sink;
    m_fromChars = fromChars;
    m_aborted = false;
    g_runningEngine = this;
    unsigned int flags = espeakCHARS_UTF8 | (endPause ? espeakENDPAUSE : 0) | (markup ? espeakSSML : 0);
    const espeak_ERROR result =
        es->espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
    g_runningEngine = nullptr;
    m_sink = nullptr;
    m_fromChars = nullptr;
    if (markup)
        m_currentVoice.clear(); // a <voice> element may have left another voice loaded
    return result == EE_OK && !m_aborted;
}
