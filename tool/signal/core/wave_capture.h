#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qmx {

/// One pulse pair as the board measures it, both in µs.
struct PulsePair
{
    int32_t hi = 0; ///< mark (high) duration
    int32_t wi = 0; ///< period from this pulse's rising edge to the next one's
    bool operator==(const PulsePair &) const = default;
};

/// The one captured waveform. Lives for the run and is never cleared as a whole: a new capture
/// (pulse 0) resets only the symbol values, `symbolCount` and `totalWi`, so entries of earlier
/// captures stay behind the latest pulse and the analysis may read them at its fixed positions.
struct WaveCapture
{
    static constexpr int kPulses = 1000;
    /// Pulse numbers 0..kLastStoredIndex are stored, so one spare entry always follows.
    static constexpr int kLastStoredIndex = 998;
    static constexpr int kSymbols = 16;

    std::array<PulsePair, kPulses> pulses{};
    int32_t lastIndex = 0; ///< number of the latest line taken (not the largest seen)
    std::array<int32_t, kSymbols> symbolHi{}; ///< representative mark per symbol, µs; 0 = unused
    std::array<int32_t, kSymbols> symbolWi{}; ///< representative period per symbol, µs
    /// Open bounds: a pulse matches symbol k when hiMin < hi < hiMax and wiMin < wi < wiMax.
    std::array<int32_t, kSymbols> hiMin{};
    std::array<int32_t, kSymbols> hiMax{};
    std::array<int32_t, kSymbols> wiMin{};
    std::array<int32_t, kSymbols> wiMax{};
    /// Symbols created in this capture; passes 16 when more shapes occur (the code is refused).
    int32_t symbolCount = 0;
    /// Symbol of each pulse: 0..15, or 16 when it fits none and no more can be created.
    std::array<int32_t, kPulses> symbolOf{};
    int32_t totalWi = 0; ///< sum of `wi` since pulse 0 of this capture, µs
};

/// Tolerances in percent for grouping pulses into symbols (settings "JUDGE").
struct JudgeRates
{
    static constexpr int32_t kDefaultHi = 20;
    static constexpr int32_t kDefaultWi = 15;
    static constexpr int32_t kMin = 0;
    static constexpr int32_t kMax = 100;
    int32_t hi = kDefaultHi;
    int32_t wi = kDefaultWi;

    /// Both rates brought into kMin..kMax. Rates reach the core from edits and the settings
    /// file unchecked; every way in clamps them, so the bounds' "100 ± rate" stays in range.
    JudgeRates clamped() const;
    bool operator==(const JudgeRates &) const = default;
};

/// A judge rate typed into an edit: the text as a decimal integer (blanks around it allowed),
/// `fallback` when it is not one.
int32_t judgeRateFromText(std::string_view text, int32_t fallback);

/// What the window draws while a capture arrives. The core calls it on the caller's thread.
class WaveObserver
{
public:
    virtual ~WaveObserver() = default;
    /// Pulse 0 arrived: a new capture begins; the progress bar goes to 0 and is shown.
    virtual void captureStarted() = 0;
    /// Pulse `index` is stored and has its symbol; draw it, fill its grid column and set the
    /// progress bar to index + 1.
    virtual void pulseTaken(const WaveCapture &capture, int32_t index) = 0;
};

/// The three fields of a waveform report line, cut by fixed columns. Character 6 chooses the
/// layout: ":" gives "[nnn]:hhhhh,wwwwww", anything else "[nnnn]:hhhhh,wwwwwww". A field that is
/// not a decimal integer (leading blanks allowed) reads 0.
struct WaveReportFields
{
    int32_t index = 0;
    int32_t hi = 0;
    int32_t wi = 0;
};
WaveReportFields parseWaveReport(std::string_view line);

/// Takes one waveform report line into `capture`. `dataSize` is that of the pending learned
/// result: above 0 the line is ignored. `rates` are clamped first. Lines numbered below 0 or from
/// 999 on are ignored too. Returns whether the line was stored. `observer` may be null.
bool TakeWaveReport(WaveCapture &capture, std::string_view line, JudgeRates rates, int32_t dataSize,
                    WaveObserver *observer = nullptr);

} // namespace qmx
