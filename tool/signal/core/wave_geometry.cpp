#include "wave_geometry.h"

#include "int_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace qmx {

namespace {

int32_t clamp32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t zoomScale(std::string_view zoomText)
{
    int32_t scale = 1;
    if (zoomText.size() > 2 && parseInt32(zoomText.substr(2, 4), scale) && scale > 0)
        return scale;
    // A scale of 0 or below would divide by zero or draw backwards.
    return 1;
}

PulseStroke WaveView::DrawPulse(int32_t index, const PulsePair &pulse)
{
    PulseStroke stroke;
    if (index >= kMaxPulses)
        return stroke;
    if (index == 0) {
        stroke.resetBand = true;
        accTime = 0;
        penX = 0;
        baseY = kLowY;
        stroke.path.push_back({0, baseY});
        penX = kLeadIn;
        stroke.path.push_back({penX, baseY});
    } else {
        if (penX >= kWidth)
            return stroke;
        stroke.path.push_back({penX, baseY});
    }
    const int64_t perPixel = std::max(scale, 1);
    const int32_t highY = baseY - kHighRise;
    stroke.path.push_back({penX, highY});
    penX = clamp32(std::min<int64_t>((int64_t{accTime} + pulse.hi) / perPixel + kLeadIn, kWidth));
    stroke.path.push_back({penX, highY});
    stroke.path.push_back({penX, baseY});
    accTime = clamp32(int64_t{accTime} + pulse.wi);
    penX = clamp32(std::min<int64_t>(accTime / perPixel + kLeadIn, kWidth));
    stroke.path.push_back({penX, baseY});
    return stroke;
}

int32_t waveScrollRange(int32_t scrollBarWidth, int32_t imageWidth)
{
    return scrollBarWidth - imageWidth - 20;
}

int32_t waveImageLeft(int32_t position, int32_t scrollRange, int32_t maximum)
{
    if (maximum == 0)
        return 0;
    return clamp32(int64_t{position} * scrollRange / maximum);
}

std::string waveLabelText(int32_t targetRow, int32_t carrier, std::string_view resultText)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "No.%d: %2d.%dkHz ", targetRow, carrier / 10, carrier % 10);
    std::string text = buf;
    text += resultText;
    return text;
}

WavePrintGeometry WavePrintGeometry::forZoom(int32_t scale, int zoomIndex)
{
    WavePrintGeometry g;
    g.divisor = std::max(scale / 4, kMinDivisor);
    g.penWidth = zoomIndex >= 0 && zoomIndex <= 3 ? 3 : 1;
    return g;
}

std::vector<WavePoint> WavePrintGeometry::path(const WaveCapture &capture, int32_t pageWidth) const
{
    std::vector<WavePoint> points{{kLeadInX, kLowY}, {kStartX, kLowY}};
    const int64_t d = std::max(divisor, 1);
    const int32_t last = std::clamp(capture.lastIndex, 0, WaveCapture::kPulses - 1);
    int32_t x = kStartX;
    int64_t acc = 0;
    for (int32_t i = 0; i <= last; ++i) {
        const PulsePair &p = capture.pulses[static_cast<size_t>(i)];
        points.push_back({x, kHighY});
        x = clamp32((acc + p.hi) / d + kStartX);
        points.push_back({x, kHighY});
        points.push_back({x, kLowY});
        acc += p.wi;
        x = clamp32(acc / d + kStartX);
        points.push_back({x, kLowY});
        if (x > pageWidth)
            break;
    }
    return points;
}

} // namespace qmx
