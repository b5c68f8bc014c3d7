// The decoder against the generator: every family, tapped and held, with jitter and both toggle
// values, must give back the device, subdevice and function it was generated with.

#include "ir_decoder.h"
#include "ir_generator.h"
#include "learn_intake.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>

namespace qmx::irdecode {
void PrintTo(const Decoded &d, std::ostream *os)
{
    *os << describe(d);
}
} // namespace qmx::irdecode

using namespace qmx;
using namespace qmx::irdecode;

namespace {

struct Case
{
    const char *protocol; ///< the generator's name
    std::vector<uint8_t> data;
    Decoded want;
};

irgen::RenderResult render(const Case &c, int32_t holdMs, double jitter, uint32_t seed,
                           unsigned toggle)
{
    irgen::PressSpec request;
    request.protocol = c.protocol;
    request.data = c.data;
    request.holdMs = holdMs;
    request.jitterPercent = jitter;
    request.seed = seed;
    irgen::RenderResult r = irgen::renderPress(request, toggle);
    EXPECT_TRUE(r.ok) << c.protocol << ": " << r.error;
    return r;
}

const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        // NEC: standard (second byte the inverse of the first) and extended.
        {"NEC32-R", {0x04, 0xFB, 0x08, 0xF7}, {"NEC", 4, -1, 8}},
        {"NEC32-R", {0x40, 0x12, 0xC5, 0x3A}, {"NEC", 0x40, 0x12, 0xC5}},
        {"NEC32-A", {0x00, 0xFF, 0x00, 0xFF}, {"NEC", 0, -1, 0}},
        {"SAMSUNG32-A", {0x07, 0x07, 0x02, 0xFD}, {"Samsung32", 7, 7, 2}},
        {"SAMSUNG32-R", {0xE0, 0xE0, 0x40, 0xBF}, {"Samsung32", 0xE0, 0xE0, 0x40}},
        {"SAMSUNG36", {0x07, 0x0E, 0x01, 0x92}, {"Samsung36", 7, 14, 0x92}},
        {"SAMSUNG36", {0xFF, 0x00, 0x0F, 0x00}, {"Samsung36", 255, 0, 0}},
        // Panasonic's maker code, then another maker's (the check nibble folded from it).
        {"KASEIKYO", {0x02, 0x20, 0x80, 0x00, 0x3D, 0xBD}, {"Panasonic", 128, 0, 61}},
        {"KASEIKYO", {0xAA, 0x5A, 0x8F, 0x12, 0x34, 0x00}, {"Kaseikyo", 8, 0x12, 0x34}},
        {"SONY12", {0x15, 0x01}, {"Sony12", 1, -1, 0x15}},
        {"SONY15", {0x7F, 0xA4}, {"Sony15", 0xA4, -1, 0x7F}},
        {"SONY20", {0x00, 0x1F, 0xFF}, {"Sony20", 31, 255, 0}},
        {"JVC16", {0x03, 0x17}, {"JVC", 3, -1, 0x17}},
        {"MITU16", {0x47, 0x1C}, {"Mitsubishi", 0x47, -1, 0x1C}},
        {"SHARP15", {0x03, 0x11}, {"Sharp", 3, -1, 0x11}},
        {"DENON", {0x1F, 0xF0}, {"Denon", 31, -1, 0xF0}},
        {"RC5", {0x1F, 0x3D}, {"RC5", 31, -1, 61}},
        {"RC5", {0x00, 0x7F}, {"RC5", 0, -1, 127}},
        {"RC5", {0x15, 0x40}, {"RC5", 21, -1, 64}},
        {"RC5X", {0x1A, 0x45, 0x2C}, {"RC5X", 26, 0x45, 0x2C}},
        {"RC5X", {0x00, 0x00, 0x3F}, {"RC5X", 0, 0, 63}},
        {"RC6", {0x00, 0x0C}, {"RC6", 0, -1, 12}},
        {"RC6", {0xFF, 0xA5}, {"RC6", 255, -1, 0xA5}},
        {"RC6-6-20", {0x80, 0x0F, 0x5C}, {"RC6-6-20", 128, 15, 0x5C}},
        {"RC6-6-32", {0x90, 0x12, 0x34, 0x56}, {"RC6-6-32", 0x34, 0x9012, 0x56}},
        {"MCE", {0x0F, 0x04, 0x0D}, {"MCE", 4, 15, 13}},
        {"MCE", {0x0F, 0x7F, 0xFF}, {"MCE", 127, 15, 255}},
        {"THOMSON", {0x19, 0x2B}, {"Thomson", 25, -1, 0x2B}},
        {"RECS80", {0x05, 0x1A}, {"RECS80", 5, -1, 0x1A}},
        {"RCA", {0x0F, 0x00}, {"RCA", 15, -1, 0}},
        {"RCA", {0x0A, 0x3C}, {"RCA", 10, -1, 0x3C}},
        {"DISH", {0x2A, 0x13, 0x05}, {"Dish", 5, 19, 42}},
        {"PROTON", {0x81, 0x0F}, {"Proton", 0x81, -1, 0x0F}},
    };
    return all;
}

} // namespace

