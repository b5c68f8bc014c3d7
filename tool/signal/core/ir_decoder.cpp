#include "ir_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qmx::irdecode {

namespace {

// Receivers lengthen marks and shorten spaces by a roughly constant amount, remotes drift in
// proportion: both are allowed for.
constexpr double kRelativeTolerance = 0.3;
constexpr double kAbsoluteToleranceUs = 80.0;

bool near(double us, double nominalUs)
{
    return std::abs(us - nominalUs) <= kRelativeTolerance * nominalUs + kAbsoluteToleranceUs;
}

// A space at least this long ends a frame, and only a frame ends with one: the longest space
// inside a frame (RECS80's one bit) is shorter. RCA, whose frames are closer, says so itself.
constexpr double kFrameGapUs = 9000.0;

// Marks and spaces of a capture: run 2k is the mark of pulse k, run 2k + 1 its space. The last
// space is the board's end-of-signal wait, as long as any gap.
struct Runs
{
    std::vector<double> us;
    size_t pulses() const { return us.size() / 2; }
};

Runs runsOf(const std::vector<PulsePair> &pulses)
{
    Runs r;
    r.us.reserve(pulses.size() * 2);
    for (const PulsePair &p : pulses) {
        r.us.push_back(p.hi);
        r.us.push_back(static_cast<double>(p.wi) - p.hi);
    }
    return r;
}

// Reads pulse-distance and pulse-width frames one mark and one space at a time.
class PulseReader
{
public:
    PulseReader(const Runs &runs, size_t pulse) : m_runs(runs), m_run(2 * pulse) {}

    bool atEnd() const { return m_run >= m_runs.us.size(); }
    double peek() const { return atEnd() ? 0.0 : m_runs.us[m_run]; }

    bool mark(double nominalUs)
    {
        if (atEnd() || m_run % 2 != 0 || !near(m_runs.us[m_run], nominalUs))
            return false;
        ++m_run;
        return true;
    }
    bool space(double nominalUs)
    {
        if (atEnd() || m_run % 2 != 1 || !near(m_runs.us[m_run], nominalUs))
            return false;
        ++m_run;
        return true;
    }
    /// The space after a frame's last mark: a gap of at least `minUs`, or the capture's end.
    bool gap(double minUs = kFrameGapUs)
    {
        if (atEnd())
            return true;
        if (m_run % 2 != 1 || m_runs.us[m_run] < minUs)
            return false;
        ++m_run;
        return true;
    }

    /// `count` bits of a mark and a space each, told apart by the space; the nearer nominal
    /// wins and must be near enough. Bits are stored in order: bit 0 first.
    bool spaceBits(int count, double markUs, double zeroUs, double oneUs, std::vector<bool> &out)
    {
        for (int i = 0; i < count; ++i) {
            if (!mark(markUs) || atEnd())
                return false;
            const double s = m_runs.us[m_run];
            const bool one = std::abs(s - oneUs) < std::abs(s - zeroUs);
            if (!space(one ? oneUs : zeroUs))
                return false;
            out.push_back(one);
        }
        return true;
    }

private:
    const Runs &m_runs;
    size_t m_run;
};

// Reads bi-phase frames half-bit by half-bit. A mark or space holds as many halves as units
// fit it, rounded: a remote's drift in proportion adds up over a long run, so leaders, longer
// than any run of halves, are read whole instead (`whole`).
class HalfBitReader
{
public:
    HalfBitReader(const Runs &runs, size_t pulse, double unitUs) : m_runs(runs), m_unitUs(unitUs)
    {
        enter(2 * pulse);
    }

