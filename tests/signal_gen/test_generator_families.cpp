// The families beyond the pulse table: bi-phase codes, fields sent MSB first, toggle bits.
// Expected frames are written out by hand from the protocols' public descriptions.

#include "ir_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qmx;
using namespace qmx::irgen;

namespace {

RenderResult renderOk(const std::string &protocol, std::vector<uint8_t> data, int32_t holdMs,
                      unsigned toggle = 0, double jitter = 0.0)
{
    PressSpec request;
    request.protocol = protocol;
    request.data = std::move(data);
    request.holdMs = holdMs;
    request.jitterPercent = jitter;
    RenderResult r = renderPress(request, toggle);
    EXPECT_TRUE(r.ok) << protocol << ": " << r.error;
    return r;
}

// The first frame as half-bit levels: 'M' for each unit of mark, 'S' for each unit of space,
// up to the first space longer than `gapUnits` (the gap after the frame, not written).
std::string levels(const std::vector<PulsePair> &pairs, double unitUs, double gapUnits = 12)
{
    std::string out;
    for (const PulsePair &p : pairs) {
        out.append(static_cast<size_t>(std::lround(p.hi / unitUs)), 'M');
        const double space = (p.wi - p.hi) / unitUs;
        if (space > gapUnits)
            break;
        out.append(static_cast<size_t>(std::lround(space)), 'S');
    }
    return out;
}

// Pulse-distance frames as '0'/'1' by the period of each pulse, from pulse `from` on, for
// `count` pulses.
std::string bitsOf(const std::vector<PulsePair> &pairs, size_t from, size_t count, int32_t oneWiUs)
{
    std::string out;
    for (size_t i = from; i < from + count && i < pairs.size(); ++i)
        out += pairs[i].wi == oneWiUs ? '1' : '0';
    return out;
}

} // namespace

TEST(IrGeneratorFamilies, BiPhaseFramesHalfBitByHalfBit)
{
    struct Case
    {
        const char *protocol;
        std::vector<uint8_t> data;
        unsigned toggle;
        double unitUs;
        const char *halfBits;
        int32_t carrier;
    };
    const std::vector<Case> cases = {
        // 1, inverted function bit 6 (0 -> 1), toggle 0, device 00101, function 110101; the
        // first bit's space half is before the first mark, so the board never sees it.
        {"RC5", {0x05, 0x35}, 0, 889, "MSMMSMSMSSMMSSMSMSMMSSMMSSM", 360},
        // Function bit 6 set: the second start bit becomes 0; toggle 1.
        {"RC5", {0x05, 0x75}, 1, 889, "MMSSMMSMSSMMSSMSMSMMSSMMSSM", 360},
        // Device 11010, then four units of space, subdevice bits 000101, function 101100.
        {"RC5X", {0x1A, 0x45, 0x2C}, 0, 889, "MMSMSSMSMMSSMMSSSSSMSMSMSSMMSSMSMMSSMSMMSM", 360},
        // Leader 6+2, start 1, mode 000, trailer (toggle 1) of two-unit halves, 0x0C, 0x5A.
        {"RC6", {0x0C, 0x5A}, 1, 444, "MMMMMMSSMSSMSMSMMMSSSMSMSMSMMSMSSMSMSMMSSMMSMSSMMSSM", 360},
        // Mode 110, trailer 0, customer 0x80, subdevice 0x0F, toggle 1, device 0000100, 0x0D.
        {"MCE",
         {0x0F, 0x04, 0x0D},
         1,
         444,
         "MMMMMMSSMSMSMSSMSSMMMSSMSMSMSMSMSMSMSMSMSMSMMSMSMSMSMSSMSMSMSMMSSMSMSMSMSMSMMSMSSMM",
         360},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " toggle " + std::to_string(c.toggle));
        const RenderResult r = renderOk(c.protocol, c.data, 0, c.toggle);
        EXPECT_EQ(levels(r.pairs, c.unitUs), c.halfBits);
        EXPECT_EQ(r.carrierTenthKHz, c.carrier);
    }
}

