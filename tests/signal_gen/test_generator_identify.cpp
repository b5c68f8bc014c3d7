// Real-looking presses, fed line by line to the learned-code intake: does the analysis name
// what remotes actually send?

#include "ir_generator.h"
#include "learn_intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace qmx;
using namespace qmx::irgen;

namespace {

struct Expected
{
    const char *protocol;
    std::vector<uint8_t> data;
    const char *name;
    const char *dataText;
};

struct Learned
{
    LearnOutcome::Kind kind = LearnOutcome::Kind::Error;
    std::string name;
    std::string dataText;
    std::string result;
};

Learned learn(const PressSpec &request)
{
    const RenderResult r = renderPress(request);
    EXPECT_TRUE(r.ok) << r.error;
    LearnSession session;
    LearnTable table;
    const std::vector<std::string> lines = reportLines(r.pairs, r.carrierTenthKHz);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(session.TakeWaveReport(lines[i])) << lines[i];
    LearnContext context;
    context.cursorRow = 1;
    const LearnOutcome out = session.TakeLearnReport(lines.back(), table, context);
    return {out.kind, out.id.name, out.id.dataText, table.row(1).result};
}

PressSpec press(const Expected &e, double jitter, uint32_t seed)
{
    PressSpec request;
    request.protocol = e.protocol;
    request.data = e.data;
    request.holdMs = 1000;
    request.jitterPercent = jitter;
    request.seed = seed;
    return request;
}

std::string trace(const Expected &e, double jitter, uint32_t seed)
{
    return std::string(e.protocol) + " jitter " + std::to_string(jitter) + "% seed " +
           std::to_string(seed);
}

// A repeat code's leader (9000 µs mark, 2250 µs space: period 11250 µs) is only 17 % shorter
// than the frame leader's period (13500 µs), and symbol 0's period bounds follow its one pulse
// at ±15 % (the default judge rate). A frame leader measured about 2 % short lets the repeat
// leaders join symbol 0; pulse 34 then holds symbol 0 and the whole-frame rule, tried first,
// names the code as if the frame were repeated whole. The data text stays right.
std::string wholeFrameTwin(const std::string &name)
{
    static const std::vector<std::pair<std::string, std::string>> twins = {
        {"NEC32-R", "NEC32-A"}, {"NEC40-R", "NEC40-A"},     {"NEC42R", "NEC42A"},
        {"NEC48-R", "NEC48-A"}, {"NEC-SAM-R", "NEC-SAM-A"},
    };
    for (const auto &[r, a] : twins)
        if (r == name)
            return a;
    return name;
}

// Data fields in sending order; the expected data text is what the analysis shows: bytes of
// eight bits taken least significant first (SONY: the 7-bit command moved behind the rest,
// MATU: groups of 5/6 bits), only the first frame.
const std::vector<Expected> kNamed = {
    {"NEC32-R", {0x00, 0xFF, 0x45, 0xBA}, "NEC32-R", "00FF 45BA"},
    {"NEC32-R", {0x80, 0x7F, 0x1C, 0xE3}, "NEC32-R", "807F 1CE3"},
    {"NEC32-R", {0x40, 0xBF, 0x12, 0xED}, "TOSHIBA", "40BF 12ED"},
    {"NEC32-R", {0x04, 0xFB, 0x08, 0xF7}, "NEC-SAM-R", "04FB 08F7"},
    {"NEC32-A", {0x00, 0xFF, 0x45, 0xBA}, "NEC32-A", "00FF 45BA"},
    {"NEC32-A", {0x83, 0x41, 0x02, 0xFD}, "VELMOR", "8341 02FD"},
    {"NEC32-A", {0x04, 0xFB, 0x08, 0xF7}, "NEC-SAM-A", "04FB 08F7"},
    {"NEC40-R", {0x00, 0xFF, 0x45, 0xBA, 0x12}, "NEC40-R", "00FF 45BA 12"},
    {"NEC40-A", {0x00, 0xFF, 0x45, 0xBA, 0x12}, "NEC40-A", "00FF 45BA 12"},
    {"NEC42-R", {0x20, 0x0E, 0xDF, 0x11, 0x12, 0xED}, "NEC42R", "20EE 3B4A B403"},
    {"NEC42-A", {0x20, 0x0E, 0xDF, 0x11, 0x12, 0xED}, "NEC42A", "20EE 3B4A B403"},
    // Custom code 0x6E20 as the analysis reads it (first two bytes received).
    {"NEC42-R", {0x6E, 0x00, 0x91, 0x1F, 0x0C, 0xF3}, "NEC42R", "6E20 F233 CC03"},
    {"NEC42-A", {0x6E, 0x00, 0x91, 0x1F, 0x0C, 0xF3}, "NEC42A", "6E20 F233 CC03"},
    {"NEC48-R", {0x00, 0xFF, 0x45, 0xBA, 0x12, 0xED}, "NEC48-R", "00FF 45BA 12ED"},
    {"NEC48-A", {0x00, 0xFF, 0x45, 0xBA, 0x12, 0xED}, "NEC48-A", "00FF 45BA 12ED"},
    {"SONY12", {0x15, 0x01}, "SONY12", "01 15"},
    {"SONY12", {0x12, 0x01}, "SONY12", "01 12"},
    {"SONY12", {0x15, 0x00}, "SONY12", " 15"}, // a zero address adds nothing
    {"SONY15", {0x2F, 0x1A}, "SONY15", "1A 2F"},
    {"SONY20", {0x15, 0x1A, 0x5C}, "SONY20", "9A0B 15"},
    {"KASEIKYO", {0x02, 0x20, 0x80, 0x00, 0x3D, 0xBD}, "KASEIKYO", "0220 8000 3DBD"},
    {"KASEIKYO", {0x02, 0x20, 0xA0, 0x00, 0x14, 0xB4}, "KASEIKYO", "0220 A000 14B4"},
    {"KASEIKYO", {0xAA, 0x5A, 0x8F, 0x12, 0x16, 0xD1}, "SHARP48", "AA5A 8F12 16D1"},
    {"MATU22", {0x10, 0x21, 0x0F, 0x1E}, "MATU22", "1021"},
    {"MATU22", {0x03, 0x05, 0x1C, 0x3A}, "MATU22", "0305"},
    {"MATU24", {0x21, 0x0B, 0x1E, 0x34}, "MATU24", "210B"},
    {"JVC16", {0x03, 0x17}, "JVC-H16", "0317"},
    {"JVC16", {0xC1, 0x0A}, "JVC-H16", "C10A"},
    {"MITU16", {0x47, 0x1C}, "MITU16", "471C"},
    {"MITU16", {0x8A, 0x35}, "MITU16", "8A35"},
    // The name follows the symbol of the last check bit against that of address bit 0 (DENON
    // when they agree), not the check bits the remote sends: an odd address names SHARP15, an
    // even one DENON, for either kind of remote.
    {"SHARP15", {0x03, 0x11}, "SHARP15", "0311"},
    {"SHARP15", {0x02, 0x11}, "DENON", "0211"},
    {"DENON", {0x04, 0x2A}, "DENON", "042A"},
    {"DENON", {0x01, 0x2A}, "SHARP15", "012A"},
    {"SAMSUNG32-A", {0x07, 0x07, 0x02, 0xFD}, "SAMSUNG-A", "0707 02FD"},
    {"SAMSUNG32-A", {0xE0, 0xE0, 0x40, 0xBF}, "SAMSUNG-A", "E0E0 40BF"},
};

} // namespace

