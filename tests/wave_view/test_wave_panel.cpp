// The waveform panel offscreen: pixels of the picture, the zoom redraw, the scroll bar, the
// waveform grid, the progress bar, the bitmap and wave data files and the printout.
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "file_size_limit.h"
#include "ir_generator.h"
#include "learn_intake.h"
#include "wave_panel.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <vector>

using namespace qmx;

namespace {

const QRgb kGreen = qRgb(0, 128, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QStringList kTitles = {QStringLiteral("High"), QStringLiteral("Width"), QStringLiteral("Pno"),
                             QStringLiteral("Logic")};

WaveCapture captureOf(std::initializer_list<PulsePair> pulses)
{
    WaveCapture capture;
    int32_t i = 0;
    for (const PulsePair &p : pulses) {
        capture.pulses[static_cast<size_t>(i)] = p;
        capture.symbolOf[static_cast<size_t>(i)] = i == 0 ? 0 : 1;
        ++i;
    }
    capture.lastIndex = i - 1;
    return capture;
}

/// Feeds pulses 0..lastIndex to the panel as the capture's observer would.
void takeAll(WavePanel &panel, const WaveCapture &capture)
{
    panel.captureStarted();
    for (int32_t i = 0; i <= capture.lastIndex; ++i)
        panel.pulseTaken(capture, i);
}

QString cellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

QString pixelText(QRgb rgb)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
}

/// Every pixel of the band's rows in columns [x0, x1) is white.
bool bandWhite(const QImage &image, int x0, int x1)
{
    for (int y = WaveView::kBandTop; y < WaveView::kBandBottom; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.pixel(x, y) != kWhite) {
                qWarning("not white: (%d,%d) %s", x, y, qPrintable(pixelText(image.pixel(x, y))));
                return false;
            }
    return true;
}

int countColour(const QImage &image, QRgb colour, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

struct Messages
{
    QList<ui::MessageRequest> shown;
    Messages()
    {
        ui::setMessageAnswerer([this](const ui::MessageRequest &request) {
            shown.append(request);
            return QMessageBox::Ok;
        });
    }
    ~Messages() { ui::setMessageAnswerer({}); }
};

} // namespace

class TestWavePanel : public QObject
{
    Q_OBJECT

private slots:
    void firstPulseDrawnAtTheScale_data();
    void firstPulseDrawnAtTheScale();
    void nothingFromPulse512On();
    void clearThenZoomRedrawsCaptureAndLabel();
    void scrollBarSlidesThePicture();
    void aPulseRepaintsOnlyItsOwnRectangle();
    void gridFollowsTheCaptureAndDetailMode();
    void gridKeepsTitlesAndValuesThroughScrollAndZoom();
    void sessionDrawsAPressAsItArrives();
    void saveWritesBitmapAndWaveData();
    void saveFailuresAreReported();
    void saveCutOffPartWayKeepsTheOldFiles();
    void saveRefusesAWaveDataFileNamedAsTheBitmap();
    void printoutToPdf_data();
    void printoutToPdf();
};

void TestWavePanel::firstPulseDrawnAtTheScale_data()
{
    QTest::addColumn<int>("zoomIndex");
    QTest::addColumn<int>("fallX"); // end of the mark
    QTest::addColumn<int>("endX");  // end of the period
    QTest::newRow("1/200") << 3 << 55 << 77;
    QTest::newRow("1/50") << 0 << 190 << 280;
}

void TestWavePanel::firstPulseDrawnAtTheScale()
{
    QFETCH(int, zoomIndex);
    QFETCH(int, fallX);
    QFETCH(int, endX);
    WavePanel panel;
    panel.findChild<QComboBox *>(QStringLiteral("cmbZoom"))->setCurrentIndex(zoomIndex);
    takeAll(panel, captureOf({{9000, 13500}}));
    const QImage &image = panel.image();
    QCOMPARE(image.width(), 4000);

    const struct
    {
        int x, y;
        QRgb colour;
    } pixels[] = {
        {0, 40, kGreen},
        {5, 40, kGreen},
        {10, 40, kGreen}, // lead-in
        {10, 27, kGreen},
        {10, 15, kGreen}, // rise
        {(10 + fallX) / 2, 15, kGreen},
        {fallX, 15, kGreen}, // high level
        {fallX, 27, kGreen},
        {fallX, 40, kGreen}, // fall
        {(fallX + endX) / 2, 40, kGreen},
        {endX - 1, 40, kGreen}, // low level
        {(10 + fallX) / 2, 40, kWhite},
        {(10 + fallX) / 2, 27, kWhite}, // inside the mark
        {fallX + 2, 15, kWhite},
        {endX + 2, 40, kWhite},
        {9, 15, kWhite},
        {5, 41, kWhite},
        {5, 39, kWhite},
        {fallX, 14, kWhite},
    };
    for (const auto &p : pixels)
        QVERIFY2(image.pixel(p.x, p.y) == p.colour,
                 qPrintable(QStringLiteral("(%1,%2) is %3")
                                .arg(p.x)
                                .arg(p.y)
                                .arg(pixelText(image.pixel(p.x, p.y)))));
    QVERIFY(bandWhite(image, endX + 1, 4000));
}

void TestWavePanel::nothingFromPulse512On()
{
    // 600 pulses of 4 px at 1/50: pulse i rises at 10 + 4i, so pulse 511 ends at x 2058.
    WaveCapture capture;
    for (size_t i = 0; i < 600; ++i) {
        capture.pulses[i] = {100, 200};
        capture.symbolOf[i] = 0;
    }
    capture.lastIndex = 599;
    WavePanel panel;
    panel.setSource(&capture, nullptr);
    auto *zoom = panel.findChild<QComboBox *>(QStringLiteral("cmbZoom"));
    zoom->setCurrentIndex(0);
    takeAll(panel, capture);

    const QImage &image = panel.image();
    QCOMPARE(image.pixel(2054, 15), kGreen); // pulse 511 rises at 2054
    QCOMPARE(image.pixel(2057, 40), kGreen);
    QVERIFY(bandWhite(image, 2059, 4000));
    auto *grid = panel.findChild<QTableWidget *>(QStringLiteral("sGridWave"));
    QCOMPARE(grid->columnCount(), 512);
    QCOMPARE(grid->item(0, 511)->text(), QStringLiteral("  100"));
    QTRY_COMPARE(panel.findChild<QProgressBar *>(QStringLiteral("pgBar"))->value(), 512);

    // The zoom redraw stops at pulse 512 too.
    zoom->setCurrentIndex(1);
    QCOMPARE(image.pixel(1032, 15), kGreen); // pulse 511 at 1/100: rises at 10 + 1022
    QVERIFY(bandWhite(image, 1035, 4000));
}

void TestWavePanel::clearThenZoomRedrawsCaptureAndLabel()
{
    const WaveCapture capture = captureOf({{9000, 13500}, {560, 1120}, {560, 2240}});
    LearnResult result;
    result.targetRow = 7;
    result.carrier = 380;
    WavePanel panel;
    panel.setSource(&capture, &result);
    panel.setResultText(
        [](int row) { return row == 7 ? QStringLiteral("Tm:NEC32-R    d:40BF") : QString(); });
    QSignalSpy logCleared(&panel, &WavePanel::logClearRequested);
    QSignalSpy reset(&panel, &WavePanel::viewReset);
    takeAll(panel, capture);
    panel.DrawWaveLabel();
    const QImage &image = panel.image();
    const QRect labelArea(10, 2, 300, 12);
    QVERIFY(countColour(image, kBlue, labelArea) > 50);
    QVERIFY(countColour(image, kGreen, QRect(0, 15, 120, 26)) > 100);
    auto *grid = panel.findChild<QTableWidget *>(QStringLiteral("sGridWave"));
    QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("  560"));

