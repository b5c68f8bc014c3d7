#pragma once

#include "close_guard.h"
#include "dialogs/file_dialog.h"
#include "learn_intake.h"
#include "learn_table.h"
#include "learning_controller.h"
#include "settings.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace qmx {

class BoardLink;
class Chime;
class CommandBox;
class RegisterTable;
class RowCommands;
class TableDocument;
class TestTransmission;
class TfrmDownload;
class TfrmTws;
class LearnTableModel;
class LearningSwitch;
class LogMemo;
class TableGridView;
class WavePanel;

/// The main window of the tool: the table grid, the waveform panel, the command line and the
/// log, with the menus and the status bar. It shows state and forwards actions; the table is
/// held by its `TableDocument` (its row commands by `RowCommands`), learning by its
/// `LearningController`, the board connection and its runs by `BoardLink`, `RegisterTable` and
/// `TestTransmission`, the command line by `CommandBox`, the decisions of a close that must wait
/// by `CloseGuard`, the settings by the record here.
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

    // The IP dialog, the registration dialog and the firmware window, shown from the menus.
    // Each is made at its first use and kept for the rest of the run: most runs never open
    // them, and the start should not wait for them.
    QDialog *tcpWindow();
    TfrmTws *twsWindow();
    TfrmDownload *downloadWindow();

    /// Comes forward restored, as a second start of the program asks.
    void bringToFront();

    BoardLink *link() const { return m_link; }
    Settings &settings() { return m_settings; }
    const QString &settingsPath() const { return m_iniPath; }
    LearnTableModel *tableModel() const { return m_tableModel; }
    TableDocument *document() const { return m_document; }
    TableGridView *grid() const { return sGrid; }

    bool detailMode() const { return m_detailMode; }
    bool tableModified() const;
    /// The file the table in the grid was read from or last saved to; empty for a new table.
    const QString &tableFile() const;
    /// A close asked for while a run waited or a box was up; it is carried out once they are
    /// over.
    bool closePending() const { return m_closeGuard.pending(); }
    CopyRowMark copyRowMark() const;
    QString statusText(int panel) const;

    /// The row under the grid cursor, 1..250, or 0 when there is none.
    int cursorRow() const;
    /// Puts the grid cursor on `row` (1..250), column `column` (1..4).
    void setCursor(int row, int column = 1);

    void SetTableModified(bool flag);
    void ResetWaveView(int mode);
    void AddToHistory(const QString &text);

    // Learning. The learning panel is lime while learning is on; its caption may still read
    // "学習 On" after the user switched it off, until the board reports "Trans Mode".
    bool learningOn() const { return m_learning.learningOn(); }
    QString learningCaption() const;
    void SetLearningMode(bool on);
    void FindNextBlankRow();
    void AdvanceAfterLearn();
    void TakeWaveReport(const QString &line);
    void TakeLearnReport(const QString &line);
    const LearnSession &learnSession() const { return m_learning.session(); }
    WavePanel *wavePanel() const { return m_wavePanel; }
    /// Replaces the chime's sound (tests count chimes instead of hearing them).
    void setChimeHook(std::function<void()> hook);
    /// Plays the chime without waiting for it (the firmware download's pauses use it too).
    void playChime();

    /// Host "/" port in the host panel.
    void showHost();

    // Handlers, named after their controls; public so that the tests drive them as a user would.
    void mmCleateClick();
    void mmFileOpenClick();
    void mmFileSaveClick();
    void mmFileImportClick();
    void mmFileExportClick();
    void mmFileCodeByHandClick();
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
    void pnlAnalyzeClick();
    void btnTestClick();
    void btnTableWriteClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ui::FileRequest tableFileRequest(ui::FileRequest::Mode mode);
    void buildMenus();
    void buildTopPanel();
    void buildGrid();
    void buildWavePanel();
    void buildRecvPanel();
    void buildStatusBar();
    void connectLink();

    void InitTableGrid();
    void sGridSelectCell(int column);
    void setStatusText(int panel, const QString &text);
    void appendLog(const QString &line, bool limit);
    void showCopyMark(CopyRowMark mark);
    void setConnectButton(bool connected);
    bool linkOpen() const;
    /// Whether a channel to the board is open; asks the user to connect when none is.
    bool requireLink();
    /// A run that waits for the board is under way; actions that would interleave commands or
    /// move the cursor under it are refused meanwhile.
    bool runBusy() const;
    void setRunControlsEnabled(bool enabled);
    /// Whether a close must wait: a run, or a box or dialog opened from a handler, still uses
    /// the window.
    bool closeMustWait() const;
    void resumePendingClose();
    /// The question about an unsaved table when the window closes; false keeps it open.
    bool confirmLeave();
    /// What goes with the window: the link, and the settings written back.
    void leave();
    /// Asks for a file and saves the table there; false when cancelled or failed.
    bool saveTableWithDialog();
    /// Writes the table to `path` and reports what the file could not hold; false (after a
    /// message) when it could not be written.
    bool saveTableTo(const QString &path);
    /// Re-reads the judge rates from their edits (20 and 15 for text that is no integer).
    void readJudgeRates();
    /// The board's "Trans Mode" on the serial line.
    void takeTransMode();
    /// The learning panel in the colour of the learning state: lime while on.
    void showLearningColour();
    void ShowLearnResult(const LearnOutcome &outcome);
    /// The registration dialog's Execute: runs the registration and reports how it ended.
    void registerTable();
    void hideProgressBar();

    /// Reads a table file into the grid with the questions and reports of a load; the table is
    /// left as it was unless it was read. At the start a file that cannot be opened is noted
    /// in the status bar, not in a box; a file that opened but was refused (declined, unreadable
    /// field, not a table-sized regular file) is always reported.
    bool openTableFile(const QString &path, bool atStart);
    /// The views start over on a new or loaded table.
    void tableReplaced();

    QString m_iniPath;
    Settings m_settings;
    BoardLink *m_link = nullptr;
    TableDocument *m_document = nullptr;
    LearnTableModel *m_tableModel = nullptr; // the document's
    RowCommands *m_rowCommands = nullptr;
    bool m_detailMode = false;
    bool m_firstShowDone = false;
    CloseGuard m_closeGuard;
    /// A learned-code report is being taken (its box may be up); another must not nest in it.
    bool m_takingLearnReport = false;
    LearningController m_learning;
    std::unique_ptr<Chime> m_chime;
    CommandBox *m_commandBox = nullptr;

    QDialog *m_frmTcp = nullptr;
    TfrmTws *m_frmTws = nullptr;
    RegisterTable *m_register = nullptr;
    TestTransmission *m_testTransmission = nullptr;
    TfrmDownload *m_frmDownload = nullptr;

    // Controls, named as the rest of the tool and the tests know them.
    QMenu *mmFile = nullptr;
    QAction *mmCleate = nullptr;
    QAction *mmFileOpen = nullptr;
    QAction *mmFileSave = nullptr;
    QAction *mmFileImport = nullptr;
    QAction *mmFileExport = nullptr;
    QAction *mmFileCodeByHand = nullptr;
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

    WavePanel *m_wavePanel = nullptr; // pnlWave, with the zoom row, picture and waveform grid
    LearningSwitch *pnlAnalyze = nullptr;
    QCheckBox *ckLearningMsg = nullptr;
    QFrame *pnlJudgeRate = nullptr;
    QLineEdit *edtHiJudgeRate = nullptr;
    QLineEdit *edtWiJudgeRate = nullptr;

    QFrame *pnlRecv = nullptr;
    QFrame *pnlSend = nullptr;
    QPushButton *btnSend = nullptr;
    QComboBox *cmbSendText = nullptr;
    QToolButton *btnRecvClear = nullptr;
    LogMemo *memoRecv = nullptr;

    QLabel *sBarPanels[3] = {nullptr, nullptr, nullptr};
};

} // namespace qmx
