// The speech synthesis service: the one boundary between Narrix and the synthesizer.
//
// Narrix speaks through a small service with the operations and types of a classic
// speech manager: voices named by a VoiceSpec, speech channels with pitch, rate and
// volume, SpeakText on a byte string, word and done routines, pause at a word end,
// continue and stop. Behind this header the engines (espeak-ng, flite) synthesize in a
// worker process of their own (narrix-speech-worker), so that a fault in an engine costs
// the text it was speaking and never this process, and an audio output in this process
// (the desktop's sound server, or a silent output that keeps real-time pace) plays.
// Nothing outside speech/service/ includes the engines' headers (espeak-ng, flite) or
// libpulse.
//
// All operations return a signed 16-bit result code, 0 on success. Getters that fail
// leave their output unchanged. Every operation may be called from any thread, also
// before main() and after it has returned (the service initialises itself lazily).
#ifndef NARRIX_SPEECH_SERVICE_SPEECHSYNTHESIS_H
#define NARRIX_SPEECH_SERVICE_SPEECHSYNTHESIS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef int16_t OSErr;
typedef uint32_t OSType;
// Signed 16.16 fixed point: 1.0 == 65536.
typedef int32_t Fixed;

// Result codes.
enum : OSErr {
    noErr = 0,
    paramErr = -50,           // a null or out-of-range argument
    memFullErr = -108,        // out of memory
    siUnknownInfoType = -231, // GetSpeechInfo/SetSpeechInfo with an unknown selector
    noSynthFound = -240,      // the synthesizer could not be initialised
    synthOpenFailed = -241,   // a channel could not be opened
    synthNotReady = -242,     // the channel is not in a state for this request
    bufTooSmall = -243,       // a description record smaller than VoiceDescription
    voiceNotFound = -244,     // no such voice, or no voice installed
    invalidChannel = -245,    // not a channel of this service, or already disposed of
    synthFailed = -246        // the engine failed while it spoke: its process ended or stopped
                              // answering, or it could not speak the voice
};

// Selectors of GetSpeechInfo / SetSpeechInfo.
enum : OSType {
    soPitchBase = 0x70626173,          // 'pbas': Fixed
    soRate = 0x72617465,               // 'rate': Fixed, words per minute
    soVolume = 0x766F6C6D,             // 'volm': Fixed, 65536 = full volume
    soSpeechDoneCallBack = 0x73646362, // 'sdcb': SpeechDoneUPP (Set only)
    soWordCallBack = 0x77646362,       // 'wdcb': SpeechWordUPP (Set only)
    soRefCon = 0x72656663,             // 'refc': long, handed back to the routines (Set only)
    soInputMode = 0x696E7074,          // 'inpt': OSType, modeText or modeMarkup
    soErrors = 0x6572726F              // 'erro': SpeechErrorInfo (Get only)
};

// soErrors: the errors met while speaking since the last such call, which clears them.
// Positions are byte offsets in the text, near where the error came.
struct SpeechErrorInfo {
    int16_t count;
    OSErr oldest;
    long oldPos;
    OSErr newest;
    long newPos;
};

// Input modes of soInputMode; a channel starts in modeText. The mode applies to the
// texts given to SpeakText after it is set.
enum : OSType {
    modeText = 0x54455854,  // 'TEXT': every character is spoken as written
    modeMarkup = 0x53534D4C // 'SSML': speech markup (<emphasis>, <break time="2s"/>,
                            // <prosody rate="slow">...) controls the voice and is not
                            // spoken; word positions still count every byte of the text.
                            // Malformed markup is spoken as the words it holds.
};

// The identity of a voice: two voices are the same when creator and id are equal.
struct VoiceSpec {
    OSType creator;
    OSType id;
};

