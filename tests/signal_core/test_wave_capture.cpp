#include "pulse_lines.h"
#include "wave_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qmx;
using qmx::test::waveLine;

TEST(WaveReport, FieldsAreCutByTheLayoutThatCharacterSixChooses)
{
    struct Case
    {
        const char *line;
        int32_t index, hi, wi;
    };
    const Case cases[] = {
        {"[000]: 9000, 13500", 0, 9000, 13500},        // layout A, 18 characters
        {"[0012]:  560,   1125", 12, 560, 1125},       // layout B, 20 characters
        {"[998]:99999,999999", 998, 99999, 999999},    // widest layout A values
        {"[0998]:99999,9999999", 998, 99999, 9999999}, // layout B holds a seven-digit period
        {"[001]: 56x0,  1125", 1, 0, 1125},            // a damaged field reads 0
        {"[0x1]:  560,  1125", 0, 560, 1125},          // a damaged pulse number reads 0 too
        {"[001]:  560", 1, 560, 0},                    // a short line leaves the period 0
        {"[1]", 0, 0, 0},
        {"[-01]:  560,  1125", -1, 560, 1125},
    };
    for (const Case &c : cases) {
        const WaveReportFields f = parseWaveReport(c.line);
        EXPECT_EQ(f.index, c.index) << c.line;
        EXPECT_EQ(f.hi, c.hi) << c.line;
        EXPECT_EQ(f.wi, c.wi) << c.line;
    }
}

TEST(WaveCaptureIntake, FirstTwoPulsesCreateSymbolsWithBoundsAndRoundedValues)
{
    WaveCapture c;
    ASSERT_TRUE(TakeWaveReport(c, "[000]: 9000, 13500", {20, 15}, 0));
    ASSERT_TRUE(TakeWaveReport(c, "[001]:  563,  1125", {20, 15}, 0));

    EXPECT_EQ(c.symbolCount, 2);
    EXPECT_EQ(c.hiMin[0], 7200);
    EXPECT_EQ(c.hiMax[0], 10800);
    EXPECT_EQ(c.wiMin[0], 11475);
    EXPECT_EQ(c.wiMax[0], 15525);
    EXPECT_EQ(c.symbolHi[0], 9000);
    EXPECT_EQ(c.symbolWi[0], 13500);
    EXPECT_EQ(c.hiMin[1], 450);
    EXPECT_EQ(c.hiMax[1], 675);
    EXPECT_EQ(c.wiMin[1], 956);
    EXPECT_EQ(c.wiMax[1], 1293);
    EXPECT_EQ(c.symbolHi[1], 560);
    EXPECT_EQ(c.symbolWi[1], 1120);
    EXPECT_EQ(c.symbolOf[0], 0);
    EXPECT_EQ(c.symbolOf[1], 1);
    EXPECT_EQ(c.lastIndex, 1);
    EXPECT_EQ(c.totalWi, 13500 + 1125);
}

TEST(WaveCaptureIntake, MatchedPulseAveragesTheValueAndMovesTheBounds)
{
    WaveCapture c;
    TakeWaveReport(c, waveLine(0, 1000, 2000), {20, 15}, 0);
    TakeWaveReport(c, waveLine(1, 1100, 2200), {20, 15}, 0);
    EXPECT_EQ(c.symbolCount, 1);
    EXPECT_EQ(c.symbolOf[1], 0);
    EXPECT_EQ(c.symbolHi[0], (1100 + 1000) / 2);
    EXPECT_EQ(c.symbolWi[0], (2200 + 2000) / 2);
    // Bounds follow the latest pulse, not the average.
    EXPECT_EQ(c.hiMin[0], 880);
    EXPECT_EQ(c.hiMax[0], 1320);
    EXPECT_EQ(c.wiMin[0], 1870);
    EXPECT_EQ(c.wiMax[0], 2530);
}

