// SpeechResampler: converts a stream of 16-bit mono samples from one rate to another,
// for sound file formats that take only some rates (Opus: 48 kHz).
//
// A polyphase windowed-sinc filter on the exact rational ratio (22050 -> 48000 is
// 320/147): 32 taps a phase, Kaiser window, pass band up to 90 % of the lower rate's
// Nyquist frequency, each phase normalised to unit gain at DC. It streams: samples go
// in in pieces of any size and come out as soon as the filter has seen far enough
// ahead; Flush gives the rest. N input samples give ceil(N * out / in) output samples.
#ifndef NARRIX_SPEECH_SERVICE_SPEECHRESAMPLER_H
#define NARRIX_SPEECH_SERVICE_SPEECHRESAMPLER_H

#include <cstddef>
#include <cstdint>
#include <vector>

class SpeechResampler {
public:
    SpeechResampler(int inRate, int outRate);

    // Appends the output that `count` more input samples make available to `out`.
    void Process(const int16_t* samples, size_t count, std::vector<int16_t>& out);
    // Appends the rest of the output (the input ends here).
    void Flush(std::vector<int16_t>& out);

private:
    void Produce(std::vector<int16_t>& out);

    static const int kHalfTaps = 16;
    uint64_t m_up = 1;          // output rate / gcd
    uint64_t m_down = 1;        // input rate / gcd
    double m_cutoff = 1;        // relative to the input's Nyquist frequency
    std::vector<float> m_table; // m_up phases of 2 * kHalfTaps weights
    std::vector<float> m_input; // input samples from index m_base on
    int64_t m_base;
    uint64_t m_next = 0; // the next output sample
};

#endif