    reset.clear();
    QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("btnWaveClear")),
                      Qt::LeftButton);
    QCOMPARE(logCleared.count(), 1);
    QCOMPARE(reset.count(), 1);
    QVERIFY(bandWhite(image, 0, 4000));
    QVERIFY(grid->item(0, 0)->text().isEmpty());

    // The capture and the learn are kept: a zoom change draws both again at the new scale.
    panel.findChild<QComboBox *>(QStringLiteral("cmbZoom"))->setCurrentIndex(0);
    QCOMPARE(panel.view().scale, 50);
    QCOMPARE(image.pixel(100, 15), kGreen); // high from 10 to 190
    QCOMPARE(image.pixel(190, 30), kGreen);
    QCOMPARE(image.pixel(230, 40), kGreen); // low to 280
    QCOMPARE(image.pixel(280, 20), kGreen); // second pulse rises at 280
    // (13500 + 1120 + 2240) / 50 + 10 = 347: the last pulse's period ends there.
    QCOMPARE(image.pixel(346, 40), kGreen);
    QVERIFY(bandWhite(image, 348, 4000));
    QVERIFY(countColour(image, kBlue, labelArea) > 50);
    // Only the picture is redrawn: the grid stays as "Clear" left it.
    for (int c = 0; c < 3; ++c)
        QVERIFY(grid->item(0, c)->text().isEmpty());
}

