// The service's operations: voices from the engine's catalog, channel handles, the
// routine handles and the audio output factory.
//
// A channel handle is a number, never reused, that names an entry of the channel
// table: a handle that has been disposed of stays invalid for good instead of
// pointing at freed or reused memory. The table, like the engine, lives until the
// process ends (it is never destroyed), so channels may be disposed of after main.
#include "speech/service/SpeechSynthesis.h"

#include <strings.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "speech/service/SpeechChannelImpl.h"
#include "speech/service/SpeechEngines.h"
#include "speech/service/SpeechSilentOutput.h"
#include "speech/service/SpeechSoundServerOutput.h"
#include "speech/service/SpeechWorkerPool.h"

// What a SpeechDoneUPP points to. SetSpeechInfo reads the procedure pointer out of it and hands
// only that to the channel, so disposing of the descriptor later does not unset the callback.
struct SpeechDoneRoutineDescriptor {
    SpeechDoneProcPtr proc;
};
struct SpeechWordRoutineDescriptor {
    SpeechWordProcPtr proc;
};

namespace {

// The lock guards the counter, the map and the factory. It is held just long enough to read or
// change them, and no channel method is called under it, so a slow channel does not hold up calls
// on the others.
struct ChannelTable {
    std::mutex lock;
    // Starts at 1, so that the null handle (0) never names a channel.
    uintptr_t next = 1;
    // The table is one owner among several: a call in progress holds its own reference, which
    // keeps the object alive if another thread disposes of the channel meanwhile.
    std::unordered_map<uintptr_t, std::shared_ptr<SpeechChannelImpl>> channels;
    SpeechAudioOutputFactory factory;
};

ChannelTable& Table()
{
    // The initialisation of a local static is thread-safe, so the first calls may come from
    // several threads at once.
    static ChannelTable* const table = new ChannelTable; // never destroyed
    return *table;
}

// The handle is only compared as a number and never dereferenced, so a stale or made-up one gives
// null. The result is an owning reference, because the entry may be erased as soon as the lock is
// let go.
std::shared_ptr<SpeechChannelImpl> Lookup(SpeechChannel chan)
{
    ChannelTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.channels.find(reinterpret_cast<uintptr_t>(chan));
    return it == t.channels.end() ? nullptr : it->second;
}

// The voice `voice` names, or the default voice for null, and the engines that speak
// it: noSynthFound without engines, voiceNotFound where it names no voice.
OSErr FindVoice(const VoiceSpec* voice, SpeechEngines** engines, const SpeechVoiceInfo** info)
{
    *engines = SpeechEngines::Instance();
    if (!*engines)
        return noSynthFound;
    const SpeechVoiceCatalog& voices = (*engines)->Voices();
    // Both lookups answer with a negative number when there is nothing to give, so a null `voice`
    // can end in voiceNotFound too.
    const long index = voice ? voices.Find(*voice) : voices.DefaultIndex();
    if (index < 0)
        return voiceNotFound;
    *info = &voices.At(static_cast<size_t>(index));
    return noErr;
}

// What `call` (an OSErr of the channel) gives for the channel `chan` names;
// invalidChannel when it names none.
template <typename Call> OSErr OnChannel(SpeechChannel chan, Call call)
{
    // This reference lasts until `call` returns, and the table's lock is already free again while
    // `call` runs.
    const std::shared_ptr<SpeechChannelImpl> channel = Lookup(chan);
    if (!channel)
        return invalidChannel;
    return call(*channel);
}

// Copies `s` as a length byte, at most `maxBytes` bytes (not cutting a UTF-8
// character) and a zero byte.
void PutPascalString(unsigned char* out, size_t maxBytes, const std::string& s)
{
    // If the first byte left out is a UTF-8 continuation byte (10xxxxxx), the cut would split a
    // character, so it moves back to that character's start. "aé" is 61 C3 A9: with room for 2
    // bytes, n = 2 finds A9 and steps back, n = 1 finds C3 and stops, and only "a" is copied. A
    // string that fits whole skips the loop.
    size_t n = s.size() < maxBytes ? s.size() : maxBytes;
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    // `out` needs maxBytes + 2 bytes, and maxBytes may be at most 255 for the length to fit in
    // this one byte.
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, s.data(), n);
    out[n + 1] = 0;
}

} // namespace

