// Cost of one learn at the board's limit: 999 report lines taken, then the "Ave." line analysed
// and stored (repeat search, identification, row fill).

#include "learn_intake.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using qmx::PulsePair;

std::vector<std::string> toLines(const std::vector<PulsePair> &pulses)
{
    std::vector<std::string> lines;
    char buf[64];
    for (size_t i = 0; i < pulses.size() && i < 999; ++i) {
        std::snprintf(buf, sizeof buf, "[%03zu]:%5d,%6d", i, pulses[i].hi, pulses[i].wi);
        lines.emplace_back(buf);
    }
    return lines;
}

void appendNecFrame(std::vector<PulsePair> &p, uint32_t data)
{
    p.push_back({9000, 13500});
    int32_t used = 13500;
    for (int i = 0; i < 32; ++i) {
        const int32_t wi = (data >> i) & 1 ? 2250 : 1125;
        p.push_back({560, wi});
        used += wi;
    }
    p.push_back({560, 108000 - used});
}

std::vector<std::string> necRepeatCodes()
{
    std::vector<PulsePair> p;
    appendNecFrame(p, 0xED12BF40u);
    while (p.size() < 999) {
        p.push_back({9000, 11250});
        p.push_back({560, 96750});
    }
    return toLines(p);
}

std::vector<std::string> necWholeFrames()
{
    std::vector<PulsePair> p;
    while (p.size() < 999)
        appendNecFrame(p, 0xED12BF40u);
    return toLines(p);
}

// No frame ever repeats: the repeat search tries every start and every length.
std::vector<std::string> noRepetition()
{
    std::vector<PulsePair> p;
    uint32_t x = 12345;
    for (int i = 0; i < 999; ++i) {
        x = x * 1103515245u + 12345u;
        const int k = static_cast<int>((x >> 16) % 16);
        p.push_back({100 << (k % 8), 1000 << (k / 8)});
    }
    return toLines(p);
}

void runLearn(benchmark::State &state, const std::vector<std::string> &lines)
{
    qmx::LearnTable table;
    for (auto _ : state) {
        qmx::LearnSession session;
        for (const std::string &line : lines)
            session.TakeWaveReport(line);
        qmx::LearnOutcome out =
            session.TakeLearnReport("Ave.Carry: 38.0kHz", table, {1, true, true, true});
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}

void BM_Learn999NecRepeatCodes(benchmark::State &state)
{
    runLearn(state, necRepeatCodes());
}
void BM_Learn999NecWholeFrames(benchmark::State &state)
{
    runLearn(state, necWholeFrames());
}
void BM_Learn999NoRepetition(benchmark::State &state)
{
    runLearn(state, noRepetition());
}

} // namespace

BENCHMARK(BM_Learn999NecRepeatCodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Learn999NecWholeFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Learn999NoRepetition)->Unit(benchmark::kMillisecond);