TEST(IrDecoder, EveryFamilyTappedAndHeldWithJitterAndToggles)
{
    for (const Case &c : cases()) {
        for (int32_t holdMs : {0, 1000}) {
            for (double jitter : {0.0, 4.0, 8.0}) {
                for (unsigned toggle : {0U, 1U}) {
                    const uint32_t seed = 11 + toggle + static_cast<uint32_t>(jitter);
                    SCOPED_TRACE(std::string(c.protocol) + " hold " + std::to_string(holdMs) +
                                 " jitter " + std::to_string(jitter) + " toggle " +
                                 std::to_string(toggle));
                    const irgen::RenderResult r = render(c, holdMs, jitter, seed, toggle);
                    EXPECT_EQ(decodePulses(r.pairs, r.carrierTenthKHz), c.want)
                        << describe(decodePulses(r.pairs, r.carrierTenthKHz));
                }
            }
        }
    }
}

TEST(IrDecoder, ManySeedsAtTenPercentJitter)
{
    // Bi-phase runs of several units add up their error; the 4-unit space of RC5X and the
    // RC6 trailer are the tightest spots.
    for (const Case &c : cases()) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(std::string(c.protocol) + " seed " + std::to_string(seed));
            const irgen::RenderResult r = render(c, 0, 10.0, seed, seed % 2);
            EXPECT_EQ(decodePulses(r.pairs, r.carrierTenthKHz), c.want);
        }
    }
}

TEST(IrDecoder, RepeatCodesAndLaterFrames)
{
    const Case nec{"NEC32-R", {0x04, 0xFB, 0x08, 0xF7}, {"NEC", 4, -1, 8}};
    const irgen::RenderResult held = render(nec, 500, 3.0, 5, 0);
    ASSERT_GT(held.pairs.size(), 36u);
    {
        SCOPED_TRACE("repeat codes alone carry no device or function");
        const std::vector<PulsePair> repeats(held.pairs.begin() + 34, held.pairs.end());
        EXPECT_EQ(decodePulses(repeats, 380), std::nullopt);
    }
    {
        SCOPED_TRACE("a capture that starts inside a frame is read from the next whole one");
        const Case rc6{"RC6", {0x00, 0x0C}, {"RC6", 0, -1, 12}};
        const irgen::RenderResult r = render(rc6, 400, 3.0, 9, 1);
        const std::vector<PulsePair> late(r.pairs.begin() + 5, r.pairs.end());
        EXPECT_EQ(decodePulses(late, 360), rc6.want);
        const Case sharp{"SHARP15", {0x03, 0x11}, {"Sharp", 3, -1, 0x11}};
        const irgen::RenderResult s = render(sharp, 0, 0.0, 1, 0);
        // From the inverted copy alone: the function is inverted back.
        const std::vector<PulsePair> copy(s.pairs.begin() + 16, s.pairs.end());
        EXPECT_EQ(decodePulses(copy, 380), sharp.want);
    }
}