    /// A run of its own near `nominalUs`.
    bool whole(bool mark, double nominalUs)
    {
        if (atEnd() || isMark() != mark || m_left != m_units || !near(current(), nominalUs))
            return false;
        enter(m_run + 1);
        return true;
    }
    /// `units` halves' worth at `mark` level.
    bool take(bool mark, long units = 1)
    {
        if (atEnd() || isMark() != mark || m_left < units)
            return false;
        m_left -= units;
        if (m_left == 0)
            enter(m_run + 1);
        return true;
    }
    /// A bit of two halves of `units` each: a one is mark then space when `oneMarkFirst`.
    bool bit(bool &one, bool oneMarkFirst, long units = 1)
    {
        const bool markFirst = !atEnd() && isMark();
        if (!take(markFirst, units) || !take(!markFirst, units))
            return false;
        one = markFirst == oneMarkFirst;
        return true;
    }
    /// The frame is over: the capture ended or a space longer than any inside a frame.
    bool atGap() const { return atEnd() || (!isMark() && m_left >= 6); }
    bool space(long units) { return !atEnd() && !isMark() && take(false, units); }

private:
    bool atEnd() const { return m_run >= m_runs.us.size(); }
    bool isMark() const { return m_run % 2 == 0; }
    double current() const { return m_runs.us[m_run]; }
    void enter(size_t run)
    {
        m_run = run;
        m_units = atEnd() ? 0 : std::lround(current() / m_unitUs);
        // A run far from a whole number of units is no run of halves (a Sony mark of 1200 µs
        // rounds to one RC5 unit of 889 µs). Gaps are not measured in units.
        const double off = std::abs(current() - static_cast<double>(m_units) * m_unitUs);
        if (!atEnd() && m_units <= 8 && off > (0.2 + 0.1 * static_cast<double>(m_units)) * m_unitUs)
            m_units = 0;
        m_left = m_units;
    }

    const Runs &m_runs;
    double m_unitUs;
    size_t m_run = 0;
    long m_units = 0; ///< halves in the current run
    long m_left = 0;  ///< of them not yet taken
};

// Bits to numbers: `first` is the index of the field's first bit as sent.
unsigned lsbFirst(const std::vector<bool> &bits, size_t first, int width)
{
    unsigned v = 0;
    for (int i = 0; i < width; ++i)
        if (bits[first + static_cast<size_t>(i)])
            v |= 1U << i;
    return v;
}

unsigned msbFirst(const std::vector<bool> &bits, size_t first, int width)
{
    unsigned v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 1) | (bits[first + static_cast<size_t>(i)] ? 1U : 0U);
    return v;
}

Decoded make(const char *protocol, unsigned device, int subdevice, unsigned function)
{
    return {protocol, static_cast<int>(device), subdevice, static_cast<int>(function)};
}

using Attempt = std::optional<Decoded> (*)(const Runs &, size_t, int32_t);

// --- Leader, bits, stop mark: the NEC family and its relatives ----------------------------

// `count` bits after a leader of `leaderMark`/`leaderSpace`, then the stop mark and a gap.
bool leaderFrame(const Runs &runs, size_t pulse, double leaderMark, double leaderSpace, int count,
                 double markUs, double zeroUs, double oneUs, std::vector<bool> &bits,
                 double minGapUs = kFrameGapUs)
{
    PulseReader r(runs, pulse);
    return r.mark(leaderMark) && r.space(leaderSpace) &&
           r.spaceBits(count, markUs, zeroUs, oneUs, bits) && r.mark(markUs) && r.gap(minGapUs);
}

std::optional<Decoded> necFamily(const Runs &runs, size_t pulse, double leaderMark,
                                 const char *name, bool subdeviceAlways)
{
    std::vector<bool> bits;
    if (!leaderFrame(runs, pulse, leaderMark, 4500, 32, 560, 560, 1690, bits))
        return std::nullopt;
    const unsigned d = lsbFirst(bits, 0, 8);
    const unsigned s = lsbFirst(bits, 8, 8);
    const unsigned f = lsbFirst(bits, 16, 8);
    if (lsbFirst(bits, 24, 8) != (~f & 0xFFU))
        return std::nullopt;
    const bool plain = !subdeviceAlways && s == (~d & 0xFFU);
    return make(name, d, plain ? -1 : static_cast<int>(s), f);
}

std::optional<Decoded> nec(const Runs &runs, size_t pulse, int32_t)
{
    return necFamily(runs, pulse, 9000, "NEC", false);
}

std::optional<Decoded> samsung32(const Runs &runs, size_t pulse, int32_t)
{
    return necFamily(runs, pulse, 4500, "Samsung32", true);
}

std::optional<Decoded> samsung36(const Runs &runs, size_t pulse, int32_t)
{
    PulseReader r(runs, pulse);
    std::vector<bool> bits;
    if (!(r.mark(4500) && r.space(4500) && r.spaceBits(16, 500, 500, 1500, bits) && r.mark(500) &&
          r.space(4500) && r.spaceBits(20, 500, 500, 1500, bits) && r.mark(500) && r.gap()))
        return std::nullopt;
    const unsigned f = lsbFirst(bits, 20, 8);
    if (lsbFirst(bits, 28, 8) != (~f & 0xFFU))
        return std::nullopt;
    return make("Samsung36", lsbFirst(bits, 0, 8), static_cast<int>(lsbFirst(bits, 8, 8)), f);
}

