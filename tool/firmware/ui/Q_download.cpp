#include "Q_download.h"

#include "board_link.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "download_exchange.h"
#include "run_gate.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace qmx {

namespace {

constexpr int kClientWidth = 440;
constexpr int kTopPanelHeight = 53;
constexpr int kSendPanelHeight = 34;
constexpr int kStatusBarHeight = 22;
constexpr int kUnfoldedClientHeight = 400;
constexpr int kEdge = 4; // pixels between a control and its panel's right edge

constexpr int kPanelWidths[4] = {50, 70, 120, 50};
// Room the status bar leaves around and between its panels, pixels (generous: the style's own
// margins are a few pixels).
constexpr int kStatusSpacing = 8;
constexpr int kFileButtonWidth = 60;
// A progress bar counts in int; images are far smaller.
constexpr qint64 kMaxProgress = std::numeric_limits<int>::max();

// How long log lines wait to be appended together, ms.
constexpr int kLogBatchMs = 100;

// Made when asked: the texts follow the language installed at start-up.
QStringList hexFileFilters()
{
    return {
        QCoreApplication::translate("FirmwareDownload", "Hexファイル (*.Hex)"),
        QCoreApplication::translate("FirmwareDownload", "全てのファイル (*.*)"),
    };
}

// Status panel 3's words for an outcome.
QString outcomeStatusText(DownloadExchange::Outcome outcome)
{
    switch (outcome) {
    case DownloadExchange::Outcome::Completed:
        return QStringLiteral("Completed");
    case DownloadExchange::Outcome::Failure:
        return QStringLiteral("Failure");
    case DownloadExchange::Outcome::Cancel:
        break;
    }
    return QStringLiteral("Cancel");
}

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TfrmDownload::TfrmDownload(BoardLink &link, QWidget *parent)
    : QDialog(parent), m_link(link), m_exchange(new DownloadExchange(link, this))
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("Firmware Download"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTop = named(new QFrame(this), "pnlTop");
    pnlTop->setFixedHeight(kTopPanelHeight);
    pnlTop->installEventFilter(this);
    btnDownload = named(new QPushButton(QStringLiteral("Download"), pnlTop), "btnDownload");
    btnDownload->setCheckable(true);
    btnDownload->setGeometry(kEdge, kEdge, 77, 45);
    pnlHex = named(new QLabel(pnlTop), "pnlHex");
    pnlHex->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblMsg =
        named(new QLabel(tr("ファームウェアー転送の準備中です、しばらくお待ちください。"), pnlTop),
              "lblMsg");
    QPalette blue = lblMsg->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblMsg->setPalette(blue);
    prgBar = named(new QProgressBar(pnlTop), "prgBar");
    prgBar->setTextVisible(false);
    btnFile = named(new QPushButton(QStringLiteral("File"), pnlTop), "btnFile");
    layout->addWidget(pnlTop);

    pnlSend = named(new QFrame(this), "pnlSend");
    pnlSend->setFixedHeight(kSendPanelHeight);
    pnlSend->installEventFilter(this);
    btnSend = named(new QPushButton(QStringLiteral("Send"), pnlSend), "btnSend");
    btnSend->setGeometry(kEdge, 5, 60, 24);
    cmbSend = named(new QComboBox(pnlSend), "cmbSend");
    cmbSend->setEditable(true);
    cmbSend->setGeometry(68, 6, 220, 22);
    btnClear = named(new QPushButton(QStringLiteral("Log Clear"), pnlSend), "btnClear");
    btnClear->resize(75, 24);
    layout->addWidget(pnlSend);

    memoRecv = named(new QPlainTextEdit(this), "memoRecv");
    memoRecv->setReadOnly(true);
    memoRecv->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memoRecv->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoRecv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoRecv->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memoRecv, 1);