void TestWavePanel::scrollBarSlidesThePicture()
{
    WavePanel panel;
    panel.resize(1000, panel.height());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto *bar = panel.findChild<QScrollBar *>(QStringLiteral("scrBar"));
    auto *picture = panel.findChild<QWidget *>(QStringLiteral("imgWave"));
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(panel.view().scrollRange, bar->width() - 4000 - 20);
    const int range = panel.view().scrollRange;
    for (int position : {100, 33, 0}) {
        bar->setValue(position);
        QCOMPARE(picture->x(), position * range / 100);
    }
    // A wider window gives a shorter travel; the picture follows at the same position.
    bar->setValue(100);
    panel.resize(1600, panel.height());
    QCOMPARE(panel.view().scrollRange, bar->width() - 4020);
    QCOMPARE(picture->x(), panel.view().scrollRange);
}

namespace {
/// Collects the rectangles a widget is asked to paint.
class PaintRecorder : public QObject
{
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};
} // namespace

void TestWavePanel::aPulseRepaintsOnlyItsOwnRectangle()
{
    const WaveCapture capture = captureOf({{9000, 13500}, {560, 1120}, {560, 2240}});
    WavePanel panel;
    panel.resize(1000, panel.height());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto *picture = panel.findChild<QWidget *>(QStringLiteral("imgWave"));
    // Before anything is drawn the picture shows white.
    const QImage blank = picture->grab(QRect(0, 0, 600, picture->height())).toImage();
    QCOMPARE(countColour(blank, kWhite, blank.rect()), blank.width() * blank.height());
    panel.captureStarted();
    panel.pulseTaken(capture, 0);
    panel.pulseTaken(capture, 1);
    QCoreApplication::processEvents();

    PaintRecorder recorder;
    picture->installEventFilter(&recorder);
    panel.pulseTaken(capture, 2); // x 80 to 91 at 1/200
    QTRY_VERIFY(!recorder.painted.isEmpty());
    const QRect bounds = recorder.painted.boundingRect();
    QVERIFY2(bounds.width() < 20 && bounds.left() >= 75,
             qPrintable(
                 QStringLiteral("painted %1 px from x %2").arg(bounds.width()).arg(bounds.left())));
    picture->removeEventFilter(&recorder);
}