#pragma pack(push, 2)
// The service's 362-byte voice record. `name` is a length byte followed by 1 to 63
// name bytes (UTF-8) and a zero byte.
struct VoiceDescription {
    int32_t length; // sizeof(VoiceDescription)
    VoiceSpec voice;
    int32_t version;
    unsigned char name[64];
    unsigned char comment[256]; // length-prefixed like name: the voice's identifier
    int16_t gender;             // 0 neuter, 1 male, 2 female
    int16_t age;
    int16_t script;
    int16_t language;
    int16_t region;
    int32_t reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(VoiceDescription) == 362, "VoiceDescription must be 362 bytes");

struct SpeechChannelRecord;
typedef SpeechChannelRecord* SpeechChannel;

// Routines registered on a channel. They run on the service's own thread.
typedef void (*SpeechDoneProcPtr)(SpeechChannel chan, long refCon);
typedef void (*SpeechWordProcPtr)(SpeechChannel chan, long refCon, unsigned long wordPos, unsigned short wordLen);
struct SpeechDoneRoutineDescriptor;
struct SpeechWordRoutineDescriptor;
typedef SpeechDoneRoutineDescriptor* SpeechDoneUPP;
typedef SpeechWordRoutineDescriptor* SpeechWordUPP;

SpeechDoneUPP NewSpeechDoneUPP(SpeechDoneProcPtr proc);
SpeechWordUPP NewSpeechWordUPP(SpeechWordProcPtr proc);
void DisposeSpeechDoneUPP(SpeechDoneUPP upp);
void DisposeSpeechWordUPP(SpeechWordUPP upp);

// The engines start on first use, from any thread, in a worker process of their own.
// The program's character type locale is set, on the calling thread, to the UTF-8 one
// they read text in (as it was when they ran in this process), so that it is settled
// before a thread of the program's own gathers the voices while the main thread runs
// the window. Never needed otherwise.
void SpeechPrepareEngines();

// How many worker processes may run the engines at once: texts and renderings are
// spread over them (1 at start). A rendering of one text takes one worker; several
// renderings on threads of their own run side by side on as many.
void SpeechSetEngineProcesses(int count);

// Voices. `voice` null means the default voice. Indexes run from 1 to CountVoices.
OSErr GetVoiceDescription(const VoiceSpec* voice, VoiceDescription* info, long infoLength);
// The name in a voice record (UTF-8 bytes); a length byte beyond the field counts as
// the field's 63 bytes.
std::string SpeechVoiceName(const VoiceDescription& description);
OSErr CountVoices(short* numVoices);
OSErr GetIndVoice(short index, VoiceSpec* voice);
// The voice named `name`: the exact name, else the name in any case, else the
// engine's identifier of the voice ("en-gb", "cmu_us_slt"). voiceNotFound if none is.
OSErr SpeechFindVoiceByName(const char* name, VoiceSpec* voice);

// Channels. `voice` null means the default voice.
OSErr NewSpeechChannel(VoiceSpec* voice, SpeechChannel* chan);
// Ends the channel's speech; once it returns no routine of the channel runs or will run.
OSErr DisposeSpeechChannel(SpeechChannel chan);

OSErr GetSpeechPitch(SpeechChannel chan, Fixed* pitch);
OSErr SetSpeechPitch(SpeechChannel chan, Fixed pitch);
OSErr GetSpeechRate(SpeechChannel chan, Fixed* rate);
OSErr SetSpeechRate(SpeechChannel chan, Fixed rate);
// soPitchBase, soRate, soVolume: speechInfo points at a Fixed.
// soInputMode: speechInfo points at an OSType; Set accepts modeText and modeMarkup.
// soSpeechDoneCallBack, soWordCallBack (Set only): speechInfo is the UPP itself, or null.
// soRefCon (Set only): speechInfo is the value itself (a long in a pointer); the channel
// hands it to its word and done routines as their refCon (0 until it is set).
OSErr GetSpeechInfo(SpeechChannel chan, OSType selector, void* speechInfo);
OSErr SetSpeechInfo(SpeechChannel chan, OSType selector, const void* speechInfo);

