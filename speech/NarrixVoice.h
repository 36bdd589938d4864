// NarrixVoice: the voice settings record — engine, voice, pitch, speed, volume, the
// highlight and XML switches — together with the current speech status. The speech
// controller owns the one live record; the voice controls, the document commands and
// the speech commands read and write it through the accessors below.
#ifndef NARRIX_SPEECH_NARRIXVOICE_H
#define NARRIX_SPEECH_NARRIXVOICE_H

#include <atomic>
#include <cstdint>

#include "speech/service/SpeechSynthesis.h"

// 32-bit enumerations: a document may carry any engine number, and every one is a
// value of the type.
enum VoiceEngineType : int32_t {
    NEOSPEECHVOICETEXT = 0, // not implemented: speaking only changes the status
    CEPSTRAL = 1,           // not implemented either
    MACOSXSPMANAGER = 2     // the platform speech synthesis service
};

enum VoiceStatus : int32_t {
    IDLE = 0,
    SPEAKING = 1,
    PAUSED = 2
};

class NarrixVoice {
public:
    // The default voice's values are read from the speech service the first time one of
    // them is asked for: the process's record is built before main, and the service then
    // starts its engines (in their worker process) when they are first needed, after the
    // toolkit has started, not during static initialisation. The voice list may ask first,
    // from its own thread (NarrixVoiceList::Start, once SpeechPrepareEngines has settled
    // the locale on the main thread).
    NarrixVoice();
    NarrixVoice(const NarrixVoice& other);
    NarrixVoice& operator=(const NarrixVoice& other);

    // Resets the record to the platform's default voice and its pitch, rate and volume;
    // both switches on, status IDLE.
    void Init();

    VoiceEngineType& Getm_VoiceEngineType() { return m_VoiceEngineType; }
    void Setm_VoiceEngineType(const VoiceEngineType& v) { m_VoiceEngineType = v; }
    bool& Getm_isXML() { return m_isXML; }
    void Setm_isXML(const bool& v) { m_isXML = v; }
    // Read by the word routine on the speech service's thread at every word.
    bool Getm_highlightWords() const { return m_highlightWords.load(); }
    void Setm_highlightWords(const bool& v) { m_highlightWords.store(v); }
    // The status is written by the GUI thread and by the speech service's thread:
    // every access is a single atomic load or store.
    VoiceStatus Getm_VoiceStatus() const { return m_VoiceStatus.load(); }
    void Setm_VoiceStatus(const VoiceStatus& v) { m_VoiceStatus.store(v); }
    Fixed& Getm_pitch()
    {
        Resolve();
        return m_pitch;
    }
    void Setm_pitch(const Fixed& v)
    {
        Resolve();
        m_pitch = v;
    }
    Fixed& Getm_speed()
    {
        Resolve();
        return m_speed;
    }
    void Setm_speed(const Fixed& v)
    {
        Resolve();
        m_speed = v;
    }
    Fixed& Getm_volume()
    {
        Resolve();
        return m_volume;
    }
    void Setm_volume(const Fixed& v)
    {
        Resolve();
        m_volume = v;
    }
    int& Getm_pause() { return m_pause; }
    void Setm_pause(const int& v) { m_pause = v; }
    VoiceSpec*& Getm_pMacOSXSpManVoice()
    {
        Resolve();
        return m_pMacOSXSpManVoice;
    }
    void Setm_pMacOSXSpManVoice(VoiceSpec* v)
    {
        Resolve();
        m_pMacOSXSpManVoice = v;
    }
    VoiceDescription& Getm_macosxspmanagervdesc()
    {
        Resolve();
        return m_macosxspmanagervdesc;
    }

private:
    void CopyFrom(const NarrixVoice& other);
    // Reads the default voice and its pitch, rate and volume from the service, if that
    // is still to be done.
    void Resolve()
    {
        if (m_defaultPending)
            LoadDefaultVoice();
    }
    void LoadDefaultVoice();

    VoiceEngineType m_VoiceEngineType;
    bool m_isXML;
    std::atomic<bool> m_highlightWords;
    std::atomic<VoiceStatus> m_VoiceStatus;
    Fixed m_pitch;
    Fixed m_speed;
    Fixed m_volume;
    int m_pause;
    VoiceSpec* m_pMacOSXSpManVoice;
    SpeechChannel m_macosxspmanagerchan;
    VoiceDescription m_macosxspmanagervdesc;
    bool m_defaultPending = false;
};

#endif