TEST(IrGeneratorFamilies, PulseDistanceFramesBitByBit)
{
    struct Case
    {
        const char *protocol;
        std::vector<uint8_t> data;
        unsigned toggle;
        PulsePair leader; ///< {0, 0}: none
        int32_t oneWiUs;
        const char *bits;
        int32_t markUs;
    };
    const std::vector<Case> cases = {
        // LSB first: device bits 0-3 (1001 of 11001), toggle 1, device bit 4, function 101011.
        {"THOMSON", {0x19, 0x2B}, 1, {0, 0}, 5000, "100111110101", 500},
        // Start 1, toggle 0, device 101, function 011010.
        {"RECS80", {0x05, 0x1A}, 0, {0, 0}, 158 * 48, "10101011010", 158},
        // Device 1010, function 00111100, then both inverted.
        {"RCA", {0x0A, 0x3C}, 0, {3680, 7360}, 2300, "101000111100010111000011", 460},
        // Function 101010 MSB first, subdevice 0x13 and device 0x05 LSB first.
        {"DISH", {0x2A, 0x13, 0x05}, 0, {400, 6400}, 2000, "1010101100110100", 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        const RenderResult r = renderOk(c.protocol, c.data, 0, c.toggle);
        size_t first = 0;
        if (c.leader.hi > 0) {
            EXPECT_EQ(r.pairs.at(0), c.leader);
            first = 1;
        }
        const size_t n = std::string(c.bits).size();
        EXPECT_EQ(bitsOf(r.pairs, first, n, c.oneWiUs), c.bits);
        for (size_t i = first; i <= first + n; ++i)
            EXPECT_EQ(r.pairs.at(i).hi, c.markUs) << "pulse " << i; // the stop mark too
    }
}

TEST(IrGeneratorFamilies, SplitFramesKeepTheirInnerSpaces)
{
    {
        SCOPED_TRACE("Proton: device, a mark with a 4 ms space, function; every 63 ms");
        const RenderResult r = renderOk("PROTON", {0x81, 0x0F}, 100);
        ASSERT_GE(r.pairs.size(), 2u * 19);
        EXPECT_EQ(r.pairs[0], (PulsePair{8000, 12000}));
        EXPECT_EQ(bitsOf(r.pairs, 1, 8, 2000), "10000001"); // LSB first
        EXPECT_EQ(r.pairs[9], (PulsePair{500, 4500}));
        EXPECT_EQ(bitsOf(r.pairs, 10, 8, 2000), "11110000");
        int64_t unit = 0;
        for (size_t i = 0; i < 19; ++i)
            unit += r.pairs[i].wi;
        EXPECT_EQ(unit, 63000);
        EXPECT_EQ(r.pairs[19], r.pairs[0]); // held: the whole frame again
    }
    {
        SCOPED_TRACE("Samsung 36: device, subdevice, a long space, extra, function, ~function");
        const RenderResult r = renderOk("SAMSUNG36", {0x07, 0x0E, 0x01, 0x92}, 0);
        EXPECT_EQ(r.pairs[0], (PulsePair{4500, 9000}));
        EXPECT_EQ(bitsOf(r.pairs, 1, 16, 2000), "1110000001110000");
        EXPECT_EQ(r.pairs[17], (PulsePair{500, 5000}));
        EXPECT_EQ(bitsOf(r.pairs, 18, 20, 2000), "10000100100110110110");
        EXPECT_EQ(r.pairs.size(), 1u + 16 + 1 + 20 + 1);
    }
}

TEST(IrGeneratorFamilies, HeldPressRepeatsTheFrameWithTheSameToggle)
{
    for (const char *name : {"RC5", "RC6", "RC6-6-20", "MCE", "THOMSON", "RECS80"}) {
        SCOPED_TRACE(name);
        ProtocolInfo info;
        ASSERT_TRUE(findProtocol(name, info));
        EXPECT_TRUE(info.toggles);
        const std::vector<uint8_t> data(info.fieldBits.size(), 0x03);
        const RenderResult tap = renderOk(name, data, 0, 1);
        const RenderResult held = renderOk(name, data, 500, 1);
        const RenderResult other = renderOk(name, data, 0, 0);
        // A tap is one frame; a held button sends it again and again, unchanged.
        const size_t n = tap.pairs.size();
        ASSERT_GT(held.pairs.size(), 3 * n);
        for (size_t i = 0; i + 1 < n; ++i) {
            EXPECT_EQ(held.pairs[i], tap.pairs[i]) << i;
            EXPECT_EQ(held.pairs[n + i].hi, tap.pairs[i].hi) << i;
        }
        EXPECT_NE(other.pairs, tap.pairs); // the toggle shows
    }
    ProtocolInfo rca;
    ASSERT_TRUE(findProtocol("rca", rca)); // names are case-insensitive
    EXPECT_FALSE(rca.toggles);
}

TEST(IrGeneratorFamilies, DishSendsItsLeaderOnce)
{
    const RenderResult r = renderOk("DISH", {0x2A, 0x13, 0x05}, 300);
    // 1 leader, then frames of 16 bits and a stop mark.
    ASSERT_GE(r.pairs.size(), 1u + 3 * 17);
    EXPECT_EQ((r.pairs.size() - 1) % 17, 0u);
    for (size_t i = 1; i < r.pairs.size(); i += 17) {
        EXPECT_EQ(bitsOf(r.pairs, i, 16, 2000), "1010101100110100") << i;
    }
}

TEST(IrGeneratorFamilies, TextCommandsAndFieldChecks)
{
    const PressCommand rc5 = parsePressCommand("rc5 1F 3D 250");
    ASSERT_TRUE(rc5.ok) << rc5.error;
    EXPECT_EQ(rc5.request.protocol, "RC5");
    EXPECT_EQ(rc5.request.data, (std::vector<uint8_t>{0x1F, 0x3D}));
    EXPECT_EQ(rc5.request.holdMs, 250);

    const PressCommand wide = parsePressCommand("RC5 20 3D");
    EXPECT_FALSE(wide.ok);
    EXPECT_NE(wide.error.find("5 bits wide"), std::string::npos) << wide.error;
    const PressCommand shortData = parsePressData("RC6-6-20", "12 3");
    EXPECT_FALSE(shortData.ok);
    EXPECT_NE(shortData.error.find("6 hex digits"), std::string::npos) << shortData.error;

    PressSpec bad;
    bad.protocol = "MCE";
    bad.data = {0x0F, 0x80, 0x0D}; // the device is 7 bits: bit 7 is the toggle's
    const RenderResult r = renderPress(bad);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.pairs.empty());
}

// A frame that fills its period (many one bits) is followed by at least 10 ms before the next
// one, the space it already ends with counted.
TEST(IrGeneratorFamilies, LongFramesKeepTheShortestGap)
{
    // 32 one bits: 104 ms of frame, so 4 ms would be left of the 108 ms period.
    const RenderResult nec = renderOk("NEC48-A", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 200);
    ASSERT_GE(nec.pairs.size(), 2u * 50);
    EXPECT_EQ(nec.pairs[49], (PulsePair{563, 563 + 10000}));
    EXPECT_EQ(nec.pairs[50], (PulsePair{9000, 13500}));
    const RenderResult sony = renderOk("SONY20", {0x7F, 0x1F, 0xFF}, 0);
    ASSERT_EQ(sony.pairs.size(), 3u * 21);
    EXPECT_EQ(sony.pairs[20], (PulsePair{1200, 1200 + 10000})); // 39 ms of frame, 6 ms left
}
