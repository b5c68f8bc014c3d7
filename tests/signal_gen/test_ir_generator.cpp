#include "ir_generator.h"
#include "learn_intake.h"
#include "wave_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

using namespace qmx;
using namespace qmx::irgen;

namespace {

std::vector<PulsePair> render(const std::string &protocol, std::vector<uint8_t> data,
                              int32_t holdMs, double jitter = 0.0, uint32_t seed = 1)
{
    PressSpec request;
    request.protocol = protocol;
    request.data = std::move(data);
    request.holdMs = holdMs;
    request.jitterPercent = jitter;
    request.seed = seed;
    RenderResult r = renderPress(request);
    EXPECT_TRUE(r.ok) << protocol << ": " << r.error;
    return r.pairs;
}

// The frame's bits in sending order: each field LSB first, then the constant extension bits.
std::vector<bool> frameBits(const std::vector<uint8_t> &data, const std::vector<int> &widths,
                            unsigned ext = 0, int extBits = 0)
{
    std::vector<bool> bits;
    for (size_t f = 0; f < widths.size(); ++f)
        for (int b = 0; b < widths[f]; ++b)
            bits.push_back(((data[f] >> b) & 1) != 0);
    for (int b = 0; b < extBits; ++b)
        bits.push_back(((ext >> b) & 1U) != 0);
    return bits;
}

int64_t sumWi(const std::vector<PulsePair> &p, size_t from, size_t to)
{
    return std::accumulate(p.begin() + static_cast<std::ptrdiff_t>(from),
                           p.begin() + static_cast<std::ptrdiff_t>(to), int64_t{0},
                           [](int64_t s, const PulsePair &q) { return s + q.wi; });
}

constexpr int32_t kTimeoutUs = 150000;

struct FrameCase
{
    const char *protocol;
    std::vector<uint8_t> data;
    PulsePair leader; ///< {0, 0}: none
    PulsePair zero;
    PulsePair one;
    PulsePair stop;   ///< {0, 0}: no stop pulse (the last bit carries the gap)
    int32_t periodUs; ///< start to start; 0 when `stop.wi` holds the fixed gap
    unsigned ext = 0;
    int extBits = 0;
};

} // namespace

