// The streaming polyphase resampler; see SpeechResampler.h.
#include "speech/service/SpeechResampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const double kPi = 3.14159265358979323846;
const double kKaiserBeta = 8.0;

// The zeroth-order modified Bessel function of the first kind, by its series.
double BesselI0(double x)
{
    double sum = 1, term = 1;
    // The terms shrink quickly for the small arguments used here, so the loop ends once a term no
    // longer matters to the sum; 50 is only a bound.
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

} // namespace

SpeechResampler::SpeechResampler(int inRate, int outRate) : m_base(-(kHalfTaps - 1))
{
    // A rate of zero or less counts as 1, so the gcd and the divisions below never meet a zero.
    const uint64_t in = inRate > 0 ? static_cast<uint64_t>(inRate) : 1;
    const uint64_t out = outRate > 0 ? static_cast<uint64_t>(outRate) : 1;
    const uint64_t g = std::gcd(in, out);
    m_up = out / g;
    m_down = in / g;
    // Below the lower of the two Nyquist frequencies, with room for the transition band.
    m_cutoff = 0.9 * std::min(1.0, static_cast<double>(out) / static_cast<double>(in));
    const int taps = 2 * kHalfTaps;
    // One row of weights for each fractional position an output can have between two inputs: 22050
    // -> 48000 gives 320 rows of 32.
    m_table.resize(static_cast<size_t>(m_up) * taps);
    const double i0beta = BesselI0(kKaiserBeta);
    for (uint64_t p = 0; p < m_up; ++p) {
        float* w = &m_table[p * taps];
        double sum = 0;
        for (int j = 0; j < taps; ++j) {
            // Distance from the output instant to input sample i - kHalfTaps + 1 + j.
            const double t = static_cast<double>(p) / static_cast<double>(m_up) + (kHalfTaps - 1 - j);
            const double x = m_cutoff * t;
            // sin(x)/x is 0/0 at the centre tap, where its limit is 1.
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double r = t / kHalfTaps;
            const double window = std::fabs(r) >= 1 ? 0 : BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / i0beta;
            w[j] = static_cast<float>(sinc * window);
            sum += w[j];
        }
        // Dividing by the row's own sum keeps a constant input at its level in every phase;
        // unequal sums would modulate it.
        for (int j = 0; j < taps; ++j)
            w[j] = static_cast<float>(w[j] / sum);
    }
    // The samples before the first are silence.
    m_input.assign(kHalfTaps - 1, 0.0f);
}

void SpeechResampler::Process(const int16_t* samples, size_t count, std::vector<int16_t>& out)
{
    m_input.insert(m_input.end(), samples, samples + count);
    Produce(out);
}

// Sixteen zeros give the last real sample its full right half, so outputs are made up to, but not
// at, input position N. They stay in the stream: samples given to Process afterwards would follow
// them.
void SpeechResampler::Flush(std::vector<int16_t>& out)
{
    m_input.insert(m_input.end(), kHalfTaps, 0.0f);
    Produce(out);
}

void SpeechResampler::Produce(std::vector<int16_t>& out)
{
    const int taps = 2 * kHalfTaps;
    const int64_t available = m_base + static_cast<int64_t>(m_input.size());
    for (;;) {
        // Whole-number arithmetic, so the position never drifts. At 320/147, output 3 lies at 441:
        // input 1, phase 121.
        const uint64_t position = m_next * m_down;
        const int64_t i = static_cast<int64_t>(position / m_up);
        // Output between i and i + 1 reads inputs i - 15 to i + 16; it waits until the last of
        // them is there.
        if (i + kHalfTaps >= available)
            break;
        const float* w = &m_table[(position % m_up) * taps];
        const float* x = &m_input[static_cast<size_t>(i - kHalfTaps + 1 - m_base)];
        float acc = 0;
        for (int j = 0; j < taps; ++j)
            acc += w[j] * x[j];
        const long v = std::lrint(acc);
        // The filter can overshoot near full scale, and a bare cast would wrap round.
        out.push_back(static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)));
        ++m_next;
    }
    // Let go of the samples no further output looks at.
    const int64_t keepFrom = static_cast<int64_t>(m_next * m_down / m_up) - kHalfTaps + 1;
    // Erasing moves all that remains, so it is done in large batches. m_base moves along, keeping
    // indexes absolute.
    if (keepFrom - m_base > 8192) {
        m_input.erase(m_input.begin(), m_input.begin() + (keepFrom - m_base));
        m_base = keepFrom;
    }
}
