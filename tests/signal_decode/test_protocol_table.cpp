// Every entry of the protocol table: rendered as a database code, then decoded, it gives its
// device, subdevice and function back, tapped and held, with jitter and both toggle values; and
// what it renders has the timings of the protocol's public description.

#include "ir_decoder.h"
#include "ir_generator.h"
#include "protocol_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>
#include <string>

using namespace qmx;

namespace {

struct Code
{
    int64_t device = 0;
    int64_t subdevice = -1;
    int64_t function = 0;
};

// A random code within the entry's ranges; the subdevice is -1 when it has none.
Code randomCode(const irtable::Entry &e, std::mt19937 &rng)
{
    const auto pick = [&rng](const irp::Parameter *p) -> int64_t {
        if (p == nullptr)
            return 0;
        return std::uniform_int_distribution<int64_t>(p->min, p->max)(rng);
    };
    Code c;
    c.device = pick(e.parameter("D"));
    c.function = pick(e.parameter("F"));
    if (e.hasParameter("S"))
        c.subdevice = pick(e.parameter("S"));
    return c;
}

irgen::RenderResult renderOf(const irtable::Entry &e, const Code &c, int32_t holdMs, double jitter,
                             uint32_t seed, unsigned toggle)
{
    irgen::CodeSpec request;
    request.protocol = e.name;
    request.device = c.device;
    request.subdevice = c.subdevice;
    request.function = c.function;
    request.holdMs = holdMs;
    request.jitterPercent = jitter;
    request.seed = seed;
    request.toggle = toggle;
    return irgen::renderCode(request);
}

// Entries whose frames are another entry's frames, bit for bit: the decoder cannot tell them
// apart and names that entry. Each says why, and what the other entry's reading of the code is.
struct ReadAs
{
    const char *entry;
    const char *as;
    const char *why;
    Code (*reading)(const Code &); // nullptr: the same numbers
};

const std::vector<ReadAs> &readAs()
{
    static const std::vector<ReadAs> list = {
        {"JVC{2}", "JVC", "JVC's frame without its leader, which JVC reads as its repeat", nullptr},
        {"Sharp{1}", "Sharp", "Sharp's first half alone, which Sharp reads on its own", nullptr},
        {"Denon{1}", "Denon", "Denon's first half alone, which Denon reads on its own", nullptr},
        {"NEC2-f16", "NEC1-f16", "the same frame; only held presses differ (whole frames)",
         nullptr},
        {"Tivo unit=0", "Tivo", "Tivo with its unit fixed at 0, Tivo's default", nullptr},
        {"XMP-2", "XMP", "XMP with the function in the low byte, as XMP reads it", nullptr},
        {"StreamZap", "RC5-7F", "the same 15 bits: 6 device and 6 function bits vs 6 and 7",
         [](const Code &c) {
             return Code{c.device >> 1, -1, ((c.device & 1) << 6) | c.function};
         }},
        {"Thomson7", "Thomson", "the same 12 bits: Thomson's fifth device bit is F's lowest",
         [](const Code &c) {
             return Code{c.device | ((c.function & 1) << 4), -1, c.function >> 1};
         }},
    };
    return list;
}

const ReadAs *readAsOf(const std::string &name)
{
    for (const ReadAs &r : readAs())
        if (name == r.entry)
            return &r;
    return nullptr;
}

} // namespace

