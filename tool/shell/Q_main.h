#pragma once

#include "learn_table.h"
#include "settings.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QToolButton;

namespace qmx {

class BoardLink;
class LearnTableModel;
class LogMemo;
class TableGridView;

/// The main window of the tool: the table grid, the waveform panel, the command line and the
/// log, with the menus and the status bar. It shows state and forwards actions; the table is
/// held by its model, the board connection by `BoardLink`, the settings by the record here.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kStatusLink = 0;     ///< status panel: link state
    static constexpr int kStatusModified = 1; ///< status panel: "変更"
    static constexpr int kStatusFile = 2;     ///< status panel: working folder or table file

    /// Loads the settings from `iniPath` (written back there at close) and builds the window.
    explicit TfrmMain(const QString &iniPath, QWidget *parent = nullptr);
    ~TfrmMain() override;

    /// The windows created after this one; the main window shows them from its menus.
    void attachWindows(QDialog *frmTcp, QDialog *frmTws, QDialog *frmDownload);

    /// Comes forward restored, as a second start of the program asks.
    void bringToFront();

    BoardLink *link() const { return m_link; }
    Settings &settings() { return m_settings; }
    const QString &settingsPath() const { return m_iniPath; }
    LearnTableModel *tableModel() const { return m_tableModel; }
    TableGridView *grid() const { return sGrid; }

    bool detailMode() const { return m_detailMode; }
    bool tableModified() const { return m_tableModified; }
    CopyRowMark copyRowMark() const { return m_copyRowMark; }
    QString statusText(int panel) const;

    /// The row under the grid cursor, 1..250, or 0 when there is none.
    int cursorRow() const;
    /// Puts the grid cursor on `row` (1..250), column `column` (1..4).
    void setCursor(int row, int column = 1);

    void SetTableModified(bool flag);
    void SetLearningMode(bool on);
    void ResetWaveView(int mode);
    void AddToHistory(const QString &text);

    /// Host "/" port in the host panel.
    void showHost();

    // Handlers, named after their controls; public so that the tests drive them as a user would.
    void mmCleateClick();
    void mmFileOpenClick();
    void mmFileSaveClick();
    void mmFileComClick();
    void mmFileTcpClick();
    void mmQMX5updateClick();
    void btnConnectClick();
    void btnSendClick();
    void btnRecvClearClick();
    void sBarDblClick();
    void pnlTopDblClick();
    void memoRecvDblClick();
    void ppMenuPopup();
    void ppCopyClick();
    void ppPasteClick();
    void ppInsertPasteClick();
    void ppNewlineClick();
    void ppDeleteClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildTopPanel();
    void buildGrid();
    void buildWavePanel();
    void buildRecvPanel();
    void buildStatusBar();
    void connectLink();

    void InitTableGrid();
    void InitWaveGrid(int mode);
    void splitTextColumns();
    void sGridSelectCell(int column);
    void setStatusText(int panel, const QString &text);
    void appendLog(const QString &line, bool limit);
    void resetCopyMark();
    void setConnectButton(bool connected);

    /// Reads a table file into the grid with the questions and reports of a load; false when
    /// the table was left as it was. A file that cannot be opened is reported only when
    /// `reportCannotOpen`.
    bool loadTableFile(const QString &path, bool reportCannotOpen);

    QString m_iniPath;
    Settings m_settings;
    BoardLink *m_link = nullptr;
    LearnTableModel *m_tableModel = nullptr;
    CopyRowMark m_copyRowMark;
    bool m_tableModified = false;
    bool m_detailMode = false;
    bool m_firstShowDone = false;
    /// Scroll bar width - image width - 20, in pixels: how far the waveform image moves over the
    /// scroll bar's full range (negative while the image is wider than the bar).
    int m_waveScrollSpan = 0;

    QDialog *m_frmTcp = nullptr;
    QDialog *m_frmTws = nullptr;
    QDialog *m_frmDownload = nullptr;

    // Controls, named as the rest of the tool and the tests know them.
    QMenu *mmFile = nullptr;
    QAction *mmCleate = nullptr;
    QAction *mmFileOpen = nullptr;
    QAction *mmFileSave = nullptr;
    QAction *mmFileCom = nullptr;
    QAction *mmFileTcp = nullptr;
    QAction *mmQMX5update = nullptr;
    QAction *mmFileQuit = nullptr;
    QMenu *mmOption = nullptr;
    QAction *mmWaveSave = nullptr;
    QAction *mmWavePrint = nullptr;
    QMenu *ppMenu = nullptr;
    QAction *ppCopy = nullptr;
    QAction *ppPaste = nullptr;
    QAction *ppInsertPaste = nullptr;
    QAction *ppNewline = nullptr;
    QAction *ppDelete = nullptr;

    QFrame *pnlTop = nullptr;
    QPushButton *btnTest = nullptr;
    QCheckBox *ckTp1 = nullptr;
    QCheckBox *ckTp2 = nullptr;
    QCheckBox *ckTp3 = nullptr;
    QCheckBox *ckTp4 = nullptr;
    QCheckBox *ckCursor = nullptr;
    QToolButton *btnTableWrite = nullptr;
    QToolButton *btnConnect = nullptr;
    QLabel *pnlHost = nullptr;
    QToolButton *btnTableLoad = nullptr;
    TableGridView *sGrid = nullptr;

    QFrame *pnlWave = nullptr;
    QFrame *pnlZoom = nullptr;
    QLabel *pnlAnalyze = nullptr;
    QCheckBox *ckLearningMsg = nullptr;
    QLabel *lblZoom = nullptr;
    QComboBox *cmbZoom = nullptr;
    QProgressBar *pgBar = nullptr;
    QFrame *pnlJudgeRate = nullptr;
    QLineEdit *edtHiJudgeRate = nullptr;
    QLineEdit *edtWiJudgeRate = nullptr;
    QPushButton *btnWaveClear = nullptr;
    QLabel *imgWave = nullptr;
    QScrollBar *scrBar = nullptr;
    QTableWidget *sGridWave = nullptr;

    QFrame *pnlRecv = nullptr;
    QFrame *pnlSend = nullptr;
    QPushButton *btnSend = nullptr;
    QComboBox *cmbSendText = nullptr;
    QToolButton *btnRecvClear = nullptr;
    LogMemo *memoRecv = nullptr;

    QLabel *sBarPanels[3] = {nullptr, nullptr, nullptr};
};

} // namespace qmx
