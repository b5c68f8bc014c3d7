#pragma once

#include "learn_intake.h"
#include "wave_capture.h"
#include "wave_geometry.h"

#include <QFrame>
#include <QImage>
#include <QString>
#include <QTimer>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTableWidget;

namespace qmx {

/// The 4000-pixel waveform picture. It owns the image and paints only the rectangles that
/// changed, so a burst of pulses costs a few small repaints, not a repaint of the whole band.
class WaveImage : public QWidget
{
    Q_OBJECT

public:
    explicit WaveImage(QWidget *parent = nullptr);

    /// The picture, white where nothing was drawn.
    const QImage &image() const { return picture(); }
    /// Fills the band (rows 1..50) white and repaints it.
    void clearBand();
    /// Draws a connected green path (first point is where the pen starts).
    void drawPath(const std::vector<WavePoint> &path);
    /// Writes `text` in blue with its top-left corner at (x, y); nothing under it is cleared.
    void drawText(int x, int y, const QString &text);
    /// Defers repaints while a whole capture is redrawn; the end repaints the picture once.
    void beginBatch();
    void endBatch();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed(const QRect &rect);
    // The picture is made at the first drawing, or reading: a start shows only white, and the
    // 4000-pixel picture need not be made and filled for that.
    QImage &picture() const;

    mutable QImage m_image;
    bool m_batch = false;
};

/// The waveform panel `pnlWave`: the zoom row `pnlZoom` ("Zoom" `lblZoom`, `cmbZoom`, the
/// capture's progress bar `pgBar`, "Clear" `btnWaveClear`), the picture `imgWave` slid by
/// `scrBar`, and the waveform grid `sGridWave` shown in detail mode.
///
/// It keeps no signal data: it draws what the capture and the latest learn hold (`setSource`).
/// Attach it as the capture's observer (`LearnSession::setObserver`) to draw pulse by pulse.
class WavePanel : public QFrame, public WaveObserver
{
    Q_OBJECT

public:
    static constexpr int kZoomPanelHeight = 35;
    /// Height of the picture's strip between the zoom row and the scroll bar, pixels.
    static constexpr int kImageStrip = 52;
    /// One column per pulse 0..511, headed "001".."512".
    static constexpr int kGridPulseColumns = 512;
    /// "High", "Width", "Pno" and "Logic", titled in the vertical header.
    static constexpr int kGridValueRows = 4;
    /// The narrowest column; columns are made wide enough for a seven-digit period.
    static constexpr int kGridColumnWidth = 38;
    static constexpr int kGridRowHeight = 16;
    /// The grid shows this many rows' heights in detail mode.
    static constexpr int kGridVisibleRows = 7;

    explicit WavePanel(QWidget *parent = nullptr);
    ~WavePanel() override;

    /// What the picture, the label, the redraw, the save and the printout read. Both must
    /// outlive the panel (or be replaced first); null clears.
    void setSource(const WaveCapture *capture, const LearnResult *result);
    /// The "Result" text of table row 1..250, for the label.
    void setResultText(std::function<QString(int row)> resultOfRow);
    /// The application title that starts the print job's name.
    void setApplicationTitle(const QString &title) { m_appTitle = title; }

    /// Places a control of the window into the zoom row: `leading` before "Zoom" (the learning
    /// panel and its check box), otherwise before "Clear" (the judge rates).
    void addZoomRowControl(QWidget *control, bool leading);

    /// Shows or hides the waveform grid and grows or shrinks the panel by its height.
    void setDetailMode(bool on);
    bool detailMode() const { return m_detailMode; }

    // The view's operations; public so that the window and the tests drive them.
    void InitWaveGrid(int n);
    void ResetWaveView(int n);
    void ClearWaveGridRows();
    void DrawPulse(int index);
    void FillWaveColumn(int index);
    void DrawWaveLabel();
    /// Writes the "Logic" row of an identified code ("0" or "1" per decoded pulse below 512).
    void setLogicCells(const std::vector<LogicCell> &cells);

    // Handlers, named after their controls.
    void cmbZoomChange();
    void scrBarChange();
    void btnWaveClearClick();
    /// The Option menu's save command: a bitmap and its ".Wdt" file beside it.
    void mmWaveSaveClick();
    /// The Option menu's print command: the print dialog, then `PrintWave`.
    void mmWavePrintClick();

    /// Saves the picture as a BMP at `path` and the wave data file beside it, each replacing an
    /// older file only once it is complete. A `path` whose wave data file would be the bitmap
    /// itself (it ends in ".Wdt") is refused. Failures are shown; returns whether both files
    /// were written.
    bool saveWave(const QString &path);
    /// Prints the capture on `printer` (already set up). Returns false, after telling the user,
    /// when the printer could not be started.
    bool PrintWave(QPrinter &printer);

    /// Asks the user to set up a printer; replaced by tests. Returns whether to print.
    using PrintDialogHook = std::function<bool(QPrinter &printer, QWidget *parent)>;
    static void setPrintDialogHook(PrintDialogHook hook);

    /// ".Wdt" in place of the extension of `bitmapPath` (appended when it has none).
    static QString waveDataPathFor(const QString &bitmapPath);

    /// The capture's progress bar (range 0..512); the learning work hides it after a learn.
    QProgressBar *progressBar() const { return pgBar; }
    /// Drops a pulse count not yet shown on the bar; call it before setting or hiding the bar.
    void cancelProgress() { m_progressDue.stop(); }
    const WaveView &view() const { return m_view; }
    const QImage &image() const;

    // WaveObserver: the capture calls these as its lines arrive.
    void captureStarted() override;
    void pulseTaken(const WaveCapture &capture, int32_t index) override;

signals:
    /// The band and the grid's value rows were cleared: the window blanks its modified mark
    /// (it comes back with the next change of the modified flag).
    void viewReset();
    /// The judge rates are to be re-read from their edits (after a reset or a grid set-up).
    void judgeRatesDue();
    /// "Clear" was clicked: the window empties its log (the view resets itself next).
    void logClearRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Whether the drawing of pulse 0 resets the whole view (a capture begins) or only clears
    /// the picture (a zoom redraws the capture in view).
    enum class PulseStart { ResetsView, RedrawsPicture };
    void drawPulseOf(const WaveCapture &capture, int index, PulseStart start);
    void fillColumnOf(const WaveCapture &capture, int index);
    /// Makes the grid's 512 pulse columns with their headers and widths, once: at the first
    /// show of the grid or the first value written into it. Most runs never show the grid, and
    /// a start need not wait for it.
    void makeGridColumns();
    void setPulseHeaders();

    const WaveCapture *m_capture = nullptr;
    const LearnResult *m_result = nullptr;
    std::function<QString(int)> m_resultOfRow;
    QString m_appTitle = QStringLiteral("Q-MX5-Ether Tool");
    WaveView m_view;
    bool m_detailMode = false;
    // A progress bar repaints at once (not at the next pass of the event loop) whenever its
    // value changes, so during a burst of lines it takes the latest count once per pass; the
    // picture and the grid still follow every pulse.
    QTimer m_progressDue;
    int m_progress = 0; ///< pulses taken, 0..512

    QFrame *pnlZoom = nullptr;
    QHBoxLayout *m_zoomRow = nullptr;
    QLabel *lblZoom = nullptr;
    QComboBox *cmbZoom = nullptr;
    QProgressBar *pgBar = nullptr;
    QPushButton *btnWaveClear = nullptr;
    QWidget *m_strip = nullptr;
    WaveImage *imgWave = nullptr;
    QTableWidget *sGridWave = nullptr;
    QScrollBar *scrBar = nullptr;
};

} // namespace qmx