TEST(ProtocolTable, EveryEntryRenderedThenDecodedGivesItsCodeBack)
{
    std::mt19937 rng(27);
    for (const irtable::Entry &e : irtable::entries()) {
        const ReadAs *as = readAsOf(e.name);
        const irtable::Entry *reader = as != nullptr ? irtable::find(as->as) : &e;
        ASSERT_NE(reader, nullptr);
        ASSERT_FALSE(reader->decodedAs.empty()) << e.name << " is not decoded";
        if (as != nullptr) {
            EXPECT_TRUE(e.decodedAs.empty()) << e.name << " is decoded: drop it from readAs";
        }
        for (int i = 0; i < 12; ++i) {
            Code c = randomCode(e, rng);
            if (e.name == "Zenith") // sends as many function bits as the device says
                c.function &= (int64_t{1} << c.device) - 1;
            const int32_t hold = i % 2 == 0 ? 0 : 1000;
            // 0, 4 and 8 %; 0, 0.5 and 1 % for XMP, whose symbols lie 136 us apart at up to
            // 2.8 ms: a remote further off cannot be read by anyone.
            const double step = e.name.rfind("XMP", 0) == 0 ? 0.5 : 4.0;
            const double jitter = (i / 2) % 3 * step;
            const unsigned toggle = static_cast<unsigned>((i / 3) % 2);
            SCOPED_TRACE(e.name + " D=" + std::to_string(c.device) +
                         " S=" + std::to_string(c.subdevice) + " F=" + std::to_string(c.function) +
                         " hold " + std::to_string(hold) + " jitter " + std::to_string(jitter) +
                         " toggle " + std::to_string(toggle));
            const irgen::RenderResult r =
                renderOf(e, c, hold, jitter, static_cast<uint32_t>(100 + i), toggle);
            ASSERT_TRUE(r.ok) << r.error;
            // Pioneer is NEC2 at 40 kHz: only the carrier tells it; without one it is NEC.
            if (e.name == "Pioneer") {
                EXPECT_EQ(irdecode::decodePulses(r.pairs, 0)->protocol, "NEC");
            }
            const Code read = as != nullptr && as->reading != nullptr ? as->reading(c) : c;
            int subdevice = static_cast<int>(read.subdevice);
            if (e.subdeviceHiddenAtDefault && c.subdevice >= 0 &&
                e.program->defaultOf("S", {{"D", c.device}, {"F", c.function}}) == c.subdevice)
                subdevice = -1;
            irdecode::Decoded expected{reader->decodedAs, static_cast<int>(read.device), subdevice,
                                       static_cast<int>(read.function)};
            // A Tivo frame whose unit nibble happens to be the inverse of the function's low
            // nibble is an NEC1 frame too, and NEC1 is read first.
            if (e.name.rfind("Tivo", 0) == 0 && (c.function & 0x0F) == 0x0F)
                expected.protocol = "NEC";
            // An NEC frame with Apple's subdevice whose bits pass Apple's parity check is an Apple
            // frame, and Apple is read first.
            if (e.name.rfind("NEC1-y", 0) == 0 && c.subdevice == 135) {
                const int64_t mask = e.name == "NEC1-y1" ? 0x7F : e.name == "NEC1-y2" ? 0xFE : 0x7E;
                const int64_t f7 = c.function >> 1;
                const int parity = std::popcount(static_cast<uint64_t>(f7)) +
                                   std::popcount(static_cast<uint64_t>(c.function ^ mask));
                if ((c.function & 1) == 1 - parity % 2)
                    expected = {"Apple", static_cast<int>(c.device), -1, static_cast<int>(f7)};
            }
            // A 16-bit NEC function whose high byte is its low byte XOR a Yamaha style's mask is
            // that style's frame, and NEC1-y1..y3 are read before NEC1-f16.
            if (e.name.find("-f16") != std::string::npos) {
                const int64_t lo = c.function & 0xFF;
                const int64_t hi = c.function >> 8;
                for (const auto &[style, mask] :
                     {std::pair{"NEC1-y1", 0x7F}, std::pair{"NEC1-y2", 0xFE},
                      std::pair{"NEC1-y3", 0x7E}}) {
                    if ((lo ^ mask) == hi) {
                        expected.protocol = style;
                        expected.function = static_cast<int>(lo);
                    }
                }
            }
            // An XMP function whose low byte is 0 is an XMP-1 code's frame, and XMP-1 is read
            // first; an XMP-1 function of 0 is XMP's.
            if (e.name == "XMP" && c.function > 0 && (c.function & 0xFF) == 0) {
                expected.protocol = "XMP-1";
                expected.function = static_cast<int>(c.function >> 8);
            }
            if (e.name == "XMP-1" && c.function == 0)
                expected.protocol = "XMP";
            EXPECT_EQ(irdecode::decodePulses(r.pairs, r.carrierTenthKHz), expected)
                << irdecode::describe(irdecode::decodePulses(r.pairs, r.carrierTenthKHz))
                << (as != nullptr ? std::string(" (read as ") + as->as + ": " + as->why + ")"
                                  : std::string());
        }
    }
}