// The first frame of each protocol, pulse by pulse, as a board with a perfect clock measures it.
TEST(IrGeneratorTiming, FirstFrameOfEachProtocol)
{
    const std::vector<FrameCase> cases = {
        {"NEC32-A",
         {0x40, 0xBF, 0x12, 0xED},
         {9000, 13500},
         {563, 1125},
         {563, 2250},
         {563, 0},
         108000},
        {"NEC40-R",
         {0x00, 0xFF, 0x45, 0xBA, 0x12},
         {9000, 13500},
         {563, 1125},
         {563, 2250},
         {563, 0},
         108000},
        {"NEC42-A",
         {0x6E, 0x00, 0x91, 0x1F, 0x0C, 0xF3},
         {9000, 13500},
         {563, 1125},
         {563, 2250},
         {563, 0},
         108000},
        {"NEC48-R",
         {0x00, 0xFF, 0x45, 0xBA, 0x12, 0xED},
         {9000, 13500},
         {563, 1125},
         {563, 2250},
         {563, 0},
         108000},
        {"SONY12", {0x15, 0x01}, {2400, 3000}, {600, 1200}, {1200, 1800}, {0, 0}, 45000},
        {"SONY15", {0x2F, 0x1A}, {2400, 3000}, {600, 1200}, {1200, 1800}, {0, 0}, 45000},
        {"SONY20", {0x15, 0x1A, 0x5C}, {2400, 3000}, {600, 1200}, {1200, 1800}, {0, 0}, 45000},
        // 173 units of 432 µs after the stop pulse.
        {"KASEIKYO",
         {0x02, 0x20, 0x80, 0x00, 0x3D, 0xBD},
         {3456, 5184},
         {432, 864},
         {432, 1728},
         {432, 432 + 74736},
         0},
        // 90 units of 454 µs after the stop pulse.
        {"MATU22",
         {0x10, 0x21, 0x0F, 0x1E},
         {3632, 6356},
         {908, 1816},
         {908, 3632},
         {908, 908 + 40860},
         0},
        {"MATU24",
         {0x21, 0x0B, 0x1E, 0x34},
         {3632, 6356},
         {908, 1816},
         {908, 3632},
         {908, 908 + 40860},
         0},
        {"JVC16", {0x03, 0x17}, {8432, 12648}, {527, 1054}, {527, 2108}, {527, 527 + 23715}, 0},
        {"MITU16", {0x47, 0x1C}, {0, 0}, {300, 1200}, {300, 2400}, {300, 300 + 24000}, 0},
        {"SHARP15", {0x03, 0x11}, {0, 0}, {264, 1056}, {264, 2112}, {264, 264 + 43560}, 0, 1, 2},
        {"DENON", {0x04, 0x2A}, {0, 0}, {264, 1056}, {264, 2112}, {264, 264 + 43560}, 0, 0, 2},
        {"SAMSUNG32-A",
         {0x07, 0x07, 0x02, 0xFD},
         {4480, 8960},
         {560, 1120},
         {560, 2240},
         {560, 0},
         108000},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.protocol);
        ProtocolInfo info;
        ASSERT_TRUE(findProtocol(c.protocol, info));
        const std::vector<PulsePair> p = render(c.protocol, c.data, 1000);
        const std::vector<bool> bits = frameBits(c.data, info.fieldBits, c.ext, c.extBits);
        size_t i = 0;
        if (c.leader.hi > 0) {
            EXPECT_EQ(p.at(i), c.leader);
            ++i;
        }
        const size_t bitsEnd = i + bits.size();
        for (bool one : bits) {
            const PulsePair want = one ? c.one : c.zero;
            if (c.stop.hi == 0 && i + 1 == bitsEnd) { // the last bit's space runs into the gap
                EXPECT_EQ(p.at(i).hi, want.hi) << "bit " << i;
            } else {
                EXPECT_EQ(p.at(i), want) << "pulse " << i;
            }
            ++i;
        }
        if (c.stop.hi > 0) {
            EXPECT_EQ(p.at(i).hi, c.stop.hi);
            if (c.periodUs == 0) {
                EXPECT_EQ(p.at(i).wi, c.stop.wi);
            }
            ++i;
        }
        if (c.periodUs > 0) {
            EXPECT_EQ(sumWi(p, 0, i), c.periodUs);
        }
        EXPECT_EQ(p.back().wi, p.back().hi + kTimeoutUs);
    }
}

TEST(IrGeneratorTiming, NecSendsTheFrameThenRepeatCodesEvery108ms)
{
    const std::vector<PulsePair> p = render("NEC32-R", {0x40, 0xBF, 0x12, 0xED}, 300);
    // Units start at 0, 108 and 216 ms: the frame (34 pulses) and two repeat codes.
    ASSERT_EQ(p.size(), 38u);
    EXPECT_EQ(p[33], (PulsePair{563, 40500})); // 16 ones and 16 zeros: 67500 µs + stop
    EXPECT_EQ(sumWi(p, 0, 34), 108000);
    EXPECT_EQ(p[34], (PulsePair{9000, 11250}));
    EXPECT_EQ(p[35], (PulsePair{563, 96750}));
    EXPECT_EQ(p[36], (PulsePair{9000, 11250}));
    EXPECT_EQ(p[37], (PulsePair{563, 563 + kTimeoutUs}));

    // A one-second hold: units at 0, 108, ..., 972 ms.
    EXPECT_EQ(render("NEC32-R", {0x40, 0xBF, 0x12, 0xED}, 1000).size(), 34u + 9 * 2);
    // Whole frames: ten of them.
    EXPECT_EQ(render("NEC32-A", {0x40, 0xBF, 0x12, 0xED}, 1000).size(), 34u * 10);
}

