// Cost of the decoder's reading of one capture at the board's limit (999 pulses), beside the
// cost of the analysis of the same capture: the detail view and qmx5 analyze pay both.

#include "ir_decoder.h"
#include "ir_generator.h"
#include "learn_intake.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace qmx;

// A long press, cut where the board stops reporting.
std::vector<PulsePair> longPress(const char *protocol, std::vector<uint8_t> data)
{
    irgen::PressSpec request;
    request.protocol = protocol;
    request.data = std::move(data);
    request.holdMs = 30000;
    request.jitterPercent = 3.0;
    irgen::RenderResult r = irgen::renderPress(request);
    r.pairs.resize(std::min(r.pairs.size(), static_cast<size_t>(irgen::kMaxReportedPulses)));
    return r.pairs;
}

// RC5: the first frame decodes. NEC 48: no family fits, so every frame start is tried with
// every family, the decoder's worst case.
const std::vector<PulsePair> &capture(int which)
{
    static const std::vector<PulsePair> rc5 = longPress("RC5", {0x1F, 0x3D});
    static const std::vector<PulsePair> nec48 =
        longPress("NEC48-A", {0x00, 0xFF, 0x45, 0xBA, 0x12, 0xED});
    return which == 0 ? rc5 : nec48;
}

void BM_Decode(benchmark::State &state)
{
    const std::vector<PulsePair> &pulses = capture(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(irdecode::decodePulses(pulses, 360));
    state.SetLabel(state.range(0) == 0 ? "RC5, decoded" : "NEC48, nothing found");
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1);

// The analysis of the same capture, as a learn runs it: the baseline to compare with.
void BM_Analyse(benchmark::State &state)
{
    const std::vector<PulsePair> &pulses = capture(static_cast<int>(state.range(0)));
    const std::vector<std::string> lines = irgen::reportLines(pulses, 360);
    LearnSession session;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        session.TakeWaveReport(lines[i]);
    for (auto _ : state)
        benchmark::DoNotOptimize(analyseCapture(session.capture()));
    state.SetLabel(state.range(0) == 0 ? "RC5" : "NEC48");
}
BENCHMARK(BM_Analyse)->Arg(0)->Arg(1);

} // namespace