TEST(ProtocolTable, RenderedTimingsAreThoseOfThePublicDescriptions)
{
    struct Case
    {
        const char *protocol;
        Code code;
        std::vector<PulsePair> first; // mark and period of the first pulses, µs
        int32_t carrier;
    };
    const std::vector<Case> cases = {
        // 9 ms leader and 4.5 ms space (16 and 8 units of 564 us), device 4 = 00100000 LSB
        // first: a zero bit is 564 + 564, a one 564 + 1692.
        {"NEC1", {4, -1, 8}, {{9024, 13536}, {564, 1128}, {564, 1128}, {564, 2256}}, 384},
        {"NECx2", {7, 7, 2}, {{4512, 9024}, {564, 2256}, {564, 2256}, {564, 2256}}, 384},
        // 2.4 ms leader, 0.6 ms space; function 21 = 0010101 LSB first: one 1.2 ms mark.
        {"Sony12", {1, -1, 21}, {{2400, 3000}, {1200, 1800}, {600, 1200}, {1200, 1800}}, 400},
        // 3.456 ms leader and 1.728 ms space, 432 us units; Panasonic's maker code 0x2002.
        {"Panasonic", {128, 0, 61}, {{3456, 5184}, {432, 864}, {432, 1728}, {432, 864}}, 370},
        // Bi-phase of 889 us, MSB first: 1 (space, mark), function bit 6 inverted (1: space,
        // mark), toggle 0 (mark, space), device 00101: halves of one level run together.
        {"RC5", {5, -1, 53}, {{889, 1778}, {1778, 2667}, {889, 1778}, {889, 2667}}, 360},
        // Leader 6 units of 444 us and 2 of space, start bit 1 (mark first).
        {"RC6", {0, -1, 12}, {{2664, 3552}, {444, 1332}}, 360},
        {"JVC", {3, -1, 23}, {{8432, 12648}, {527, 2108}, {527, 2108}, {527, 1054}}, 379},
        {"Sharp", {3, -1, 17}, {{264, 2112}, {264, 2112}, {264, 1056}}, 380},
        {"Mitsubishi", {71, -1, 28}, {{300, 2400}, {300, 2400}, {300, 2400}, {300, 1200}}, 326},
        // RCA: 4 ms leader and space, MSB first, 0.5 ms marks, 1 ms and 2 ms spaces.
        {"RCA", {10, -1, 60}, {{3680, 7360}, {460, 2300}, {460, 1380}, {460, 2300}}, 580},
        {"Proton", {1, -1, 2}, {{8000, 12000}, {500, 2000}, {500, 1000}}, 385},
        {"Dish_Network", {5, 19, 42}, {{406, 6496}, {406, 2030}, {406, 3248}}, 576},
        {"Samsung36", {7, 14, 146}, {{4500, 9000}, {560, 2240}, {560, 2240}}, 379},
        {"Thomson", {25, -1, 43}, {{500, 5000}, {500, 2500}, {500, 2500}, {500, 5000}}, 330},
        {"RECS80", {5, -1, 26}, {{158, 7584}, {158, 5056}, {158, 7584}}, 380},
        {"Aiwa", {1, 0, 2}, {{8800, 13200}, {550, 2200}, {550, 1100}}, 381},
        {"G.I.Cable", {1, -1, 1}, {{8820, 13230}, {490, 4900}, {490, 2695}}, 387},
        {"Kathrein", {1, -1, 1}, {{8640, 12960}, {540, 2160}, {540, 1080}}, 380},
        // Nokia: 15 and 10 carrier periods at 36 kHz lead; 2-bit symbols, device 0x1B = 00 01
        // 10 11 MSB first.
        {"Nokia", {0x1B, 0, 0}, {{417, 694}, {167, 444}, {167, 611}, {167, 778}, {167, 944}}, 360},
        {"Velleman", {1, -1, 1}, {{700, 8290}, {700, 5760}, {700, 5760}}, 380},
        {"Akai", {1, -1, 0}, {{289, 2110}, {289, 1040}, {289, 1040}}, 380},
        {"Emerson", {1, -1, 1}, {{3488, 6976}, {872, 3488}, {872, 1744}}, 367},
        // 2-bit symbols of 600 us units, MSB first: device 0001 is 00 then 01.
        {"DirecTV", {1, -1, 0}, {{6000, 7200}, {600, 1200}, {600, 1800}}, 380},
        // XMP: 210 us marks, a space of 760 us + 136 us per symbol value: S high nibble 0, the
        // check nibble 9 (-(15 + 68 + 4) & 15), S low nibble 0, then 15.
        {"XMP", {0, 0, 0}, {{210, 970}, {210, 2194}, {210, 970}, {210, 3010}}, 380},
        // Zenith, 6 function bits 101100 MSB first, single start: each bit two symbols of the
        // outer request, a one "1,-1,1,-8" then "1,-10", a zero the other way round.
        {"Zenith", {6, 0, 0x2C}, {{520, 5720}, {520, 1040}, {520, 4680}, {520, 5720}}, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        const irtable::Entry *e = irtable::find(c.protocol);
        ASSERT_NE(e, nullptr);
        const irgen::RenderResult r = renderOf(*e, c.code, 0, 0.0, 1, 0);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_GE(r.pairs.size(), c.first.size());
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_NEAR(r.pairs[i].hi, c.first[i].hi, 1) << "pulse " << i;
            EXPECT_NEAR(r.pairs[i].wi, c.first[i].wi, 1) << "pulse " << i;
        }
        EXPECT_EQ(r.carrierTenthKHz, c.carrier);
    }
}