TEST(IrGeneratorTiming, RepeatShapesWhileHeld)
{
    {
        SCOPED_TRACE("Sony: a tap still sends three frames, 45 ms apart");
        const std::vector<PulsePair> p = render("SONY12", {0x15, 0x01}, 0);
        ASSERT_EQ(p.size(), 3u * 13);
        EXPECT_EQ(sumWi(p, 13, 26), 45000);
        EXPECT_EQ(p[26], (PulsePair{2400, 3000}));
    }
    {
        SCOPED_TRACE("JVC: the leader only on the first frame");
        const std::vector<PulsePair> p = render("JVC16", {0x03, 0x17}, 1000);
        EXPECT_EQ(std::count_if(p.begin(), p.end(), [](PulsePair q) { return q.hi > 5000; }), 1);
        EXPECT_EQ(p[18], (PulsePair{527, 2108})); // bit 0 of 0x03 starts the second frame
        EXPECT_EQ(p[34].hi, 527);
        EXPECT_EQ(p[34].wi, p[17].wi); // the same gap after every frame
        EXPECT_EQ((p.size() - 18) % 17, 0u);
    }
    {
        SCOPED_TRACE("Samsung repeat code: leader, the first data bit, stop, every 108 ms");
        const std::vector<PulsePair> p = render("SAMSUNG32-R", {0x07, 0x07, 0x02, 0xFD}, 250);
        ASSERT_EQ(p.size(), 34u + 3 + 3);
        EXPECT_EQ(p[34], (PulsePair{4480, 8960}));
        EXPECT_EQ(p[35], (PulsePair{560, 2240})); // 0x07 starts with a one
        EXPECT_EQ(p[36].hi, 560);
        EXPECT_EQ(sumWi(p, 34, 37), 108000);
    }
    for (const auto &[name, ext] : {std::pair{"SHARP15", 1u}, std::pair{"DENON", 0u}}) {
        SCOPED_TRACE(std::string(name) + ": the copy inverts command and check bits");
        const std::vector<PulsePair> p = render(name, {0x03, 0x11}, 0);
        ASSERT_EQ(p.size(), 32u);
        const std::vector<bool> first = frameBits({0x03, 0x11}, {5, 8}, ext, 2);
        const std::vector<bool> copy =
            frameBits({0x03, static_cast<uint8_t>(~0x11)}, {5, 8}, ~ext & 3U, 2);
        for (size_t b = 0; b < 15; ++b) {
            EXPECT_EQ(p[b].wi == 2112, first[b]) << "bit " << b;
            EXPECT_EQ(p[16 + b].wi == 2112, copy[b]) << "copy bit " << b;
        }
    }
}

TEST(IrGeneratorTiming, EveryProtocolRendersAndEndsWithTheBoardTimeout)
{
    for (const std::string &name : protocolNames()) {
        SCOPED_TRACE(name);
        ProtocolInfo info;
        ASSERT_TRUE(findProtocol(name, info));
        std::vector<uint8_t> data(info.fieldBits.size(), 0x01);
        const std::vector<PulsePair> p = render(name, data, 1000);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back().wi, p.back().hi + kTimeoutUs);
        for (size_t i = 0; i < p.size(); ++i)
            ASSERT_TRUE(p[i].hi > 0 && p[i].wi > p[i].hi) << "pulse " << i;
        EXPECT_GE(sumWi(p, 0, p.size()), 1000000 - 150000); // the hold is covered
    }
}

TEST(IrGeneratorTiming, RefusesBadPresses)
{
    struct Bad
    {
        PressSpec request;
        const char *errorPart;
    };
    const std::vector<Bad> cases = {
        {{"RC7", {0x01}, 1000, 0, 1, 0}, "unknown protocol"},
        {{"NEC32-R", {0x40, 0xBF, 0x12}, 1000, 0, 1, 0}, "4 data fields"},
        {{"SONY12", {0x15, 0x20}, 1000, 0, 1, 0}, "5 bits wide"},
        {{"MATU22", {0x10, 0x40, 0x0F, 0x1E}, 1000, 0, 1, 0}, "6 bits wide"},
        // Zenith's fields S, F, D each fit, but the device says how many function bits go out.
        {{"Zenith", {0x00, 0xC8, 0x05}, 1000, 0, 1, 0},
         "Zenith: function 200 does not fit in 5 bits (device 5)"},
        {{"NEC32-R", {0x40, 0xBF, 0x12, 0xED}, -1, 0, 1, 0}, "hold time"},
        {{"NEC32-R", {0x40, 0xBF, 0x12, 0xED}, kMaxHoldMs + 1, 0, 1, 0}, "hold time"},
        {{"NEC32-R", {0x40, 0xBF, 0x12, 0xED}, 1000, 51, 1, 0}, "jitter"},
        {{"NEC32-R", {0x40, 0xBF, 0x12, 0xED}, 1000, -1, 1, 0}, "jitter"},
        {{"NEC32-R", {0x40, 0xBF, 0x12, 0xED}, 1000, 0, 1, 10000}, "carrier"},
    };
    for (const Bad &c : cases) {
        const RenderResult r = renderPress(c.request);
        EXPECT_FALSE(r.ok) << c.errorPart;
        EXPECT_TRUE(r.pairs.empty());
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    }
}