TEST(IrDecoder, NothingForWhatItDoesNotKnowOrBrokenFrames)
{
    EXPECT_EQ(decodePulses({}, 380), std::nullopt);
    // Families the decoder does not name, and a lone mark.
    const std::vector<Case> unknown = {
        {"NEC40-R", {0x00, 0xFF, 0x45, 0xBA, 0x12}, {}},
        {"NEC48-A", {0x00, 0xFF, 0x45, 0xBA, 0x12, 0xED}, {}},
        {"MATU24", {0x10, 0x21, 0x2F, 0x1F}, {}}, // the second pair not the inverse
    };
    for (const Case &c : unknown) {
        SCOPED_TRACE(c.protocol);
        const irgen::RenderResult r = render(c, 300, 2.0, 3, 0);
        EXPECT_EQ(decodePulses(r.pairs, r.carrierTenthKHz), std::nullopt)
            << describe(decodePulses(r.pairs, r.carrierTenthKHz));
    }
    EXPECT_EQ(decodePulses({{560, 150560}}, 380), std::nullopt);

    // RCA whose inverted function is not.
    const irgen::RenderResult badRca = render({"RCA", {0x0A, 0x3C}, {}}, 0, 0, 1, 0);
    std::vector<PulsePair> broken = badRca.pairs;
    broken[24].wi = broken[24].hi + (broken[24].wi - broken[24].hi == 920 ? 1840 : 920);
    EXPECT_EQ(decodePulses(broken, 580), std::nullopt);

    // The first frame cut in half (it ends at the first space longer than any inside it).
    for (const Case &c : cases()) {
        SCOPED_TRACE(std::string(c.protocol) + " cut");
        const irgen::RenderResult r = render(c, 0, 0.0, 1, 0);
        size_t frameEnd = 0;
        while (frameEnd + 1 < r.pairs.size() && r.pairs[frameEnd].wi - r.pairs[frameEnd].hi < 9000)
            ++frameEnd;
        std::vector<PulsePair> half(r.pairs.begin(),
                                    r.pairs.begin() + static_cast<std::ptrdiff_t>(frameEnd / 2));
        ASSERT_FALSE(half.empty());
        half.back().wi = half.back().hi + 150000; // the board's end-of-signal wait
        EXPECT_EQ(decodePulses(half, r.carrierTenthKHz), std::nullopt)
            << describe(decodePulses(half, r.carrierTenthKHz));
    }
}

// Frames the decoder once left unnamed carry a published protocol's name now: the older
// Matsushita forms are Panasonic_Old and Emerson, a 16-bit NEC function (its second byte no
// inverse) is NEC1-f16, or NEC1-y1..y3 when that byte is the function XOR 0x7F, 0xFE or 0x7E, the
// 42-bit NEC form is Aiwa, JVC repeats without their leader are JVC.
TEST(IrDecoder, FramesOfPublishedProtocolsBeyondTheOldFamilies)
{
    const std::vector<Case> named = {
        {"MATU22", {0x10, 0x20, 0x0F, 0x1F}, {"Panasonic_Old", 0x10, -1, 0x20}},
        {"MATU24", {0x10, 0x20, 0x2F, 0x1F}, {"Emerson", 0x10, -1, 0x20}},
        {"NEC32-A", {0x04, 0xFB, 0x08, 0xF0}, {"NEC1-f16", 4, -1, 0xF008}},
        {"NEC32-A", {0x04, 0xFB, 0x08, 0xF6}, {"NEC1-y2", 4, -1, 0x08}},
        {"NEC32-A", {0x04, 0x05, 0x08, 0x77}, {"NEC1-y1", 4, 5, 0x08}},
        {"NEC42-A", {0x6E, 0x00, 0x91, 0x1F, 0x0C, 0xF3}, {"Aiwa", 0x6E, 0, 0x0C}},
    };
    for (const Case &c : named) {
        SCOPED_TRACE(c.protocol);
        const irgen::RenderResult r = render(c, 300, 3.0, 3, 0);
        EXPECT_EQ(decodePulses(r.pairs, r.carrierTenthKHz), c.want);
    }
    // JVC held: the repeats alone, without the leader, still name the button.
    const irgen::RenderResult jvc = render({"JVC16", {0x03, 0x17}, {}}, 500, 3.0, 5, 0);
    const std::vector<PulsePair> repeats(jvc.pairs.begin() + 18, jvc.pairs.end());
    EXPECT_EQ(decodePulses(repeats, 380), (Decoded{"JVC", 3, -1, 0x17}));
}

TEST(IrDecoder, Text)
{
    const std::optional<Decoded> rc5 = Decoded{"RC5", 31, -1, 61};
    EXPECT_EQ(describe(rc5), "RC5 device 31 function 61");
    const std::optional<Decoded> nec = Decoded{"NEC", 64, 18, 197};
    EXPECT_EQ(describe(nec), "NEC device 64 subdevice 18 function 197");
    EXPECT_EQ(describe(std::nullopt), "none");
}

