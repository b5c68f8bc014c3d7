// Build-time tool: writes the tool's chime, a two-note bell ("ding-dong"), as a 16-bit mono
// WAV file. Synthesised here so that the sound is the project's own and the same bytes come
// out of every build.
//   make_chime OUT.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kSampleRate = 22050; // Hz; a chime needs no more
constexpr double kLengthS = 1.1;   // seconds
constexpr double kPeak = 0.7;      // of full scale, so the chime is not the loudest sound
constexpr double kAttackS = 0.004; // a soft strike instead of a click

struct Partial
{
    double ratio;     // of the note's frequency; a bell's overtones are not harmonic
    double amplitude; // relative
    double decayS;    // time constant of the exponential decay
};
constexpr Partial kBell[] = {{1.0, 1.0, 0.38}, {2.76, 0.32, 0.16}, {5.40, 0.10, 0.07}};

struct Note
{
    double startS;
    double frequencyHz;
};
constexpr Note kNotes[] = {{0.0, 1318.5}, {0.22, 1046.5}}; // E6, then C6

void put16(std::ofstream &out, uint16_t value)
{
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void put32(std::ofstream &out, uint32_t value)
{
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, static_cast<uint16_t>(value >> 16));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_chime OUT.wav\n");
        return 2;
    }
    const auto count = static_cast<size_t>(kLengthS * kSampleRate);
    std::vector<double> wave(count, 0.0);
    for (const Note &note : kNotes) {
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kSampleRate - note.startS;
            if (t < 0)
                continue;
            const double attack = std::min(1.0, t / kAttackS);
            for (const Partial &partial : kBell)
                wave[i] += attack * partial.amplitude * std::exp(-t / partial.decayS) *
                           std::sin(2 * std::numbers::pi * note.frequencyHz * partial.ratio * t);
        }
    }
    // The last milliseconds fade to silence so the end does not click.
    const auto fade = static_cast<size_t>(0.05 * kSampleRate);
    for (size_t i = 0; i < fade; ++i)
        wave[count - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
    double loudest = 0;
    for (double sample : wave)
        loudest = std::max(loudest, std::abs(sample));

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    const auto dataBytes = static_cast<uint32_t>(count * 2);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (double sample : wave) {
        const auto value = static_cast<int16_t>(std::lround(sample / loudest * kPeak * 32767));
        put16(out, static_cast<uint16_t>(value));
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_chime: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