TEST(IrGeneratorJitter, SameSeedSamePulsesOtherSeedOthers)
{
    const std::vector<uint8_t> data{0x40, 0xBF, 0x12, 0xED};
    const std::vector<PulsePair> a = render("NEC32-R", data, 1000, 4.0, 7);
    EXPECT_EQ(a, render("NEC32-R", data, 1000, 4.0, 7));
    EXPECT_NE(a, render("NEC32-R", data, 1000, 4.0, 8));
    // No jitter: the seed does not matter.
    EXPECT_EQ(render("NEC32-R", data, 1000, 0.0, 7), render("NEC32-R", data, 1000, 0.0, 8));
}

TEST(IrGeneratorJitter, StaysWithinTheGivenPercentAndUsesIt)
{
    // Kaseikyo has fixed gaps, so every mark and every period compares with its nominal twin.
    const std::vector<uint8_t> data{0x02, 0x20, 0x80, 0x00, 0x3D, 0xBD};
    const std::vector<PulsePair> nominal = render("KASEIKYO", data, 3000);
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::vector<PulsePair> p = render("KASEIKYO", data, 3000, 5.0, seed);
        const size_t n = std::min(p.size(), nominal.size()) - 1; // the last differs in count
        double widest = 0;
        for (size_t i = 0; i < n; ++i) {
            const double dHi = std::abs(p[i].hi - nominal[i].hi) / double(nominal[i].hi);
            const double dWi = std::abs(p[i].wi - nominal[i].wi) / double(nominal[i].wi);
            // +1 µs of rounding on either side
            ASSERT_LE(std::abs(p[i].hi - nominal[i].hi), 0.05 * nominal[i].hi + 1) << i;
            ASSERT_LE(std::abs(p[i].wi - nominal[i].wi), 0.05 * nominal[i].wi + 1) << i;
            widest = std::max({widest, dHi, dWi});
        }
        EXPECT_GT(widest, 0.04);
    }
}

TEST(IrGeneratorLines, BothLayoutsByteExact)
{
    EXPECT_EQ(waveReportLine(0, {9000, 13500}, ReportLayout::A), "[000]: 9000, 13500");
    EXPECT_EQ(waveReportLine(7, {563, 2250}, ReportLayout::A), "[007]:  563,  2250");
    EXPECT_EQ(waveReportLine(12, {560, 1125}, ReportLayout::B), "[0012]:  560,   1125");
    EXPECT_EQ(waveReportLine(998, {563, 150563}, ReportLayout::Auto), "[998]:  563,150563");
    // A period of seven digits needs layout B.
    EXPECT_EQ(waveReportLine(5, {560, 1000000}, ReportLayout::Auto), "[0005]:  560,1000000");
    // Values beyond a column are held at what it shows.
    EXPECT_EQ(waveReportLine(1, {123456, 1000000}, ReportLayout::A), "[001]:99999,999999");
    EXPECT_EQ(waveReportLine(1, {-5, 20000000}, ReportLayout::B), "[0001]:    0,9999999");

    EXPECT_EQ(aveLine(380), "Ave. Freq: 38.0kHz");
    EXPECT_EQ(aveLine(367), "Ave. Freq: 36.7kHz");
    EXPECT_EQ(aveLine(4550), "Ave. Freq: 455.0kHz");
}