// Copies the bytes (UTF-8; other bytes are read as Latin-1) and returns at once. The word
// routine is called before each word with its byte offset and byte length in textBuf,
// when the word's audio starts to be heard; the done routine once after the last sample
// has been heard, unless the speech was stopped or the channel disposed of. When the
// engine fails (its process ends or stops answering) the speech ends at once, as
// StopSpeech ends it, and the done routine is called; GetSpeechInfo with soErrors then
// tells synthFailed.
// A channel speaks one text at a time: SpeakText on a busy channel stops the old text.
OSErr SpeakText(SpeechChannel chan, const void* textBuf, unsigned long textBytes);
// whereToPause: 0 at once, 1 at the end of the current word, 2 at the end of the sentence.
OSErr PauseSpeechAt(SpeechChannel chan, int32_t whereToPause);
OSErr ContinueSpeech(SpeechChannel chan);
// Silences at once; no word or done routine of that text runs afterwards.
OSErr StopSpeech(SpeechChannel chan);

// ---------------------------------------------------------------------------------
// Audio outputs. The program never chooses one: by default the service plays to the
// desktop's sound server (PulseAudio or PipeWire's PulseAudio service) and, where
// none is reachable, to a silent output that consumes samples at real-time pace.
// Tests and benchmarks may install an output factory of their own.
class SpeechAudioOutput {
public:
    virtual ~SpeechAudioOutput() = default;
    // Opens for 16-bit signed mono samples at `sampleRate`. False: not available.
    virtual bool Open(int sampleRate) = 0;
    // Queues samples; blocks while the output's own buffer is full (real-time pace).
    virtual bool Write(const int16_t* samples, size_t count) = 0;
    // Microseconds of audio written but not yet heard.
    virtual uint64_t LatencyMicros() = 0;
    // Blocks until everything written has been heard.
    virtual void Drain() = 0;
    // Drops everything written and not yet heard, at once.
    virtual void Flush() = 0;
    // Replaces the newest `count` samples written, none of them heard yet, by the
    // `replacementCount` samples of `replacement` (at most `count`) followed by
    // silence, so that what is heard ends with the replacement. False when it cannot
    // (some of them may be playing already, or the output has no such means): then
    // nothing has changed. Outputs that cannot take back what was written keep this.
    virtual bool Rewrite(size_t count, const int16_t* replacement, size_t replacementCount)
    {
        (void)count, (void)replacement, (void)replacementCount;
        return false;
    }
    // True once the output can play nothing more (its server went away or stopped
    // answering); the channel then goes on with the silent output.
    virtual bool Failed() { return false; }
};
typedef std::function<std::unique_ptr<SpeechAudioOutput>()> SpeechAudioOutputFactory;
// Installs the factory used by channels for their next SpeakText; an empty
// factory restores the default (sound server, else silent).
void SpeechSetAudioOutputFactory(SpeechAudioOutputFactory factory);
// The default outputs, for tests and benchmarks to wrap.
std::unique_ptr<SpeechAudioOutput> SpeechNewSoundServerOutput();
std::unique_ptr<SpeechAudioOutput> SpeechNewSilentOutput();

// ---------------------------------------------------------------------------------
// Rendering a text into samples or a sound file, without the sound server.
//
// A rendering synthesizes a text as fast as the engine goes, one segment at a time,
// through the same engine (and under the same lock) as the channels: a channel that
// speaks meanwhile gets the engine between two segments and is never held up for the
// whole text. Its samples are exactly those a channel opened on the same voice, with
// the same pitch, rate and volume, plays for the same bytes. Nothing holds the whole
// audio: each segment's samples go to the sink and are let go.

enum : OSErr {
    dskFulErr = -34,       // the disk is full
    ioErr = -36,           // a file could not be written
    wrPermErr = -61,       // the file (or its folder) may not be written
    userCanceledErr = -128, // the progress routine asked to stop
    codecNotFound = -250    // a library or encoder the format needs is not installed
};