TEST(ProtocolTable, HeldPressesRepeatAsPublished)
{
    const auto render = [](const char *protocol, int32_t hold) {
        irgen::CodeSpec request;
        request.protocol = protocol;
        request.device = 4;
        request.function = 8;
        request.holdMs = hold;
        const irgen::RenderResult r = irgen::renderCode(request);
        EXPECT_TRUE(r.ok) << r.error;
        return r.pairs;
    };
    // NEC1: the frame, then a 9 ms / 2.25 ms ditto every 108 ms.
    const std::vector<PulsePair> nec1 = render("nec1", 300);
    ASSERT_EQ(nec1.size(), 34u + 2 * 2);
    int64_t frame = 0;
    for (size_t i = 0; i < 34; ++i)
        frame += nec1[i].wi;
    EXPECT_EQ(frame, 108000);
    EXPECT_EQ(nec1[34], (PulsePair{9024, 11280}));
    // NEC2 repeats the whole frame.
    EXPECT_EQ(render("NEC2", 300).size(), 3u * 34);
    // Sony: at least three frames, 45 ms apart.
    EXPECT_EQ(render("Sony12", 0).size(), 3u * 13);
    // JVC: the leader only once; frames at 0, 59.08, 105.5, 151.9 and 198.3 ms.
    const std::vector<PulsePair> jvc = render("JVC", 200);
    EXPECT_EQ(jvc.size(), 18u + 4 * 17);
}