TEST(IrGeneratorLines, TheIntakeReadsBackWhatWasWritten)
{
    const std::vector<PulsePair> pairs = {{9000, 13500}, {563, 1125}, {99999, 999999}, {1, 2}};
    for (ReportLayout layout : {ReportLayout::A, ReportLayout::B}) {
        for (int i = 0; i < static_cast<int>(pairs.size()); ++i) {
            const WaveReportFields f =
                parseWaveReport(waveReportLine(i * 331, pairs[size_t(i)], layout));
            EXPECT_EQ(f.index, i * 331);
            EXPECT_EQ(f.hi, pairs[size_t(i)].hi);
            EXPECT_EQ(f.wi, pairs[size_t(i)].wi);
        }
    }
    const WaveReportFields big = parseWaveReport(waveReportLine(3, {560, 1234567}));
    EXPECT_EQ(big.wi, 1234567);

    for (int32_t carrier : {380, 367, 400, 95, 4550}) {
        const CarrierText c = parseCarrierText(aveLine(carrier));
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_EQ(c.carrier, carrier);
    }
    EXPECT_EQ(parseCarrierText(aveLine(380)).text, "38.0");
}

TEST(IrGeneratorLines, TheBoardStopsReportingAfterPulse998)
{
    const std::vector<PulsePair> many(1200, PulsePair{560, 1125});
    const std::vector<std::string> lines = reportLines(many, 380);
    ASSERT_EQ(lines.size(), size_t(kMaxReportedPulses) + 1);
    EXPECT_EQ(lines[998], "[998]:  560,  1125");
    EXPECT_EQ(lines.back(), "Ave. Freq: 38.0kHz");

    const std::vector<std::string> few = reportLines({{9000, 13500}, {563, 150563}}, 400);
    EXPECT_EQ(few, (std::vector<std::string>{"[000]: 9000, 13500", "[001]:  563,150563",
                                             "Ave. Freq: 40.0kHz"}));
}

TEST(IrGeneratorCommands, PressCommandText)
{
    PressCommand c = parsePressCommand("NEC32-R 40BF 12ED 1500");
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.request.protocol, "NEC32-R");
    EXPECT_EQ(c.request.data, (std::vector<uint8_t>{0x40, 0xBF, 0x12, 0xED}));
    EXPECT_EQ(c.request.holdMs, 1500);

    c = parsePressCommand("  sony12 15 01 ");
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.request.protocol, "SONY12");
    EXPECT_EQ(c.request.data, (std::vector<uint8_t>{0x15, 0x01}));
    EXPECT_EQ(c.request.holdMs, kDefaultHoldMs);

    c = parsePressCommand("JVC-H16 0317 0");
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.request.protocol, "JVC16");
    EXPECT_EQ(c.request.holdMs, 0);

    c = parsePressData("kaseikyo", "AA5A 8F12 16D1");
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.request.data, (std::vector<uint8_t>{0xAA, 0x5A, 0x8F, 0x12, 0x16, 0xD1}));

    const std::vector<std::pair<const char *, const char *>> bad = {
        {"", "usage"},
        {"RC7 1234", "unknown protocol"},
        {"NEC32-R 40BF12", "8 hex digits"},
        {"NEC32-R 40BF12EDAA", "8 hex digits"},
        {"NEC32-R 40BF 12EG", "not a hex digit"},
        {"NEC32-R 40BF12ED 100 200", "hold time"},
        {"NEC32-R 40BF12ED 1.5", "hold time"},
        {"NEC32-R 40BF12ED 60001", "hold time"},
        {"SONY12 15 20", "5 bits wide"},
    };
    for (const auto &[text, part] : bad) {
        c = parsePressCommand(text);
        EXPECT_FALSE(c.ok) << text;
        EXPECT_NE(c.error.find(part), std::string::npos) << text << " -> " << c.error;
    }
}

TEST(IrGeneratorCommands, RawPulsePairs)
{
    RawPairs r = parsePulsePairs("9000,13500 560,1125;\n560 150560");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pairs, (std::vector<PulsePair>{{9000, 13500}, {560, 1125}, {560, 150560}}));

    for (const char *bad : {"", "9000", "9000,13500 560", "9000,x", "560,560", "0,100",
                            "100000,200000", "560,10000000", "-5,100"}) {
        r = parsePulsePairs(bad);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.pairs.empty());
    }
}