void TestWavePanel::gridFollowsTheCaptureAndDetailMode()
{
    WaveCapture capture = captureOf({{9000, 13500}, {560, 1120}, {560, 2240}});
    capture.symbolOf[2] = 2;
    WavePanel panel;
    auto *grid = panel.findChild<QTableWidget *>(QStringLiteral("sGridWave"));
    QCOMPARE(grid->rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        QCOMPARE(grid->verticalHeaderItem(r)->text(), kTitles[r]);

    auto *progress = panel.findChild<QProgressBar *>(QStringLiteral("pgBar"));
    QVERIFY(progress->isHidden());
    panel.captureStarted();
    QVERIFY(!progress->isHidden());
    QCOMPARE(progress->value(), 0);
    panel.pulseTaken(capture, 0);
    QTRY_COMPARE(progress->value(), 1);
    // The pulse columns are made with the first value.
    QCOMPARE(grid->columnCount(), 512);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("001"));
    QCOMPARE(grid->horizontalHeaderItem(511)->text(), QStringLiteral("512"));
    panel.pulseTaken(capture, 1);
    panel.pulseTaken(capture, 2);
    QTRY_COMPARE(progress->value(), 3);
    const QStringList expected[] = {
        {QStringLiteral(" 9000"), QStringLiteral("13500"), QStringLiteral("0")},
        {QStringLiteral("  560"), QStringLiteral(" 1120"), QStringLiteral("1")},
        {QStringLiteral("  560"), QStringLiteral(" 2240"), QStringLiteral("2")},
    };
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            QCOMPARE(grid->item(r, c)->text(), expected[c][r]);
    QCOMPARE(grid->currentColumn(), 2);
    QCOMPARE(grid->currentRow(), 0);
    QVERIFY(cellText(grid, 0, 3).isEmpty());

    panel.setLogicCells({{1, false}, {2, true}, {600, true}});
    QCOMPARE(grid->item(3, 1)->text(), QStringLiteral("0"));
    QCOMPARE(grid->item(3, 2)->text(), QStringLiteral("1"));

    // Detail mode shows the grid seven rows high and gives the panel that height.
    const int height = panel.height();
    QVERIFY(grid->isHidden());
    panel.setDetailMode(true);
    QVERIFY(!grid->isHidden());
    QCOMPARE(grid->height(), 7 * 16);
    QCOMPARE(panel.height(), height + 7 * 16);
    panel.setDetailMode(false);
    QVERIFY(grid->isHidden());
    QCOMPARE(panel.height(), height);

    QSignalSpy rates(&panel, &WavePanel::judgeRatesDue);
    panel.ResetWaveView(1);
    QVERIFY(rates.count() >= 1);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            QVERIFY(cellText(grid, r, c).isEmpty());
    QCOMPARE(grid->currentColumn(), 0);
    QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("003"));
}

void TestWavePanel::gridKeepsTitlesAndValuesThroughScrollAndZoom()
{
    WavePanel panel;
    panel.resize(600, panel.height());
    panel.setDetailMode(true);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto *grid = panel.findChild<QTableWidget *>(QStringLiteral("sGridWave"));
    // Shown before any capture: the pulse columns are there, headed.
    QCOMPARE(grid->columnCount(), 512);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("001"));

    // Twenty captures, each one pulse shorter than the one before, each ending in the longest
    // period the board reports: the last holds pulses 0..20.
    WaveCapture capture;
    panel.setSource(&capture, nullptr);
    for (int n = 40; n > 20; --n) {
        for (int i = 0; i < n; ++i) {
            capture.pulses[static_cast<size_t>(i)] = {560, i % 2 == 0 ? 2250 : 1125};
            capture.symbolOf[static_cast<size_t>(i)] = i % 2;
        }
        capture.pulses[static_cast<size_t>(n - 1)] = {99999, 9999999};
        capture.lastIndex = n - 1;
        takeAll(panel, capture);
    }
    QCOMPARE(cellText(grid, 1, 20), QStringLiteral("9999999"));
    QVERIFY(cellText(grid, 0, 21).isEmpty()); // the longer captures' columns were cleared
    QCOMPARE(grid->currentColumn(), 20);

    // Scrolled along: the first pulses are out of view, the latest in view.
    QTRY_VERIFY(grid->horizontalScrollBar()->value() > 0);
    QVERIFY(grid->columnViewportPosition(0) < 0);
    QVERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(1, 20))));

    // The titles stay in their own column left of the scrolled cells, drawn whole.
    auto titlesShown = [&] {
        const QHeaderView *titles = grid->verticalHeader();
        if (!titles->isVisible() ||
            titles->geometry().right() >= grid->viewport()->geometry().left())
            return false;
        const QImage shot = grid->grab().toImage();
        const QFontMetrics metrics(titles->font());
        for (int r = 0; r < 4; ++r) {
            if (grid->model()->headerData(r, Qt::Vertical).toString() != kTitles[r] ||
                metrics.horizontalAdvance(kTitles[r]) > titles->width())
                return false;
            // Some dark pixels of text in the title's cell.
            const QRect cell(titles->x(), titles->y() + titles->sectionViewportPosition(r),
                             titles->width(), titles->sectionSize(r));
            int ink = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    ink += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
            if (ink < 5)
                return false;
        }
        return true;
    };
    QVERIFY(titlesShown());

    // A seven-digit period fits its column whole, margins included.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int needed =
        QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("9999999")) + 2 * margin;
    QVERIFY2(
        needed <= grid->columnWidth(20),
        qPrintable(
            QStringLiteral("%1 px needed, %2 px wide").arg(needed).arg(grid->columnWidth(20))));

    // A zoom change redraws the picture at the new scale and leaves the grid as it was.
    QStringList before;
    for (int c = 0; c <= 21; ++c)
        for (int r = 0; r < 3; ++r)
            before << cellText(grid, r, c);
    const int scrolled = grid->horizontalScrollBar()->value();
    QSignalSpy reset(&panel, &WavePanel::viewReset);
    QCOMPARE(panel.image().pixel(15, 15), kWhite); // 1/200: the first mark ends at x 12
    panel.findChild<QComboBox *>(QStringLiteral("cmbZoom"))->setCurrentIndex(0);
    QCOMPARE(panel.image().pixel(15, 15), kGreen); // 1/50: it ends at x 21
    QStringList after;
    for (int c = 0; c <= 21; ++c)
        for (int r = 0; r < 3; ++r)
            after << cellText(grid, r, c);
    QCOMPARE(after, before);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(grid->horizontalScrollBar()->value(), scrolled);
    QCOMPARE(grid->currentColumn(), 20);
    QVERIFY(titlesShown());
}

