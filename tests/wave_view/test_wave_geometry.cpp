#include "wave_geometry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <vector>

namespace qmx {

void PrintTo(const WavePoint &p, std::ostream *out)
{
    *out << "(" << p.x << "," << p.y << ")";
}

namespace {

using Path = std::vector<WavePoint>;

WaveCapture captureOf(std::initializer_list<PulsePair> pulses)
{
    WaveCapture capture;
    int32_t i = 0;
    for (const PulsePair &p : pulses)
        capture.pulses[static_cast<size_t>(i++)] = p;
    capture.lastIndex = i - 1;
    return capture;
}

TEST(ZoomScale, NumberAfterTheSlashOrOne)
{
    const struct
    {
        const char *text;
        int32_t scale;
    } cases[] = {
        {"1/50", 50}, {"1/200", 200}, {"1/1500", 1500}, {"1/15000", 1500}, // four characters
        {"1/", 1},    {"1/x", 1},     {"", 1},          {"1/0", 1},        // no division by zero
        {"1/-20", 1}, {"1/ 70", 70},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zoomScale(c.text), c.scale) << c.text;
    for (size_t i = 0; i < kZoomTexts.size(); ++i)
        EXPECT_GT(zoomScale(kZoomTexts[i]), i == 0 ? 0 : zoomScale(kZoomTexts[i - 1]));
    EXPECT_EQ(zoomScale(kZoomTexts[kDefaultZoomIndex]), WaveView{}.scale);
}

TEST(WaveViewDrawPulse, FirstPulseAtScales200And50)
{
    const struct
    {
        int32_t scale;
        Path path;
    } cases[] = {
        // Lead-in to x 10, rise, high to 55, fall, low to 77.
        {200, {{0, 40}, {10, 40}, {10, 15}, {55, 15}, {55, 40}, {77, 40}}},
        {50, {{0, 40}, {10, 40}, {10, 15}, {190, 15}, {190, 40}, {280, 40}}},
    };
    for (const auto &c : cases) {
        WaveView view;
        view.scale = c.scale;
        const PulseStroke stroke = view.DrawPulse(0, {9000, 13500});
        EXPECT_TRUE(stroke.resetBand);
        EXPECT_EQ(stroke.path, c.path) << c.scale;
        EXPECT_EQ(view.penX, c.path.back().x);
        EXPECT_EQ(view.accTime, 13500);
    }
}

TEST(WaveViewDrawPulse, LaterPulsesContinueFromThePenAndPulseZeroStartsAgain)
{
    WaveView view;
    view.DrawPulse(0, {9000, 13500});
    // (13500 + 560) / 200 + 10 = 80; (13500 + 1120) / 200 + 10 = 83 (truncated).
    const PulseStroke second = view.DrawPulse(1, {560, 1120});
    EXPECT_FALSE(second.resetBand);
    EXPECT_EQ(second.path, (Path{{77, 40}, {77, 15}, {80, 15}, {80, 40}, {83, 40}}));
    EXPECT_EQ(view.accTime, 14620);

    const PulseStroke again = view.DrawPulse(0, {400, 800});
    EXPECT_TRUE(again.resetBand);
    EXPECT_EQ(again.path, (Path{{0, 40}, {10, 40}, {10, 15}, {12, 15}, {12, 40}, {14, 40}}));
}

TEST(WaveViewDrawPulse, StopsAtTheRightEdgeAndFromPulse512On)
{
    WaveView view;
    view.scale = 50;
    view.DrawPulse(0, {50000, 100000}); // to x 2010
    // Rises at 2010, falls at 3010, and its period would end at 4010: held at the edge.
    EXPECT_EQ(view.DrawPulse(1, {50000, 100000}).path,
              (Path{{2010, 40}, {2010, 15}, {3010, 15}, {3010, 40}, {4000, 40}}));
    const WaveView atEdge = view;
    EXPECT_TRUE(view.DrawPulse(2, {100, 200}).path.empty());
    EXPECT_EQ(view.accTime, atEdge.accTime);

    WaveView early;
    early.DrawPulse(0, {100, 200});
    const WaveView before = early;
    const PulseStroke late = early.DrawPulse(512, {100, 200});
    EXPECT_TRUE(late.path.empty());
    EXPECT_FALSE(late.resetBand);
    EXPECT_EQ(early.penX, before.penX);
    EXPECT_EQ(early.accTime, before.accTime);
    EXPECT_FALSE(early.DrawPulse(511, {100, 200}).path.empty());
}

TEST(WaveScroll, PositionTimesRangeOverMaximumTowardZero)
{
    const struct
    {
        int32_t position, range, maximum, left;
    } cases[] =
        {
            {0, -1500, 100, 0}, {100, -1500, 100, -1500}, {33, -1500, 100, -495},
            {1, -3, 100, 0},    {50, -3033, 100, -1516},  {100, 200, 100, 200},
            {40, -1500, 0, 0}, // a bar without travel leaves the picture at its start
        };
    for (const auto &c : cases)
        EXPECT_EQ(waveImageLeft(c.position, c.range, c.maximum), c.left)
            << c.position << " " << c.range << " " << c.maximum;
    EXPECT_EQ(waveScrollRange(1000), -3020);
    EXPECT_EQ(waveScrollRange(4100), 80);
    EXPECT_EQ(WaveView{}.scrollRange, -1500);
}

TEST(WaveLabel, RowCarrierAndResult)
{
    EXPECT_EQ(waveLabelText(5, 380, "Tm:NEC32-R    d:40BF"), "No.5: 38.0kHz Tm:NEC32-R    d:40BF");
    EXPECT_EQ(waveLabelText(250, 56, ""), "No.250:  5.6kHz ");
}

TEST(WavePrintGeometry, DivisorAndPenFromTheZoom)
{
    const struct
    {
        int32_t scale;
        int zoomIndex;
        int32_t divisor, pen;
    } cases[] = {
        {50, 0, 25, 3},  {100, 1, 25, 3},  {150, 2, 37, 3},    {200, 3, 50, 3},
        {250, 4, 62, 1}, {900, 9, 225, 1}, {1500, 10, 375, 1},
    };
    for (const auto &c : cases) {
        const WavePrintGeometry g = WavePrintGeometry::forZoom(c.scale, c.zoomIndex);
        EXPECT_EQ(g.divisor, c.divisor) << c.scale;
        EXPECT_EQ(g.penWidth, c.pen) << c.zoomIndex;
    }
}

TEST(WavePrintGeometry, PathOfPulsesStopsBeyondThePage)
{
    const WaveCapture capture = captureOf({{9000, 13500}, {560, 1120}, {560, 2240}});
    const WavePrintGeometry g = WavePrintGeometry::forZoom(200, 3);
    EXPECT_EQ(g.path(capture, 5000), (Path{{250, 460},
                                           {350, 460}, // lead-in
                                           {350, 310},
                                           {530, 310},
                                           {530, 460},
                                           {620, 460},
                                           {620, 310},
                                           {631, 310},
                                           {631, 460},
                                           {642, 460},
                                           {642, 310},
                                           {653, 310},
                                           {653, 460},
                                           {687, 460}}));
    // The first period ends at 620, beyond a 600-unit page: nothing after it.
    EXPECT_EQ(g.path(capture, 600).size(), 6u);
    EXPECT_EQ(g.path(capture, 620).size(), 10u);
}

} // namespace
} // namespace qmx
