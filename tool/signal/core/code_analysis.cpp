#include "code_analysis.h"

#include <cstdio>

namespace qmx {

const std::array<std::string_view, 50> FormatNames = {
    "SONY12",    "SONY15",    "SONY20",    "KASEIKYO", "MATU22",  "MATU24",  "MITU16",  "JVC-H16",
    "JVC-M16",   "SHARP15",   "NEC32-R",   "HITACHI",  "TOSHIBA", "SANYO",   "PIONEER", "NEC32-A",
    "VELMOR",    "KENWOOD",   "FUJITSU",   "TSB32",    "MITU10",  "kzn-ID",  "POLYCOM", "TSB32R",
    "FUJI48",    "TASCAM",    "EPSON",     "NEC42R",   "NEC42A",  "DAIKIN",  "MITUPRJ", "TSB12",
    "JVC72",     "NECPRJ",    "MARANTZ",   "B-KARA",   "U-KARA",  "DENON",   "SHARP48", "NEC-SAM-A",
    "NEC-SAM-R", "SAMSUNG-A", "SAMSUNG-R", "NEC40-A",  "NEC40-R", "NEC48-A", "NEC48-R", "KANON-ALL",
    "KANON-Rep", "Unknown",
};

namespace {

enum Name : int32_t {
    kSony12 = 0,
    kSony15 = 1,
    kSony20 = 2,
    kKaseikyo = 3,
    kMatu22 = 4,
    kMatu24 = 5,
    kMitu16 = 6,
    kJvcH16 = 7,
    kJvcM16 = 8,
    kSharp15 = 9,
    kNec32R = 10,
    kHitachi = 11,
    kToshiba = 12,
    kSanyo = 13,
    kPioneer = 14,
    kNec32A = 15,
    kVelmor = 16,
    kKenwood = 17,
    kFujitsu = 18,
    kNec42R = 27,
    kNec42A = 28,
    kBKara = 35,
    kUKara = 36,
    kDenon = 37,
    kSharp48 = 38,
    kNecSamA = 39,
    kNecSamR = 40,
    kSamsungA = 41,
    kSamsungR = 42,
    kNec40A = 43,
    kNec40R = 44,
    kNec48A = 45,
    kNec48R = 46,
};

// Nominal timings in µs: leader (hi, wi), zero (hi, wi), one (hi, wi).
struct Nominal
{
    int family;
    int32_t leaderHi, leaderWi, zeroHi, zeroWi, oneHi, oneWi;
};
constexpr Nominal kNominal[] = {
    {0, 2300, 2860, 600, 1160, 1220, 1780}, {1, 3400, 5100, 470, 850, 470, 1700},
    {2, 3400, 6600, 900, 1680, 900, 3340},  {3, 9000, 13500, 560, 1125, 560, 2250},
    {5, 8400, 12400, 560, 1040, 560, 2120}, {6, 0, 0, 300, 1220, 300, 2440},
    {7, 0, 0, 560, 1040, 560, 2120},        {8, 0, 0, 350, 1060, 350, 2000},
    {23, 4500, 9000, 560, 1125, 560, 2250},
};

int32_t sym(const WaveCapture &c, int32_t i)
{
    if (i < 0 || i >= WaveCapture::kPulses)
        return -1;
    return c.symbolOf[static_cast<size_t>(i)];
}

// Zero and one share their mark in some families; then only the period tells them apart.
int32_t measure(const WaveCapture &c, const FormatTiming &t, int32_t k)
{
    const auto u = static_cast<size_t>(k);
    return t.zeroHiMin == t.oneHiMin ? c.symbolWi[u] : c.symbolHi[u];
}

bool within(int32_t v, int32_t lo, int32_t hi)
{
    return lo <= v && v <= hi;
}

std::string hexByte(int32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v));
    return buf;
}

void trimLeadingBlanks(std::string &s)
{
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
}

void trimTrailingBlanks(std::string &s)
{
    const size_t end = s.find_last_not_of(' ');
    s.erase(end == std::string::npos ? 0 : end + 1);
}

