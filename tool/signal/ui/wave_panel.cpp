#include "wave_panel.h"

#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "file_io.h"
#include "wave_data_file.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qmx {

namespace {

const QColor kWaveColor(0, 128, 0);
const QColor kLabelColor(0, 0, 255);
/// Image rows 0..50: the band (rows 1..50) and the row above it.
constexpr int kImageHeight = WaveView::kBandBottom;
/// The picture's place in its strip before the scroll bar first moves it.
constexpr int kImageLeft = 1;
constexpr int kImageTop = 1;

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QString formatted(const char *format, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return QString::fromLatin1(buf);
}

WavePanel::PrintDialogHook &printDialogHook()
{
    static WavePanel::PrintDialogHook hook;
    return hook;
}

QRect boundsOf(const std::vector<WavePoint> &path)
{
    int left = path.front().x, right = left, top = path.front().y, bottom = top;
    for (const WavePoint &p : path) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // One pixel around for the pen's own width.
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1);
}

} // namespace

// ---- picture ---------------------------------------------------------------------------------

WaveImage::WaveImage(QWidget *parent) : QWidget(parent)
{
    setFixedSize(WaveView::kWidth, kImageHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage &WaveImage::picture() const
{
    if (m_image.isNull()) {
        m_image = QImage(WaveView::kWidth, kImageHeight, QImage::Format_RGB32);
        m_image.fill(Qt::white);
    }
    return m_image;
}

void WaveImage::clearBand()
{
    // A picture not made yet is white all over.
    if (m_image.isNull())
        return;
    QPainter painter(&m_image);
    const QRect band(0, WaveView::kBandTop, WaveView::kWidth,
                     WaveView::kBandBottom - WaveView::kBandTop);
    painter.fillRect(band, Qt::white);
    changed(band);
}

void WaveImage::drawPath(const std::vector<WavePoint> &path)
{
    if (path.empty())
        return;
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(path.size()));
    for (const WavePoint &p : path)
        polygon << QPoint(p.x, p.y);
    QPainter painter(&picture());
    painter.setPen(QPen(kWaveColor, 1));
    painter.drawPolyline(polygon);
    changed(boundsOf(path));
}

void WaveImage::drawText(int x, int y, const QString &text)
{
    QPainter painter(&picture());
    QFont labelFont = font();
    labelFont.setPixelSize(12);
    // Crisp pixels of the one label colour, as the rest of the picture.
    labelFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(labelFont);
    painter.setPen(kLabelColor);
    QRect drawn;
    painter.drawText(QRect(x, y, m_image.width() - x, m_image.height() - y),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text, &drawn);
    changed(drawn.adjusted(-1, -1, 1, 1));
}

void WaveImage::beginBatch()
{
    m_batch = true;
}

void WaveImage::endBatch()
{
    m_batch = false;
    update();
}

void WaveImage::changed(const QRect &rect)
{
    if (!m_batch)
        update(rect);
}

void WaveImage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect rect = event->rect();
    if (m_image.isNull())
        painter.fillRect(rect, Qt::white);
    else
        painter.drawImage(rect.topLeft(), m_image, rect);
}

// ---- panel -----------------------------------------------------------------------------------

