#include "ir_generator.h"
#include "hex_digit.h"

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

int fieldCount(const Protocol &p)
{
    int n = 0;
    while (n < static_cast<int>(p.fields.size()) && p.fields[static_cast<size_t>(n)] > 0)
        ++n;
    return n;
}

std::string knownNames()
{
    std::string s;
    for (const Protocol &p : kProtocols) {
        if (!s.empty())
            s += ' ';
        s += p.name;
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

std::string validate(const Protocol &p, const PressSpec &request)
{
    const int n = fieldCount(p);
    char buf[160];
    if (static_cast<int>(request.data.size()) != n) {
        std::snprintf(buf, sizeof buf, "%s takes %d data fields, got %zu", p.name, n,
                      request.data.size());
        return buf;
    }
    for (int i = 0; i < n; ++i) {
        const int width = p.fields[static_cast<size_t>(i)];
        const unsigned v = request.data[static_cast<size_t>(i)];
        if (v >= (1U << width)) {
            std::snprintf(buf, sizeof buf, "field %d of %s is %d bits wide: %02X does not fit",
                          i + 1, p.name, width, v);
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

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::vector<std::string_view> splitWords(std::string_view text, bool commasToo)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    const auto sep = [commasToo](char c) {
        return isBlank(c) || (commasToo && (c == ',' || c == ';'));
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
PressCommand fieldsFromHex(const Protocol &p, const std::vector<std::string_view> &words)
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
    const size_t want = 2 * static_cast<size_t>(fieldCount(p));
    if (digits.size() != want) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s data needs %zu hex digits (two per field), got %zu",
                      p.name, want, digits.size());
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

} // namespace

std::vector<std::string> protocolNames()
{
    std::vector<std::string> names;
    for (const Protocol &p : kProtocols)
        names.emplace_back(p.name);
    return names;
}

bool findProtocol(std::string_view name, ProtocolInfo &out)
{
    const Protocol *p = lookup(name);
    if (p == nullptr)
        return false;
    out.name = p->name;
    out.fieldBits.assign(p->fields.begin(), p->fields.begin() + fieldCount(*p));
    out.carrierTenthKHz = p->carrier;
    out.description = p->description;
    return true;
}

RenderResult renderPress(const PressSpec &request)
{
    RenderResult result;
    const Protocol *p = lookup(request.protocol);
    if (p == nullptr) {
        result.error =
            "unknown protocol \"" + request.protocol + "\" (known: " + knownNames() + ")";
        return result;
    }
    result.error = validate(*p, request);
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
    const Protocol *p = lookup(protocol);
    if (p == nullptr) {
        PressCommand out;
        out.error =
            "unknown protocol \"" + std::string(protocol) + "\" (known: " + knownNames() + ")";
        return out;
    }
    return fieldsFromHex(*p, splitWords(dataText, false));
}

PressCommand parsePressCommand(std::string_view text)
{
    PressCommand out;
    const std::vector<std::string_view> words = splitWords(text, false);
    if (words.empty()) {
        out.error = "usage: PROTOCOL DATA [HOLD_MS]";
        return out;
    }
    const Protocol *p = lookup(words[0]);
    if (p == nullptr) {
        out.error =
            "unknown protocol \"" + std::string(words[0]) + "\" (known: " + knownNames() + ")";
        return out;
    }
    // Data words until they hold two digits per field; what follows is the hold time.
    const size_t want = 2 * static_cast<size_t>(fieldCount(*p));
    size_t digits = 0;
    size_t next = 1;
    std::vector<std::string_view> dataWords;
    while (next < words.size() && digits < want) {
        dataWords.push_back(words[next]);
        digits += words[next].size();
        ++next;
    }
    out = fieldsFromHex(*p, dataWords);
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