// Up to four leading hex digits; false when there are none (an empty text) or one is not hex.
bool customCode(const std::string &text, int32_t &code)
{
    const std::string head = text.substr(0, 4);
    if (head.empty())
        return false;
    int32_t v = 0;
    for (char ch : head) {
        int d;
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else
            return false;
        v = v * 16 + d;
    }
    code = v;
    return true;
}

struct Shape
{
    int32_t name = kUnknownFormat;
    int32_t group = 8;
    int32_t first = 1;
    int32_t last = 0;
    bool leader = true;
};

Shape frameShape(int family, const WaveCapture &c, int32_t dataSize)
{
    Shape s;
    auto is = [&c](int32_t i, int32_t k) { return sym(c, i) == k; };
    switch (family) {
    case 0:
        s.group = 7;
        if (is(13, 0))
            s.last = 13, s.name = kSony12;
        else if (is(16, 0))
            s.last = 16, s.name = kSony15;
        else if (is(21, 0))
            s.last = 21, s.name = kSony20;
        break;
    case 1:
        s.name = kKaseikyo;
        if (is(49, 3))
            s.last = 49;
        else if (is(57, 3))
            s.last = 57;
        else if (is(129, 3))
            s.last = 129;
        else
            s.last = dataSize;
        break;
    case 2:
        if (is(23, 3))
            s.last = 12, s.name = kMatu22, s.group = 5;
        else if (is(25, 3))
            s.last = 13, s.name = kMatu24, s.group = 6;
        break;
    case 3:
        if (is(34, 0) || c.lastIndex == 34 || c.lastIndex == 68)
            s.last = 34 * ((c.lastIndex + 1) / 34) + 1, s.name = kNec32A;
        else if (is(35, 5))
            s.last = 33, s.name = kNec32R;
        else if (is(42, 0))
            s.last = 41, s.name = kNec40A;
        else if (is(43, 5))
            s.last = 41, s.name = kNec40R;
        else if (is(44, 0))
            s.last = 43, s.name = kNec42A;
        else if (is(45, 5))
            s.last = 43, s.name = kNec42R;
        else if (is(50, 0))
            s.last = 49, s.name = kNec48A;
        else if (is(51, 5))
            s.last = 49, s.name = kNec48R;
        break;
    case 5:
        if (is(17, 3))
            s.last = 17, s.name = kJvcH16;
        break;
    case 6:
    case 7:
        s.first = 0;
        if (is(16, 2)) {
            s.last = 16, s.name = family == 6 ? kMitu16 : kJvcM16;
            s.leader = false;
        }
        break;
    case 8:
        s.first = 0;
        if (is(15, 2)) {
            s.last = 15, s.name = is(14, 0) ? kDenon : kSharp15;
            s.group = 5;
            s.leader = false;
        }
        break;
    case 23:
        if (dataSize == 34)
            s.last = 33, s.name = kSamsungA;
        else if (dataSize == 36)
            s.last = 33, s.name = kSamsungR;
        break;
    default:
        break;
    }
    return s;
}

} // namespace

RepeatInfo FindRepeat(const WaveCapture &capture)
{
    const int32_t n = capture.lastIndex;
    auto s = [&capture](int32_t i) { return capture.symbolOf[static_cast<size_t>(i)]; };
    int32_t start = 0;
    int32_t reps = 0;
    int32_t len = 1;
    while (start < n) {
        int32_t pos = start;
        while (pos + 2 * len < n) {
            bool equal = true;
            for (int32_t j = 0; j < len; ++j) {
                if (s(pos + j) != s(pos + len + j)) {
                    equal = false;
                    break;
                }
            }
            if (equal) {
                pos += len;
                ++reps;
            } else {
                ++len;
                reps = 0;
            }
        }
        if (reps > 0)
            break;
        ++start;
        len = 1;
    }

    RepeatInfo r;
    // Symbol 16 (no symbol) can stand here when a restarted capture skipped pulse numbers and
    // left an entry of an earlier capture in between; it has no period.
    const int32_t runSymbol = s(start);
    const int32_t runPeriodUs = runSymbol >= 0 && runSymbol < WaveCapture::kSymbols
                                    ? capture.symbolWi[static_cast<size_t>(runSymbol)]
                                    : 0;
    const bool shortPulseRun = len == 1 && runPeriodUs < 20000;
    if (reps <= 3 || shortPulseRun) {
        r.dataSize = n + 1;
        r.frames = 1;
        r.repeatStart = 0;
    } else {
        r.repeatStart = start;
        r.dataSize = start + len;
        r.frames = reps;
    }
    return r;
}