WavePanel::WavePanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlWave"));
    m_progressDue.setSingleShot(true);
    m_progressDue.setInterval(0);
    connect(&m_progressDue, &QTimer::timeout, this, [this] { pgBar->setValue(m_progress); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlZoom = named(new QFrame(this), "pnlZoom");
    pnlZoom->setFixedHeight(kZoomPanelHeight);
    m_zoomRow = new QHBoxLayout(pnlZoom);
    m_zoomRow->setContentsMargins(4, 2, 8, 2);
    lblZoom = named(new QLabel(QStringLiteral("Zoom"), pnlZoom), "lblZoom");
    m_zoomRow->addWidget(lblZoom);
    cmbZoom = named(new QComboBox(pnlZoom), "cmbZoom");
    for (std::string_view text : kZoomTexts)
        cmbZoom->addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    cmbZoom->setCurrentIndex(kDefaultZoomIndex);
    m_zoomRow->addWidget(cmbZoom);
    pgBar = named(new QProgressBar(pnlZoom), "pgBar");
    pgBar->setRange(0, WaveView::kMaxPulses);
    pgBar->setAccessibleName(QStringLiteral("Capture progress"));
    pgBar->setAccessibleDescription(QStringLiteral("Pulses of the capture received, of 512"));
    pgBar->hide();
    m_zoomRow->addWidget(pgBar, 1);
    m_zoomRow->addStretch(1);
    btnWaveClear = named(new QPushButton(QStringLiteral("Clear"), pnlZoom), "btnWaveClear");
    btnWaveClear->setAccessibleDescription(QStringLiteral("Clears the waveform and the log"));
    m_zoomRow->addWidget(btnWaveClear);
    column->addWidget(pnlZoom);

    // The picture is wider than any window: the strip clips it and the scroll bar moves it.
    m_strip = new QWidget(this);
    m_strip->setFixedHeight(kImageStrip);
    imgWave = named(new WaveImage(m_strip), "imgWave");
    imgWave->move(kImageLeft, kImageTop);
    imgWave->setAccessibleName(QStringLiteral("Waveform"));
    imgWave->setAccessibleDescription(
        QStringLiteral("The latest capture drawn pulse by pulse, with its label"));
    column->addWidget(m_strip);

    // The pulse numbers and the row titles are the grid's headers, so they stay in view as
    // the grid scrolls along with a capture.
    // The pulse columns come with the grid's first show or first value (makeGridColumns).
    sGridWave = named(new QTableWidget(this), "sGridWave");
    sGridWave->setRowCount(kGridValueRows);
    for (QHeaderView *header : {sGridWave->horizontalHeader(), sGridWave->verticalHeader()}) {
        header->setMinimumSectionSize(8);
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
    }
    sGridWave->horizontalHeader()->setFixedHeight(kGridRowHeight);
    sGridWave->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    sGridWave->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sGridWave->setTextElideMode(Qt::ElideRight);
    sGridWave->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sGridWave->setAccessibleName(QStringLiteral("Waveform pulses"));
    sGridWave->setAccessibleDescription(
        QStringLiteral("High and width of each pulse in microseconds, its symbol and logic"));
    sGridWave->setTabKeyNavigation(false);
    sGridWave->setWordWrap(false);
    sGridWave->hide();
    column->addWidget(sGridWave);

    scrBar = named(new QScrollBar(Qt::Horizontal, this), "scrBar");
    scrBar->setRange(0, 100);
    scrBar->setAccessibleName(QStringLiteral("Waveform position"));
    // The arrow and page keys move along the picture once Tab has reached the bar.
    scrBar->setFocusPolicy(Qt::StrongFocus);
    scrBar->installEventFilter(this);
    column->addWidget(scrBar);

    setFixedHeight(kZoomPanelHeight + kImageStrip + scrBar->sizeHint().height());

    InitWaveGrid(1);
    ResetWaveView(1);

    connect(cmbZoom, &QComboBox::currentIndexChanged, this, &WavePanel::cmbZoomChange);
    connect(scrBar, &QScrollBar::valueChanged, this, &WavePanel::scrBarChange);
    connect(btnWaveClear, &QPushButton::clicked, this, &WavePanel::btnWaveClearClick);
}

WavePanel::~WavePanel() = default;

void WavePanel::setSource(const WaveCapture *capture, const LearnResult *result)
{
    m_capture = capture;
    m_result = result;
}

void WavePanel::setResultText(std::function<QString(int)> resultOfRow)
{
    m_resultOfRow = std::move(resultOfRow);
}

void WavePanel::addZoomRowControl(QWidget *control, bool leading)
{
    control->setParent(pnlZoom);
    if (leading)
        m_zoomRow->insertWidget(m_zoomRow->indexOf(lblZoom), control);
    else
        m_zoomRow->insertWidget(m_zoomRow->indexOf(btnWaveClear), control);
}

void WavePanel::setDetailMode(bool on)
{
    if (on == m_detailMode)
        return;
    m_detailMode = on;
    const int gridHeight = kGridVisibleRows * sGridWave->rowHeight(0);
    if (on) {
        makeGridColumns();
        sGridWave->setFixedHeight(gridHeight);
        setFixedHeight(height() + gridHeight);
        sGridWave->show();
    } else {
        sGridWave->hide();
        setFixedHeight(height() - sGridWave->height());
    }
}

const QImage &WavePanel::image() const
{
    return imgWave->image();
}

// ---- grid ------------------------------------------------------------------------------------

namespace {

// Model rows of the values; the titles are the vertical header.
constexpr int kHighRow = 0;
constexpr int kWidthRow = 1;
constexpr int kPnoRow = 2;
constexpr int kLogicRow = 3;

void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = grid->item(row, column)) {
        item->setText(text);
        return;
    }
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setItem(row, column, item);
}

