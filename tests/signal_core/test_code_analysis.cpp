#include "code_analysis.h"
#include "pulse_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qmx;
using namespace qmx::test;

namespace {

// A capture made directly from a symbol sequence, for the repeat search alone.
WaveCapture symbolCapture(const std::vector<int32_t> &symbols, int32_t periodUs = 1000)
{
    WaveCapture c;
    for (size_t i = 0; i < symbols.size(); ++i)
        c.symbolOf[i] = symbols[i];
    c.lastIndex = static_cast<int32_t>(symbols.size()) - 1;
    c.symbolWi.fill(periodUs);
    return c;
}

std::vector<int32_t> times(const std::vector<int32_t> &block, int n)
{
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<int32_t> concat(std::vector<int32_t> a, const std::vector<int32_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(FindRepeat, SequencesOfTheWorkedExamples)
{
    struct Case
    {
        const char *what;
        std::vector<int32_t> symbols;
        int32_t periodUs;
        RepeatInfo expected; // dataSize, repeatStart, frames
    };
    const Case cases[] = {
        {"0123 six times", times({0, 1, 2, 3}, 6), 1000, {4, 0, 4}},
        {"0123 five times: three matches only", times({0, 1, 2, 3}, 5), 1000, {20, 0, 1}},
        {"lead-in 0123, then 45 six times",
         concat({0, 1, 2, 3}, times({4, 5}, 6)),
         1000,
         {6, 4, 4}},
        {"one short pulse eight times", times({0}, 8), 19999, {8, 0, 1}},
        {"one long pulse eight times", times({0}, 8), 20000, {1, 0, 5}},
        {"a single pulse", {0}, 1000, {1, 0, 1}},
        {"no repetition", {0, 1, 2, 3, 4, 5, 6}, 1000, {7, 0, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindRepeat(symbolCapture(c.symbols, c.periodUs)), c.expected) << c.what;
}

TEST(FindRepeat, RunOfTheNoSymbolMarkIsNeverAFrame)
{
    WaveCapture c = symbolCapture(times({16}, 8), 30000);
    c.hiMin.fill(30000); // whatever lies beyond the symbol table must not be read as a period
    EXPECT_EQ(FindRepeat(c), (RepeatInfo{8, 0, 1}));
}

TEST(FindRepeat, WholeNecFrameNeedsSixCopiesToBeSeenRepeating)
{
    const Pulses frame = necFrame({0x00, 0xFF, 0x12, 0xED});
    EXPECT_EQ(FindRepeat(captureOf(repeated(frame, 5))), (RepeatInfo{170, 0, 1}));
    EXPECT_EQ(FindRepeat(captureOf(repeated(frame, 6))), (RepeatInfo{34, 0, 4}));
}

TEST(FormatTiming, BoundsPerFamily)
{
    struct Case
    {
        int family;
        FormatTiming t;
    };
    const Case cases[] = {
        {0, {2070, 2530, 2574, 3146, 480, 720, 928, 1392, 976, 1464, 1424, 2136}},
        {1, {3060, 3740, 4590, 5610, 376, 564, 680, 1020, 376, 564, 1360, 2040}},
        {2, {3060, 3740, 5940, 7260, 720, 1080, 1344, 2016, 720, 1080, 2672, 4008}},
        {3, {8100, 9900, 10800, 16200, 448, 784, 900, 1350, 448, 784, 1800, 2700}},
        {4, {}},
        {5, {7560, 9240, 11160, 13640, 448, 672, 832, 1248, 448, 672, 1696, 2544}},
        {6, {0, 0, 0, 0, 240, 360, 976, 1464, 240, 360, 1952, 2928}},
        {7, {0, 0, 0, 0, 448, 672, 832, 1248, 448, 672, 1696, 2544}},
        {8, {0, 0, 0, 0, 210, 560, 848, 1272, 210, 560, 1600, 2400}},
        {15, {}},
        {23, {4050, 4950, 8100, 9900, 448, 672, 900, 1350, 448, 672, 1800, 2700}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SetFormatTiming(c.family), c.t) << "family " << c.family;
}

TEST(FormatNames, AllFiftyInTheirPlaces)
{
    EXPECT_EQ(FormatNames[0], "SONY12");
    EXPECT_EQ(FormatNames[10], "NEC32-R");
    EXPECT_EQ(FormatNames[21], "kzn-ID");
    EXPECT_EQ(FormatNames[38], "SHARP48");
    EXPECT_EQ(FormatNames[48], "KANON-Rep");
    EXPECT_EQ(FormatNames[49], "Unknown");
    for (std::string_view name : FormatNames)
        EXPECT_FALSE(name.empty());
}

TEST(IdentifyFormat, NamesAndDecodesCommonCaptures)
{
    struct Case
    {
        const char *what;
        Pulses pulses;
        const char *result;
        int32_t dataSize;
    };
    const std::vector<uint8_t> tv{0x40, 0xBF, 0x12, 0xED};
    Pulses sony12 = repeated(sonyFrame(0x15, 0x01, 5), 8);
    Pulses sony12Zero = repeated(sonyFrame(0x15, 0x00, 5), 8);
    Pulses sony12HighBit = repeated(sonyFrame(0x15, 0x11, 5), 8);
    Pulses sony15 = repeated(sonyFrame(0x2A, 0x97, 8), 8);
    Pulses sony20 = repeated(sonyFrame(0x15, 0x3A | (0x0C << 8), 13), 8);

    auto kaseikyoFrames = [](const std::vector<uint8_t> &bytes) {
        const PulsePair zero{432, 864}, one{432, 1728};
        Pulses frame{{3456, 5184}};
        appendBits(frame, bytes, 8, zero, one);
        frame.push_back({432, 74000});
        return repeated(frame, 6);
    };
    const Pulses sharp48 = kaseikyoFrames({0xAA, 0x5A, 0x8F, 0x12, 0x34, 0x56});
    const Pulses kaseikyo = kaseikyoFrames({0xAE, 0x5A, 0x8F, 0x12, 0x34, 0x56});

    const Case cases[] = {
        {"NEC with repeat codes", necWithRepeatCodes({0x00, 0xFF, 0x80, 0x7F}, 9),
         "Tm:NEC32-R    d:00FF 807F", 36},
        {"NEC with repeat codes, custom code 40BF", necWithRepeatCodes(tv, 9),
         "Tm:TOSHIBA    d:40BF 12ED", 36},
        {"NEC with repeat codes, custom code 04FB", necWithRepeatCodes({0x04, 0xFB, 0x08, 0xF7}, 9),
         "Tm:NEC-SAM-R  d:04FB 08F7", 36},
        {"SONY12", sony12, "Tm:SONY12     d:01 15", 13},
        {"SONY12 with a zero address", sony12Zero, "Tm:SONY12     d: 15", 13},
        {"SONY12, last bit a one", sony12HighBit, "Tm:SONY12     d:11 15", 13},
        {"SONY15", sony15, "Tm:SONY15     d:97 2A", 16},
        {"SONY20", sony20, "Tm:SONY20     d:3A0C 15", 21},
        {"SHARP48", sharp48, "Tm:SHARP48    d:AA5A 8F12 3456", 50},
        {"KASEIKYO", kaseikyo, "Tm:KASEIKYO   d:AE5A 8F12 3456", 50},
    };
    for (const Case &c : cases) {
        const Analysis a = analyseCapture(captureOf(c.pulses));
        EXPECT_EQ(a.id.resultText, c.result) << c.what;
        EXPECT_EQ(a.repeat.dataSize, c.dataSize) << c.what;
        EXPECT_TRUE(a.id.identified) << c.what;
        EXPECT_TRUE(a.id.drawLabel) << c.what;
    }
}

TEST(IdentifyFormat, LogicRowHoldsEveryDecodedBit)
{
    const Analysis a = analyseCapture(captureOf(necWithRepeatCodes({0x01, 0xFE, 0x80, 0x7F}, 9)));
    ASSERT_EQ(a.id.logic.size(), 32u);
    EXPECT_EQ(a.id.logic[0], (LogicCell{1, true}));
    EXPECT_EQ(a.id.logic[1], (LogicCell{2, false}));
    EXPECT_EQ(a.id.logic[8], (LogicCell{9, false}));
    EXPECT_EQ(a.id.logic[9], (LogicCell{10, true}));
    EXPECT_EQ(a.id.logic[31], (LogicCell{32, false}));
}

TEST(IdentifyFormat, WholeFrameNecShowsTwoDifferentFramesButNeverAThird)
{
    Pulses p = necFrame({0x00, 0xFF, 0x12, 0xED});
    const Pulses second = repeated(necFrame({0x00, 0xFF, 0x34, 0xCB}), 5);
    p.insert(p.end(), second.begin(), second.end());
    const Pulses third = necFrame({0x00, 0xFF, 0x56, 0xA9});
    p.insert(p.end(), third.begin(), third.end());

    const Analysis a = analyseCapture(captureOf(p));
    EXPECT_EQ(a.id.resultText, "Tm:NEC32-A    d:00FF 12ED 00FF 34CB");
    // Walking frame by frame skips each stop pulse and the following leader.
    ASSERT_FALSE(a.id.logic.empty());
    EXPECT_EQ(a.id.logic[32].pulse, 35);

    const Analysis same = analyseCapture(captureOf(repeated(necFrame({0x83, 0x41, 1, 0xFE}), 6)));
    EXPECT_EQ(same.id.resultText, "Tm:VELMOR     d:8341 01FE");
}

TEST(IdentifyFormat, NecTimingWinsOverJvcWhenNecCanNameTheFrame)
{
    // Marks and periods that fit both the NEC and the JVC families.
    const Pulses both = necWithRepeatCodes({0x00, 0xFF, 0x80, 0x7F}, 9, {8700, 13000});
    const WaveCapture c = captureOf(both);
    ASSERT_TRUE(MatchSymbols(c, SetFormatTiming(3)));
    ASSERT_TRUE(MatchSymbols(c, SetFormatTiming(5)));
    EXPECT_EQ(analyseCapture(c).id.resultText, "Tm:NEC32-R    d:00FF 807F");

    // A JVC frame fits the NEC timing too, but only the JVC family recognises its shape.
    const PulsePair zero{560, 1050}, one{560, 2100};
    Pulses jvc{{8400, 12600}};
    appendBits(jvc, {0x03, 0x17}, 8, zero, one);
    jvc.push_back({560, 20000});
    for (int r = 0; r < 6; ++r) {
        appendBits(jvc, {0x03, 0x17}, 8, zero, one);
        jvc.push_back({560, 20000});
    }
    const WaveCapture j = captureOf(jvc);
    ASSERT_TRUE(MatchSymbols(j, SetFormatTiming(3)));
    EXPECT_EQ(analyseCapture(j).id.resultText, "Tm:JVC-H16    d:0317");
}

TEST(IdentifyFormat, LeaderlessAndSamsungFamilies)
{
    struct Case
    {
        const char *what;
        Pulses pulses;
        const char *result;
    };
    Pulses sharp;
    {
        const PulsePair zero{320, 1000}, one{320, 2000};
        Pulses f;
        for (int i = 0; i < 15; ++i)
            f.push_back((0x0321 >> i) & 1 ? one : zero);
        f.push_back({320, 40000});
        Pulses inverted;
        for (int i = 0; i < 15; ++i)
            inverted.push_back(i < 5 ? f[static_cast<size_t>(i)]
                                     : (f[static_cast<size_t>(i)].wi == 1000 ? one : zero));
        inverted.push_back({320, 40000});
        for (int r = 0; r < 5; ++r) {
            sharp.insert(sharp.end(), f.begin(), f.end());
            sharp.insert(sharp.end(), inverted.begin(), inverted.end());
        }
    }
    Pulses samsungRepeat = necWithRepeatCodes({0x07, 0x07, 0x02, 0xFD}, 9, {4500, 9000});
    Pulses samsungWhole = repeated(necFrame({0x07, 0x07, 0x02, 0xFD}, {4500, 9000}), 8);

    const Case cases[] = {
        {"SHARP15 (data ends before the expansion bits)", sharp, "Tm:SHARP15    d:0119"},
        {"Samsung with repeat codes", samsungRepeat, "Tm:SAMSUNG-R  d:0707 02FD"},
        {"Samsung whole frames", samsungWhole, "Tm:SAMSUNG-A  d:0707 02FD"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(analyseCapture(captureOf(c.pulses)).id.resultText, c.result) << c.what;
}

TEST(IdentifyFormat, GroupSizesLeaderlessFramesAndLongNecFrames)
{
    // Bits least significant first, as (mark, period) pairs.
    auto bits = [](Pulses &p, uint64_t v, int n, PulsePair zero, PulsePair one) {
        for (int i = 0; i < n; ++i)
            p.push_back((v >> i) & 1 ? one : zero);
    };
    auto frame = [&bits](PulsePair leader, uint64_t v, int n, PulsePair zero, PulsePair one) {
        Pulses p;
        if (leader.hi > 0)
            p.push_back(leader);
        bits(p, v, n, zero, one);
        p.push_back({zero.hi, 40000});
        return p;
    };
    const PulsePair none{0, 0}, matuZero{900, 1680}, matuOne{900, 3340};
    const uint64_t matu = 0x13 | (0x2A << 5) | (0x5A5ull << 11);
    const uint64_t matu24 = 0x13 | (0x2A << 6) | (0x5A5ull << 12);
    const uint64_t nec42 = 0x007Full | (0x2B4Cull << 16) | (0x1ull << 32) | (0x2ull << 40);
    const Pulses nec42Frame = frame({9000, 13500}, nec42, 42, kNecZero, kNecOne);

    struct Case
    {
        const char *what;
        Pulses pulses;
        const char *result;
    };
    const Case cases[] = {
        // Only the first 11 (MATU22) or 12 (MATU24) bits are decoded, in groups of 5+6 or 6+6.
        {"MATU22", repeated(frame({3400, 6600}, matu, 22, matuZero, matuOne), 6),
         "Tm:MATU22     d:132A"},
        {"MATU24", repeated(frame({3400, 6600}, matu24, 24, matuZero, matuOne), 6),
         "Tm:MATU24     d:132A"},
        {"MITU16: no leader, the first pulse is a bit",
         repeated(frame(none, 0x1DE2, 16, {300, 1220}, {300, 2440}), 6), "Tm:MITU16     d:E21D"},
        {"JVC-M16", repeated(frame(none, 0x1DE2, 16, {560, 1040}, {560, 2120}), 6),
         "Tm:JVC-M16    d:E21D"},
        {"DENON: 5+8 bits, the expansion bits are left out",
         repeated(frame(none, 0x04 | (0x3C << 5) | (1 << 13), 15, {350, 1060}, {350, 2000}), 6),
         "Tm:DENON      d:043C"},
        {"NEC48 with repeat codes", necWithRepeatCodes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 9),
         "Tm:NEC48-R    d:1234 5678 9ABC"},
        {"NEC40 with repeat codes", necWithRepeatCodes({0x12, 0x34, 0x56, 0x78, 0x9A}, 9),
         "Tm:NEC40-R    d:1234 5678 9A"},
        {"NEC48 whole frames", repeated(necFrame({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), 6),
         "Tm:NEC48-A    d:1234 5678 9ABC"},
        // An incomplete last group joins the text without a blank; the maker table tells
        // NEC42A from NEC42R by the stored size, 44 only when the frame was found repeating.
        {"NEC42, custom code 7F00, six frames", repeated(nec42Frame, 6),
         "Tm:NEC42A     d:7F00 4C2B 0102"},
        {"NEC42, custom code 7F00, five frames", repeated(nec42Frame, 5),
         "Tm:NEC42R     d:7F00 4C2B 0102"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(analyseCapture(captureOf(c.pulses)).id.resultText, c.result) << c.what;
}

TEST(IdentifyFormat, UnknownCaptureGetsTheFrameSizeText)
{
    const Pulses p = repeated({{1000, 5000}, {3000, 9000}, {1000, 30000}}, 7);
    const Analysis a = analyseCapture(captureOf(p));
    EXPECT_FALSE(a.id.identified);
    EXPECT_FALSE(a.id.drawLabel);
    EXPECT_TRUE(a.id.logic.empty());
    EXPECT_EQ(a.id.nameIndex, kUnknownFormat);
    EXPECT_EQ(a.id.resultText, "Unknown (Frame size : 3Bits)");
}

TEST(IdentifyFormat, NecFrameTooShortForWholeFrameRuleIsNotNamedByTheNecFamily)
{
    // 33 pulses (no stop pulse): pulse 34 still reads 0, so the whole-frame rule holds with no
    // complete frame to read a custom code from.
    Pulses p = necFrame({0x40, 0xBF, 0x12, 0xED});
    p.resize(33);
    const WaveCapture c = captureOf(p);
    ASSERT_EQ(c.symbolOf[34], 0);
    const Analysis a = analyseCapture(c);
    EXPECT_FALSE(a.id.identified);
    EXPECT_EQ(a.id.resultText,
              "Unknown (Frame size : " + std::to_string(a.repeat.dataSize) + "Bits)");

    Identification untouched;
    untouched.resultText = "kept";
    EXPECT_FALSE(DecodeFormat(3, c, SetFormatTiming(3), a.repeat.dataSize, untouched));
    EXPECT_EQ(untouched.resultText, "kept");
}

TEST(IdentifyFormat, StaleEntryOfAnEarlierCaptureIsReadAtItsFixedPosition)
{
    // A long SONY capture leaves its second leader (symbol 0) at pulse 13. A later capture cut
    // off after pulse 11 has no leader of its own there, yet the SONY12 rule reads the old one.
    WaveCapture c = captureOf(repeated(sonyFrame(0x15, 0x01, 5), 8));
    Pulses cut = sonyFrame(0x2A, 0x02, 5);
    cut.resize(12);
    for (const std::string &line : waveLines(cut))
        TakeWaveReport(c, line, {}, 0);
    ASSERT_EQ(c.lastIndex, 11);
    EXPECT_EQ(analyseCapture(c).id.resultText, "Tm:SONY12     d:02 2A");
}

TEST(NecMakerName, LookupKeepsUnknownCodes)
{
    struct Case
    {
        int32_t code, name, dataSize, expected;
    };
    const Case cases[] = {
        {0x04FB, 10, 36, 40}, {0x04FB, 15, 34, 39}, {0x8063, 43, 42, 39}, {0x16E9, 10, 36, 18},
        {0x2ED1, 10, 36, 35}, {0x31CE, 15, 34, 13}, {0x44BB, 46, 52, 12}, {0x619E, 10, 36, 11},
        {0x7F00, 28, 44, 28}, {0x7F00, 28, 46, 27}, {0x8341, 15, 34, 16}, {0x8341, 10, 36, 10},
        {0x9867, 10, 36, 36}, {0xAF50, 10, 36, 14}, {0xB800, 10, 36, 17}, {0x1234, 44, 44, 44},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NecMakerName(c.code, c.name, c.dataSize), c.expected) << std::hex << c.code;
}
