// The sound server output, noting in an OutputProbe everything it is told: each text
// opens a new one, which restarts the probe.
#ifndef NARRIX_TESTS_SUPPORT_PROBEDOUTPUT_H
#define NARRIX_TESTS_SUPPORT_PROBEDOUTPUT_H

#include <memory>

#include "OutputProbe.h"
#include "speech/service/SpeechSynthesis.h"

class ProbedOutput : public SpeechAudioOutput {
public:
    explicit ProbedOutput(std::shared_ptr<OutputProbe> p);
    bool Open(int sampleRate) override;
    bool Write(const int16_t* samples, size_t count) override;
    uint64_t LatencyMicros() override;
    void Drain() override { m_out->Drain(); }
    void Flush() override;
    bool Rewrite(size_t count, const int16_t* replacement, size_t replacementCount) override;
    bool Failed() override { return m_out->Failed(); }

    // Makes every channel's next text play through a ProbedOutput noting in a new
    // probe, which it returns.
    static std::shared_ptr<OutputProbe> Install();

private:
    std::shared_ptr<OutputProbe> m_p;
    std::unique_ptr<SpeechAudioOutput> m_out;
};

#endif