bool cellEmpty(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return !item || item->text().isEmpty();
}

} // namespace

void WavePanel::makeGridColumns()
{
    if (sGridWave->columnCount() == kGridPulseColumns)
        return;
    QFont gridFont = sGridWave->font();
    gridFont.setPixelSize(10);
    sGridWave->setFont(gridFont);
    sGridWave->horizontalHeader()->setFont(gridFont);
    sGridWave->verticalHeader()->setFont(gridFont);
    // Wide enough for the seven digits a period can have; anything longer loses its end,
    // never its first digits.
    const int textMargin =
        sGridWave->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sGridWave) + 1;
    const int digitsWidth =
        QFontMetrics(gridFont).horizontalAdvance(QStringLiteral("9999999")) + 2 * textMargin + 2;
    sGridWave->horizontalHeader()->setDefaultSectionSize(std::max(kGridColumnWidth, digitsWidth));
    sGridWave->setColumnCount(kGridPulseColumns);
    setPulseHeaders();
    // Where a view reset leaves the cursor.
    sGridWave->setCurrentCell(kHighRow, 0);
}

void WavePanel::setPulseHeaders()
{
    QStringList numbers;
    numbers.reserve(sGridWave->columnCount());
    for (int c = 1; c <= sGridWave->columnCount(); ++c)
        numbers << formatted("%03d", c);
    sGridWave->setHorizontalHeaderLabels(numbers);
}

void WavePanel::InitWaveGrid(int n)
{
    if (n >= 1)
        setPulseHeaders();
    sGridWave->setRowCount(kGridValueRows);
    sGridWave->setVerticalHeaderLabels({QStringLiteral("High"), QStringLiteral("Width"),
                                        QStringLiteral("Pno"), QStringLiteral("Logic")});
    emit judgeRatesDue();
}

void WavePanel::ClearWaveGridRows()
{
    // Only the columns of the last capture hold values: the first empty "High" cell ends them.
    for (int c = 0; c < sGridWave->columnCount(); ++c) {
        if (cellEmpty(sGridWave, kHighRow, c))
            break;
        for (int r = 0; r < kGridValueRows; ++r)
            setCell(sGridWave, r, c, QString());
    }
    sGridWave->setCurrentCell(kHighRow, 0);
    emit judgeRatesDue();
}

void WavePanel::FillWaveColumn(int index)
{
    if (m_capture && index >= 0 && index < WaveCapture::kPulses)
        fillColumnOf(*m_capture, index);
}

void WavePanel::fillColumnOf(const WaveCapture &capture, int index)
{
    if (index < 0 || index >= WaveView::kMaxPulses)
        return;
    makeGridColumns();
    const PulsePair &p = capture.pulses[static_cast<size_t>(index)];
    setCell(sGridWave, kHighRow, index, formatted("%5d", p.hi));
    setCell(sGridWave, kWidthRow, index, formatted("%5d", p.wi));
    setCell(sGridWave, kPnoRow, index,
            QString::number(capture.symbolOf[static_cast<size_t>(index)]));
    sGridWave->setCurrentCell(kHighRow, index);
}

