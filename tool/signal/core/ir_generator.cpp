#include "ir_generator.h"
#include "hex_digit.h"
#include "text_trim.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>

namespace qmx::irgen {

namespace {

// How a remote keeps sending while its button is held.
enum class Repeat {
    WholeFrame,     // the whole frame again, leader included
    NecCode,        // frame once, then a short repeat code (repeat leader + stop pulse)
    LeaderAndBit,   // frame once, then the leader, the first data bit and the stop pulse
    NoLeaderRepeat, // the leader only on the first frame
    InvertedPair    // each unit is the frame and a copy with all but the first field inverted
};

// Nominal timings from public descriptions of each protocol, µs. A pulse is a mark followed by
// a space; the board reports mark and mark + space.
struct Protocol
{
    const char *name;
    const char *description;
    double leaderHi, leaderLo; // 0 = no leader
    double zeroHi, zeroLo;
    double oneHi, oneLo;
    double stopHi;   // 0 = no stop pulse: the last bit's space runs into the gap
    double periodUs; // start of one unit to the next; 0 = a fixed gap instead
    double gapUs;    // space after a frame's last pulse when periodUs is 0
    Repeat repeat;
    double repeatHi, repeatLo; // repeat-code leader (NecCode)
    std::array<int, 6> fields; // widths in bits, sent in order, each LSB first; 0 ends
    int extBits;               // constant bits sent after the fields (inverted in the copy)
    unsigned extValue;
    int32_t carrier; // 0.1 kHz
    int minUnits;    // units sent even for a tap
};

constexpr double kNecT = 562.5;
constexpr double kKaseikyoT = 432.0;
constexpr double kSonyT = 600.0;
constexpr double kJvcT = 527.0;
constexpr double kMitsubishiT = 300.0;
constexpr double kSharpT = 264.0;
// The older Matsushita format, unit of the European remotes; the North American ones run
// at about 420 µs.
constexpr double kMatsushitaT = 454.0;
constexpr double kSamsungT = 560.0;

constexpr int kNoFields = 0;

// clang-format off
constexpr std::array<Protocol, 20> kProtocols{{
    {"NEC32-R", "NEC 32 bits, then repeat codes every 108 ms",
     16 * kNecT, 8 * kNecT, kNecT, kNecT, kNecT, 3 * kNecT, kNecT, 108000, 0,
     Repeat::NecCode, 16 * kNecT, 4 * kNecT, {8, 8, 8, 8, kNoFields}, 0, 0, 380, 1},
    {"NEC32-A", "NEC 32 bits, whole frame repeated every 108 ms",
     16 * kNecT, 8 * kNecT, kNecT, kNecT, kNecT, 3 * kNecT, kNecT, 108000, 0,
     Repeat::WholeFrame, 0, 0, {8, 8, 8, 8, kNoFields}, 0, 0, 380, 1},
    {"NEC40-R", "NEC 40 bits, then repeat codes every 108 ms",
     16 * kNecT, 8 * kNecT, kNecT, kNecT, kNecT, 3 * kNecT, kNecT, 108000, 0,
     Repeat::NecCode, 16 * kNecT, 4 * kNecT, {8, 8, 8, 8, 8, kNoFields}, 0, 0, 380, 1},
    {"NEC40-A", "NEC 40 bits, whole frame repeated every 108 ms",
     16 * kNecT, 8 * kNecT, kNecT, kNecT, kNecT, 3 * kNecT, kNecT, 108000, 0,
     Repeat::WholeFrame, 0, 0, {8, 8, 8, 8, 8, kNoFields}, 0, 0, 380, 1},
    // 13-bit custom code and its inverse, then the command and its inverse.
    {"NEC42-R", "NEC 42 bits (8+5, inverted 8+5, 8, inverted 8), then repeat codes",
     16 * kNecT, 8 * kNecT, kNecT, kNecT, kNecT, 3 * kNecT, kNecT, 108000, 0,
     Repeat::NecCode, 16 * kNecT, 4 * kNecT, {8, 5, 8, 5, 8, 8}, 0, 0, 380, 1},
    {"NEC42-A", "NEC 42 bits (8+5, inverted 8+5, 8, inverted 8), whole frame repeated",
     16 * kNecT, 8 * kNecT, kNecT, kNecT, kNecT, 3 * kNecT, kNecT, 108000, 0,
     Repeat::WholeFrame, 0, 0, {8, 5, 8, 5, 8, 8}, 0, 0, 380, 1},
    {"NEC48-R", "NEC 48 bits, then repeat codes every 108 ms",
     16 * kNecT, 8 * kNecT, kNecT, kNecT, kNecT, 3 * kNecT, kNecT, 108000, 0,
     Repeat::NecCode, 16 * kNecT, 4 * kNecT, {8, 8, 8, 8, 8, 8}, 0, 0, 380, 1},
    {"NEC48-A", "NEC 48 bits, whole frame repeated every 108 ms",
     16 * kNecT, 8 * kNecT, kNecT, kNecT, kNecT, 3 * kNecT, kNecT, 108000, 0,
     Repeat::WholeFrame, 0, 0, {8, 8, 8, 8, 8, 8}, 0, 0, 380, 1},
    // Pulse-width coded; no stop pulse. Remotes send at least three frames.
    {"SONY12", "SONY 12 bits (7 command, 5 address), every 45 ms",
     4 * kSonyT, kSonyT, kSonyT, kSonyT, 2 * kSonyT, kSonyT, 0, 45000, 0,
     Repeat::WholeFrame, 0, 0, {7, 5, kNoFields}, 0, 0, 400, 3},
    {"SONY15", "SONY 15 bits (7 command, 8 address), every 45 ms",
     4 * kSonyT, kSonyT, kSonyT, kSonyT, 2 * kSonyT, kSonyT, 0, 45000, 0,
     Repeat::WholeFrame, 0, 0, {7, 8, kNoFields}, 0, 0, 400, 3},
    {"SONY20", "SONY 20 bits (7 command, 5 address, 8 extended), every 45 ms",
     4 * kSonyT, kSonyT, kSonyT, kSonyT, 2 * kSonyT, kSonyT, 0, 45000, 0,
     Repeat::WholeFrame, 0, 0, {7, 5, 8, kNoFields}, 0, 0, 400, 3},
    // 48 bits: two maker-code bytes first (AA 5A 8F... is the one that names SHARP48).
    {"KASEIKYO", "KASEIKYO 48 bits, 432 us units, frame then a 173-unit gap",
     8 * kKaseikyoT, 4 * kKaseikyoT, kKaseikyoT, kKaseikyoT, kKaseikyoT, 3 * kKaseikyoT,
     kKaseikyoT, 0, 173 * kKaseikyoT,
     Repeat::WholeFrame, 0, 0, {8, 8, 8, 8, 8, 8}, 0, 0, 370, 1},
    {"MATU22", "Matsushita 22 bits (5 custom, 6 data, both inverted), 90-unit gap",
     8 * kMatsushitaT, 6 * kMatsushitaT, 2 * kMatsushitaT, 2 * kMatsushitaT,
     2 * kMatsushitaT, 6 * kMatsushitaT, 2 * kMatsushitaT, 0, 90 * kMatsushitaT,
     Repeat::WholeFrame, 0, 0, {5, 6, 5, 6, kNoFields}, 0, 0, 380, 1},
    {"MATU24", "Matsushita 24 bits (6 custom, 6 data, both inverted), 90-unit gap",
     8 * kMatsushitaT, 6 * kMatsushitaT, 2 * kMatsushitaT, 2 * kMatsushitaT,
     2 * kMatsushitaT, 6 * kMatsushitaT, 2 * kMatsushitaT, 0, 90 * kMatsushitaT,
     Repeat::WholeFrame, 0, 0, {6, 6, 6, 6, kNoFields}, 0, 0, 380, 1},
    {"JVC16", "JVC 16 bits, leader on the first frame only, 45-unit gap",
     16 * kJvcT, 8 * kJvcT, kJvcT, kJvcT, kJvcT, 3 * kJvcT, kJvcT, 0, 45 * kJvcT,
     Repeat::NoLeaderRepeat, 0, 0, {8, 8, kNoFields}, 0, 0, 380, 1},
    {"MITU16", "Mitsubishi 16 bits without leader, 80-unit gap",
     0, 0, kMitsubishiT, 3 * kMitsubishiT, kMitsubishiT, 7 * kMitsubishiT, kMitsubishiT, 0,
     80 * kMitsubishiT, Repeat::WholeFrame, 0, 0, {8, 8, kNoFields}, 0, 0, 330, 1},
    // 5 address + 8 command + 2 check bits; the copy inverts command and check bits.
    {"SHARP15", "SHARP 15 bits (5 address, 8 command, check 1), then the inverted copy",
     0, 0, kSharpT, 3 * kSharpT, kSharpT, 7 * kSharpT, kSharpT, 0, 165 * kSharpT,
     Repeat::InvertedPair, 0, 0, {5, 8, kNoFields}, 2, 1, 380, 1},
    {"DENON", "DENON 15 bits (5 address, 8 command, check 0), then the inverted copy",
     0, 0, kSharpT, 3 * kSharpT, kSharpT, 7 * kSharpT, kSharpT, 0, 165 * kSharpT,
     Repeat::InvertedPair, 0, 0, {5, 8, kNoFields}, 2, 0, 380, 1},
    {"SAMSUNG32-A", "Samsung 32 bits, 4500/4500 leader, whole frame every 108 ms",
     8 * kSamsungT, 8 * kSamsungT, kSamsungT, kSamsungT, kSamsungT, 3 * kSamsungT, kSamsungT,
     108000, 0, Repeat::WholeFrame, 0, 0, {8, 8, 8, 8, kNoFields}, 0, 0, 380, 1},
    {"SAMSUNG32-R", "Samsung 32 bits, then leader + first bit + stop every 108 ms",
     8 * kSamsungT, 8 * kSamsungT, kSamsungT, kSamsungT, kSamsungT, 3 * kSamsungT, kSamsungT,
     108000, 0, Repeat::LeaderAndBit, 0, 0, {8, 8, 8, 8, kNoFields}, 0, 0, 380, 1},
}};
// clang-format on

struct Alias
{
    const char *alias;
    const char *name;
};
// The analysis' own names for the same transmissions.
constexpr std::array<Alias, 7> kAliases{{{"NEC", "NEC32-R"},
                                         {"NEC42R", "NEC42-R"},
                                         {"NEC42A", "NEC42-A"},
                                         {"JVC-H16", "JVC16"},
                                         {"SAMSUNG-A", "SAMSUNG32-A"},
                                         {"SAMSUNG-R", "SAMSUNG32-R"},
                                         {"SAMSUNG32", "SAMSUNG32-A"}}};

// Families the pulse table above cannot describe: bi-phase codes, fields sent most significant
// bit first or in parts, toggle bits and spaces inside a frame. Each is a list of steps after
// the public notations of these protocols; durations in the family's units unless said.
enum class Coding {
    PulseDistance,     // every bit is one mark and one space of its own lengths
    BiPhaseSpaceFirst, // two half-bits of one unit each; a one is space then mark (RC5)
    BiPhaseMarkFirst   // a one is mark then space (RC6)
};

enum class Op {
    End,
    Lead,   // mark a, space b, on the first unit of a press only
    Mark,   // a units
    Space,  // a units
    Bits,   // `width` bits of data field `field`, from its bit `shift` up
    Const,  // `width` bits of `value`
    Toggle, // the press's toggle bit
    Period, // the unit lasts a µs from its first step: the last space fills it
    Gap     // a space of a µs ends the unit
};

constexpr unsigned kLsbFirst = 0;
constexpr unsigned kMsbFirst = 1;
constexpr unsigned kInverted = 2;
constexpr unsigned kDoubleWidth = 4; // bi-phase half-bits of two units (RC6's trailer bit)

struct Step
{
    Op op = Op::End;
    double a = 0;
    double b = 0;
    int field = 0;
    int width = 0;
    int shift = 0;
    unsigned value = 0;
    unsigned flags = 0;
};

Step lead(double markUnits, double spaceUnits)
{
    Step s;
    s.op = Op::Lead;
    s.a = markUnits;
    s.b = spaceUnits;
    return s;
}
Step markOf(double units)
{
    Step s;
    s.op = Op::Mark;
    s.a = units;
    return s;
}
Step spaceOf(double units)
{
    Step s;
    s.op = Op::Space;
    s.a = units;
    return s;
}
Step bitsOf(int field, int width, unsigned flags, int shift = 0)
{
    Step s;
    s.op = Op::Bits;
    s.field = field;
    s.width = width;
    s.shift = shift;
    s.flags = flags;
    return s;
}
Step constOf(unsigned value, int width, unsigned flags = kMsbFirst)
{
    Step s;
    s.op = Op::Const;
    s.value = value;
    s.width = width;
    s.flags = flags;
    return s;
}
Step toggleBit(unsigned flags = 0)
{
    Step s;
    s.op = Op::Toggle;
    s.width = 1;
    s.flags = flags;
    return s;
}
Step periodOf(double us)
{
    Step s;
    s.op = Op::Period;
    s.a = us;
    return s;
}
Step gapOf(double us)
{
    Step s;
    s.op = Op::Gap;
    s.a = us;
    return s;
}

struct Family
{
    std::string name;
    std::string description;
    Coding coding = Coding::PulseDistance;
    double unitUs = 0;
    double zeroMark = 0, zeroSpace = 0, oneMark = 0, oneSpace = 0; // PulseDistance, units
    std::vector<int> fields;                                       // widths, sending order
    std::vector<Step> steps;                                       // one unit
    int32_t carrier = 0;                                           // 0.1 kHz
    bool toggles = false;
};

Family family(std::string name, std::string description, Coding coding, double unitUs,
              std::vector<int> fields, std::vector<Step> steps, int32_t carrier)
{
    Family f;
    f.name = std::move(name);
    f.description = std::move(description);
    f.coding = coding;
    f.unitUs = unitUs;
    f.fields = std::move(fields);
    f.steps = std::move(steps);
    f.carrier = carrier;
    for (const Step &s : f.steps)
        f.toggles = f.toggles || s.op == Op::Toggle;
    return f;
}

Family pulseDistance(std::string name, std::string description, double unitUs,
                     std::array<double, 4> bitUnits, std::vector<int> fields,
                     std::vector<Step> steps, int32_t carrier)
{
    Family f = family(std::move(name), std::move(description), Coding::PulseDistance, unitUs,
                      std::move(fields), std::move(steps), carrier);
    f.zeroMark = bitUnits[0];
    f.zeroSpace = bitUnits[1];
    f.oneMark = bitUnits[2];
    f.oneSpace = bitUnits[3];
    return f;
}

constexpr double kRc5T = 889.0;
constexpr double kRc6T = 444.0;

// The data fields of each family are listed in the order the remote sends them.
const std::vector<Family> &families()
{
    static const std::vector<Family> table = [] {
        std::vector<Family> t;
        // 14 bits: 1, the inverted bit 6 of the function, toggle, device 5, function bits 5..0.
        t.push_back(family(
            "RC5",
            "RC5 bi-phase, MSB first: device 5 bits, function 7 bits (bit 6 sent inverted as the "
            "second start bit), toggle; every 114 ms",
            Coding::BiPhaseSpaceFirst, kRc5T, {5, 7},
            {constOf(1, 1), bitsOf(1, 1, kMsbFirst | kInverted, 6), toggleBit(),
             bitsOf(0, 5, kMsbFirst), bitsOf(1, 6, kMsbFirst), periodOf(114000)},
            360));
        // The extended form: a 4-unit space after the device, then six more bits.
        t.push_back(family(
            "RC5X",
            "RC5 extended, MSB first: device 5 bits, subdevice 7 bits (bit 6 inverted as the "
            "second start bit), function 6 bits, toggle; every 114 ms",
            Coding::BiPhaseSpaceFirst, kRc5T, {5, 7, 6},
            {constOf(1, 1), bitsOf(1, 1, kMsbFirst | kInverted, 6), toggleBit(),
             bitsOf(0, 5, kMsbFirst), spaceOf(4), bitsOf(1, 6, kMsbFirst), bitsOf(2, 6, kMsbFirst),
             periodOf(114000)},
            360));
        // Leader, start bit 1, mode 0, the double-width trailer bit carrying the toggle.
        t.push_back(
            family("RC6",
                   "RC6 mode 0, MSB first: device 8 bits, function 8 bits, toggle in "
                   "the trailer bit; every 107 ms",
                   Coding::BiPhaseMarkFirst, kRc6T, {8, 8},
                   {markOf(6), spaceOf(2), constOf(1, 1), constOf(0, 3), toggleBit(kDoubleWidth),
                    bitsOf(0, 8, kMsbFirst), bitsOf(1, 8, kMsbFirst), periodOf(107000)},
                   360));
        t.push_back(family("RC6-6-20",
                           "RC6 mode 6, 20 bits MSB first: device 8, subdevice 4, function 8, "
                           "toggle in the trailer bit; every 107 ms",
                           Coding::BiPhaseMarkFirst, kRc6T, {8, 4, 8},
                           {markOf(6), spaceOf(2), constOf(1, 1), constOf(6, 3),
                            toggleBit(kDoubleWidth), bitsOf(0, 8, kMsbFirst),
                            bitsOf(1, 4, kMsbFirst), bitsOf(2, 8, kMsbFirst), periodOf(107000)},
                           360));
        t.push_back(family(
            "RC6-6-32",
            "RC6 mode 6, 32 bits MSB first: customer code high 8 and low 8, device 8, function "
            "8, toggle in the trailer bit; every 107 ms",
            Coding::BiPhaseMarkFirst, kRc6T, {8, 8, 8, 8},
            {markOf(6), spaceOf(2), constOf(1, 1), constOf(6, 3), toggleBit(kDoubleWidth),
             bitsOf(0, 8, kMsbFirst), bitsOf(1, 8, kMsbFirst), bitsOf(2, 8, kMsbFirst),
             bitsOf(3, 8, kMsbFirst), periodOf(107000)},
            360));
        // Media-centre remotes: the trailer bit stays 0, customer code 0x80 then the
        // subdevice, and the toggle moves to bit 7 of the device byte.
        t.push_back(family(
            "MCE",
            "RC6 mode 6, 32 bits MSB first (media centre): 0x80, subdevice 8, toggle, device 7, "
            "function 8; every 107 ms",
            Coding::BiPhaseMarkFirst, kRc6T, {8, 7, 8},
            {markOf(6), spaceOf(2), constOf(1, 1), constOf(6, 3), constOf(0, 1, kDoubleWidth),
             constOf(0x80, 8), bitsOf(0, 8, kMsbFirst), toggleBit(), bitsOf(1, 7, kMsbFirst),
             bitsOf(2, 8, kMsbFirst), periodOf(107000)},
            360));
        t.push_back(pulseDistance(
            "THOMSON",
            "Thomson, MSB first: device 4 bits, toggle, function 7 bits, stop; every 80 ms", 500,
            {1, 4, 1, 9}, {4, 7},
            {bitsOf(0, 4, kMsbFirst), toggleBit(), bitsOf(1, 7, kMsbFirst), markOf(1),
             periodOf(80000)},
            330));
        t.push_back(pulseDistance(
            "RECS80",
            "RECS80, MSB first: start 1, toggle, device 3 bits, function 6 bits, stop; 45 ms gap",
            158, {1, 31, 1, 47}, {3, 6},
            {constOf(1, 1), toggleBit(), bitsOf(0, 3, kMsbFirst), bitsOf(1, 6, kMsbFirst),
             markOf(1), gapOf(45000)},
            380));
        t.push_back(pulseDistance(
            "RCA", "RCA, MSB first: device 4 bits, function 8 bits, then both inverted; 58 kHz",
            460, {1, 2, 1, 4}, {4, 8},
            {markOf(8), spaceOf(8), bitsOf(0, 4, kMsbFirst), bitsOf(1, 8, kMsbFirst),
             bitsOf(0, 4, kMsbFirst | kInverted), bitsOf(1, 8, kMsbFirst | kInverted), markOf(1),
             gapOf(16 * 460)},
            580));
        // The short leader only once; every frame ends with the same mark and long space.
        t.push_back(pulseDistance(
            "DISH",
            "Dish: function 6 bits MSB first, subdevice 5 bits and device 5 bits LSB first; "
            "57.6 kHz",
            400, {1, 7, 1, 4}, {6, 5, 5},
            {lead(1, 15), bitsOf(0, 6, kMsbFirst), bitsOf(1, 5, kLsbFirst), bitsOf(2, 5, kLsbFirst),
             markOf(1), gapOf(15 * 400)},
            576));
        t.push_back(pulseDistance(
            "PROTON",
            "Proton, LSB first: device 8 bits, a mark and a long space, function 8 bits; every "
            "63 ms",
            500, {1, 1, 1, 3}, {8, 8},
            {markOf(16), spaceOf(8), bitsOf(0, 8, kLsbFirst), markOf(1), spaceOf(8),
             bitsOf(1, 8, kLsbFirst), markOf(1), periodOf(63000)},
            380));
        t.push_back(pulseDistance(
            "SAMSUNG36",
            "Samsung 36 bits, LSB first: device 8, subdevice 8, a mark and a long space, extra 4, "
            "function 8, inverted function 8",
            500, {1, 1, 1, 3}, {8, 8, 4, 8},
            {markOf(9), spaceOf(9), bitsOf(0, 8, kLsbFirst), bitsOf(1, 8, kLsbFirst), markOf(1),
             spaceOf(9), bitsOf(2, 4, kLsbFirst), bitsOf(3, 8, kLsbFirst),
             bitsOf(3, 8, kLsbFirst | kInverted), markOf(1), gapOf(60000)},
            380));
        return t;
    }();
    return table;
}

// The board cannot know that the button was released: after the last mark it waits for the
// next one until its end-of-signal time-out. That time-out must outlast the longest gap inside
// a held press (about 97 ms between NEC repeat codes), so 150 ms is taken; the last period is
// the mark plus that time-out.
constexpr double kBoardTimeoutUs = 150000.0;
// A frame longer than its period (an NEC48 frame of many one bits) is followed by this gap
// before the next one starts.
constexpr double kMinGapUs = 10000.0;

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) {
            return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

const Protocol *lookup(std::string_view name)
{
    for (const Alias &a : kAliases) {
        if (equalsIgnoreCase(name, a.alias)) {
            name = a.name;
            break;
        }
    }
    for (const Protocol &p : kProtocols) {
        if (equalsIgnoreCase(name, p.name))
            return &p;
    }
    return nullptr;
}

const Family *lookupFamily(std::string_view name)
{
    for (const Family &f : families()) {
        if (equalsIgnoreCase(name, f.name))
            return &f;
    }
    return nullptr;
}

// What validation and the data parser need of either table.
struct FieldsView
{
    std::string name;
    std::vector<int> widths;
};

int fieldCount(const Protocol &p)
{
    int n = 0;
    while (n < static_cast<int>(p.fields.size()) && p.fields[static_cast<size_t>(n)] > 0)
        ++n;
    return n;
}

FieldsView viewOf(const Protocol &p)
{
    return {p.name, std::vector<int>(p.fields.begin(), p.fields.begin() + fieldCount(p))};
}

FieldsView viewOf(const Family &f)
{
    return {f.name, f.fields};
}

// The protocol or family called `name`, as the validation and the parser see it.
bool lookupView(std::string_view name, FieldsView &out)
{
    if (const Protocol *p = lookup(name)) {
        out = viewOf(*p);
        return true;
    }
    if (const Family *f = lookupFamily(name)) {
        out = viewOf(*f);
        return true;
    }
    return false;
}

std::string knownNames()
{
    std::string s;
    for (const Protocol &p : kProtocols) {
        if (!s.empty())
            s += ' ';
        s += p.name;
    }
    for (const Family &f : families()) {
        s += ' ';
        s += f.name;
    }
    return s;
}

// One pulse before jitter; space < 0 stands for the gap to the next unit.
struct Nominal
{
    double mark;
    double space;
};
constexpr double kGap = -1.0;

void appendBits(std::vector<Nominal> &out, const Protocol &p, const std::vector<bool> &bits)
{
    for (bool one : bits)
        out.push_back(one ? Nominal{p.oneHi, p.oneLo} : Nominal{p.zeroHi, p.zeroLo});
}

void endFrame(std::vector<Nominal> &out, const Protocol &p)
{
    if (p.stopHi > 0)
        out.push_back({p.stopHi, kGap});
    else
        out.back().space = kGap; // the last bit's space runs into the gap
}

std::vector<Nominal> frame(const Protocol &p, const std::vector<bool> &bits, bool withLeader)
{
    std::vector<Nominal> out;
    if (withLeader && p.leaderHi > 0)
        out.push_back({p.leaderHi, p.leaderLo});
    appendBits(out, p, bits);
    endFrame(out, p);
    return out;
}

std::vector<Nominal> unitPulses(const Protocol &p, const std::vector<bool> &bits,
                                const std::vector<bool> &copyBits, int unit)
{
    switch (p.repeat) {
    case Repeat::WholeFrame:
        return frame(p, bits, true);
    case Repeat::NoLeaderRepeat:
        return frame(p, bits, unit == 0);
    case Repeat::NecCode:
        if (unit == 0)
            return frame(p, bits, true);
        return {{p.repeatHi, p.repeatLo}, {p.stopHi, kGap}};
    case Repeat::LeaderAndBit:
        if (unit == 0)
            return frame(p, bits, true);
        {
            std::vector<Nominal> out{{p.leaderHi, p.leaderLo}};
            appendBits(out, p, {bits.front()});
            endFrame(out, p);
            return out;
        }
    case Repeat::InvertedPair: {
        std::vector<Nominal> out = frame(p, bits, true);
        std::vector<Nominal> copy = frame(p, copyBits, true);
        out.insert(out.end(), copy.begin(), copy.end());
        return out;
    }
    }
    return {};
}

void pushBits(std::vector<bool> &bits, unsigned value, int width)
{
    for (int b = 0; b < width; ++b)
        bits.push_back(((value >> b) & 1U) != 0);
}

std::string validate(const FieldsView &p, const PressSpec &request)
{
    const int n = static_cast<int>(p.widths.size());
    char buf[160];
    if (static_cast<int>(request.data.size()) != n) {
        std::snprintf(buf, sizeof buf, "%s takes %d data fields, got %zu", p.name.c_str(), n,
                      request.data.size());
        return buf;
    }
    for (int i = 0; i < n; ++i) {
        const int width = p.widths[static_cast<size_t>(i)];
        const unsigned v = request.data[static_cast<size_t>(i)];
        if (v >= (1U << width)) {
            std::snprintf(buf, sizeof buf, "field %d of %s is %d bits wide: %02X does not fit",
                          i + 1, p.name.c_str(), width, v);
            return buf;
        }
    }
    if (request.holdMs < 0 || request.holdMs > kMaxHoldMs) {
        std::snprintf(buf, sizeof buf, "hold time %d ms is outside 0..%d ms", request.holdMs,
                      kMaxHoldMs);
        return buf;
    }
    if (!(request.jitterPercent >= 0.0 && request.jitterPercent <= 50.0))
        return "jitter must be 0..50 percent";
    if (request.carrierTenthKHz < 0 || request.carrierTenthKHz > 9999)
        return "carrier must be 0.1..999.9 kHz";
    return {};
}

std::vector<std::string_view> splitWords(std::string_view text, bool commasToo)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    const auto sep = [commasToo](char c) {
        return isBlankOrLineEnd(c) || (commasToo && (c == ',' || c == ';'));
    };
    while (i < text.size()) {
        while (i < text.size() && sep(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !sep(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool parseDecimal(std::string_view word, int64_t &value)
{
    if (word.empty())
        return false;
    const char *end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Hex digits of `words` into field values; the words together must hold exactly two digits
// per field.
PressCommand fieldsFromHex(const FieldsView &p, const std::vector<std::string_view> &words)
{
    PressCommand out;
    std::string digits;
    for (std::string_view w : words) {
        for (char c : w) {
            if (hexDigitValue(c) < 0) {
                out.error = std::string("not a hex digit in the data: '") + c + "'";
                return out;
            }
            digits += c;
        }
    }
    const size_t want = 2 * p.widths.size();
    if (digits.size() != want) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s data needs %zu hex digits (two per field), got %zu",
                      p.name.c_str(), want, digits.size());
        out.error = buf;
        return out;
    }
    out.request.protocol = p.name;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.request.data.push_back(
            static_cast<uint8_t>(hexDigitValue(digits[i]) * 16 + hexDigitValue(digits[i + 1])));
    out.error = validate(p, out.request);
    out.ok = out.error.empty();
    return out;
}

// Marks (> 0) and spaces (< 0) of a press in µs; a duration of the same kind as the one before
// lengthens it, as a receiver sees two adjacent half-bits of the same level.
class Levels
{
public:
    void add(double us)
    {
        if (!m_levels.empty() && (m_levels.back() > 0) == (us > 0))
            m_levels.back() += us;
        else
            m_levels.push_back(us);
        m_elapsedUs += std::abs(us);
    }
    double elapsedUs() const { return m_elapsedUs; }
    const std::vector<double> &levels() const { return m_levels; }

private:
    std::vector<double> m_levels;
    double m_elapsedUs = 0.0;
};

void addBit(Levels &out, const Family &f, bool one, bool doubleWidth)
{
    const double u = f.unitUs;
    switch (f.coding) {
    case Coding::PulseDistance:
        out.add(u * (one ? f.oneMark : f.zeroMark));
        out.add(-u * (one ? f.oneSpace : f.zeroSpace));
        return;
    case Coding::BiPhaseSpaceFirst:
    case Coding::BiPhaseMarkFirst: {
        const double half = doubleWidth ? 2 * u : u;
        const bool markFirst = (f.coding == Coding::BiPhaseMarkFirst) == one;
        out.add(markFirst ? half : -half);
        out.add(markFirst ? -half : half);
        return;
    }
    }
}

void addValue(Levels &out, const Family &f, unsigned value, int width, unsigned flags)
{
    for (int i = 0; i < width; ++i) {
        const int bit = (flags & kMsbFirst) != 0 ? width - 1 - i : i;
        bool one = ((value >> bit) & 1U) != 0;
        if ((flags & kInverted) != 0)
            one = !one;
        addBit(out, f, one, (flags & kDoubleWidth) != 0);
    }
}

// One unit (a frame, or what is sent again while the button is held) into `out`.
void addUnit(Levels &out, const Family &f, const std::vector<uint8_t> &data, unsigned toggle,
             bool firstUnit)
{
    const double unitStart = out.elapsedUs();
    for (const Step &s : f.steps) {
        switch (s.op) {
        case Op::End:
            return;
        case Op::Lead:
            if (firstUnit) {
                out.add(s.a * f.unitUs);
                out.add(-s.b * f.unitUs);
            }
            break;
        case Op::Mark:
            out.add(s.a * f.unitUs);
            break;
        case Op::Space:
            out.add(-s.a * f.unitUs);
            break;
        case Op::Bits:
            addValue(out, f, static_cast<unsigned>(data[static_cast<size_t>(s.field)]) >> s.shift,
                     s.width, s.flags);
            break;
        case Op::Const:
            addValue(out, f, s.value, s.width, s.flags);
            break;
        case Op::Toggle:
            addValue(out, f, toggle & 1U, 1, s.flags);
            break;
        case Op::Period:
            out.add(-std::max(s.a - (out.elapsedUs() - unitStart), kMinGapUs));
            break;
        case Op::Gap:
            out.add(-s.a);
            break;
        }
    }
}

RenderResult renderFamily(const Family &f, const PressSpec &request, unsigned toggle)
{
    RenderResult result;
    Levels levels;
    const double holdUs = request.holdMs * 1000.0;
    for (int unit = 0; unit == 0 || levels.elapsedUs() < holdUs; ++unit)
        addUnit(levels, f, request.data, toggle, unit == 0);

    std::mt19937 rng(request.seed);
    const double spread = request.jitterPercent / 100.0;
    std::uniform_real_distribution<double> jitter(-spread, spread);
    const auto jittered = [&](double us) { return spread > 0 ? us * (1.0 + jitter(rng)) : us; };

    // The board starts at the first mark: a space that opens the press is not seen.
    const std::vector<double> &l = levels.levels();
    size_t i = (!l.empty() && l.front() < 0) ? 1 : 0;
    for (; i < l.size(); i += 2) {
        const double mark = jittered(l[i]);
        const double space = i + 1 < l.size() ? jittered(-l[i + 1]) : 0.0;
        result.pairs.push_back({static_cast<int32_t>(std::lround(mark)),
                                static_cast<int32_t>(std::lround(mark + space))});
    }
    PulsePair &last = result.pairs.back();
    last.wi = last.hi + static_cast<int32_t>(kBoardTimeoutUs);
    result.carrierTenthKHz = request.carrierTenthKHz > 0 ? request.carrierTenthKHz : f.carrier;
    result.ok = true;
    return result;
}

} // namespace

std::vector<std::string> protocolNames()
{
    std::vector<std::string> names;
    for (const Protocol &p : kProtocols)
        names.emplace_back(p.name);
    for (const Family &f : families())
        names.push_back(f.name);
    return names;
}

bool findProtocol(std::string_view name, ProtocolInfo &out)
{
    const Protocol *p = lookup(name);
    if (p == nullptr) {
        const Family *f = lookupFamily(name);
        if (f == nullptr)
            return false;
        out.name = f->name;
        out.fieldBits = f->fields;
        out.carrierTenthKHz = f->carrier;
        out.description = f->description;
        out.toggles = f->toggles;
        return true;
    }
    out.name = p->name;
    out.fieldBits.assign(p->fields.begin(), p->fields.begin() + fieldCount(*p));
    out.carrierTenthKHz = p->carrier;
    out.description = p->description;
    return true;
}

RenderResult renderPress(const PressSpec &request, unsigned toggle)
{
    RenderResult result;
    const Protocol *p = lookup(request.protocol);
    if (p == nullptr) {
        if (const Family *f = lookupFamily(request.protocol)) {
            result.error = validate(viewOf(*f), request);
            if (!result.error.empty())
                return result;
            return renderFamily(*f, request, toggle);
        }
        result.error =
            "unknown protocol \"" + request.protocol + "\" (known: " + knownNames() + ")";
        return result;
    }
    result.error = validate(viewOf(*p), request);
    if (!result.error.empty())
        return result;

    std::vector<bool> bits;
    std::vector<bool> copyBits;
    const int n = fieldCount(*p);
    for (int i = 0; i < n; ++i) {
        const unsigned v = request.data[static_cast<size_t>(i)];
        const int width = p->fields[static_cast<size_t>(i)];
        pushBits(bits, v, width);
        // The copy keeps the first field (the address) and inverts everything after it.
        pushBits(copyBits, i == 0 ? v : ~v, width);
    }
    pushBits(bits, p->extValue, p->extBits);
    pushBits(copyBits, ~p->extValue, p->extBits);

    std::mt19937 rng(request.seed);
    const double spread = request.jitterPercent / 100.0;
    std::uniform_real_distribution<double> jitter(-spread, spread);
    const auto jittered = [&](double us) { return spread > 0 ? us * (1.0 + jitter(rng)) : us; };

    const double holdUs = request.holdMs * 1000.0;
    double unitStart = 0.0; // µs since the first mark
    for (int unit = 0; unit < p->minUnits || unitStart < holdUs; ++unit) {
        const std::vector<Nominal> pulses = unitPulses(*p, bits, copyBits, unit);
        double elapsed = 0.0; // µs since unitStart
        for (const Nominal &pulse : pulses) {
            const double mark = jittered(pulse.mark);
            double space = 0.0;
            if (pulse.space != kGap) {
                space = jittered(pulse.space);
            } else if (p->periodUs > 0 && &pulse == &pulses.back()) {
                space = jittered(std::max(p->periodUs - (elapsed + mark), kMinGapUs));
            } else {
                space = jittered(p->gapUs);
            }
            elapsed += mark + space;
            result.pairs.push_back({static_cast<int32_t>(std::lround(mark)),
                                    static_cast<int32_t>(std::lround(mark + space))});
        }
        unitStart += elapsed;
    }
    PulsePair &last = result.pairs.back();
    last.wi = last.hi + static_cast<int32_t>(kBoardTimeoutUs);

    result.carrierTenthKHz = request.carrierTenthKHz > 0 ? request.carrierTenthKHz : p->carrier;
    result.ok = true;
    return result;
}

std::string waveReportLine(int index, PulsePair pair, ReportLayout layout)
{
    constexpr int32_t kMaxWiLayoutA = 999999;
    if (layout == ReportLayout::Auto)
        layout = (pair.wi > kMaxWiLayoutA || index > 999) ? ReportLayout::B : ReportLayout::A;
    const int32_t hi = std::clamp(pair.hi, 0, kMaxHiUs);
    const int32_t wi = std::clamp(pair.wi, 0, layout == ReportLayout::A ? kMaxWiLayoutA : kMaxWiUs);
    const int n = std::clamp(index, 0, layout == ReportLayout::A ? 999 : 9999);
    char buf[40];
    if (layout == ReportLayout::A)
        std::snprintf(buf, sizeof buf, "[%03d]:%5d,%6d", n, static_cast<int>(hi),
                      static_cast<int>(wi));
    else
        std::snprintf(buf, sizeof buf, "[%04d]:%5d,%7d", n, static_cast<int>(hi),
                      static_cast<int>(wi));
    return buf;
}

std::string aveLine(int32_t carrierTenthKHz)
{
    const int c = std::clamp(static_cast<int>(carrierTenthKHz), 0, 9999);
    // "Ave." and seven filler characters, so the carrier starts at character 12.
    char buf[40];
    std::snprintf(buf, sizeof buf, "Ave. Freq: %d.%dkHz", c / 10, c % 10);
    return buf;
}

std::vector<std::string> reportLines(const std::vector<PulsePair> &pairs, int32_t carrierTenthKHz,
                                     ReportLayout layout)
{
    std::vector<std::string> lines;
    const size_t count = std::min(pairs.size(), static_cast<size_t>(kMaxReportedPulses));
    lines.reserve(count + 1);
    for (size_t i = 0; i < count; ++i)
        lines.push_back(waveReportLine(static_cast<int>(i), pairs[i], layout));
    lines.push_back(aveLine(carrierTenthKHz));
    return lines;
}

PressCommand parsePressData(std::string_view protocol, std::string_view dataText)
{
    FieldsView p;
    if (!lookupView(protocol, p)) {
        PressCommand out;
        out.error =
            "unknown protocol \"" + std::string(protocol) + "\" (known: " + knownNames() + ")";
        return out;
    }
    return fieldsFromHex(p, splitWords(dataText, false));
}

PressCommand parsePressCommand(std::string_view text)
{
    PressCommand out;
    const std::vector<std::string_view> words = splitWords(text, false);
    if (words.empty()) {
        out.error = "usage: PROTOCOL DATA [HOLD_MS]";
        return out;
    }
    FieldsView p;
    if (!lookupView(words[0], p)) {
        out.error =
            "unknown protocol \"" + std::string(words[0]) + "\" (known: " + knownNames() + ")";
        return out;
    }
    // Data words until they hold two digits per field; what follows is the hold time.
    const size_t want = 2 * p.widths.size();
    size_t digits = 0;
    size_t next = 1;
    std::vector<std::string_view> dataWords;
    while (next < words.size() && digits < want) {
        dataWords.push_back(words[next]);
        digits += words[next].size();
        ++next;
    }
    out = fieldsFromHex(p, dataWords);
    if (!out.ok)
        return out;
    if (next < words.size()) {
        int64_t hold = 0;
        if (next + 1 < words.size() || !parseDecimal(words[next], hold) || hold < 0 ||
            hold > kMaxHoldMs) {
            char buf[120];
            std::snprintf(buf, sizeof buf,
                          "hold time must be a number of ms, 0..%d, after the data", kMaxHoldMs);
            out.ok = false;
            out.error = buf;
            return out;
        }
        out.request.holdMs = static_cast<int32_t>(hold);
    }
    return out;
}

RawPairs parsePulsePairs(std::string_view text)
{
    RawPairs out;
    const std::vector<std::string_view> words = splitWords(text, true);
    if (words.empty() || words.size() % 2 != 0) {
        out.error = "pulse pairs need a mark and a period each (µs), got " +
                    std::to_string(words.size()) + " numbers";
        return out;
    }
    for (size_t i = 0; i < words.size(); i += 2) {
        int64_t hi = 0;
        int64_t wi = 0;
        const size_t pairNo = i / 2 + 1;
        if (!parseDecimal(words[i], hi) || !parseDecimal(words[i + 1], wi)) {
            out.error = "pair " + std::to_string(pairNo) + ": not a decimal number";
            out.pairs.clear();
            return out;
        }
        if (hi < 1 || hi > kMaxHiUs || wi <= hi || wi > kMaxWiUs) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "pair %zu: mark must be 1..%d us and the period longer than the mark, "
                          "up to %d us",
                          pairNo, kMaxHiUs, kMaxWiUs);
            out.error = buf;
            out.pairs.clear();
            return out;
        }
        out.pairs.push_back({static_cast<int32_t>(hi), static_cast<int32_t>(wi)});
    }
    out.ok = true;
    return out;
}

} // namespace qmx::irgen
