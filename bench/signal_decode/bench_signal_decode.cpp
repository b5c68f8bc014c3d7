// Cost of the decoder's reading of one capture at the board's limit (999 pulses), beside the
// cost of the analysis of the same capture: the detail view and qmx5 analyze pay both. Then the
// decoder on a 999-pulse capture of every protocol of the table (each must stay within a
// millisecond), and a code database file of 250 codes going into a table (within a second).

#include "code_import.h"
#include "ir_decoder.h"
#include "ir_generator.h"
#include "learn_intake.h"
#include "protocol_table.h"

#include <benchmark/benchmark.h>

#include <random>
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

// A button of every table entry held 30 s, cut at 999 pulses.
std::vector<PulsePair> entryCapture(const irtable::Entry &e)
{
    irgen::CodeSpec code;
    code.protocol = e.name;
    const irp::Parameter *d = e.parameter("D");
    const irp::Parameter *s = e.parameter("S");
    const irp::Parameter *f = e.parameter("F");
    code.device = d != nullptr ? d->min + (d->max - d->min) / 2 : 0;
    code.subdevice = s != nullptr ? s->min + (s->max - s->min) / 3 : -1;
    code.function = f != nullptr ? f->min + (f->max - f->min) / 3 : 0;
    code.holdMs = 30000;
    code.jitterPercent = 3.0;
    irgen::RenderResult r = irgen::renderCode(code);
    r.pairs.resize(std::min(r.pairs.size(), static_cast<size_t>(irgen::kMaxReportedPulses)));
    return r.pairs;
}

void BM_DecodeEveryEntry(benchmark::State &state)
{
    const irtable::Entry &e = irtable::entries()[static_cast<size_t>(state.range(0))];
    const std::vector<PulsePair> pulses = entryCapture(e);
    for (auto _ : state)
        benchmark::DoNotOptimize(irdecode::decodePulses(pulses, e.carrierTenthKHz()));
    state.SetLabel(e.name + ", " + std::to_string(pulses.size()) + " pulses: " +
                   irdecode::describe(irdecode::decodePulses(pulses, e.carrierTenthKHz())));
}
BENCHMARK(BM_DecodeEveryEntry)
    ->DenseRange(0, static_cast<int64_t>(irtable::entries().size()) - 1)
    ->Unit(benchmark::kMicrosecond);

// 250 lines of a code database file, the table's protocols in turn with random codes.
std::string databaseFile()
{
    std::mt19937 rng(250);
    std::string text = std::string(codes::kIrdbHeader) + "\n";
    const std::vector<irtable::Entry> &all = irtable::entries();
    const auto pick = [&rng](const irp::Parameter *p) -> int64_t {
        return p == nullptr ? 0 : std::uniform_int_distribution<int64_t>(p->min, p->max)(rng);
    };
    for (int i = 0; i < 250; ++i) {
        const irtable::Entry &e = all[static_cast<size_t>(i) % all.size()];
        const int64_t s = e.hasParameter("S") ? pick(e.parameter("S")) : -1;
        text += "Button " + std::to_string(i) + "," + e.name + "," +
                std::to_string(pick(e.parameter("D"))) + "," + std::to_string(s) + "," +
                std::to_string(pick(e.parameter("F"))) + "\n";
    }
    return text;
}

void BM_DatabaseFileIntoTable(benchmark::State &state)
{
    const std::string text = databaseFile();
    size_t rows = 0;
    for (auto _ : state) {
        const codes::ParsedCodes parsed = codes::parseCodes(text, codes::CodeFormat::Irdb);
        LearnTable table;
        const codes::ImportSummary summary = codes::importCodes(parsed, table, 1);
        rows = summary.rows.size();
        benchmark::DoNotOptimize(table);
    }
    state.SetLabel("250 codes, " + std::to_string(rows) + " rows filled");
}
BENCHMARK(BM_DatabaseFileIntoTable)->Unit(benchmark::kMillisecond);

} // namespace