void WavePanel::setLogicCells(const std::vector<LogicCell> &cells)
{
    for (const LogicCell &cell : cells) {
        if (cell.pulse < 0 || cell.pulse >= WaveView::kMaxPulses)
            continue;
        makeGridColumns();
        setCell(sGridWave, kLogicRow, cell.pulse,
                cell.one ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// ---- picture ---------------------------------------------------------------------------------

void WavePanel::ResetWaveView(int /*n*/)
{
    ClearWaveGridRows();
    imgWave->clearBand();
    emit judgeRatesDue();
    emit viewReset();
}

void WavePanel::DrawPulse(int index)
{
    if (m_capture && index >= 0 && index < WaveCapture::kPulses)
        drawPulseOf(*m_capture, index, PulseStart::ResetsView);
}

void WavePanel::drawPulseOf(const WaveCapture &capture, int index, PulseStart start)
{
    const PulseStroke stroke = m_view.DrawPulse(index, capture.pulses[static_cast<size_t>(index)]);
    if (stroke.resetBand) {
        if (start == PulseStart::ResetsView)
            ResetWaveView(0);
        else
            imgWave->clearBand();
    }
    imgWave->drawPath(stroke.path);
}

void WavePanel::DrawWaveLabel()
{
    if (!m_result || m_result->targetRow == 0)
        return;
    const QString result = m_resultOfRow ? m_resultOfRow(m_result->targetRow) : QString();
    const std::string text =
        waveLabelText(m_result->targetRow, m_result->carrier, result.toStdString());
    imgWave->drawText(WaveView::kLabelX, WaveView::kLabelY, QString::fromStdString(text));
}

void WavePanel::cmbZoomChange()
{
    m_view.scale = zoomScale(cmbZoom->currentText().toStdString());
    if (!m_capture)
        return;
    // One repaint for the whole redraw. Only the picture changes with the scale: the grid keeps
    // its values and its place.
    imgWave->beginBatch();
    for (int i = 0; i <= m_capture->lastIndex && i < WaveCapture::kPulses; ++i)
        drawPulseOf(*m_capture, i, PulseStart::RedrawsPicture);
    DrawWaveLabel();
    imgWave->endBatch();
}

void WavePanel::scrBarChange()
{
    imgWave->move(waveImageLeft(scrBar->value(), m_view.scrollRange, scrBar->maximum()), kImageTop);
}

void WavePanel::btnWaveClearClick()
{
    emit logClearRequested();
    ResetWaveView(1);
}

bool WavePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scrBar && event->type() == QEvent::Resize) {
        m_view.scrollRange = waveScrollRange(scrBar->width(), imgWave->width());
        // Keep the bar's position and the picture's place in step with the new span.
        if (scrBar->value() != 0)
            scrBarChange();
    }
    return QFrame::eventFilter(watched, event);
}

// ---- capture observer ------------------------------------------------------------------------

void WavePanel::captureStarted()
{
    m_progressDue.stop();
    m_progress = 0;
    pgBar->setValue(0);
    pgBar->show();
}

void WavePanel::pulseTaken(const WaveCapture &capture, int32_t index)
{
    if (index < 0 || index >= WaveCapture::kPulses)
        return;
    drawPulseOf(capture, index, PulseStart::ResetsView);
    fillColumnOf(capture, index);
    m_progress = std::min(index + 1, WaveView::kMaxPulses);
    if (!m_progressDue.isActive())
        m_progressDue.start();
}

// ---- save and print --------------------------------------------------------------------------

QString WavePanel::waveDataPathFor(const QString &bitmapPath)
{
    const QString name = QFileInfo(bitmapPath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem =
        dot < 0 ? bitmapPath : bitmapPath.left(bitmapPath.size() - (name.size() - dot));
    return stem + QStringLiteral(".Wdt");
}

void WavePanel::mmWaveSaveClick()
{
    ui::FileRequest request;
    request.parent = this;
    request.mode = ui::FileRequest::Mode::Save;
    request.title = tr("リモコン波形の保存");
    request.filters = ui::dataFileFilters();
    request.filterIndex = ui::BitmapFilter;
    request.defaultSuffix = QStringLiteral("Bmp");
    const ui::FileChoice choice = ui::chooseFile(request);
    if (!choice.accepted())
        return;
    saveWave(choice.path);
}

namespace {

// Case is ignored: on a case-blind file system (a memory stick) "a.wdt" and "a.Wdt" are one file.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a), second(b);
    if (QDir::cleanPath(first.absoluteFilePath())
            .compare(QDir::cleanPath(second.absoluteFilePath()), Qt::CaseInsensitive) == 0)
        return true;
    const QString canonical = first.canonicalFilePath();
    return !canonical.isEmpty() && canonical == second.canonicalFilePath();
}

} // namespace

bool WavePanel::saveWave(const QString &path)
{
    const QString dataPath = waveDataPathFor(path);
    // The wave data file would overwrite the bitmap just written.
    if (sameFile(path, dataPath)) {
        ui::showMessage(this,
                        tr("波形データファイル (.Wdt) が波形イメージと同じ名前になります。"
                           "別の名前で保存して下さい。\n") +
                            path,
                        tr("警告"), QMessageBox::Warning);
        return false;
    }

    // Encoded in memory first, then written through a temporary file and a rename: a failing
    // write leaves an earlier bitmap as it was, never half overwritten.
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    std::string error;
    bool saved = false;
    if (!buffer.open(QIODevice::WriteOnly) || !imgWave->image().save(&buffer, "BMP"))
        error = "cannot encode the picture as a bitmap";
    else
        saved = replaceFileContents(
            QFile::encodeName(path).toStdString(),
            std::string_view(bitmap.constData(), static_cast<size_t>(bitmap.size())), &error);
    if (!saved) {
        ui::showMessage(this,
                        tr("波形イメージを保存できませんでした。\n") + path + QStringLiteral("\n") +
                            QFile::decodeName(error.c_str()),
                        tr("警告"), QMessageBox::Warning);
        return false;
    }

    static const WaveCapture kNoCapture;
    const WriteResult written = WriteWaveDataFile(QFile::encodeName(dataPath).toStdString(),
                                                  m_capture ? *m_capture : kNoCapture);
    if (!written.ok) {
        ui::showMessage(this,
                        tr("波形データファイルを保存できませんでした。\n") +
                            QFile::decodeName(written.error.c_str()),
                        tr("警告"), QMessageBox::Warning);
        return false;
    }
    return true;
}

void WavePanel::setPrintDialogHook(PrintDialogHook hook)
{
    printDialogHook() = std::move(hook);
}

void WavePanel::mmWavePrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    const bool confirmed = printDialogHook()
                               ? printDialogHook()(printer, this)
                               : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
    if (confirmed)
        PrintWave(printer);
}

bool WavePanel::PrintWave(QPrinter &printer)
{
    printer.setDocName(m_appTitle + QStringLiteral("[ Wave Date ]"));
    const WavePrintGeometry geometry =
        WavePrintGeometry::forZoom(m_view.scale, cmbZoom->currentIndex());
    QPainter painter;
    if (!painter.begin(&printer)) {
        ui::showMessage(this, tr("印刷を開始できませんでした。"), tr("警告"), QMessageBox::Warning);
        return false;
    }
    painter.setPen(QPen(Qt::black, geometry.penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    static const WaveCapture kNoCapture;
    QPolygon polygon;
    for (const WavePoint &p : geometry.path(m_capture ? *m_capture : kNoCapture, printer.width()))
        polygon << QPoint(p.x, p.y);
    painter.drawPolyline(polygon);
    if (!painter.end()) {
        ui::showMessage(this, tr("印刷できませんでした。"), tr("警告"), QMessageBox::Warning);
        return false;
    }
    return true;
}

} // namespace qmx
