// A learn as the board reports it: waveform lines, then an "Ave." line, through the whole
// analysis into the table, as many times as the input holds. A line "Judge <hi> <wi>" sets the
// judge rates from their edit texts. Every learn that is taken leaves a code with a count within
// the symbol array, a repeat start inside it and symbols in range, in a row that reads back from
// the saved table as it was.

#include "fuzz_check.h"
#include "lines.h"

#include "learn_intake.h"
#include "table_file.h"

#include <algorithm>
#include <set>

namespace {

using qmx::LearnEntry;

void checkLearnedRow(const qmx::LearnRow &row)
{
    const LearnEntry &e = row.entry;
    FUZZ_CHECK(e.dataCount >= 1 && e.dataCount <= LearnEntry::kMaxSymbols);
    FUZZ_CHECK(e.repeat >= 0 && e.repeat < e.dataCount);
    // 0..15, or 16 where a pulse fit no symbol: a capture that skipped pulse numbers leaves an
    // entry of an earlier capture in between, and the code keeps it as it is.
    for (int32_t i = 0; i < e.dataCount; ++i)
        FUZZ_CHECK(e.symbols[static_cast<size_t>(i)] <= qmx::WaveCapture::kSymbols);
    FUZZ_CHECK(row.frames == "1" || row.frames == "3");
}

// The file holds one hex digit per symbol, so a symbol 16 comes back as 0.
bool sameSaved(const qmx::LearnRow &a, const qmx::LearnRow &b)
{
    const LearnEntry &x = a.entry;
    const LearnEntry &y = b.entry;
    const auto count = static_cast<size_t>(x.dataCount);
    return x.carrier == y.carrier && x.dataCount == y.dataCount && x.repeat == y.repeat &&
           x.hiWidth == y.hiWidth && x.wiWidth == y.wiWidth &&
           std::equal(x.symbols.begin(), x.symbols.begin() + static_cast<long>(count),
                      y.symbols.begin(), [](uint8_t s, uint8_t t) { return (s & 0x0F) == t; }) &&
           a.frames == b.frames && a.result == b.result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text = qmx::fuzz::asText(data, size);
    qmx::LearnSession session;
    qmx::LearnTable table;
    qmx::LearnContext context;
    context.detailMode = true;
    context.cursorAuto = size % 3 != 0;
    std::set<int> learnedRows;

    for (std::string_view line : qmx::fuzz::inputLines(text)) {
        if (line.starts_with("Judge ")) {
            const std::string_view rest = line.substr(6);
            const size_t blank = rest.find(' ');
            const qmx::JudgeRates old = session.judgeRates();
            session.setJudgeRates(
                {qmx::judgeRateFromText(rest.substr(0, blank), old.hi),
                 qmx::judgeRateFromText(blank == std::string_view::npos ? std::string_view()
                                                                        : rest.substr(blank + 1),
                                        old.wi)});
            const qmx::JudgeRates now = session.judgeRates();
            FUZZ_CHECK(now.hi >= 0 && now.hi <= 100 && now.wi >= 0 && now.wi <= 100);
        } else if (line.starts_with("[")) {
            const bool pending = session.resultPending();
            const bool stored = session.TakeWaveReport(line);
            FUZZ_CHECK(!(pending && stored));
        } else if (line.starts_with("Ave.")) {
            const qmx::LearnOutcome out = session.TakeLearnReport(line, table, context);
            if (out.kind != qmx::LearnOutcome::Kind::Taken) {
                FUZZ_CHECK(out.message.has_value());
                continue;
            }
            FUZZ_CHECK(out.targetRow == context.cursorRow);
            checkLearnedRow(table.row(out.targetRow));
            learnedRows.insert(out.targetRow);
            if (out.advanceAfterLearn) {
                session.AdvanceAfterLearn();
                context.cursorRow = std::min(context.cursorRow + 1, qmx::LearnTable::kRows);
            }
        }
    }

    if (learnedRows.empty())
        return 0;
    const qmx::TableReadResult saved = qmx::parseTableFile(qmx::tableFileBytes(table), false);
    FUZZ_CHECK(saved.loaded());
    for (int r : learnedRows)
        FUZZ_CHECK(sameSaved(table.row(r), saved.table.row(r)));
    return 0;
}
