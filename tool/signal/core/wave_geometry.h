#pragma once

#include "wave_capture.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// A point of the picture or the printout: x to the right, y down, in pixels or device units.
struct WavePoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const WavePoint &) const = default;
};

/// The zoom list, finest first; `kDefaultZoomIndex` ("1/200") is selected at start.
inline constexpr std::array<std::string_view, 11> kZoomTexts = {"1/50",  "1/100", "1/150", "1/200",
                                                                "1/250", "1/300", "1/400", "1/500",
                                                                "1/700", "1/900", "1/1500"};
inline constexpr int kDefaultZoomIndex = 3;

/// Microseconds per pixel of a zoom text: up to four characters from position 3 (after "1/")
/// as a decimal integer, 1 when they are not one.
int32_t zoomScale(std::string_view zoomText);

/// One pulse's strokes: `path` is a connected line, its first point where the pen starts.
/// Empty when nothing is drawn.
struct PulseStroke
{
    bool resetBand = false; ///< pulse 0: the band is cleared before the path is drawn
    std::vector<WavePoint> path;
};

/// The picture's drawing state: where the pen stands and how time maps to x.
/// The picture is `kWidth` pixels wide; time starts at x = `kLeadIn` after a low lead-in; the
/// low level lies at `baseY` (40), the high level `kHighRise` (25) pixels above it.
struct WaveView
{
    static constexpr int32_t kWidth = 4000;
    static constexpr int32_t kBandTop = 1;     ///< first row of the band
    static constexpr int32_t kBandBottom = 51; ///< first row below the band
    static constexpr int32_t kLowY = 40;
    static constexpr int32_t kHighRise = 25;
    static constexpr int32_t kLeadIn = 10;
    static constexpr int32_t kMaxPulses = 512; ///< pulses from here on are neither drawn nor listed
    static constexpr int32_t kInitialScrollRange = -1500;
    static constexpr int32_t kLabelX = 10;
    static constexpr int32_t kLabelY = 2;

    int32_t scale = 200; ///< µs per pixel
    int32_t penX = 0;    ///< pixels
    int32_t accTime = 0; ///< start of the next pulse, µs since pulse 0 began
    int32_t baseY = kLowY;
    /// How far the picture slides over the scroll bar's full travel, pixels (normally negative).
    int32_t scrollRange = kInitialScrollRange;

    /// Advances the pen over pulse `index` of length `pulse` and returns what to draw. Pulse 0
    /// starts a new picture; from pulse 512 on, or once the pen has reached the right edge,
    /// nothing is drawn and the state stays.
    PulseStroke DrawPulse(int32_t index, const PulsePair &pulse);
};

/// The scroll span the window stores at every resize: bar width − picture width − 20.
int32_t waveScrollRange(int32_t scrollBarWidth, int32_t imageWidth = WaveView::kWidth);

/// The picture's left edge for a scroll bar position: position × range / maximum, truncated
/// toward zero (0 when the bar has no travel).
int32_t waveImageLeft(int32_t position, int32_t scrollRange, int32_t maximum);

/// The waveform label: "No.%d: %2d.%dkHz " and the row's "Result" text (UTF-8).
std::string waveLabelText(int32_t targetRow, int32_t carrier, std::string_view resultText);

/// The printout's geometry in the printer's device units.
struct WavePrintGeometry
{
    static constexpr int32_t kLeadInX = 250;
    static constexpr int32_t kStartX = 350;
    static constexpr int32_t kLowY = 460;
    static constexpr int32_t kHighY = 310;
    static constexpr int32_t kMinDivisor = 25;

    int32_t divisor = 50; ///< µs per device unit: screen scale / 4, at least 25
    int32_t penWidth = 3; ///< 3 for the four finest zoom entries, else 1

    /// The geometry for the screen `scale` and the selected zoom entry (0-based).
    static WavePrintGeometry forZoom(int32_t scale, int zoomIndex);

    /// The connected path of pulses 0..lastIndex, lead-in first; it stops after the first
    /// pulse whose period ends beyond `pageWidth`.
    std::vector<WavePoint> path(const WaveCapture &capture, int32_t pageWidth) const;
};

} // namespace qmx