    sBar = named(new QStatusBar(this), "sBar");
    sBar->setSizeGripEnabled(false);
    sBar->setFixedHeight(kStatusBarHeight);
    sBar->installEventFilter(this);
    sBar->setAccessibleName(QStringLiteral("Status bar"));
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(sBar);
        label->setObjectName(QStringLiteral("sBarPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->installEventFilter(this);
        // The last panel takes the rest of the bar: the erase sector, the loader's words and
        // the outcome must be readable whole.
        if (i < 3) {
            label->setFixedWidth(kPanelWidths[i]);
            sBar->addWidget(label);
        } else {
            label->setMinimumWidth(kPanelWidths[i]);
            sBar->addWidget(label, 1);
        }
        sBarPanels[i] = label;
    }
    layout->addWidget(sBar);

    connect(btnDownload, &QPushButton::clicked, this, &TfrmDownload::btnDownloadClick);
    connect(btnFile, &QPushButton::clicked, this, &TfrmDownload::btnFileClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmDownload::btnClearClick);
    // btnSend has no action.

    m_logTimer.setSingleShot(true);
    m_logTimer.setInterval(kLogBatchMs);
    connect(&m_logTimer, &QTimer::timeout, this, &TfrmDownload::flushLog);

    DownloadExchange *x = m_exchange;
    connect(x, &DownloadExchange::armedChanged, btnDownload, &QPushButton::setChecked);
    // The status panels show the exchange's states: panel 2 the record address, panel 3 the
    // scan, the loader's announcement, the sending and the outcome.
    connect(x, &DownloadExchange::imageScanned, this,
            [this](const QString &scanText) { setStatus(3, scanText); });
    connect(x, &DownloadExchange::loaderAnnounced, this,
            [this](const QString &announcement) { setStatus(3, announcement); });
    connect(x, &DownloadExchange::sendingStarted, this, [this] {
        setStatus(2, QString());
        setStatus(3, QStringLiteral("Now Downloading ..."));
    });
    connect(x, &DownloadExchange::recordAddressChanged, this,
            [this](const QString &address) { setStatus(2, address); });
    // Connected before the outcome's box below, so that the panel shows it while the box is open.
    connect(x, &DownloadExchange::outcomeDecided, this, [this](DownloadExchange::Outcome outcome) {
        setStatus(3, outcomeStatusText(outcome));
    });
    connect(x, &DownloadExchange::preparingShown, lblMsg, &QWidget::setVisible);
    connect(x, &DownloadExchange::logCleared, this, &TfrmDownload::btnClearClick);
    connect(x, &DownloadExchange::startCommandSent, this, &TfrmDownload::appendLog);
    connect(x, &DownloadExchange::replyLine, this, &TfrmDownload::appendLog);
    connect(x, &DownloadExchange::recordSent, this, &TfrmDownload::appendLog);
    // The image was read at the press; another file picked now would change nothing.
    connect(x, &DownloadExchange::imageLocked, btnFile,
            [this](bool locked) { btnFile->setEnabled(!locked); });
    connect(x, &DownloadExchange::imageLoaded, this, [this](qint64 bytes) {
        prgBar->setRange(0, static_cast<int>(std::min<qint64>(bytes, kMaxProgress)));
        prgBar->setValue(0);
        prgBar->show();
    });
    connect(x, &DownloadExchange::progress, this, [this](qint64 position, int) {
        prgBar->setValue(static_cast<int>(std::min<qint64>(position, kMaxProgress)));
    });
    connect(x, &DownloadExchange::outcomeDecided, this,
            [this](DownloadExchange::Outcome outcome, const QString &reason) {
                QString text = outcomeStatusText(outcome);
                if (!reason.isEmpty()) {
                    appendLog(text + QStringLiteral(": ") + reason);
                    text += QLatin1Char('\n') + reason;
                }
                flushLog();
                ui::showMessage(this, text, QStringLiteral("Information"), QMessageBox::Warning);
            });
    connect(x, &DownloadExchange::finished, this, &TfrmDownload::onFinished);
    // The main window is closing: it waits for this window, which goes with the run.
    connect(&m_link.runGate(), &RunGate::stopRequestedNow, this, [this] {
        if (isVisible())
            close();
    });

    // FormCreate: a fixed dialog border, the log folded and empty, the combo box empty.
    memoRecv->clear();
    cmbSend->clear();
    cmbSend->setEditText(QString());
    setFolded(true);
    for (int i = 0; i < 4; ++i)
        setStatus(i, QString());
}

TfrmDownload::~TfrmDownload() = default;

QString TfrmDownload::statusText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_status[panel] : QString();
}