TEST(IrDecoder, ReadsTheCaptureTheBoardReported)
{
    // Through the board's report lines and the waveform intake, as a learn stores it: a long
    // hold is cut at the last reported pulse.
    const Case rc5{"RC5", {0x1F, 0x3D}, {"RC5", 31, -1, 61}};
    const irgen::RenderResult r = render(rc5, 20000, 5.0, 4, 1);
    ASSERT_GT(r.pairs.size(), static_cast<size_t>(irgen::kMaxReportedPulses));
    const std::vector<std::string> lines = irgen::reportLines(r.pairs, r.carrierTenthKHz);
    LearnSession session;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        session.TakeWaveReport(lines[i]);
    EXPECT_EQ(decodeCapture(session.capture(), r.carrierTenthKHz), rc5.want);
}

namespace {

// Random buttons of one family: generator data and the decode the published conventions give.
Case randomCase(const char *name, std::mt19937 &rng)
{
    const auto byte = [&rng](unsigned mask = 0xFF) {
        return static_cast<uint8_t>(std::uniform_int_distribution<unsigned>(0, 255)(rng) & mask);
    };
    const auto inv = [](uint8_t v) { return static_cast<uint8_t>(~v); };
    const std::string_view protocol = name; // `name` outlives the case: a literal
    if (protocol == "NEC32-A") {
        const uint8_t d = byte(), s = byte(), f = byte();
        return {name, {d, s, f, inv(f)}, {"NEC", d, s == inv(d) ? -1 : s, f}};
    }
    if (protocol == "SAMSUNG32-A") {
        const uint8_t d = byte(), s = byte(), f = byte();
        return {name, {d, s, f, inv(f)}, {"Samsung32", d, s, f}};
    }
    if (protocol == "SAMSUNG36") {
        const uint8_t d = byte(), s = byte(), e = byte(0x0F), f = byte();
        return {name, {d, s, e, f}, {"Samsung36", d, s, f}};
    }
    if (protocol == "KASEIKYO") {
        const uint8_t d = byte(), s = byte(), f = byte();
        return {
            name, {0x02, 0x20, d, s, f, static_cast<uint8_t>(d ^ s ^ f)}, {"Panasonic", d, s, f}};
    }
    if (protocol == "SONY20") {
        const uint8_t f = byte(0x7F), d = byte(0x1F), s = byte();
        return {name, {f, d, s}, {"Sony20", d, s, f}};
    }
    if (protocol == "RC5") {
        const uint8_t d = byte(0x1F), f = byte(0x7F);
        return {name, {d, f}, {"RC5", d, -1, f}};
    }
    if (protocol == "RC5X") {
        const uint8_t d = byte(0x1F), s = byte(0x7F), f = byte(0x3F);
        return {name, {d, s, f}, {"RC5X", d, s, f}};
    }
    if (protocol == "RC6") {
        const uint8_t d = byte(), f = byte();
        return {name, {d, f}, {"RC6", d, -1, f}};
    }
    if (protocol == "RC6-6-20") {
        const uint8_t d = byte(), s = byte(0x0F), f = byte();
        return {name, {d, s, f}, {"RC6-6-20", d, s, f}};
    }
    if (protocol == "MCE") {
        const uint8_t s = byte(), d = byte(0x7F), f = byte();
        return {name, {s, d, f}, {"MCE", d, s, f}};
    }
    if (protocol == "RCA") {
        const uint8_t d = byte(0x0F), f = byte();
        return {name, {d, f}, {"RCA", d, -1, f}};
    }
    if (protocol == "DISH") {
        const uint8_t f = byte(0x3F), s = byte(0x1F), d = byte(0x1F);
        return {name, {f, s, d}, {"Dish", d, s, f}};
    }
    if (protocol == "PROTON") {
        const uint8_t d = byte(), f = byte();
        return {name, {d, f}, {"Proton", d, -1, f}};
    }
    if (protocol == "THOMSON") {
        const uint8_t d = byte(0x1F), f = byte(0x3F);
        return {name, {d, f}, {"Thomson", d, -1, f}};
    }
    if (protocol == "RECS80") {
        const uint8_t d = byte(0x07), f = byte(0x3F);
        return {name, {d, f}, {"RECS80", d, -1, f}};
    }
    if (protocol == "SHARP15" || protocol == "DENON") {
        const uint8_t d = byte(0x1F), f = byte();
        return {name, {d, f}, {protocol == "DENON" ? "Denon" : "Sharp", d, -1, f}};
    }
    // JVC16, MITU16
    const uint8_t d = byte(), f = byte();
    return {name, {d, f}, {protocol == "JVC16" ? "JVC" : "Mitsubishi", d, -1, f}};
}

} // namespace