// 48 bits after a 3456/1728 µs leader: a 16-bit maker code, then device and check nibbles,
// subdevice, function and a check byte.
std::optional<Decoded> kaseikyo(const Runs &runs, size_t pulse, int32_t)
{
    std::vector<bool> bits;
    if (!leaderFrame(runs, pulse, 3456, 1728, 48, 432, 432, 1296, bits))
        return std::nullopt;
    std::array<unsigned, 6> b{};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = lsbFirst(bits, 8 * i, 8);
    if (b[0] == 0x02 && b[1] == 0x20) {
        if (b[5] != (b[2] ^ b[3] ^ b[4]))
            return std::nullopt;
        return make("Panasonic", b[2], static_cast<int>(b[3]), b[4]);
    }
    // The maker code's nibbles, folded, are the low nibble of the third byte.
    const unsigned check = (b[0] ^ (b[0] >> 4) ^ b[1] ^ (b[1] >> 4)) & 0x0FU;
    if ((b[2] & 0x0FU) != check)
        return std::nullopt;
    return make("Kaseikyo", b[2] >> 4, static_cast<int>(b[3]), b[4]);
}

std::optional<Decoded> jvc(const Runs &runs, size_t pulse, int32_t)
{
    std::vector<bool> bits;
    if (!leaderFrame(runs, pulse, 8400, 4200, 16, 525, 525, 1575, bits))
        return std::nullopt;
    return make("JVC", lsbFirst(bits, 0, 8), -1, lsbFirst(bits, 8, 8));
}

std::optional<Decoded> proton(const Runs &runs, size_t pulse, int32_t)
{
    PulseReader r(runs, pulse);
    std::vector<bool> bits;
    if (!(r.mark(8000) && r.space(4000) && r.spaceBits(8, 500, 500, 1500, bits) && r.mark(500) &&
          r.space(4000) && r.spaceBits(8, 500, 500, 1500, bits) && r.mark(500) && r.gap()))
        return std::nullopt;
    return make("Proton", lsbFirst(bits, 0, 8), -1, lsbFirst(bits, 8, 8));
}

std::optional<Decoded> rca(const Runs &runs, size_t pulse, int32_t)
{
    std::vector<bool> bits;
    // Frames only 16 units (7360 µs) apart.
    if (!leaderFrame(runs, pulse, 3680, 3680, 24, 460, 920, 1840, bits, 6000))
        return std::nullopt;
    const unsigned d = msbFirst(bits, 0, 4);
    const unsigned f = msbFirst(bits, 4, 8);
    if (msbFirst(bits, 12, 4) != (~d & 0x0FU) || msbFirst(bits, 16, 8) != (~f & 0xFFU))
        return std::nullopt;
    return make("RCA", d, -1, f);
}

// --- Pulse-width: Sony ---------------------------------------------------------------------

std::optional<Decoded> sony(const Runs &runs, size_t pulse, int32_t)
{
    PulseReader r(runs, pulse);
    if (!(r.mark(2400) && r.space(600)))
        return std::nullopt;
    // The mark tells the bit; the last bit's space is the gap.
    std::vector<bool> bits;
    while (bits.size() < 20) {
        const double m = r.peek();
        const bool one = std::abs(m - 1200) < std::abs(m - 600);
        if (!r.mark(one ? 1200 : 600))
            return std::nullopt;
        bits.push_back(one);
        if (r.gap(4000))
            break;
        if (!r.space(600))
            return std::nullopt;
    }
    const unsigned f = lsbFirst(bits, 0, 7);
    switch (bits.size()) {
    case 12:
        return make("Sony12", lsbFirst(bits, 7, 5), -1, f);
    case 15:
        return make("Sony15", lsbFirst(bits, 7, 8), -1, f);
    case 20:
        return make("Sony20", lsbFirst(bits, 7, 5), static_cast<int>(lsbFirst(bits, 12, 8)), f);
    default:
        return std::nullopt;
    }
}

// --- No leader: Sharp, Denon, Mitsubishi, Thomson, RECS80 ----------------------------------

// Device 5 bits, function 8, two check bits: 1 (Sharp) or 0 (Denon) in the frame, inverted
// with the function in the copy that follows. Either may come first in a capture.
std::optional<Decoded> sharpDenon(const Runs &runs, size_t pulse, int32_t)
{
    PulseReader r(runs, pulse);
    std::vector<bool> bits;
    if (!(r.spaceBits(15, 264, 792, 1848, bits) && r.mark(264) && r.gap()))
        return std::nullopt;
    const unsigned d = lsbFirst(bits, 0, 5);
    const unsigned f = lsbFirst(bits, 5, 8);
    switch (lsbFirst(bits, 13, 2)) {
    case 1:
        return make("Sharp", d, -1, f);
    case 2:
        return make("Sharp", d, -1, ~f & 0xFFU);
    case 0:
        return make("Denon", d, -1, f);
    default:
        return make("Denon", d, -1, ~f & 0xFFU);
    }
}