void TestWavePanel::sessionDrawsAPressAsItArrives()
{
    const irgen::PressCommand press = irgen::parsePressCommand("NEC32-R 40BF12ED 300");
    QVERIFY2(press.ok, press.error.c_str());
    const irgen::RenderResult rendered = irgen::renderPress(press.request);
    QVERIFY2(rendered.ok, rendered.error.c_str());

    LearnSession session;
    LearnTable table;
    WavePanel panel;
    panel.setSource(&session.capture(), &session.learnResult());
    panel.setResultText(
        [&table](int row) { return QString::fromStdString(table.row(row).result); });
    session.setObserver(&panel);
    const auto lines = irgen::reportLines(rendered.pairs, rendered.carrierTenthKHz);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        QVERIFY(session.TakeWaveReport(lines[i]));
    const LearnOutcome outcome = session.TakeLearnReport(lines.back(), table, LearnContext{});
    QCOMPARE(outcome.kind, LearnOutcome::Kind::Taken);
    QVERIFY(outcome.id.drawLabel);
    panel.setLogicCells(outcome.id.logic);
    panel.DrawWaveLabel();

    const QImage &image = panel.image();
    // The leader's mark (about 9000 µs) spans x 10 to about 55 at 1/200.
    QCOMPARE(image.pixel(30, 15), kGreen);
    QVERIFY(countColour(image, kBlue, QRect(10, 2, 300, 12)) > 50);
    auto *grid = panel.findChild<QTableWidget *>(QStringLiteral("sGridWave"));
    QCOMPARE(grid->item(3, outcome.id.logic.front().pulse)->text().size(), 1);

    const QByteArray shot = qgetenv("QMX_WAVE_SCREENSHOT");
    if (!shot.isEmpty()) {
        panel.resize(1000, panel.height());
        panel.setDetailMode(true);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(panel.grab().save(QString::fromLocal8Bit(shot)));
    }
}

