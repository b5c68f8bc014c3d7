// Waveform report lines into the capture: every line either is refused or lands as the pulse
// its fields name, with a symbol in range, whatever the judge rates; the analysis then runs on
// the capture they left.

#include "fuzz_check.h"
#include "lines.h"

#include "code_analysis.h"
#include "wave_capture.h"

namespace {

class CheckingObserver : public qmx::WaveObserver
{
public:
    void captureStarted() override { ++starts; }
    void pulseTaken(const qmx::WaveCapture &capture, int32_t index) override
    {
        FUZZ_CHECK(index >= 0 && index <= qmx::WaveCapture::kLastStoredIndex);
        FUZZ_CHECK(capture.lastIndex == index);
        ++taken;
    }
    int starts = 0;
    int taken = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text = qmx::fuzz::asText(data, size);
    // Rates beyond 0..100 too: edits and the settings file hand them over unchecked.
    const qmx::JudgeRates rates{static_cast<int32_t>(size % 181) - 40,
                                static_cast<int32_t>(size % 163) - 30};

    qmx::WaveCapture capture;
    CheckingObserver observer;
    int stored = 0;
    for (std::string_view line : qmx::fuzz::inputLines(text)) {
        const qmx::WaveReportFields f = qmx::parseWaveReport(line);
        const int32_t countBefore = capture.symbolCount;
        const bool taken = qmx::TakeWaveReport(capture, line, rates, 0, &observer);
        FUZZ_CHECK(taken == (f.index >= 0 && f.index <= qmx::WaveCapture::kLastStoredIndex));
        if (!taken)
            continue;
        ++stored;
        const auto n = static_cast<size_t>(f.index);
        FUZZ_CHECK(capture.pulses[n] == (qmx::PulsePair{f.hi, f.wi}));
        FUZZ_CHECK(capture.symbolOf[n] >= 0 && capture.symbolOf[n] <= qmx::WaveCapture::kSymbols);
        FUZZ_CHECK(capture.symbolCount >= (f.index == 0 ? 0 : countBefore));

        // A pending learned result holds the capture still.
        FUZZ_CHECK(!qmx::TakeWaveReport(capture, line, rates, 1));
    }
    FUZZ_CHECK(observer.taken == stored);

    const qmx::Analysis analysis = qmx::analyseCapture(capture);
    FUZZ_CHECK(analysis.repeat.dataSize >= 1 && analysis.repeat.dataSize <= capture.lastIndex + 1);
    FUZZ_CHECK(!analysis.id.resultText.empty());
    return 0;
}