TEST(WaveCaptureIntake, BoundsAreStrict)
{
    struct Case
    {
        int32_t hi, wi;
        int32_t symbol;
    };
    // Symbol 0 from (1000, 1000) with rates 20/15: 800 < hi < 1200, 850 < wi < 1150.
    const Case cases[] = {
        {800, 1000, 1}, {1200, 1000, 1}, {1000, 850, 1}, {1000, 1150, 1},
        {801, 1000, 0}, {1199, 1000, 0}, {1000, 851, 0}, {1000, 1149, 0},
    };
    for (const Case &k : cases) {
        WaveCapture c;
        TakeWaveReport(c, waveLine(0, 1000, 1000), {20, 15}, 0);
        TakeWaveReport(c, waveLine(1, k.hi, k.wi), {20, 15}, 0);
        EXPECT_EQ(c.symbolOf[1], k.symbol) << k.hi << "/" << k.wi;
        EXPECT_EQ(c.symbolCount, k.symbol + 1) << k.hi << "/" << k.wi;
    }
}

TEST(WaveCaptureIntake, SeventeenthShapeGetsSymbolSixteenAndCountPassesSixteen)
{
    WaveCapture c;
    int n = 0;
    // Doubling marks and periods never fall within each other's bounds.
    for (int k = 0; k < 17; ++k)
        TakeWaveReport(c, waveLine(n++, 100 << (k % 9), 1000 << (k / 9)), {20, 15}, 0);
    EXPECT_EQ(c.symbolCount, 17);
    EXPECT_EQ(c.symbolOf[16], 16);
    EXPECT_EQ(c.symbolOf[17], 0);
    EXPECT_EQ(c.symbolHi[15], 100 << 6);
    EXPECT_EQ(c.symbolWi[15], 2000);

    // Symbols stay frozen: a known shape still matches, a new one only counts.
    TakeWaveReport(c, waveLine(n++, 100, 1000), {20, 15}, 0);
    EXPECT_EQ(c.symbolOf[17], 0);
    TakeWaveReport(c, waveLine(n++, 333, 33333), {20, 15}, 0);
    EXPECT_EQ(c.symbolOf[18], 16);
    EXPECT_EQ(c.symbolCount, 18);
    EXPECT_EQ(c.symbolHi[15], 100 << 6);
}

TEST(WaveCaptureIntake, PulseZeroRestartsSymbolsButKeepsLaterPulses)
{
    WaveCapture c;
    for (int i = 0; i < 10; ++i)
        TakeWaveReport(c, waveLine(i, 500 + 1000 * (i % 3), 5000), {20, 15}, 0);
    ASSERT_EQ(c.symbolCount, 3);
    const PulsePair kept = c.pulses[7];

    TakeWaveReport(c, waveLine(0, 9000, 13500), {20, 15}, 0);
    EXPECT_EQ(c.symbolCount, 1);
    EXPECT_EQ(c.symbolHi[0], 9000);
    EXPECT_EQ(c.symbolHi[1], 0);
    EXPECT_EQ(c.symbolWi[2], 0);
    EXPECT_EQ(c.totalWi, 13500);
    EXPECT_EQ(c.lastIndex, 0);
    EXPECT_EQ(c.symbolOf[1], 0);
    EXPECT_EQ(c.pulses[7], kept);
    EXPECT_EQ(c.symbolOf[7], 1);
}

TEST(WaveCaptureIntake, PulseWithoutCaptureIsMatchedAgainstTheOldSymbols)
{
    WaveCapture c;
    TakeWaveReport(c, waveLine(0, 9000, 13500), {20, 15}, 0);
    TakeWaveReport(c, waveLine(1, 560, 1125), {20, 15}, 0);
    TakeWaveReport(c, waveLine(40, 560, 1125), {20, 15}, 0);
    EXPECT_EQ(c.lastIndex, 40);
    EXPECT_EQ(c.symbolOf[40], 1);
    TakeWaveReport(c, waveLine(3, 560, 2250), {20, 15}, 0);
    EXPECT_EQ(c.lastIndex, 3) << "lastIndex follows the latest line, not the largest";
}

TEST(WaveCaptureIntake, IgnoredLinesChangeNothing)
{
    WaveCapture c;
    TakeWaveReport(c, waveLine(0, 9000, 13500), {20, 15}, 0);
    TakeWaveReport(c, waveLine(1, 560, 1125), {20, 15}, 0);

    struct Case
    {
        std::string line;
        int32_t dataSize;
    };
    const Case cases[] = {
        {waveLine(2, 560, 2250), 34}, // a learned result is pending
        {waveLine(0, 4500, 4500), 1}, // even pulse 0
        {"[0999]:  560,   1125", 0},  // beyond the buffer
        {"[-01]:  560,  1125", 0},
    };
    for (const Case &k : cases) {
        const WaveCapture before = c;
        EXPECT_FALSE(TakeWaveReport(c, k.line, {20, 15}, k.dataSize)) << k.line;
        EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0) << k.line;
    }

    EXPECT_TRUE(TakeWaveReport(c, "[0998]:  560,   1125", {20, 15}, 0));
    EXPECT_EQ(c.symbolOf[999], 0);
}