SpeechDoneUPP NewSpeechDoneUPP(SpeechDoneProcPtr proc)
{
    // Null comes back for a null `proc` and also when memory runs out, since the nothrow form of
    // new does not throw.
    return proc ? new (std::nothrow) SpeechDoneRoutineDescriptor{proc} : nullptr;
}

SpeechWordUPP NewSpeechWordUPP(SpeechWordProcPtr proc)
{
    return proc ? new (std::nothrow) SpeechWordRoutineDescriptor{proc} : nullptr;
}

void DisposeSpeechDoneUPP(SpeechDoneUPP upp)
{
    // Deleting null does nothing, so a null UPP may be passed.
    delete upp;
}

void DisposeSpeechWordUPP(SpeechWordUPP upp)
{
    delete upp;
}

// Sets the character type locale of the whole process to the first name the system has; setlocale
// returns null and changes nothing for one it lacks. If all three are missing the locale stays as
// it was. As this is process-wide state, call it before other threads use the locale.
void SpeechPrepareEngines()
{
    // The locales the engines' start tries, in its order.
    for (const char* name : {"C.UTF-8", "UTF-8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name))
            return;
}

void SpeechSetEngineProcesses(int count)
{
    SpeechWorkerPool::Instance().SetSize(count);
}

std::string SpeechVoiceName(const VoiceDescription& description)
{
    // The length byte comes from the caller's structure, so it is limited to the bytes that follow
    // it in the field: in a field of 64 bytes, a length of 200 would be read as 63.
    const size_t length = std::min<size_t>(description.name[0], sizeof description.name - 1);
    return std::string(reinterpret_cast<const char*>(description.name + 1), length);
}

OSErr CountVoices(short* numVoices)
{
    if (!numVoices)
        return paramErr;
    SpeechEngines* engines = SpeechEngines::Instance();
    if (!engines)
        return noSynthFound;
    *numVoices = static_cast<short>(engines->Voices().Count());
    return noErr;
}

OSErr GetIndVoice(short index, VoiceSpec* voice)
{
    if (!voice)
        return paramErr;
    SpeechEngines* engines = SpeechEngines::Instance();
    if (!engines)
        return noSynthFound;
    const SpeechVoiceCatalog& voices = engines->Voices();
    // Callers count voices from 1 and the catalog from 0, so index 1 is At(0) and index Count()
    // the last. Testing for less than 1 first keeps a negative index out of the cast to size_t.
    if (index < 1 || static_cast<size_t>(index) > voices.Count())
        return voiceNotFound;
    *voice = voices.At(static_cast<size_t>(index - 1)).voiceSpec;
    return noErr;
}

OSErr SpeechFindVoiceByName(const char* name, VoiceSpec* voice)
{
    if (!name || !voice)
        return paramErr;
    SpeechEngines* engines = SpeechEngines::Instance();
    if (!engines)
        return noSynthFound;
    const SpeechVoiceCatalog& voices = engines->Voices();
    const long found = voices.FindName(name);
    if (found < 0)
        return voiceNotFound;
    *voice = voices.At(static_cast<size_t>(found)).voiceSpec;
    return noErr;
}

OSErr GetVoiceDescription(const VoiceSpec* voice, VoiceDescription* info, long infoLength)
{
    if (!info)
        return paramErr;
    // A larger buffer is accepted, but only the first sizeof(VoiceDescription) bytes of it are
    // written.
    if (infoLength < static_cast<long>(sizeof(VoiceDescription)))
        return bufTooSmall;
    SpeechEngines* engines = nullptr;
    const SpeechVoiceInfo* found = nullptr;
    const OSErr err = FindVoice(voice, &engines, &found);
    if (err != noErr)
        return err;
    const SpeechVoiceInfo& v = *found;
    VoiceDescription d;
    // The structure is copied out whole, so the bytes behind the strings and any padding are
    // zeroed first.
    std::memset(&d, 0, sizeof d);
    d.length = static_cast<int32_t>(sizeof(VoiceDescription));
    d.voice = v.voiceSpec;
    d.version = 1;
    // The 2 bytes held back are for the length byte and the closing zero that PutPascalString
    // adds.
    PutPascalString(d.name, sizeof d.name - 2, v.name);
    PutPascalString(d.comment, sizeof d.comment - 2, v.identifier);
    d.gender = static_cast<int16_t>(v.gender);
    d.age = static_cast<int16_t>(v.age);
    std::memcpy(info, &d, sizeof d);
    return noErr;
}

OSErr NewSpeechChannel(VoiceSpec* voice, SpeechChannel* chan)
{
    if (!chan)
        return paramErr;
    SpeechEngines* engines = nullptr;
    const SpeechVoiceInfo* info = nullptr;
    const OSErr err = FindVoice(voice, &engines, &info);
    if (err != noErr)
        return err;
    ChannelTable& t = Table();
    uintptr_t id;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        // The number is used up even if making the channel fails below; the gap does no harm,
        // while reuse would break the rule that a handle names one channel for good.
        id = t.next++;
    }
    // The channel is made without the table's lock: nothing that waits (the sound
    // server's start, an engine) holds up a call on another channel.
    SpeechChannel handle = reinterpret_cast<SpeechChannel>(id);
    try {
        // The engine maker captures bare pointers to the engines and to the catalog's entry, so
        // both have to outlive the channel.
        std::shared_ptr<SpeechChannelImpl> channel = std::make_shared<SpeechChannelImpl>(
            handle, *info, engines->SampleRate(*info), [engines, info] { return engines->NewEngine(*info); });
        std::lock_guard<std::mutex> hold(t.lock);
        // Until this entry exists no other call can find the channel, so none sees it half made.
        t.channels[id] = std::move(channel);
    } catch (const std::bad_alloc&) {
        // The caller's `*chan` is left unwritten here, as on every other error.
        return memFullErr;
    }
    *chan = handle;
    return noErr;
}

OSErr DisposeSpeechChannel(SpeechChannel chan)
{
    std::shared_ptr<SpeechChannelImpl> channel;
    {
        ChannelTable& t = Table();
        std::lock_guard<std::mutex> hold(t.lock);
        auto it = t.channels.find(reinterpret_cast<uintptr_t>(chan));
        if (it == t.channels.end())
            return invalidChannel;
        // Taking the entry out under the lock makes the handle invalid at once: of two threads
        // disposing of the same channel, one gets it and the other gets invalidChannel.
        channel = std::move(it->second);
        t.channels.erase(it);
    }
    // Runs without the table's lock. The object itself goes when the last call still holding a
    // reference returns.
    channel->Dispose();
    return noErr;
}

OSErr GetSpeechPitch(SpeechChannel chan, Fixed* pitch)
{
    return GetSpeechInfo(chan, soPitchBase, pitch);
}

OSErr SetSpeechPitch(SpeechChannel chan, Fixed pitch)
{
    return SetSpeechInfo(chan, soPitchBase, &pitch);
}

OSErr GetSpeechRate(SpeechChannel chan, Fixed* rate)
{
    return GetSpeechInfo(chan, soRate, rate);
}

OSErr SetSpeechRate(SpeechChannel chan, Fixed rate)
{
    return SetSpeechInfo(chan, soRate, &rate);
}

OSErr GetSpeechInfo(SpeechChannel chan, OSType selector, void* speechInfo)
{
    std::shared_ptr<SpeechChannelImpl> channel = Lookup(chan);
    if (!channel)
        return invalidChannel;
    // Checked before the pointer, so an unknown selector with a null pointer gives
    // siUnknownInfoType, not paramErr. The callbacks and soRefCon can be set but not read back,
    // and are refused here.
    if (selector != soPitchBase && selector != soRate && selector != soVolume && selector != soInputMode &&
        selector != soErrors)
        return siUnknownInfoType;
    if (!speechInfo)
        return paramErr;
    if (selector == soErrors) {
        channel->TakeErrors(*static_cast<SpeechErrorInfo*>(speechInfo));
        return noErr;
    }
    if (selector == soInputMode) {
        *static_cast<OSType*>(speechInfo) = channel->Markup() ? modeMarkup : modeText;
        return noErr;
    }
    // Read into a local, so that the caller's variable keeps its value when the channel reports an
    // error.
    Fixed value = 0;
    const OSErr err = channel->GetValue(selector, value);
    if (err == noErr)
        *static_cast<Fixed*>(speechInfo) = value;
    return err;
}

// What `speechInfo` means depends on the selector: for the callbacks it is the UPP itself, for
// soRefCon the value itself, and for the rest a pointer to the value. Null is therefore an error
// only in the last group. soErrors can be read but not set.
OSErr SetSpeechInfo(SpeechChannel chan, OSType selector, const void* speechInfo)
{
    std::shared_ptr<SpeechChannelImpl> channel = Lookup(chan);
    if (!channel)
        return invalidChannel;
    switch (selector) {
    case soSpeechDoneCallBack: {
        const SpeechDoneRoutineDescriptor* upp = static_cast<const SpeechDoneRoutineDescriptor*>(speechInfo);
        // A null UPP passes a null procedure on, which replaces the one set before.
        channel->SetDoneProc(upp ? upp->proc : nullptr);
        return noErr;
    }
    case soWordCallBack: {
        const SpeechWordRoutineDescriptor* upp = static_cast<const SpeechWordRoutineDescriptor*>(speechInfo);
        channel->SetWordProc(upp ? upp->proc : nullptr);
        return noErr;
    }
    case soRefCon:
        // The pointer's bits are the number to store; it is never dereferenced, and null stores 0.
        channel->SetRefCon(reinterpret_cast<long>(speechInfo));
        return noErr;
    case soInputMode: {
        if (!speechInfo)
            return paramErr;
        const OSType mode = *static_cast<const OSType*>(speechInfo);
        if (mode != modeText && mode != modeMarkup)
            return paramErr;
        channel->SetMarkup(mode == modeMarkup);
        return noErr;
    }
    case soPitchBase:
    case soRate:
    case soVolume:
        if (!speechInfo)
            return paramErr;
        return channel->SetValue(selector, *static_cast<const Fixed*>(speechInfo));
    default: return siUnknownInfoType;
    }
}

OSErr SpeakText(SpeechChannel chan, const void* textBuf, unsigned long textBytes)
{
    std::shared_ptr<SpeechChannelImpl> channel = Lookup(chan);
    if (!channel)
        return invalidChannel;
    // A null buffer with zero bytes is let through and becomes an empty text.
    if (!textBuf && textBytes)
        return paramErr;
    std::shared_ptr<const std::string> text;
    try {
        // The text is copied, so the caller may change or free its buffer once this returns. The
        // length comes from `textBytes` alone, so zero bytes inside the text are kept.
        text = std::make_shared<const std::string>(static_cast<const char*>(textBuf), textBytes);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (const std::length_error&) {
        // std::string throws this for a length above its maximum, such as -1 turned into an
        // unsigned long.
        return memFullErr;
    }
    SpeechAudioOutputFactory factory;
    {
        ChannelTable& t = Table();
        std::lock_guard<std::mutex> hold(t.lock);
        // Speak gets a copy taken at this moment, so replacing the factory later affects only
        // later calls of SpeakText.
        factory = t.factory;
    }
    return channel->Speak(std::move(text), std::move(factory));
}

OSErr PauseSpeechAt(SpeechChannel chan, int32_t whereToPause)
{
    return OnChannel(chan, [&](SpeechChannelImpl& channel) { return channel.Pause(whereToPause); });
}

OSErr ContinueSpeech(SpeechChannel chan)
{
    // Continue gives no result of its own, so a valid handle yields noErr whether or not the
    // channel was paused.
    return OnChannel(chan, [](SpeechChannelImpl& channel) -> OSErr {
        channel.Continue();
        return noErr;
    });
}

OSErr StopSpeech(SpeechChannel chan)
{
    return OnChannel(chan, [](SpeechChannelImpl& channel) -> OSErr {
        channel.Stop();
        return noErr;
    });
}

void SpeechSetAudioOutputFactory(SpeechAudioOutputFactory factory)
{
    ChannelTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    t.factory = std::move(factory);
}

std::unique_ptr<SpeechAudioOutput> SpeechNewSoundServerOutput()
{
    // Making the object does not touch the server; the stream is taken in Open, and until that
    // succeeds Write returns false.
    return std::unique_ptr<SpeechAudioOutput>(new SpeechSoundServerOutput);
}

std::unique_ptr<SpeechAudioOutput> SpeechNewSilentOutput()
{
    return std::unique_ptr<SpeechAudioOutput>(new SpeechSilentOutput);
}
