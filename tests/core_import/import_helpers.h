#pragma once

#include "code_import.h"
#include "ir_generator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qmx::testing {

/// The row that learning a press of the generator gives, as the simulated board sends it.
inline LearnRow learnedPress(const std::string &protocol, std::vector<uint8_t> data)
{
    irgen::PressSpec request;
    request.protocol = protocol;
    request.data = std::move(data);
    const irgen::RenderResult r = irgen::renderPress(request);
    EXPECT_TRUE(r.ok) << r.error;
    LearnSession session;
    LearnTable table;
    const std::vector<std::string> lines = irgen::reportLines(r.pairs, r.carrierTenthKHz);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        session.TakeWaveReport(lines[i]);
    LearnContext context;
    context.learningMsg = false;
    const LearnOutcome out = session.TakeLearnReport(lines.back(), table, context);
    EXPECT_EQ(out.kind, LearnOutcome::Kind::Taken);
    return table.row(1);
}

/// Same Result, symbols, Frames and repeat; carrier within `carrierPercent` and every width
/// within `widthUs`.
inline void expectSameCode(const LearnRow &got, const LearnRow &want, int widthUs,
                           int carrierPercent = 0)
{
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_LE(std::abs(got.entry.carrier - want.entry.carrier) * 100,
              want.entry.carrier * carrierPercent);
    EXPECT_EQ(got.entry.dataCount, want.entry.dataCount);
    EXPECT_EQ(got.entry.repeat, want.entry.repeat);
    EXPECT_EQ(symbolDigits(got.entry), symbolDigits(want.entry));
    for (size_t k = 0; k < LearnEntry::kPairs; ++k) {
        EXPECT_LE(std::abs(got.entry.hiWidth[k] - want.entry.hiWidth[k]), widthUs) << "hi " << k;
        EXPECT_LE(std::abs(got.entry.wiWidth[k] - want.entry.wiWidth[k]), widthUs) << "wi " << k;
    }
}

} // namespace qmx::testing