TEST(ProtocolTable, NamesAreFoundInAnyCaseAndByTheirVariants)
{
    EXPECT_EQ(irtable::find("nec1"), irtable::find("NEC1"));
    EXPECT_EQ(irtable::find("NEC")->name, "NEC1");
    EXPECT_EQ(irtable::find("rc5X")->name, "RC5x");
    EXPECT_EQ(irtable::find("GI Cable")->name, "G.I.Cable");
    EXPECT_EQ(irtable::find("tivo UNIT=0")->name, "Tivo unit=0");
    EXPECT_EQ(irtable::find("XYZ"), nullptr);
    // The commonest names of a code database are all there.
    for (const char *name :
         {"NEC",          "NEC1",          "RC5",       "NEC2",     "JVC",       "Sony12",
          "Mitsubishi",   "Aiwa",          "MCE",       "RC6",      "Panasonic", "NECx2",
          "Denon",        "Sony20",        "Sony15",    "Pioneer",  "RECS80",    "G.I.Cable",
          "Dish_Network", "NECx1",         "Proton",    "DirecTV",  "Denon-K",   "Tivo unit=0",
          "RCA",          "Panasonic_Old", "Nokia32",   "NEC1-f16", "JVC{2}",    "Fujitsu",
          "RCA-38",       "Sharp",         "Akai",      "Sharp{1}", "Dgtec",     "Velleman",
          "Denon{1}",     "Emerson",       "Blaupunkt", "NEC2-f16", "RCA(Old)",  "Thomson",
          "Kathrein",     "RC5-7F",        "Nokia",     "Replay",   "RC6-6-20",  "StreamZap",
          "JVC-48",       "Apple",         "NEC1-y1",   "NEC1-y2",  "NEC1-y3"}) {
        EXPECT_NE(irtable::find(name), nullptr) << name;
    }
}

TEST(ProtocolTable, CodesThatDoNotFitAreRefusedWithTheReason)
{
    const auto error = [](const char *protocol, int64_t d, int64_t s, int64_t f) {
        irgen::CodeSpec request;
        request.protocol = protocol;
        request.device = d;
        request.subdevice = s;
        request.function = f;
        const irgen::RenderResult r = irgen::renderCode(request);
        EXPECT_FALSE(r.ok);
        return r.error;
    };
    EXPECT_NE(error("RC5", 32, -1, 1).find("RC5 device must be 0..31, got 32"), std::string::npos);
    EXPECT_NE(error("Sony12", 1, 3, 1).find("Sony12 has no subdevice"), std::string::npos);
    EXPECT_NE(error("NEC1", 1, -1, 256).find("function must be 0..255"), std::string::npos);
    EXPECT_NE(error("Nope", 1, -1, 1).find("unknown protocol"), std::string::npos);
    // Known to code databases but not held: the reason, not "unknown".
    EXPECT_EQ(error("barco", 1, -1, 3), irtable::findNotHeld("Barco")->reason);
    EXPECT_NE(error("Barco", 1, -1, 3).find("without a carrier"), std::string::npos);
}

// Zenith sends as many function bits as the device number says: a function that needs more is
// refused, not sent as its low bits (another button). Each width's widest function is sent whole.
TEST(ProtocolTable, ZenithFunctionsMustFitTheDevicesWidth)
{
    struct Case
    {
        int64_t device;
        int64_t function;
        const char *error; // nullptr: rendered, and read back as asked
    };
    const std::vector<Case> cases = {
        {5, 31, nullptr},
        {5, 32, "Zenith: function 32 does not fit in 5 bits (device 5)"},
        {5, 200, "Zenith: function 200 does not fit in 5 bits (device 5)"},
        {6, 63, nullptr},
        {6, 64, "Zenith: function 64 does not fit in 6 bits (device 6)"},
        {7, 127, nullptr},
        {7, 200, "Zenith: function 200 does not fit in 7 bits (device 7)"},
        {8, 255, nullptr},
        {8, 0, nullptr},
        // The ranges are checked first, as for every protocol.
        {8, 256, "Zenith function must be 0..255, got 256"},
        {4, 1, "Zenith device must be 5..8, got 4"},
    };
    const irtable::Entry *zenith = irtable::find("Zenith");
    ASSERT_NE(zenith, nullptr);
    for (const Case &c : cases) {
        for (int64_t subdevice : {0, 1}) {
            SCOPED_TRACE("D=" + std::to_string(c.device) + " S=" + std::to_string(subdevice) +
                         " F=" + std::to_string(c.function));
            const Code code{c.device, subdevice, c.function};
            const irgen::RenderResult r = renderOf(*zenith, code, 0, 0.0, 1, 0);
            const irtable::CodeValues v =
                irtable::valuesFor(*zenith, c.device, subdevice, c.function);
            if (c.error == nullptr) {
                ASSERT_TRUE(r.ok) << r.error;
                EXPECT_TRUE(v.ok) << v.error;
                EXPECT_EQ(
                    irdecode::decodePulses(r.pairs, r.carrierTenthKHz),
                    (irdecode::Decoded{"Zenith", static_cast<int>(c.device),
                                       static_cast<int>(subdevice), static_cast<int>(c.function)}));
            } else {
                EXPECT_FALSE(r.ok);
                EXPECT_TRUE(r.pairs.empty());
                EXPECT_EQ(r.error, c.error);
                EXPECT_FALSE(v.ok);
                EXPECT_EQ(v.error, c.error);
            }
        }
    }
}

