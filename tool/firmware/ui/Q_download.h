#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace qmx {

class BoardLink;
class DownloadExchange;

/// The firmware window, shown modally from the main window's Update item: the chosen HEX file,
/// the Download button that starts and cancels an update, its progress and outcome, and a log
/// of everything exchanged, unfolded by a double-click on the status bar. The exchange itself
/// is a link-layer object the window owns and shows. Created once at start and kept for the
/// whole run; while it is shown, every TCP arrival goes to the exchange.
class TfrmDownload : public QDialog
{
    Q_OBJECT

public:
    /// The link's settings hold `HexFilePath`, which the File button changes.
    explicit TfrmDownload(BoardLink &link, QWidget *parent = nullptr);
    ~TfrmDownload() override;

    DownloadExchange *exchange() const { return m_exchange; }

    /// Status panels 0..3 as set (panel 3 may hold line ends; the panel shows them as blanks).
    QString statusText(int panel) const;
    /// The log panel and the log are shown.
    bool logUnfolded() const { return m_unfolded; }
    /// The log's text, lines still waiting for the next batch included.
    QString logText() const;

    // Handlers, named after their controls; public so that the tests drive them as a user would.
    void btnFileClick();
    void btnDownloadClick();
    void btnClearClick();
    void sBarDblClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void FormClose();
    void setFolded(bool folded);
    // The width that shows the blue message and status panel 3 whole.
    int neededWidth() const;
    // Widens the window to `neededWidth` (never narrows it; never past the screen).
    void fitWidth();
    void placeTopControls();
    void showHexPath();
    void setStatus(int panel, const QString &text);
    void appendLog(const QString &line);
    void flushLog();
    void onFinished();

    BoardLink &m_link;
    DownloadExchange *m_exchange = nullptr;
    bool m_unfolded = false;
    QString m_status[4];
    // Lines for the log, appended together: one append per batch instead of one per record
    // keeps a large image from slowing the sending.
    QStringList m_pendingLog;
    QTimer m_logTimer;

    QFrame *pnlTop = nullptr;
    QPushButton *btnDownload = nullptr;
    QLabel *pnlHex = nullptr;
    QLabel *lblMsg = nullptr;
    QProgressBar *prgBar = nullptr;
    QPushButton *btnFile = nullptr;
    QFrame *pnlSend = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnSend = nullptr;
    QComboBox *cmbSend = nullptr;
    QPlainTextEdit *memoRecv = nullptr;
    QStatusBar *sBar = nullptr;
    QLabel *sBarPanels[4] = {nullptr, nullptr, nullptr, nullptr};
};

} // namespace qmx