FormatTiming SetFormatTiming(int family)
{
    Nominal v{family, 0, 0, 0, 0, 0, 0};
    for (const Nominal &row : kNominal) {
        if (row.family == family)
            v = row;
    }
    const int32_t c = v.leaderHi, d = v.leaderWi, a = v.zeroHi, e = v.zeroWi, b = v.oneHi,
                  f = v.oneWi;
    FormatTiming t;
    t.leaderHiMin = c * 9 / 10;
    t.leaderHiMax = c * 11 / 10;
    t.leaderWiMin = d * 9 / 10;
    t.leaderWiMax = d * 11 / 10;
    t.zeroHiMin = a * 8 / 10;
    t.zeroHiMax = a * 12 / 10;
    t.zeroWiMin = e * 8 / 10;
    t.zeroWiMax = e * 12 / 10;
    t.oneHiMin = b * 8 / 10;
    t.oneHiMax = b * 12 / 10;
    t.oneWiMin = f * 8 / 10;
    t.oneWiMax = f * 12 / 10;
    if (family == 8) {
        t.zeroHiMin = a * 6 / 10;
        t.zeroHiMax = a * 16 / 10;
        t.oneHiMin = b * 6 / 10;
        t.oneHiMax = b * 16 / 10;
    }
    if (family == 3) {
        t.leaderWiMin = d * 8 / 10;
        t.leaderWiMax = d * 12 / 10;
        t.zeroHiMax = a * 14 / 10;
        t.oneHiMax = b * 14 / 10;
    }
    return t;
}

bool MatchSymbols(const WaveCapture &capture, const FormatTiming &t)
{
    int32_t k = 0;
    if (t.leaderHiMin > 0) {
        if (!within(capture.symbolHi[0], t.leaderHiMin, t.leaderHiMax) ||
            !within(capture.symbolWi[0], t.leaderWiMin, t.leaderWiMax))
            return false;
        k = 1;
    }
    int32_t zero = k, one = k + 1;
    if (measure(capture, t, k) >= measure(capture, t, k + 1)) {
        zero = k + 1;
        one = k;
    }
    const auto z = static_cast<size_t>(zero), o = static_cast<size_t>(one);
    return within(capture.symbolHi[z], t.zeroHiMin, t.zeroHiMax) &&
           within(capture.symbolWi[z], t.zeroWiMin, t.zeroWiMax) &&
           within(capture.symbolHi[o], t.oneHiMin, t.oneHiMax) &&
           within(capture.symbolWi[o], t.oneWiMin, t.oneWiMax);
}

int32_t NecMakerName(int32_t code, int32_t name, int32_t dataSize)
{
    switch (code) {
    case 0x04FB:
    case 0x38C7:
    case 0x8063:
        return name == kNec32R ? kNecSamR : kNecSamA;
    case 0x15EA:
    case 0x16E9:
        return kFujitsu;
    case 0x2ED1:
        return kBKara;
    case 0x30CF:
    case 0x31CE:
        return kSanyo;
    case 0x40BF:
    case 0x42BB:
    case 0x44BB:
        return kToshiba;
    case 0x50AF:
    case 0x609F:
    case 0x619E:
        return kHitachi;
    case 0x6E20:
    case 0x7B80:
    case 0x7F00:
        return dataSize == 44 ? kNec42A : kNec42R;
    case 0x8341:
        return name == kNec32A ? kVelmor : name;
    case 0x9867:
        return kUKara;
    case 0xA35C:
    case 0xA55A:
    case 0xA857:
    case 0xAA55:
    case 0xAB54:
    case 0xAC53:
    case 0xAF50:
        return kPioneer;
    case 0xB800:
        return kKenwood;
    default:
        return name;
    }
}