TEST(WaveCaptureIntake, ObserverSeesRestartAndEveryStoredPulse)
{
    struct Recorder : WaveObserver
    {
        std::vector<std::string> calls;
        void captureStarted() override { calls.push_back("start"); }
        void pulseTaken(const WaveCapture &c, int32_t index) override
        {
            calls.push_back(std::to_string(index) + ":" +
                            std::to_string(c.pulses[static_cast<size_t>(index)].hi) + ":" +
                            std::to_string(c.symbolOf[static_cast<size_t>(index)]));
        }
    } rec;
    WaveCapture c;
    TakeWaveReport(c, waveLine(0, 9000, 13500), {}, 0, &rec);
    TakeWaveReport(c, waveLine(1, 560, 1125), {}, 0, &rec);
    TakeWaveReport(c, waveLine(2, 560, 1125), {}, 5, &rec);
    TakeWaveReport(c, "[0999]:  560,   1125", {}, 0, &rec);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"start", "0:9000:0", "1:560:1"}));
}

TEST(WaveCaptureIntake, JudgeRatesAreClampedIntoZeroToHundred)
{
    // The widest values the fields hold, so that "100 ± rate" meets them at its extremes.
    const test::Pulses pulses = {{99999, 9999999}, {560, 1125}, {99999, 9999999}};
    std::vector<std::string> lines;
    for (size_t i = 0; i < pulses.size(); ++i)
        lines.push_back(waveLine(static_cast<int>(i), pulses[i].hi, pulses[i].wi, true));
    auto take = [&lines](JudgeRates rates) {
        WaveCapture c;
        for (const std::string &line : lines)
            TakeWaveReport(c, line, rates, 0);
        return c;
    };

    struct Case
    {
        int32_t given;
        int32_t clamped;
    };
    const Case cases[] = {
        {INT32_MIN, 0}, {-5, 0}, {0, 0}, {37, 37}, {100, 100}, {101, 100}, {INT32_MAX, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        LearnSession session;
        session.setJudgeRates({c.given, c.given});
        EXPECT_EQ(session.judgeRates(), (JudgeRates{c.clamped, c.clamped}));

        const WaveCapture got = take({c.given, c.given});
        const WaveCapture want = take({c.clamped, c.clamped});
        EXPECT_EQ(got.hiMin, want.hiMin);
        EXPECT_EQ(got.hiMax, want.hiMax);
        EXPECT_EQ(got.wiMin, want.wiMin);
        EXPECT_EQ(got.wiMax, want.wiMax);
        EXPECT_EQ(got.symbolOf, want.symbolOf);
        EXPECT_EQ(got.symbolCount, want.symbolCount);
    }

    // At the ends: 0 leaves open bounds no pulse fits (each makes a symbol of its own); 100
    // spans from nothing to twice the width, so the short pulse joins the long one's symbol.
    const WaveCapture none = take({INT32_MIN, -5});
    EXPECT_EQ(none.hiMin[0], 99999);
    EXPECT_EQ(none.hiMax[0], 99999);
    EXPECT_EQ(none.symbolCount, 3);
    const WaveCapture widest = take({INT32_MAX, 101});
    EXPECT_EQ(widest.symbolOf[1], 0);
    EXPECT_EQ(widest.symbolOf[2], 1);
    EXPECT_EQ(widest.hiMin[1], 0);
    EXPECT_EQ(widest.hiMax[1], 199998);
    EXPECT_EQ(widest.wiMax[1], 19999998);
}

TEST(WaveCaptureIntake, JudgeRateTextFallsBackWhenNotAnInteger)
{
    EXPECT_EQ(judgeRateFromText("25", 20), 25);
    EXPECT_EQ(judgeRateFromText(" 30 ", 20), 30);
    EXPECT_EQ(judgeRateFromText("", 20), 20);
    EXPECT_EQ(judgeRateFromText("1.5", 15), 15);
    EXPECT_EQ(judgeRateFromText("abc", 15), 15);
}