// Every value of every field, not only the hand-picked ones: no family is mistaken for another.
TEST(IrDecoder, RandomButtonsOfEveryFamily)
{
    std::mt19937 rng(2024);
    for (const char *protocol : {"NEC32-A", "SAMSUNG32-A", "SAMSUNG36", "KASEIKYO", "SONY20", "RC5",
                                 "RC5X", "RC6", "RC6-6-20", "MCE", "RCA", "DISH", "PROTON",
                                 "THOMSON", "RECS80", "SHARP15", "DENON", "JVC16", "MITU16"}) {
        for (int i = 0; i < 150; ++i) {
            const Case c = randomCase(protocol, rng);
            const uint32_t seed = static_cast<uint32_t>(i);
            SCOPED_TRACE(std::string(protocol) + " #" + std::to_string(i));
            const irgen::RenderResult r = render(c, i % 3 == 0 ? 600 : 0, 6.0, seed, seed % 2);
            ASSERT_EQ(decodePulses(r.pairs, r.carrierTenthKHz), c.want);
        }
    }
}

// The analysis has no name for RC5; the detail view keeps its Result as it was and adds the
// decoder's reading as its last line. Where both name the code, both are shown too.
TEST(IrDecoder, DetailViewAddsTheDecodedLineAndChangesNothingElse)
{
    struct Shown
    {
        const char *protocol;
        std::vector<uint8_t> data;
        const char *resultPart;
        const char *decodedLine;
    };
    const std::vector<Shown> cases = {
        {"RC5", {0x1F, 0x3D}, "Unknown (Frame size : ", "Decoded: RC5 device 31 function 61"},
        {"NEC32-R",
         {0x40, 0x12, 0xC5, 0x3A},
         "Tm:",
         "Decoded: NEC device 64 subdevice 18 function 197"},
    };
    for (const Shown &c : cases) {
        SCOPED_TRACE(c.protocol);
        irgen::PressSpec request;
        request.protocol = c.protocol;
        request.data = c.data;
        const irgen::RenderResult r = irgen::renderPress(request, 1);
        const std::vector<std::string> lines = irgen::reportLines(r.pairs, r.carrierTenthKHz);
        LearnSession session;
        LearnTable table;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            session.TakeWaveReport(lines[i]);
        const LearnOutcome out =
            session.TakeLearnReport(lines.back(), table, {1, true, false, true});
        ASSERT_EQ(out.kind, LearnOutcome::Kind::Taken);
        ASSERT_GE(out.detailLines.size(), 2u);
        EXPECT_EQ(out.detailLines.back(), c.decodedLine);
        EXPECT_EQ(out.detailLines[out.detailLines.size() - 2], "-----");
        EXPECT_EQ(table.row(1).result.rfind(c.resultPart, 0), 0u) << table.row(1).result;
    }
}

// The Result cell's tooltip reads the code the row stores: lead-in and one frame, each pulse
// its shape's representative widths. That must name the same button as the capture.
TEST(IrDecoder, StoredCodeOfEveryFamilyDecodesLikeItsCapture)
{
    for (const Case &c : cases()) {
        for (int32_t holdMs : {0, 1000}) {
            SCOPED_TRACE(std::string(c.protocol) + " hold " + std::to_string(holdMs));
            const irgen::RenderResult r = render(c, holdMs, 3.0, 21, 1);
            const std::vector<std::string> lines = irgen::reportLines(r.pairs, r.carrierTenthKHz);
            LearnSession session;
            LearnTable table;
            for (size_t i = 0; i + 1 < lines.size(); ++i)
                session.TakeWaveReport(lines[i]);
            const LearnOutcome out =
                session.TakeLearnReport(lines.back(), table, {1, true, false, false});
            ASSERT_EQ(out.kind, LearnOutcome::Kind::Taken);
            EXPECT_EQ(decodeEntry(table.row(1).entry), c.want);
        }
    }
    EXPECT_EQ(decodeEntry(LearnEntry{}), std::nullopt);
}