bool DecodeFormat(int family, const WaveCapture &capture, const FormatTiming &timing,
                  int32_t dataSize, Identification &out)
{
    const Shape shape = frameShape(family, capture, dataSize);
    int32_t name = shape.name;
    if (name == kUnknownFormat)
        return false;

    const int32_t h = shape.leader ? 1 : 0;
    const int32_t one = measure(capture, timing, h) < measure(capture, timing, h + 1) ? h + 1 : h;
    const bool nec32a = name == kNec32A;
    const bool sharpOrDenon = name == kSharp15 || name == kDenon;

    std::string text, firstFrames;
    std::vector<LogicCell> logic;
    int32_t acc = 0, bit = 0, pairs = 0, bytes = 0, frameNo = 0;
    int32_t group = shape.group;
    for (int32_t i = shape.first; i < shape.last; ++i) {
        const int32_t s = sym(capture, i);
        // The last SONY bit has its period stretched by the gap, so it forms a symbol of its
        // own; its mark still tells a one from a zero.
        const bool isOne =
            s == one || (family == 0 && s == 3 && capture.symbolHi[3] > timing.zeroHiMax);
        logic.push_back({i, isOne});
        if (isOne)
            acc |= 1 << bit;
        if (++bit < group)
            continue;

        bit = 0;
        if (++pairs > 2) {
            pairs = 1;
            text += ' ';
        }
        text += hexByte(acc);
        if (++bytes == 4)
            bytes = 0;
        if (nec32a && bytes == 0) {
            ++frameNo;
            trimLeadingBlanks(text);
            if (frameNo == 1)
                firstFrames = text;
            if (frameNo == 2 && text != firstFrames)
                firstFrames += " " + text;
            text.clear();
            i += 2; // the stop pulse and the next frame's leader
        }
        acc = 0;
        bool stop = false;
        switch (group) {
        case 7:
            group = 8;
            break;
        case 5:
            group = name == kMatu22 ? 6 : 8;
            break;
        case 6:
            group = name == kMatu22 ? 5 : 6;
            break;
        case 8:
            group = 8;
            stop = sharpOrDenon; // the expansion and check bits are not part of the data
            break;
        default:
            break;
        }
        if (stop)
            break;
    }
    if (acc != 0)
        text += hexByte(acc);

    if (family == 3) {
        if (nec32a)
            text = firstFrames;
        int32_t code = 0;
        // A whole-frame NEC capture too short for one frame (an entry left at pulse 34 by an
        // earlier capture) decodes nothing; it has no custom code and this family cannot name it.
        if (!customCode(text, code))
            return false;
        name = NecMakerName(code, name, dataSize);
    } else if (family == 0) {
        const std::string command = text.substr(0, 2);
        text = (text.size() > 2 ? text.substr(2, 4) : std::string()) + " " + command;
    } else if (family == 1) {
        if (text.compare(0, 7, "AA5A 8F") == 0)
            name = kSharp48;
    }
    trimTrailingBlanks(text);

    out.identified = true;
    out.family = family;
    out.nameIndex = name;
    out.name = std::string(FormatNames[static_cast<size_t>(name)]);
    out.dataText = text;
    char buf[256];
    std::snprintf(buf, sizeof buf, "Tm:%-10s d:", out.name.c_str());
    out.resultText = buf + text;
    out.logic = std::move(logic);
    out.drawLabel = true;
    return true;
}

Identification IdentifyFormat(const WaveCapture &capture, int32_t dataSize)
{
    Identification id;
    for (int family = 0; family < kFamilyCount; ++family) {
        const FormatTiming timing = SetFormatTiming(family);
        if (MatchSymbols(capture, timing) && DecodeFormat(family, capture, timing, dataSize, id))
            return id;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s (Frame size : %dBits)", FormatNames[kUnknownFormat].data(),
                  dataSize);
    id.resultText = buf;
    id.name = std::string(FormatNames[kUnknownFormat]);
    return id;
}

Analysis analyseCapture(const WaveCapture &capture)
{
    Analysis a;
    a.repeat = FindRepeat(capture);
    a.id = IdentifyFormat(capture, a.repeat.dataSize);
    return a;
}

} // namespace qmx
