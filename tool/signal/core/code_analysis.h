#pragma once

#include "wave_capture.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// The 50 format names the board knows by index; 49 is "Unknown". Some are never produced by
/// the analysis and only name what the board can send.
extern const std::array<std::string_view, 50> FormatNames;
inline constexpr int32_t kUnknownFormat = 49;
/// Families tried by `IdentifyFormat`, 0..kFamilyCount-1 (only nine carry timings).
inline constexpr int kFamilyCount = 24;

/// Where the repeating frame of a capture is.
struct RepeatInfo
{
    int32_t dataSize = 0;    ///< pulses stored for the code: lead-in plus one frame
    int32_t repeatStart = 0; ///< pulse where the repeating frame begins
    int32_t frames = 0;      ///< repetitions found: 1 when none, else 4 or more
    bool operator==(const RepeatInfo &) const = default;
};

/// Looks for the frame that repeats while the button is held (pulses 0..lastIndex).
RepeatInfo FindRepeat(const WaveCapture &capture);

/// Inclusive bounds in µs for the leader, the zero bit and the one bit of a timing family.
/// `leaderHiMin` 0 means the family has no leader.
struct FormatTiming
{
    int32_t leaderHiMin = 0, leaderHiMax = 0, leaderWiMin = 0, leaderWiMax = 0;
    int32_t zeroHiMin = 0, zeroHiMax = 0, zeroWiMin = 0, zeroWiMax = 0;
    int32_t oneHiMin = 0, oneHiMax = 0, oneWiMin = 0, oneWiMax = 0;
    bool operator==(const FormatTiming &) const = default;
};

/// Bounds of `family` (all 0 for families without timings or out of range).
FormatTiming SetFormatTiming(int family);

/// Does the capture's symbol table fit the leader and the two bit symbols of `timing`?
bool MatchSymbols(const WaveCapture &capture, const FormatTiming &timing);

/// One decoded bit for the "Logic" row of the waveform grid (its column is pulse + 1; the grid
/// has columns for pulses 0..511 only, so later pulses are not shown).
struct LogicCell
{
    int32_t pulse = 0;
    bool one = false;
    bool operator==(const LogicCell &) const = default;
};

/// What the identification writes: the "Result" text, the "Logic" row and the label.
struct Identification
{
    bool identified = false;            ///< a family named the code
    int32_t family = -1;                ///< the family that named it
    int32_t nameIndex = kUnknownFormat; ///< index into FormatNames
    std::string name;                   ///< FormatNames[nameIndex]
    std::string dataText;               ///< decoded bytes in hex, e.g. "40BF 807F"
    /// "Tm:%-10s d:%s" when identified, else "Unknown (Frame size : %dBits)".
    std::string resultText;
    std::vector<LogicCell> logic; ///< decoded pulses in order; empty when not identified
    bool drawLabel = false;       ///< the waveform label is drawn only for an identified code
};

/// Format-name index for an NEC-family code with the 16-bit custom code `code` (first received
/// byte high), given the name found so far; `dataSize` tells NEC42A from NEC42R.
int32_t NecMakerName(int32_t code, int32_t name, int32_t dataSize);

/// Tries `family` on a capture whose symbols already fit its timing. Returns true and fills
/// `out` when the family names the code; returns false and leaves `out` alone otherwise.
bool DecodeFormat(int family, const WaveCapture &capture, const FormatTiming &timing,
                  int32_t dataSize, Identification &out);

/// Names and decodes the code: the first family that fits and recognises the frame wins.
Identification IdentifyFormat(const WaveCapture &capture, int32_t dataSize);

/// FindRepeat then IdentifyFormat, for callers that only want the answer.
struct Analysis
{
    RepeatInfo repeat;
    Identification id;
};
Analysis analyseCapture(const WaveCapture &capture);

} // namespace qmx