void TestWavePanel::saveWritesBitmapAndWaveData()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WaveCapture capture = captureOf({{9000, 13500}, {560, 1120}, {560, 2240}});
    WavePanel panel;
    panel.setSource(&capture, nullptr);
    takeAll(panel, capture);

    QList<ui::FileRequest> requests;
    QString answer;
    ui::setFileChooser([&](const ui::FileRequest &request) {
        requests.append(request);
        return ui::FileChoice{answer, 2};
    });
    Messages messages;

    answer.clear(); // cancelled
    panel.mmWaveSaveClick();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].mode, ui::FileRequest::Mode::Save);
    QCOMPARE(requests[0].filterIndex, 2);
    QCOMPARE(requests[0].filters.value(2), QStringLiteral("ﾘﾓｺﾝ波形ｲﾒｰｼﾞﾌｧｲﾙ (*.Bmp)"));
    QCOMPARE(requests[0].defaultSuffix, QStringLiteral("Bmp"));
    QCOMPARE(requests[0].title, QStringLiteral("リモコン波形の保存"));
    QVERIFY(QDir(dir.path()).isEmpty());

    answer = dir.filePath(QStringLiteral("remote.bmp"));
    panel.mmWaveSaveClick();
    ui::setFileChooser({});
    QVERIFY(messages.shown.isEmpty());

    QFile bitmap(answer);
    QVERIFY(bitmap.open(QIODevice::ReadOnly));
    QCOMPARE(bitmap.read(2), QByteArray("BM"));
    bitmap.close();
    const QImage saved(answer, "BMP");
    QCOMPARE(saved.width(), 4000);
    QCOMPARE(saved.pixel(30, 15), kGreen);

    QFile data(dir.filePath(QStringLiteral("remote.Wdt")));
    QVERIFY(data.open(QIODevice::ReadOnly));
    const QByteArray text = data.readAll();
    QVERIFY(text.endsWith("\r\n"));
    const QList<QByteArray> lines = text.chopped(2).split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QByteArray("[No.],   [H],   [W] (uS)\r"));
    QCOMPARE(lines[1], QByteArray("[000],  9000, 13500\r"));
    QCOMPARE(lines[3], QByteArray("[002],   560,  2240\r"));
    QCOMPARE(lines[4], QByteArray(""));

    QCOMPARE(WavePanel::waveDataPathFor(QStringLiteral("/a.b/remote")),
             QStringLiteral("/a.b/remote.Wdt"));
    QCOMPARE(WavePanel::waveDataPathFor(QStringLiteral("/a/x.tar.Bmp")),
             QStringLiteral("/a/x.tar.Wdt"));
}

void TestWavePanel::saveFailuresAreReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WaveCapture capture = captureOf({{9000, 13500}});
    WavePanel panel;
    panel.setSource(&capture, nullptr);
    Messages messages;

    // No such folder: the bitmap fails, and no wave data file is attempted.
    const QString missing = dir.filePath(QStringLiteral("none/remote.bmp"));
    QVERIFY(!panel.saveWave(missing));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].caption, QStringLiteral("警告"));
    QVERIFY(messages.shown[0].text.contains(missing));

    // The wave data file's name is taken by a folder: the bitmap stays, the failure is shown.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.Wdt")));
    QVERIFY(!panel.saveWave(dir.filePath(QStringLiteral("taken.bmp"))));
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY(messages.shown[1].text.contains(QStringLiteral("taken.Wdt")));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("taken.bmp"))));
}