TEST(GeneratorIdentify, OneSecondHoldWithoutJitter)
{
    for (const Expected &e : kNamed) {
        SCOPED_TRACE(trace(e, 0, 1));
        const Learned got = learn(press(e, 0.0, 1));
        ASSERT_EQ(got.kind, LearnOutcome::Kind::Taken);
        EXPECT_EQ(got.name, e.name);
        EXPECT_EQ(got.dataText, e.dataText);
        EXPECT_EQ(got.result, "Tm:" + std::string(e.name) +
                                  std::string(10 - std::min<size_t>(10, strlen(e.name)), ' ') +
                                  " d:" + e.dataText);
    }
}

TEST(GeneratorIdentify, OneSecondHoldWithThreePercentJitter)
{
    int readAsWholeFrames = 0;
    for (const Expected &e : kNamed) {
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(trace(e, 3, seed));
            const Learned got = learn(press(e, 3.0, seed));
            ASSERT_EQ(got.kind, LearnOutcome::Kind::Taken);
            EXPECT_EQ(got.dataText, e.dataText);
            if (got.name != e.name) {
                EXPECT_EQ(got.name, wholeFrameTwin(e.name));
                ++readAsWholeFrames;
            }
        }
    }
    // Seeds 7 and 8 of NEC32-R and seed 2 of NEC40-R are among those read as whole frames.
    EXPECT_GT(readAsWholeFrames, 0);
}

TEST(GeneratorIdentify, NecRepeatCodesReadAsWholeFramesWhenTheLeaderIsMeasuredShort)
{
    const Expected nec{"NEC32-R", {0x00, 0xFF, 0x45, 0xBA}, "NEC32-R", "00FF 45BA"};
    EXPECT_EQ(learn(press(nec, 3.0, 7)).name, "NEC32-A");

    // Without jitter: only the frame leader's period 2 % short (13200 instead of 13500 µs).
    RenderResult r = renderPress(press(nec, 0.0, 1));
    ASSERT_TRUE(r.ok);
    r.pairs[0].wi = 13200;
    LearnSession session;
    LearnTable table;
    const std::vector<std::string> lines = reportLines(r.pairs, r.carrierTenthKHz);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        session.TakeWaveReport(lines[i]);
    const LearnOutcome out = session.TakeLearnReport(lines.back(), table, LearnContext{});
    EXPECT_EQ(session.capture().symbolOf[34], 0); // the first repeat leader joined the leader
    EXPECT_EQ(out.id.name, "NEC32-A");
    EXPECT_EQ(out.id.dataText, "00FF 45BA");
}

// Samsung remotes repeat with the leader, the first data bit and a stop pulse (three pulses).
// The analysis names SAMSUNG-R only for a two-pulse repeat code (lead-in plus frame of 36
// pulses); this capture gives 37, no family names it, and the code is stored as "Unknown".
TEST(GeneratorIdentify, SamsungRepeatCodeIsNotNamed)
{
    for (const Expected &e : {Expected{"SAMSUNG32-R", {0x07, 0x07, 0x02, 0xFD}, "Unknown", ""},
                              Expected{"SAMSUNG32-R", {0xE0, 0xE0, 0x40, 0xBF}, "Unknown", ""}}) {
        for (double jitter : {0.0, 3.0}) {
            SCOPED_TRACE(trace(e, jitter, 5));
            const Learned got = learn(press(e, jitter, 5));
            ASSERT_EQ(got.kind, LearnOutcome::Kind::Taken);
            EXPECT_EQ(got.name, "Unknown");
            EXPECT_EQ(got.result, "Unknown (Frame size : 37Bits)");
        }
    }
}