// What a text is rendered with: the voice (none means the default voice) and, as the
// channel setters take them, pitch, rate and volume; a negative value keeps the
// voice's own, out-of-range values are clamped as a channel clamps them.
struct SpeechRenderSettings {
    bool hasVoice = false;
    VoiceSpec voice = {0, 0};
    Fixed pitch = -1;
    Fixed rate = -1;
    Fixed volume = -1;
    // The text is speech markup (as a channel in modeMarkup reads it).
    bool markup = false;
    // The rendering gets an engine process started for it alone: an engine carries some
    // of its state from one text to the next (espeak-ng's pitch flutter), so that only
    // then do the same bytes give the same samples whatever was rendered before.
    bool freshEngine = false;
};

// Called after each segment with the bytes of the text rendered so far and the whole
// text's length, on the rendering thread; SpeechRenderTextToFile asks once more, with
// the whole length, just before the finished file takes the target's place. False
// stops the rendering (userCanceledErr) and leaves no file.
typedef std::function<bool(uint64_t doneBytes, uint64_t totalBytes)> SpeechRenderProgress;

// Receives a rendering's samples: 16-bit signed mono at the engine's rate.
class SpeechRenderSink {
public:
    virtual ~SpeechRenderSink() = default;
    // Before the first sample. False aborts the rendering (ioErr).
    virtual bool Begin(int sampleRate) = 0;
    // False aborts the rendering (ioErr).
    virtual bool Write(const int16_t* samples, size_t count) = 0;
    // A word of the text starts at `sample` (counted from the rendering's first sample):
    // its `length` bytes at byte `offset` of the text. Called in text order, before
    // Write hands over the samples the word is in.
    virtual void Word(uint64_t sample, size_t offset, size_t length) { (void)sample, (void)offset, (void)length; }
};

// Renders `textBytes` bytes (as SpeakText reads them) into `sink`, on the calling thread.
// synthFailed when the engine fails on the way (the voice cannot be spoken, or its
// process ends or stops answering).
OSErr SpeechRenderText(const SpeechRenderSettings& settings, const void* textBuf, unsigned long textBytes,
                       SpeechRenderSink& sink, const SpeechRenderProgress& progress = SpeechRenderProgress());

// The sound file formats a text can be rendered to, numbered from 0.
enum SpeechSoundFileFormat : int {
    kSpeechFileWav = 0,   // WAV, 16-bit PCM
    kSpeechFileFlac,      // FLAC, 16 bits
    kSpeechFileOggVorbis, // Ogg Vorbis
    kSpeechFileOpus,      // Ogg Opus (resampled to 48 kHz)
    kSpeechFileMp3,       // MPEG layer III
    kSpeechFileFormatCount
};
struct SpeechSoundFileFormatInfo {
    const char* name;        // a short name: "wav", "flac", "ogg", "opus", "mp3"
    const char* extension;   // the file name extension, without the dot
    const char* description; // "WAV audio", in English (translate before showing)
};
// Null for a number that names no format.
const SpeechSoundFileFormatInfo* SpeechGetSoundFileFormat(int format);
// The format with this name or extension (any case), -1 when none has it.
int SpeechFindSoundFileFormat(const char* nameOrExtension);
// What this system lacks to write files of `format`: the missing library as the
// loader names it ("libmp3lame.so.0") or the encoder ("the MP3 encoder (libmp3lame)");
// empty when nothing is missing.
std::string SpeechSoundFileMissing(int format);

// Renders the text into the sound file `path` (path bytes) in `format`, mono at the
// engine's rate (Opus: 48 kHz). The file is written under a temporary name beside
// `path` and renamed over it once complete: a rendering that fails or is stopped
// leaves no file behind and an existing file untouched (so does an engine that fails,
// synthFailed). WAV past 4 GiB is RF64. Besides the codes above: paramErr for an
// unknown format, codecNotFound when the format cannot be written here
// (SpeechSoundFileMissing says why), wrPermErr when the file cannot be created there,
// dskFulErr / ioErr when writing fails. Temporary files that exports killed before they
// could remove them left in the folder are removed.
OSErr SpeechRenderTextToFile(const SpeechRenderSettings& settings, const void* textBuf, unsigned long textBytes,
                             const char* path, int format,
                             const SpeechRenderProgress& progress = SpeechRenderProgress());