std::optional<Decoded> mitsubishi(const Runs &runs, size_t pulse, int32_t)
{
    PulseReader r(runs, pulse);
    std::vector<bool> bits;
    if (!(r.spaceBits(16, 300, 900, 2100, bits) && r.mark(300) && r.gap()))
        return std::nullopt;
    return make("Mitsubishi", lsbFirst(bits, 0, 8), -1, lsbFirst(bits, 8, 8));
}

std::optional<Decoded> thomson(const Runs &runs, size_t pulse, int32_t)
{
    PulseReader r(runs, pulse);
    std::vector<bool> bits;
    if (!(r.spaceBits(12, 500, 2000, 4500, bits) && r.mark(500) && r.gap()))
        return std::nullopt;
    return make("Thomson", msbFirst(bits, 0, 4), -1, msbFirst(bits, 5, 7));
}

std::optional<Decoded> recs80(const Runs &runs, size_t pulse, int32_t)
{
    PulseReader r(runs, pulse);
    std::vector<bool> bits;
    if (!(r.spaceBits(11, 158, 4898, 7426, bits) && r.mark(158) && r.gap(15000)) || !bits[0])
        return std::nullopt;
    return make("RECS80", msbFirst(bits, 2, 3), -1, msbFirst(bits, 5, 6));
}

// Function 6 bits MSB first, subdevice and device 5 bits LSB first; the short leader only
// before the first frame. No check bits, so the carrier must not say otherwise.
std::optional<Decoded> dish(const Runs &runs, size_t pulse, int32_t carrierTenthKHz)
{
    if (carrierTenthKHz > 0 && carrierTenthKHz < 500)
        return std::nullopt;
    const bool leader = runs.us.size() > 2 * pulse + 1 && near(runs.us[2 * pulse], 400) &&
                        near(runs.us[2 * pulse + 1], 6000);
    PulseReader r(runs, leader ? pulse + 1 : pulse);
    std::vector<bool> bits;
    if (!(r.spaceBits(16, 400, 2800, 1600, bits) && r.mark(400) && (r.space(6000) || r.gap())))
        return std::nullopt;
    return make("Dish", lsbFirst(bits, 11, 5), static_cast<int>(lsbFirst(bits, 6, 5)),
                msbFirst(bits, 0, 6));
}

// --- Bi-phase: RC5 and RC6 -----------------------------------------------------------------

constexpr double kRc5UnitUs = 889.0;
constexpr double kRc6UnitUs = 444.0;

// 1, the inverted bit 6 of the function (subdevice in the extended form), toggle, device 5
// bits, function 6 bits; the extended form puts a 4-unit space and 6 more bits after the
// device. The first start bit's space half lies before the capture or in the gap.
std::optional<Decoded> rc5(const Runs &runs, size_t pulse, int32_t)
{
    HalfBitReader r(runs, pulse, kRc5UnitUs);
    if (!r.take(true))
        return std::nullopt;
    std::vector<bool> bits;
    for (int i = 0; i < 7; ++i) {
        bool one = false;
        if (!r.bit(one, false))
            return std::nullopt;
        bits.push_back(one);
    }
    const unsigned high = bits[0] ? 0U : 0x40U;
    const unsigned device = msbFirst(bits, 2, 5);
    const bool extended = r.space(4);
    for (int i = 0; i < (extended ? 12 : 6); ++i) {
        bool one = false;
        if (!r.bit(one, false))
            return std::nullopt;
        bits.push_back(one);
    }
    if (!r.atGap())
        return std::nullopt;
    if (extended)
        return make("RC5X", device, static_cast<int>(high | msbFirst(bits, 7, 6)),
                    msbFirst(bits, 13, 6));
    return make("RC5", device, -1, high | msbFirst(bits, 7, 6));
}

