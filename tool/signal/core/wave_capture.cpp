#include "wave_capture.h"

#include "int_text.h"

#include <algorithm>

namespace qmx {

namespace {

std::string_view column(std::string_view line, size_t from1, size_t width)
{
    const size_t from = from1 - 1;
    if (from >= line.size())
        return {};
    return line.substr(from, width);
}

// With the rates in 0..100 and the widths cut from fields of at most seven digits, the products
// fit 64 bits and the results 32; the wrap only keeps a misuse defined.
int32_t scaled(int32_t value, int32_t percent)
{
    return wrap32(static_cast<int64_t>(value) * percent / 100);
}

} // namespace

JudgeRates JudgeRates::clamped() const
{
    return JudgeRates{std::clamp(hi, kMin, kMax), std::clamp(wi, kMin, kMax)};
}

int32_t judgeRateFromText(std::string_view text, int32_t fallback)
{
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    int32_t value = 0;
    return parseInt32(text, value) ? value : fallback;
}

WaveReportFields parseWaveReport(std::string_view line)
{
    WaveReportFields f;
    const bool layoutA = line.size() >= 6 && line[5] == ':';
    if (layoutA) {
        f.index = intOrZero(column(line, 2, 3));
        f.hi = intOrZero(column(line, 7, 5));
        f.wi = intOrZero(column(line, 13, 6));
    } else {
        f.index = intOrZero(column(line, 2, 4));
        f.hi = intOrZero(column(line, 8, 5));
        f.wi = intOrZero(column(line, 14, 7));
    }
    return f;
}

bool TakeWaveReport(WaveCapture &capture, std::string_view line, JudgeRates rates, int32_t dataSize,
                    WaveObserver *observer)
{
    if (dataSize > 0)
        return false;
    rates = rates.clamped();
    const WaveReportFields f = parseWaveReport(line);
    if (f.index < 0 || f.index > WaveCapture::kLastStoredIndex)
        return false;
    const auto n = static_cast<size_t>(f.index);
    WaveCapture &c = capture;

    if (n == 0) {
        c.symbolHi.fill(0);
        c.symbolWi.fill(0);
        c.totalWi = 0;
        c.symbolCount = 0;
        if (observer)
            observer->captureStarted();
    }

    c.pulses[n] = {f.hi, f.wi};
    c.lastIndex = f.index;
    c.totalWi = wrap32(static_cast<int64_t>(c.totalWi) + f.wi);

    const int32_t m = std::min(c.symbolCount, int32_t{WaveCapture::kSymbols});
    int32_t k = 0;
    for (; k < m; ++k) {
        const auto u = static_cast<size_t>(k);
        if (c.hiMin[u] < f.hi && f.hi < c.hiMax[u] && c.wiMin[u] < f.wi && f.wi < c.wiMax[u])
            break;
    }

    if (k < WaveCapture::kSymbols) {
        const auto u = static_cast<size_t>(k);
        c.hiMin[u] = scaled(f.hi, 100 - rates.hi);
        c.hiMax[u] = scaled(f.hi, 100 + rates.hi);
        c.wiMin[u] = scaled(f.wi, 100 - rates.wi);
        c.wiMax[u] = scaled(f.wi, 100 + rates.wi);
        int32_t h = wrap32((static_cast<int64_t>(c.hiMin[u]) + c.hiMax[u]) / 2);
        h = h / 10 * 10;
        int32_t w = wrap32((static_cast<int64_t>(c.wiMin[u]) + c.wiMax[u]) / 2);
        w = w / 10 * 10;
        if (k < m) {
            c.symbolHi[u] = wrap32((static_cast<int64_t>(h) + c.symbolHi[u]) / 2);
            c.symbolWi[u] = wrap32((static_cast<int64_t>(w) + c.symbolWi[u]) / 2);
        } else {
            c.symbolHi[u] = h;
            c.symbolWi[u] = w;
        }
    }
    // Counting on past 16 is how a capture with too many shapes is recognised and refused.
    if (k == m)
        ++c.symbolCount;

    c.symbolOf[n] = k;
    c.symbolOf[n + 1] = 0;

    if (observer)
        observer->pulseTaken(c, f.index);
    return true;
}

} // namespace qmx