// What a sound file says about itself, written before its first audio: ID3v2 in MP3,
// Vorbis comments in Ogg Vorbis, Opus and FLAC, a LIST INFO chunk in WAV. Empty
// strings and a zero track are left out. UTF-8.
struct SpeechSoundFileTags {
    std::string title, album, artist, comment;
    int track = 0, trackCount = 0; // written "track/count" ("3/12")
};
// One word's start in a rendered file: the sample (at the engine's rate, counted from
// the file's first sample) and the word's bytes in the text.
struct SpeechRenderedWord {
    uint64_t sample;
    uint32_t offset, length;
};
// What SpeechRenderTextToFile can do besides the file: tags, the words' sample
// positions, the file's length, and how many engines render it.
//
// A long text (not markup) is rendered in pieces of about 16 KB cut at sentence ends,
// each from the silence a whole rendering has there, and joined in order; the pieces
// are synthesized side by side on up to `jobs` engine processes while the file's
// encoder, on the calling thread, takes each finished piece in turn. Where the text is
// cut depends on the text alone: with `freshEngine` set each piece has an engine
// process of its own, and the file is the same sample for sample whatever `jobs` is.
// With more than one job the pieces always get engine processes of their own. The
// progress routine of a rendering in pieces is called on the calling thread too, at
// least every 100 ms, with the bytes of all the pieces rendered so far.
struct SpeechFileRenderExtras {
    SpeechSoundFileTags tags;
    std::vector<SpeechRenderedWord>* words = nullptr; // filled when given
    uint64_t frames = 0;                              // set: the samples rendered
    int sampleRate = 0;                               // set: the engine's rate
    int jobs = 1;                                     // pieces synthesized at once
    size_t pieceBytes = 0; // about how long a piece is; 0: the service's own (tests make it small)
};
OSErr SpeechRenderTextToFile(const SpeechRenderSettings& settings, const void* textBuf, unsigned long textBytes,
                             const char* path, int format, const SpeechRenderProgress& progress,
                             SpeechFileRenderExtras& extras);

// ---------------------------------------------------------------------------------
// Pronunciation rules: what a voice is given in place of the words it says wrongly.
//
// The process has one list of rules. Channels and renderings apply it to each segment as
// they hand the segment to the engine (a long text is never rewritten ahead of its
// sound), each rule to the text the rules before it left. With markup, rules see only
// the text between the tags (entities read as the characters they stand for), never a
// tag or an attribute value. Word positions keep pointing at the text that was given:
// the words of a replacement all report the whole of what it replaced ("sequel" the
// bytes of "SQL"), words no rule touched their own bytes. Matching is RE2's: linear in
// the length of the text, whatever the expression.
struct SpeechPronunciationRule {
    // UTF-8: the text to find, or a regular expression (RE2 syntax).
    std::string from;
    // What the voice is given instead; after an expression, $1 to $9 (or ${12}) put in a
    // group's text, $0 the whole match, $$ a dollar.
    std::string to;
    // No letter, digit or combining mark (of any script) nor '_' touches the match.
    bool wholeWord = true;
    bool matchCase = false;
    bool regex = false;
    // Empty: every voice; else the voices with a language that starts with it, in any
    // case ("en" takes "en-gb" and "en-us").
    std::string language;
};

// Why `rule` cannot be used, in English ("the regular expression is not valid: missing ):
// (a"), or empty when it can.
std::string SpeechCheckPronunciationRule(const SpeechPronunciationRule& rule);
// Makes `rules` the process's rules, in this order; a rule that fails the check is left
// out. Speech under way takes them from its next segment on.
void SpeechSetPronunciationRules(const std::vector<SpeechPronunciationRule>& rules);
// The plain text `text` (UTF-8) as the process's rules rewrite it for `voice` (null:
// the default voice), without speaking it.
std::string SpeechApplyPronunciationRules(const VoiceSpec* voice, const std::string& text);

#endif