// Leader 6 units of mark and 2 of space, start bit 1, mode 3 bits, the trailer bit of double
// width, then 16 (mode 0), 20 or 32 (mode 6) bits.
std::optional<Decoded> rc6(const Runs &runs, size_t pulse, int32_t)
{
    HalfBitReader r(runs, pulse, kRc6UnitUs);
    if (!(r.whole(true, 6 * kRc6UnitUs) && r.take(false, 2)))
        return std::nullopt;
    bool start = false;
    if (!r.bit(start, true) || !start)
        return std::nullopt;
    std::vector<bool> bits;
    for (int i = 0; i < 3; ++i) {
        bool one = false;
        if (!r.bit(one, true))
            return std::nullopt;
        bits.push_back(one);
    }
    const unsigned mode = msbFirst(bits, 0, 3);
    bool trailer = false;
    if (!r.bit(trailer, true, 2))
        return std::nullopt;
    bits.clear();
    while (!r.atGap() && bits.size() < 32) {
        bool one = false;
        if (!r.bit(one, true))
            return std::nullopt;
        bits.push_back(one);
    }
    if (!r.atGap())
        return std::nullopt;
    if (mode == 0 && bits.size() == 16)
        return make("RC6", msbFirst(bits, 0, 8), -1, msbFirst(bits, 8, 8));
    if (mode != 6)
        return std::nullopt;
    if (bits.size() == 20)
        return make("RC6-6-20", msbFirst(bits, 0, 8), static_cast<int>(msbFirst(bits, 8, 4)),
                    msbFirst(bits, 12, 8));
    if (bits.size() != 32)
        return std::nullopt;
    const unsigned customer = msbFirst(bits, 0, 16);
    // Media-centre remotes: customer 0x80 and the subdevice, trailer 0, the toggle in bit 7
    // of the device byte.
    if ((customer >> 8) == 0x80 && !trailer)
        return make("MCE", msbFirst(bits, 17, 7), static_cast<int>(customer & 0xFFU),
                    msbFirst(bits, 24, 8));
    return make("RC6-6-32", msbFirst(bits, 16, 8), static_cast<int>(customer),
                msbFirst(bits, 24, 8));
}

// The robust families (check bits, long distinct leaders) are tried before those a stray
// pulse train could fit.
constexpr std::array<Attempt, 15> kAttempts{nec,        samsung32,  samsung36, kaseikyo, rc6,
                                            rc5,        sony,       jvc,       proton,   rca,
                                            sharpDenon, mitsubishi, thomson,   recs80,   dish};

} // namespace

std::optional<Decoded> decodePulses(const std::vector<PulsePair> &pulses, int32_t carrierTenthKHz)
{
    const Runs runs = runsOf(pulses);
    for (size_t p = 0; p < runs.pulses(); ++p) {
        // A frame starts the capture or follows a gap.
        if (p > 0 && runs.us[2 * p - 1] < 4000)
            continue;
        for (Attempt attempt : kAttempts) {
            if (std::optional<Decoded> d = attempt(runs, p, carrierTenthKHz))
                return d;
        }
    }
    return std::nullopt;
}

std::optional<Decoded> decodeCapture(const WaveCapture &capture, int32_t carrierTenthKHz)
{
    const int32_t last = std::clamp(capture.lastIndex, 0, WaveCapture::kLastStoredIndex);
    std::vector<PulsePair> pulses(capture.pulses.begin(),
                                  capture.pulses.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    return decodePulses(pulses, carrierTenthKHz);
}

std::optional<Decoded> decodeEntry(const LearnEntry &entry)
{
    // As the row is sent: the whole code, then its repeating part again. A frame whose stop
    // mark the repetition's first pulse stands for (Dish) is then whole too.
    std::vector<PulsePair> pulses;
    const int32_t count = std::clamp(entry.dataCount, 0, LearnEntry::kMaxSymbols);
    const int32_t repeat = std::clamp(entry.repeat, 0, count);
    for (int32_t i = 0; i < count + (count - repeat); ++i) {
        const size_t place = static_cast<size_t>(i < count ? i : repeat + (i - count));
        const size_t shape = entry.symbols[place];
        if (shape >= static_cast<size_t>(LearnEntry::kPairs))
            return std::nullopt;
        pulses.push_back({entry.hiWidth[shape], entry.wiWidth[shape]});
    }
    return decodePulses(pulses, entry.carrier);
}

std::string describe(const std::optional<Decoded> &decoded)
{
    if (!decoded)
        return "none";
    std::string s = decoded->protocol + " device " + std::to_string(decoded->device);
    if (decoded->subdevice >= 0)
        s += " subdevice " + std::to_string(decoded->subdevice);
    s += " function " + std::to_string(decoded->function);
    return s;
}

} // namespace qmx::irdecode