// No other entry drops part of a value: a field narrower than its parameter's range carries
// the rest elsewhere (RC5's seventh function bit, Thomson's fifth device bit). Each parameter's
// highest value and the same with its top bit cleared must render differently.
TEST(ProtocolTable, NoOtherEntrySendsOnlyPartOfAValue)
{
    for (const irtable::Entry &e : irtable::entries()) {
        if (e.name == "Zenith")
            continue;
        irp::Values base;
        for (const irp::Parameter &p : e.program->parameters())
            if (!p.hasDefault)
                base[p.name] = p.min;
        for (const irp::Parameter &p : e.program->parameters()) {
            if (p.max <= p.min || p.name == "T")
                continue;
            int top = 0;
            while ((p.max >> (top + 1)) > 0)
                ++top;
            const int64_t without = p.max & ~(int64_t{1} << top);
            if (without < p.min)
                continue;
            SCOPED_TRACE(e.name + " " + p.name);
            irp::Values high = base;
            irp::Values low = base;
            high[p.name] = p.max;
            low[p.name] = without;
            // A parameter others default from (NEC's S = 255-D) keeps the others as they are.
            for (const irp::Parameter &q : e.program->parameters()) {
                if (q.name == p.name || !q.hasDefault || q.name == "T")
                    continue;
                if (const std::optional<int64_t> d = e.program->defaultOf(q.name, base)) {
                    high[q.name] = *d;
                    low[q.name] = *d;
                }
            }
            const irp::Rendered a = e.program->render(high, 0);
            const irp::Rendered b = e.program->render(low, 0);
            ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
            EXPECT_NE(a.levels, b.levels)
                << p.name << "=" << p.max << " and " << without << " are sent alike";
        }
    }
}

// Nokia32's third byte is the toggle and the system: read as one byte, it is split again, so an
// exported line carries the system's default and a toggled press reads the same button.
TEST(ProtocolTable, Nokia32ReadsItsToggleAndSystemBack)
{
    const irtable::Entry *e = irtable::find("Nokia32");
    ASSERT_NE(e, nullptr);
    for (const auto &[t, x] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 93}}) {
        const irp::Rendered r =
            e->program->render({{"D", 12}, {"S", 34}, {"F", 56}, {"T", t}, {"X", x}}, 0);
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<PulsePair> pulses;
        for (size_t i = 0; i + 1 < r.levels.size(); i += 2)
            pulses.push_back({static_cast<int32_t>(r.levels[i]),
                              static_cast<int32_t>(r.levels[i] - r.levels[i + 1])});
        const std::optional<irdecode::DecodedFrame> f = irdecode::decodeFrame(pulses, 360);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->decoded, (irdecode::Decoded{"Nokia32", 12, 34, 56}));
        EXPECT_EQ(f->values.at("T"), t);
        EXPECT_EQ(f->values.at("X"), x);
        EXPECT_EQ(f->values.count("TX"), 0u);
    }
}