QString TfrmDownload::logText() const
{
    QString text = memoRecv->toPlainText();
    if (!m_pendingLog.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                m_pendingLog.join(QLatin1Char('\n'));
    return text;
}

void TfrmDownload::setStatus(int panel, const QString &text)
{
    if (panel < 0 || panel >= 4)
        return;
    m_status[panel] = text;
    // The loader's announcement comes with its line end and what followed it; a panel is one
    // row.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    sBarPanels[panel]->setText(shown);
    // A screen reader hears what the panel is and what it shows, as in the main window.
    static const char *const kNames[4] = {"Status panel 0", "Status panel 1", "Record address",
                                          "Status"};
    const QString name = QString::fromLatin1(kNames[panel]);
    sBarPanels[panel]->setAccessibleName(shown.isEmpty() ? name
                                                         : name + QStringLiteral(": ") + shown);
    if (panel == 3)
        fitWidth();
}

int TfrmDownload::neededWidth() const
{
    // The top panel: Download, the blue message in full beside it, File at the right.
    const int top = kEdge + btnDownload->width() + kEdge + lblMsg->sizeHint().width() + kEdge +
                    kFileButtonWidth + kEdge;
    // The status bar: the fixed panels, then panel 3's whole text.
    int fixed = 0;
    for (int i = 0; i < 3; ++i)
        fixed += kPanelWidths[i] + kStatusSpacing;
    const int status = kStatusSpacing + fixed + sBarPanels[3]->sizeHint().width() + kStatusSpacing;
    return std::max({kClientWidth, top, status});
}

void TfrmDownload::fitWidth()
{
    int width = neededWidth();
    if (const QScreen *s = screen())
        width = std::min(width, s->availableGeometry().width());
    if (width <= this->width())
        return;
    if (m_unfolded)
        resize(width, height());
    else
        setFixedSize(width, kTopPanelHeight + kStatusBarHeight);
    placeTopControls();
}

void TfrmDownload::appendLog(const QString &line)
{
    m_pendingLog.append(line);
    if (!m_logTimer.isActive())
        m_logTimer.start();
}

void TfrmDownload::flushLog()
{
    m_logTimer.stop();
    if (m_pendingLog.isEmpty())
        return;
    memoRecv->appendPlainText(m_pendingLog.join(QLatin1Char('\n')));
    m_pendingLog.clear();
}

void TfrmDownload::placeTopControls()
{
    const int width = pnlTop->width();
    btnFile->setGeometry(width - kEdge - kFileButtonWidth, kEdge, kFileButtonWidth, 45);
    const int left = btnDownload->geometry().right() + 1 + kEdge;
    const int panelWidth = std::max(btnFile->x() - kEdge - left, 0);
    pnlHex->setGeometry(left, kEdge, panelWidth, 21);
    lblMsg->setGeometry(left, 29, panelWidth, 20);
    prgBar->setGeometry(pnlHex->x(), 30, pnlHex->width(), 16);
    btnClear->move(pnlSend->width() - kEdge - btnClear->width(), 5);
    showHexPath();
}

// A long path keeps both ends (the folder it starts from and the file's name) and loses its
// middle; the whole path stays in the tooltip and for screen readers.
void TfrmDownload::showHexPath()
{
    const QString path = QString::fromStdString(m_link.settings().HexFilePath);
    // A framed label indents its text by half an "x" on each side.
    const int room = pnlHex->contentsRect().width() - 2 * pnlHex->margin() -
                     pnlHex->fontMetrics().horizontalAdvance(QLatin1Char('x'));
    pnlHex->setText(pnlHex->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(room, 0)));
    pnlHex->setToolTip(path);
    pnlHex->setAccessibleDescription(path);
}

void TfrmDownload::setFolded(bool folded)
{
    m_unfolded = !folded;
    pnlSend->setVisible(!folded);
    memoRecv->setVisible(!folded);
    const int width = folded ? kClientWidth : std::max(this->width(), kClientWidth);
    if (folded) {
        // A fixed dialog border: the size cannot be changed.
        setFixedSize(width, kTopPanelHeight + kStatusBarHeight);
    } else {
        setMinimumSize(kClientWidth, kTopPanelHeight + kSendPanelHeight + kStatusBarHeight + 60);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, kUnfoldedClientHeight);
    }
    placeTopControls();
    fitWidth();
}

void TfrmDownload::FormActivate()
{
    // Emptied first: the window takes its width from what it shows.
    for (int i = 0; i < 4; ++i)
        setStatus(i, QString());
    setFolded(true);
    showHexPath();
    pnlSend->hide();
    prgBar->hide();
    btnFile->setEnabled(true);
    m_exchange->activate();
    lblMsg->hide();
    m_exchange->setWindowShown(true);
}

void TfrmDownload::FormClose()
{
    m_exchange->abandon();
    m_exchange->setWindowShown(false);
    flushLog();
}

void TfrmDownload::showEvent(QShowEvent *event)
{
    FormActivate();
    if (const QWidget *owner = parentWidget(); owner && owner->isVisible()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TfrmDownload::hideEvent(QHideEvent *event)
{
    FormClose();
    QDialog::hideEvent(event);
}

void TfrmDownload::keyPressEvent(QKeyEvent *event)
{
    // Escape would close the window, and with it cancel an update under way; only a deliberate
    // close (the title bar) does that.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmDownload::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == sBar || std::find(std::begin(sBarPanels), std::end(sBarPanels), watched) !=
                                std::end(sBarPanels))) {
        sBarDblClick();
        return true;
    }
    if (event->type() == QEvent::Resize && (watched == pnlTop || watched == pnlSend))
        placeTopControls();
    return QDialog::eventFilter(watched, event);
}

void TfrmDownload::btnFileClick()
{
    ui::FileRequest request;
    request.parent = this;
    request.mode = ui::FileRequest::Mode::Open;
    request.filters = hexFileFilters();
    request.filterIndex = 0;
    const QString current = QString::fromStdString(m_link.settings().HexFilePath);
    if (!current.isEmpty())
        request.directory = QFileInfo(current).absolutePath();
    const ui::FileChoice choice = ui::chooseFile(request);
    if (!choice.accepted())
        return;
    m_link.settings().HexFilePath = choice.path.toStdString();
    showHexPath();
    m_exchange->scan();
}

void TfrmDownload::btnDownloadClick()
{
    m_exchange->press();
}

void TfrmDownload::btnClearClick()
{
    m_pendingLog.clear();
    m_logTimer.stop();
    memoRecv->clear();
}

void TfrmDownload::sBarDblClick()
{
    setFolded(m_unfolded);
}

void TfrmDownload::onFinished()
{
    btnFile->setEnabled(true);
    prgBar->hide();
    flushLog();
    if (!m_unfolded)
        close();
}

} // namespace qmx