void TestWavePanel::saveCutOffPartWayKeepsTheOldFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bitmapPath = dir.filePath(QStringLiteral("remote.bmp"));
    const QString dataPath = dir.filePath(QStringLiteral("remote.Wdt"));
    for (const auto &[path, bytes] :
         {std::pair{bitmapPath, QByteArray("old bitmap")}, {dataPath, QByteArray("old data")}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const WaveCapture capture = captureOf({{9000, 13500}, {560, 1120}});
    WavePanel panel;
    panel.setSource(&capture, nullptr);
    takeAll(panel, capture);
    Messages messages;

    // The bitmap (about 600 KB) stops at 64 KB, as on a full disk.
    bool saved = true;
    {
        const test::FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.active());
        saved = panel.saveWave(bitmapPath);
    }
    QVERIFY(!saved);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].caption, QStringLiteral("警告"));
    QVERIFY(messages.shown[0].text.contains(bitmapPath));

    auto contents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    };
    QCOMPARE(contents(bitmapPath), QByteArray("old bitmap"));
    QCOMPARE(contents(dataPath), QByteArray("old data"));
    // No temporary file is left behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestWavePanel::saveRefusesAWaveDataFileNamedAsTheBitmap()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WaveCapture capture = captureOf({{9000, 13500}});
    WavePanel panel;
    panel.setSource(&capture, nullptr);
    takeAll(panel, capture);
    Messages messages;

    // Through the menu command, as a user would type the name.
    QString answer;
    ui::setFileChooser([&answer](const ui::FileRequest &) { return ui::FileChoice{answer, 2}; });
    for (const QString &name : {QStringLiteral("remote.Wdt"), QStringLiteral("remote.wdt")}) {
        answer = dir.filePath(name);
        QFile old(answer);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        messages.shown.clear();
        panel.mmWaveSaveClick();
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].caption, QStringLiteral("警告"));
        QVERIFY(messages.shown[0].text.contains(answer));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QVERIFY(old.remove());
    }
    ui::setFileChooser({});
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestWavePanel::printoutToPdf_data()
{
    QTest::addColumn<int>("zoomIndex");
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("wi");
    QTest::addColumn<int>("fallX");
    QTest::addColumn<int>("endX");
    QTest::addColumn<int>("penWidth");
    // d = 50: high from 350 to 530, low to 620; 3-unit pen.
    QTest::newRow("1/200") << 3 << 9000 << 13500 << 530 << 620 << 3;
    // d = 375: high from 350 to 750, low to 1150; 1-unit pen.
    QTest::newRow("1/1500") << 10 << 150000 << 300000 << 750 << 1150 << 1;
}

void TestWavePanel::printoutToPdf()
{
    QFETCH(int, zoomIndex);
    QFETCH(int, hi);
    QFETCH(int, wi);
    QFETCH(int, fallX);
    QFETCH(int, endX);
    QFETCH(int, penWidth);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("wave.pdf"));
    const WaveCapture capture = captureOf({{hi, wi}});
    WavePanel panel;
    panel.setSource(&capture, nullptr);
    panel.findChild<QComboBox *>(QStringLiteral("cmbZoom"))->setCurrentIndex(zoomIndex);

    WavePanel::setPrintDialogHook([](QPrinter &, QWidget *) { return false; });
    panel.mmWavePrintClick();
    QVERIFY(!QFile::exists(pdf));

    // 300 dpi on the whole sheet: device units are the rendered page's pixels.
    WavePanel::setPrintDialogHook([&pdf](QPrinter &printer, QWidget *) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(true);
        return true;
    });
    panel.mmWavePrintClick();
    WavePanel::setPrintDialogHook({});
    QVERIFY(QFile::exists(pdf));

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    QVERIFY(info.readAllStandardOutput().contains("Q-MX5-Ether Tool[ Wave Date ]"));

    const QString stem = dir.filePath(QStringLiteral("page"));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                  QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"),
                  QStringLiteral("no"), QStringLiteral("-singlefile"), pdf, stem});
    QVERIFY(render.waitForFinished(60000));
    QCOMPARE(render.exitCode(), 0);
    const QImage page(stem + QStringLiteral(".png"));
    QCOMPARE(page.width(), 2480);

    auto black = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // A line along a row: count its dark pixels across it.
    auto thickness = [&](int x, int y, bool vertical) {
        int n = 0;
        for (int d = -4; d <= 4; ++d)
            n += (vertical ? black(x + d, y) : black(x, y + d)) ? 1 : 0;
        return n;
    };
    const int midHigh = (350 + fallX) / 2;
    const int midLow = (fallX + endX) / 2;
    QVERIFY(black(300, 460));        // lead-in
    QVERIFY(black(350, 385));        // rise
    QVERIFY(black(midHigh, 310));    // high level
    QVERIFY(black(fallX, 385));      // fall
    QVERIFY(black(midLow, 460));     // low level
    QVERIFY(!black(midHigh, 460));   // no low level under the mark
    QVERIFY(!black(endX + 10, 460)); // nothing after the period
    QVERIFY(!black(200, 460));       // nothing before the lead-in
    const int across = thickness(midHigh, 310, false);
    QVERIFY2(across >= penWidth && across <= penWidth + 1, qPrintable(QString::number(across)));
    QVERIFY(thickness(350, 385, true) >= penWidth);
}

QTEST_MAIN(TestWavePanel)
#include "test_wave_panel.moc"
