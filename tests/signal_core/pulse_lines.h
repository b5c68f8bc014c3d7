#pragma once

// Builds board report lines from pulse lists, and captures of common frame shapes at their
// nominal timings, so tests can feed the intake the way the board does.

#include "learn_intake.h"
#include "wave_capture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qmx::test {

using Pulses = std::vector<PulsePair>;

/// "[nnn]:hhhhh,wwwwww" (layout A) or, with `wide`, "[nnnn]:hhhhh,wwwwwww" (layout B).
inline std::string waveLine(int index, int32_t hi, int32_t wi, bool wide = false)
{
    char buf[64];
    if (wide)
        std::snprintf(buf, sizeof buf, "[%04d]:%5d,%7d", index, hi, wi);
    else
        std::snprintf(buf, sizeof buf, "[%03d]:%5d,%6d", index, hi, wi);
    return buf;
}

inline std::vector<std::string> waveLines(const Pulses &pulses)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < pulses.size(); ++i)
        lines.push_back(waveLine(static_cast<int>(i), pulses[i].hi, pulses[i].wi));
    return lines;
}

inline WaveCapture captureOf(const Pulses &pulses, JudgeRates rates = {})
{
    WaveCapture c;
    for (const std::string &line : waveLines(pulses))
        TakeWaveReport(c, line, rates, 0);
    return c;
}

inline void feed(LearnSession &session, const Pulses &pulses)
{
    for (const std::string &line : waveLines(pulses))
        session.TakeWaveReport(line);
}

/// Bits of `bytes`, least significant first, as (mark, period) pairs.
inline void appendBits(Pulses &out, const std::vector<uint8_t> &bytes, int bitsPerByte,
                       PulsePair zero, PulsePair one)
{
    for (uint8_t b : bytes)
        for (int i = 0; i < bitsPerByte; ++i)
            out.push_back((b >> i) & 1 ? one : zero);
}

constexpr PulsePair kNecZero{560, 1125};
constexpr PulsePair kNecOne{560, 2250};

/// One NEC-timed frame: leader, bits, stop pulse whose period runs to `frameUs`.
inline Pulses necFrame(const std::vector<uint8_t> &bytes, PulsePair leader = {9000, 13500},
                       int32_t frameUs = 108000)
{
    Pulses p{leader};
    appendBits(p, bytes, 8, kNecZero, kNecOne);
    int32_t used = 0;
    for (const PulsePair &q : p)
        used += q.wi;
    p.push_back({560, frameUs - used});
    return p;
}

/// A frame followed by `repeats` repeat codes (repeat leader and stop pulse).
inline Pulses necWithRepeatCodes(const std::vector<uint8_t> &bytes, int repeats,
                                 PulsePair leader = {9000, 13500})
{
    Pulses p = necFrame(bytes, leader);
    for (int r = 0; r < repeats; ++r) {
        p.push_back({leader.hi, leader.hi + 2250});
        p.push_back({560, 108000 - leader.hi - 2250});
    }
    return p;
}

inline Pulses repeated(const Pulses &frame, int times)
{
    Pulses p;
    for (int i = 0; i < times; ++i)
        p.insert(p.end(), frame.begin(), frame.end());
    return p;
}

/// A 12/15/20-bit frame with a 45 ms period: the last bit's period is stretched by the gap.
inline Pulses sonyFrame(uint8_t command, uint32_t address, int addressBits)
{
    const PulsePair zero{600, 1200}, one{1200, 1800};
    Pulses p{{2400, 3000}};
    appendBits(p, {command}, 7, zero, one);
    for (int i = 0; i < addressBits; ++i)
        p.push_back((address >> i) & 1 ? one : zero);
    int32_t used = 0;
    for (const PulsePair &q : p)
        used += q.wi;
    p.back().wi += 45000 - used;
    return p;
}

} // namespace qmx::test
