// The main window driven as a user would, offscreen; every box and file dialog is answered here.

#include "Q_main.h"
#include "board_link.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "learn_table_model.h"
#include "settings.h"
#include "sim_process.h"
#include "single_instance.h"
#include "startup_style.h"
#include "table_file.h"
#include "table_grid_view.h"
#include "tool_app.h"
#include "window_probe.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>

using namespace qmx;

namespace {

// Fixture folder, fixed by the build through QMX_TESTDATA_DIR. copyFixture copies files out of it
// into the test's own temporary folder before the window touches them, so the fixtures themselves
// are never opened for writing.
const QString kTestData = QStringLiteral(QMX_TESTDATA_DIR);

// Builds a filled row that tests can tell apart by carry text, comment and carrier. The keyed
// entry fields (data count, first mark and period, twf 7) are set as well, so a paste or a save
// can be shown to carry the whole entry and not just the text columns. The paste test checks twf 7
// on the copy for that reason.
LearnRow filledRow(const std::string &carry, const std::string &comment, int32_t carrier)
{
    LearnRow row;
    row.carry = carry;
    row.frames = "1";
    row.comments = comment;
    row.result = "NEC32";
    row.entry.carrier = carrier;
    row.entry.dataCount = 2;
    row.entry.hiWidth[0] = 560;
    row.entry.wiWidth[0] = 1690;
    row.entry.twf = 7;
    return row;
}

} // namespace

// Runs each private slot as its own test, with init before it and cleanup after it. The window is
// built lazily by window(), so a test can write the settings file or change m_ini first. Boxes are
// answered from the m_answers queue and file dialogs from m_fileChoice. cleanup fails the test if
// a queued answer was never used or a box came that nothing expected.
class TestGuiMain : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, because the object outlives every slot. init removes the ini
    // file, and tests that save into it remove their targets first.
    QTemporaryDir m_dir;
    // Settings path handed to TfrmMain when the window is first built. init resets it to QMX5E.ini
    // in m_dir, and unwritableSettingsAreReportedBeforeTheWindowGoes points it into a folder that
    // does not exist.
    QString m_ini;
    std::unique_ptr<TfrmMain> m_window;

    // Every message box the window asked for, in order, with its caption, text, buttons and icon.
    // Tests index it to check which question came first.
    QList<ui::MessageRequest> m_boxes;
    QList<QMessageBox::StandardButton> m_answers; // consumed in order
    // Passed by reference to answerBoxesInTurn in init. cleanup requires it to still be zero.
    int m_unexpectedBoxes = 0;

    // Each file dialog request, with its mode, default suffix, filters and filter index, recorded
    // by recordFileRequests.
    QList<ui::FileRequest> m_fileRequests;
    // What the next file dialog returns. A default-constructed choice stands for a cancelled
    // dialog, as in openDeclinedOrCancelledChangesNothing and the close rows whose chosen path is
    // empty.
    ui::FileChoice m_fileChoice;

    // Builds the window on first use, so the settings file must be written before this is first
    // called. storedSettingsAreShown writes the ini first and then reads the panels through
    // child(), which is what creates the window.
    TfrmMain &window()
    {
        if (!m_window) {
            // Reads m_ini as it stands at this moment. Changing m_ini after this call has no
            // effect on the window.
            m_window = std::make_unique<TfrmMain>(m_ini);
            // Every change the window makes to its table keeps the model's contract.
            new QAbstractItemModelTester(m_window->tableModel(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest,
                                         m_window->tableModel());
        }
        // Every later call returns this same window until cleanup resets the pointer.
        return *m_window;
    }
    // Looks a widget or action up by object name anywhere under the window, creating the window if
    // needed. An unknown name gives nullptr, and the callers dereference the result directly.
    template <typename T> T *child(const char *name)
    {
        return window().findChild<T *>(QString::fromLatin1(name));
    }
    // Menu items are found by object name too, which lets tests reach actions that sit in a menu
    // and have no widget of their own.
    QAction *action(const char *name) { return child<QAction>(name); }
    // Model rows are used with the table's one-based row numbers, while model indexes are
    // zero-based. So table row 2 appears at index row 1, which is why openLoadsTheChosenFile reads
    // "Volume" at index(1, 3).
    LearnTableModel &model() { return *window().tableModel(); }
    // Queues the button for the next box the window shows. Queued answers are used strictly in
    // order, so a test that expects two boxes queues two answers, in the order the boxes appear.
    void answer(QMessageBox::StandardButton button) { m_answers.append(button); }
    // Overwrites the whole settings file. It has to run before window(). A failed QVERIFY here
    // returns only from this helper, not from the test that called it.
    void writeIni(const QByteArray &text)
    {
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // QFile::copy will not overwrite an existing file, so the old copy is removed first. That way
    // each call hands back the fixture exactly as shipped, even if an earlier step in the same run
    // saved over it.
    QString copyFixture(const char *name)
    {
        // The copy lives in m_dir, so tests may save into it without touching the fixture folder.
        const QString target = m_dir.filePath(QString::fromLatin1(name));
        QFile::remove(target);
        QFile::copy(kTestData + QLatin1Char('/') + QString::fromLatin1(name), target);
        return target;
    }
    // The filter index counts from zero in the Open filter list. The default 1 selects the Csv
    // filter, and saveRefusesTheBitmapFilter passes 2, which is the Bmp filter.
    void chooseFile(const QString &path, int filter = 1) { m_fileChoice = {path, filter}; }
    // Gives the lines now shown in the receive log, read through the shared probe.
    QStringList logLines() { return qmx::testing::logLines(window()); }
    /// Starts the window with settings pointing at `board` and connects with "接続".
    void connectThroughTheButton(QTcpServer &board, std::unique_ptr<QTcpSocket> &peer)
    {
        // Port 0 makes the system pick a free loopback port, so tests running side by side do not
        // collide.
        QVERIFY(board.listen(QHostAddress::LocalHost, 0));
        // The keys are padded to eight characters with underscores, the same form
        // closeWritesAllSeventeenKeys checks for when the window writes the file.
        writeIni("[TCP/IP]\r\nHost____=127.0.0.1\r\nPort____=" +
                 QByteArray::number(board.serverPort()) + "\r\n");
        TfrmMain &w = window();
        w.show();
        // Waiting for the window to be exposed means showing has finished before the click, so any
        // work the first show does is already done.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.btnConnectClick();
        // Waits up to five seconds for the window's socket to reach the listening server.
        QVERIFY(board.waitForNewConnection(5000));
        // The accepted socket is also a child of the server. Callers declare the server before
        // peer, so peer is destroyed first and the socket is deleted only once.
        peer.reset(board.nextPendingConnection());
        // Being accepted by the server does not yet mean the window has seen its own connected
        // signal, so this waits until it has.
        QTRY_VERIFY(w.link()->TcpConnected());
    }
    // Reads the command history combo box's items from the top down. Tests compare whole lists, so
    // both order and duplicates matter.
    QStringList history()
    {
        QStringList items;
        auto *box = child<QComboBox>("cmbSendText");
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

private slots:
    // The window is not built here. That leaves each test free to write settings or change m_ini
    // before its first window() call.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_ini = m_dir.filePath(QStringLiteral("QMX5E.ini"));
        // m_dir is shared across slots, so a settings file left by an earlier close is removed
        // here. Without this, defaults could not be checked and the "settings written only on
        // close" checks would fail.
        QFile::remove(m_ini);
        // Answers left over from a failed slot are dropped, so the next slot starts with an empty
        // queue.
        m_answers.clear();
        m_fileChoice = {};
        // Installed again before every slot, because cleanup clears the answerer and
        // closeDuringABoxWaitsForTheHandler replaces it with its own.
        qmx::testing::answerBoxesInTurn(m_boxes, m_answers, m_unexpectedBoxes);
        qmx::testing::recordFileRequests(m_fileRequests, m_fileChoice);
    }

    // The window is destroyed while the recording hooks are still installed. A box or file dialog
    // raised during destruction is therefore recorded and counted like any other.
    void cleanup()
    {
        m_window.reset();
        ui::setMessageAnswerer({});
        ui::setFileChooser({});
        // A box for which no answer had been queued shows up here.
        QCOMPARE(m_unexpectedBoxes, 0);
        // An answer still queued means the window skipped a question that the test expected it to
        // ask.
        QVERIFY2(m_answers.isEmpty(), "a box the test expected was never shown");
    }

    // Checks what a fresh window shows with no settings file: title, size, captions, default
    // settings and visibility.
    void startUpShowsDefaultsAndHidesTheRightControls()
    {
        TfrmMain &w = window();
        // The title ends in an eight-digit version taken from the program file, the format
        // captionAndSettingsPath checks in detail.
        QVERIFY(QRegularExpression(QStringLiteral("^Q-MX5-Ether Tool  \\[ Ver\\.\\d{8} \\]$"))
                    .match(w.windowTitle())
                    .hasMatch());
        // This is the size before show, as the window builds itself.
        QCOMPARE(w.size(), QSize(1000, 700));

        QCOMPARE(child<QPushButton>("btnTest")->text(), QStringLiteral("テスト発射"));
        for (const char *name : {"ckTp1", "ckTp2", "ckTp3", "ckTp4", "ckCursor", "ckLearningMsg"})
            QVERIFY2(child<QCheckBox>(name)->isChecked(), name);
        QCOMPARE(child<QCheckBox>("ckTp4")->text(), QStringLiteral("IR4"));
        QCOMPARE(child<QToolButton>("btnTableWrite")->text(), QStringLiteral("Q-MX5-Ether に登録"));
        QCOMPARE(child<QToolButton>("btnConnect")->text(), QStringLiteral("接続"));
        // Default host and port, shown as host/port when no settings file exists.
        QCOMPARE(child<QLabel>("pnlHost")->text(), QStringLiteral("192.168.0.100/60000"));
        QCOMPARE(child<QLineEdit>("edtHiJudgeRate")->text(), QStringLiteral("20"));
        QCOMPARE(child<QLineEdit>("edtWiJudgeRate")->text(), QStringLiteral("15"));
        QCOMPARE(child<QComboBox>("cmbZoom")->currentText(), QStringLiteral("1/200"));
        QCOMPARE(child<QLabel>("pnlAnalyze")->text(), QStringLiteral("学習 Off"));
        QCOMPARE(child<QPushButton>("btnSend")->text(), QStringLiteral("Q-MX5-Ether に送信"));
        QVERIFY(child<QComboBox>("cmbSendText")->currentText().isEmpty());
        QVERIFY(child<QPlainTextEdit>("memoRecv")->toPlainText().isEmpty());

        // isVisible is false for every widget before the window is shown, so the visibility checks
        // need a shown window.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const char *name : {"btnTableLoad", "pgBar", "pnlJudgeRate", "sGridWave"})
            QVERIFY2(!child<QWidget>(name)->isVisible(), name);
        for (const char *name : {"pnlTop", "sGrid", "pnlWave", "pnlZoom", "pnlRecv", "memoRecv"})
            QVERIFY2(child<QWidget>(name)->isVisible(), name);

        QCOMPARE(child<QMenu>("mmFile")->title(), QStringLiteral("ﾌｧｲﾙ (&File)"));
        QCOMPARE(action("mmCleate")->text(), QStringLiteral("新規作成 (&New)"));
        QCOMPARE(action("mmQMX5update")->text(), QStringLiteral("ファームウェアーの更新(&Update)"));
        // The serial item is hidden at start; topPanelDoubleClickTogglesTheSerialItem shows how it
        // comes back.
        QVERIFY(!action("mmFileCom")->isVisible());
        QVERIFY(action("mmFileTcp")->isVisible());
        QVERIFY(!child<QMenu>("mmOption")->menuAction()->isVisible());
        QCOMPARE(action("ppCopy")->text(), QStringLiteral("コピー (&Copy)"));

        // Always 250 table rows and five columns, whether or not the rows are filled.
        QCOMPARE(model().rowCount(), 250);
        QCOMPARE(model().columnCount(), 5);
        const QStringList titles = {"No.", "Carry", "Frames", "Comments", "Result"};
        for (int c = 0; c < 5; ++c)
            QCOMPARE(model().headerData(c, Qt::Horizontal).toString(), titles[c]);
        // The No. column shows the one-based row number with three digits: index row 0 shows "001"
        // and index row 249 shows "250".
        QCOMPARE(model().index(0, 0).data().toString(), QStringLiteral("001"));
        QCOMPARE(model().index(249, 0).data().toString(), QStringLiteral("250"));
        QVERIFY(model().table() == LearnTable{});
        // Fixed widths for No., Carry and Frames. The resize test takes these same three values
        // off the grid width.
        QCOMPARE(w.grid()->columnWidth(0), 32);
        QCOMPARE(w.grid()->columnWidth(1), 64);
        QCOMPARE(w.grid()->columnWidth(2), 48);

        QVERIFY(!w.tableModified());
        QVERIFY(w.statusText(TfrmMain::kStatusModified).isEmpty());
        // With no table file, the file panel shows the current working directory.
        QCOMPARE(w.statusText(TfrmMain::kStatusFile), QDir::currentPath());
        QVERIFY(!w.detailMode());
        // The cursor starts on table row 1, in row-select mode.
        QCOMPARE(w.cursorRow(), 1);
        QVERIFY(w.grid()->rowSelectMode());
    }

    // Values from an ini file written before the window exists. HiJudge 33 is shown as it is,
    // while WiJudge x is not a number and the panel shows 15 in its place.
    void storedSettingsAreShown()
    {
        writeIni("[JUDGE]\r\nHiJudge_=33\r\nWiJudge_=x\r\n[TCP/IP]\r\nHost____=10.0.0.7\r\n"
                 "Port____=4000\r\n");
        QCOMPARE(child<QLabel>("pnlHost")->text(), QStringLiteral("10.0.0.7/4000"));
        QCOMPARE(child<QLineEdit>("edtHiJudgeRate")->text(), QStringLiteral("33"));
        QCOMPARE(child<QLineEdit>("edtWiJudgeRate")->text(), QStringLiteral("15"));
    }

    // Double-clicking the status bar toggles detail mode, which shows the wave grid and the
    // judge-rate panel.
    void statusBarDoubleClickTogglesDetailMode()
    {
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *wave = child<QWidget>("pnlWave");
        // The height is taken while the window is shown, so the growth caused by detail mode can
        // be measured against it.
        const int before = wave->height();

        // The point (20, 5) lies inside the status bar's first panel area.
        QTest::mouseDClick(w.statusBar(), Qt::LeftButton, {}, QPoint(20, 5));
        QVERIFY(w.detailMode());
        QVERIFY(child<QWidget>("sGridWave")->isVisible());
        QVERIFY(child<QWidget>("pnlJudgeRate")->isVisible());
        // The wave grid is set to 7 × 16 = 112 pixels, and pnlWave grows by exactly that much, so
        // nothing else is squeezed.
        QCOMPARE(child<QTableWidget>("sGridWave")->height(), 7 * 16);
        QCOMPARE(wave->height(), before + 7 * 16);

        QTest::mouseDClick(w.statusBar(), Qt::LeftButton, {}, QPoint(20, 5));
        QVERIFY(!w.detailMode());
        QVERIFY(!child<QWidget>("sGridWave")->isVisible());
        QVERIFY(!child<QWidget>("pnlJudgeRate")->isVisible());
        QCOMPARE(wave->height(), before);
    }

    // Double-clicking an empty spot on the top panel toggles the serial menu item's visibility.
    void topPanelDoubleClickTogglesTheSerialItem()
    {
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *top = child<QWidget>("pnlTop");
        // Five pixels in from the right edge at half height.
        const QPoint blank(top->width() - 5, top->height() / 2);
        QTest::mouseDClick(top, Qt::LeftButton, {}, blank);
        QVERIFY(action("mmFileCom")->isVisible());
        QTest::mouseDClick(top, Qt::LeftButton, {}, blank);
        QVERIFY(!action("mmFileCom")->isVisible());
    }

    // Checks that the window snaps up to a minimum size and splits the free grid width between the
    // two text columns.
    void resizeSnapsToTheMinimumAndSplitsTheTextColumns()
    {
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // 300 × 200 is below the minimum, and the test expects the window to end up at 500 × 400.
        // QTRY waits because the resize is applied through events.
        w.resize(300, 200);
        QTRY_COMPARE(w.size(), QSize(500, 400));

        w.resize(900, 600);
        QTRY_COMPARE(w.size(), QSize(900, 600));
        TableGridView *grid = w.grid();
        // Free width is the grid width less 27 and the three fixed columns of 32, 64 and 48. If
        // the free width were 600, Comments would get 200 and Result 400.
        const int free = grid->width() - 27 - 32 - 64 - 48;
        QTRY_COMPARE(grid->columnWidth(3), free / 3);
        QCOMPARE(grid->columnWidth(4), free - free / 3);
        // Result takes the remainder after a third, so it is always at least twice as wide as
        // Comments.
        QVERIFY(grid->columnWidth(4) >= 2 * grid->columnWidth(3));
    }

    // Checks that putting the cursor on a text column switches row-select mode off, and that
    // column 1 switches it back on, except in detail mode.
    void cellSelectSwitchesRowSelectMode()
    {
        TfrmMain &w = window();
        // setCursor takes a one-based table row and a grid column.
        w.setCursor(4, 1);
        QVERIFY(w.grid()->rowSelectMode());
        w.setCursor(4, 3);
        QVERIFY(!w.grid()->rowSelectMode());
        w.setCursor(4, 2);
        QVERIFY(!w.grid()->rowSelectMode());
        w.setCursor(4, 1);
        QVERIFY(w.grid()->rowSelectMode());
        // The row number is never the cursor cell.
        w.grid()->setCurrentIndex(model().index(6, 0));
        QCOMPARE(w.grid()->currentIndex().column(), 1);
        QCOMPARE(w.cursorRow(), 7);

        // In detail mode, column 1 no longer turns row-select mode on.
        w.sBarDblClick();
        w.setCursor(4, 1);
        QVERIFY(!w.grid()->rowSelectMode());
    }

    // Checks that typing on a text cell edits it in place, while typing in row-select mode does
    // not.
    void textCellsAreEditedInPlaceButNotInRowSelectMode()
    {
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Key clicks reach the grid and its editor only when the window is the active one, which
        // the offscreen platform does not arrange by itself.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.grid()->setFocus();
        w.setCursor(4, 3);
        // The key that opens the editor is kept as the first character, so typing T then V gives
        // "tV".
        QTest::keyClick(w.grid(), Qt::Key_T);
        QWidget *editor = QApplication::focusWidget();
        // The focus moved from the grid to an editor widget, which proves an edit really started.
        QVERIFY(editor && editor != w.grid());
        QTest::keyClicks(editor, QStringLiteral("V"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits on the next pass of the event loop.
        QTRY_COMPARE(QString::fromStdString(model().row(4).comments), QStringLiteral("tV"));
        // What the user typed is unsaved work.
        QVERIFY(w.tableModified());
        QCOMPARE(w.statusText(TfrmMain::kStatusModified), QStringLiteral("変更"));

        // Clears the mark so the row-select step below can show that it leaves the table
        // untouched.
        w.SetTableModified(false);
        w.grid()->setFocus();
        w.setCursor(6, 1);
        // In row-select mode on column 1, a key opens no editor and the focus stays on the grid.
        QTest::keyClick(w.grid(), Qt::Key_3);
        QCOMPARE(QApplication::focusWidget(), w.grid());
        QVERIFY(model().row(6).carry.empty());
        QVERIFY(!w.tableModified());
    }

    // Checks that New asks before discarding only when the table is marked modified, and that Yes
    // clears the table, the mark, the file path and the copy state.
    void newAsksOnlyWhenModifiedAndClearsEverything()
    {
        TfrmMain &w = window();
        // setRow does not set the modified mark by itself, so the test sets the mark explicitly at
        // the next step.
        model().setRow(3, filledRow("38.0kHz", "TV", 380));
        w.settings().TableFilePath = "/somewhere/t.Csv";

        w.SetTableModified(true);
        answer(QMessageBox::No);
        // No leaves the table, its mark and its file path as they were.
        w.mmCleateClick();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("警告"));
        QCOMPARE(
            m_boxes[0].text,
            QStringLiteral("学習情報を新規作成します。画面の学習情報を破棄してよろしいですか？"));
        QCOMPARE(m_boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(model().row(3).carry, std::string("38.0kHz"));
        QCOMPARE(w.statusText(TfrmMain::kStatusModified), QStringLiteral("変更"));

        answer(QMessageBox::Yes);
        // Yes empties all 250 rows, clears the mark and both status panels, forgets the file path
        // and puts the cursor back on row 1.
        w.mmCleateClick();
        QVERIFY(model().table() == LearnTable{});
        QVERIFY(!w.tableModified());
        QVERIFY(w.statusText(TfrmMain::kStatusModified).isEmpty());
        QVERIFY(w.statusText(TfrmMain::kStatusFile).isEmpty());
        QVERIFY(w.settings().TableFilePath.empty());
        QCOMPARE(w.cursorRow(), 1);

        m_boxes.clear();
        // After the clear the table is unmodified, so New asks nothing.
        w.mmCleateClick(); // not modified: no question
        QVERIFY(m_boxes.isEmpty());
    }

    // Checks that Open asks before dropping unsaved work, requests a file with the right filters,
    // loads it, and clears the mark.
    void openLoadsTheChosenFile()
    {
        TfrmMain &w = window();
        const QString path = copyFixture("two_rows.Csv");
        chooseFile(path);
        w.SetTableModified(true);
        // This Yes answers the discard question that comes before the file dialog.
        answer(QMessageBox::Yes);
        w.mmFileOpenClick();

        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text,
                 QStringLiteral("現在の学習情報を保存していません\n破棄してよろしいですか？"));
        // One Open request, with Csv as the default suffix and the Csv filter, index 1,
        // preselected.
        QCOMPARE(m_fileRequests.size(), 1);
        QCOMPARE(m_fileRequests[0].mode, ui::FileRequest::Mode::Open);
        QCOMPARE(m_fileRequests[0].defaultSuffix, QStringLiteral("Csv"));
        QCOMPARE(m_fileRequests[0].filterIndex, 1);
        QCOMPARE(m_fileRequests[0].filters,
                 QStringList({"ﾃｷｽﾄﾌｧｲﾙ (*.Txt)", "ｶﾝﾏ形式ﾃﾞｰﾀﾌｧｲﾙ (*.Csv)",
                              "ﾘﾓｺﾝ波形ｲﾒｰｼﾞﾌｧｲﾙ (*.Bmp)", "全てのﾌｧｲﾙ (*.*)"}));

        QCOMPARE(model().row(1).comments, std::string("Power"));
        QCOMPARE(model().row(2).entry.carrier, 400);
        // Rows the file does not list are left blank.
        QVERIFY(model().row(3).isBlank());
        QCOMPARE(model().index(1, 3).data().toString(), QStringLiteral("Volume"));
        QVERIFY(!w.tableModified());
        QVERIFY(w.statusText(TfrmMain::kStatusModified).isEmpty());
        // The file panel and the stored setting both hold the opened path.
        QCOMPARE(w.statusText(TfrmMain::kStatusFile), path);
        QCOMPARE(QString::fromStdString(w.settings().TableFilePath), path);
        QCOMPARE(w.cursorRow(), 1);
    }

    // Checks that answering No to the discard question shows no file dialog, and that a cancelled
    // dialog leaves the table unchanged.
    void openDeclinedOrCancelledChangesNothing()
    {
        TfrmMain &w = window();
        model().setRow(1, filledRow("38.0kHz", "mine", 380));
        const LearnTable before = model().table();
        chooseFile(copyFixture("two_rows.Csv"));

        w.SetTableModified(true);
        answer(QMessageBox::No);
        w.mmFileOpenClick();
        // No stops before the file dialog is even requested.
        QVERIFY(m_fileRequests.isEmpty());

        w.SetTableModified(false);
        // An empty choice makes the dialog count as cancelled.
        m_fileChoice = {};
        w.mmFileOpenClick();
        QCOMPARE(m_fileRequests.size(), 1);
        // The table is unchanged both times, even though the second time a dialog was shown.
        QVERIFY(model().table() == before);
    }

    // Checks that a file without the table header is opened only after the user agrees to force it
    // open.
    void fileWithoutHeaderIsReadOnlyAfterConsent()
    {
        TfrmMain &w = window();
        chooseFile(copyFixture("no_header.Csv"));
        // Cancel refuses the forced open. The table was not modified, so no discard question comes
        // before it.
        answer(QMessageBox::Cancel);
        w.mmFileOpenClick();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text,
                 QStringLiteral("Q-MX5のテーブルファイルでは有りません。\n強制的に開きますか？"));
        QCOMPARE(m_boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // The refused file leaves the table empty and the file path unset.
        QVERIFY(model().table() == LearnTable{});
        QVERIFY(w.settings().TableFilePath.empty());

        // Ok forces the same file open, and its rows are read.
        answer(QMessageBox::Ok);
        w.mmFileOpenClick();
        QCOMPARE(model().row(1).comments, std::string("Power"));
    }

    // Checks that a file with a bad field is reported by line and field name while the table, its
    // mark and its path are kept.
    void badFileReportsLineAndFieldAndKeepsTheTable()
    {
        TfrmMain &w = window();
        model().setRow(5, filledRow("36.0kHz", "keep me", 360));
        w.SetTableModified(true);
        const LearnTable before = model().table();
        w.settings().TableFilePath = "/previous.Csv";

        chooseFile(copyFixture("bad_field.Csv"));
        answer(QMessageBox::Yes); // discard the unsaved table
        answer(QMessageBox::Ok);  // the report
        w.mmFileOpenClick();

        // Two boxes: the discard question first, then the warning.
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_boxes[1].icon, QMessageBox::Warning);
        QVERIFY2(m_boxes[1].text.contains(QStringLiteral("line 3")), qPrintable(m_boxes[1].text));
        QVERIFY2(m_boxes[1].text.contains(QStringLiteral("Twp")), qPrintable(m_boxes[1].text));
        // A failed read replaces nothing. The row and the mark from before the open are still
        // there, and so is the previous file path.
        QVERIFY(model().table() == before);
        QVERIFY(w.tableModified());
        QCOMPARE(w.settings().TableFilePath, std::string("/previous.Csv"));
    }

    // Values at the board's limits come back whole: a six-digit mark, a seven-digit period,
    // 1000 symbols. What the window holds writes the very bytes it was read from.
    void valuesAtTheBoardsLimitsAreOpenedWhole()
    {
        // The file is written by WriteTableFile directly, not by the window, so the read side is
        // tested against the library's own output.
        TfrmMain &w = window();
        LearnTable table;
        LearnRow &wide = table.row(1);
        wide.carry = "38.0kHz";
        wide.entry.carrier = 9999;
        wide.entry.dataCount = 4;
        // A six-digit mark width and, next, a seven-digit period, the widths the comment above
        // names.
        wide.entry.hiWidth[0] = 123456;
        wide.entry.wiWidth[0] = 9999999;
        wide.entry.hiWidth[1] = 560;
        wide.entry.wiWidth[1] = 1234567;
        wide.entry.symbols = {0, 1, 1, 0};
        LearnRow &full = table.row(2);
        full.carry = "40.0kHz";
        full.entry.carrier = 400;
        // The entry uses the largest symbol count, and the largest repeat value too.
        full.entry.dataCount = LearnEntry::kMaxSymbols;
        full.entry.repeat = LearnEntry::kMaxSymbols;
        full.entry.hiWidth[0] = 560;
        full.entry.wiWidth[0] = 1120;
        const QString path = m_dir.filePath(QStringLiteral("limits.Csv"));
        QVERIFY(WriteTableFile(table, path.toStdString()));

        chooseFile(path);
        w.mmFileOpenClick();
        // The ternary keeps the failure message from indexing an empty list.
        QVERIFY2(m_boxes.isEmpty(), m_boxes.isEmpty() ? "" : qPrintable(m_boxes[0].text));
        QCOMPARE(QString::fromStdString(w.settings().TableFilePath), path);
        QVERIFY(model().row(1).entry == wide.entry);
        QVERIFY(model().row(2).entry == full.entry);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Writing the table the window now holds gives exactly the bytes of the file it came from.
        const std::string written = tableFileBytes(model().table());
        QVERIFY(file.readAll() == QByteArray::fromStdString(written));
    }

    // Checks that Save writes the table to the chosen file, clears the mark and records the path.
    void saveWritesTheTableAndClearsTheMark()
    {
        TfrmMain &w = window();
        model().setRow(2, filledRow("38.0kHz", "Power", 380));
        w.SetTableModified(true);
        const QString path = m_dir.filePath(QStringLiteral("saved.Csv"));
        chooseFile(path);
        w.mmFileSaveClick();

        // One Save request, with Csv as the default suffix and the Csv filter preselected.
        QCOMPARE(m_fileRequests.size(), 1);
        QCOMPARE(m_fileRequests[0].mode, ui::FileRequest::Mode::Save);
        QCOMPARE(m_fileRequests[0].defaultSuffix, QStringLiteral("Csv"));
        QCOMPARE(m_fileRequests[0].filterIndex, 1);
        // Reading the file back separately from the window shows that the rows really reached
        // disk.
        const TableReadResult back = ReadTableFile(path.toStdString(), false);
        QVERIFY(back.loaded());
        QCOMPARE(back.table.row(2).comments, std::string("Power"));
        QVERIFY(!w.tableModified());
        QVERIFY(w.statusText(TfrmMain::kStatusModified).isEmpty());
        QCOMPARE(w.statusText(TfrmMain::kStatusFile), path);
        QCOMPARE(QString::fromStdString(w.settings().TableFilePath), path);
    }

    // Checks that choosing the bitmap filter makes Save refuse to write.
    void saveRefusesTheBitmapFilter()
    {
        TfrmMain &w = window();
        w.SetTableModified(true);
        const QString path = m_dir.filePath(QStringLiteral("wave.Bmp"));
        // Filter 2 is the Bmp filter in the dialog's list.
        chooseFile(path, 2);
        answer(QMessageBox::Ok);
        w.mmFileSaveClick();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("選択されたファイル形式では保存出来ません。"));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("警告"));
        // The refusal box offers Ok and Cancel. Ok is queued, and either way no file is written.
        QCOMPARE(m_boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(!QFile::exists(path));
        QVERIFY(w.tableModified());
    }

    // Checks that a save into a folder that does not exist is reported and keeps the mark and the
    // previous path.
    void failedSaveKeepsTheModifiedMark()
    {
        TfrmMain &w = window();
        w.SetTableModified(true);
        w.settings().TableFilePath = "/previous.Csv";
        chooseFile(m_dir.filePath(QStringLiteral("no/such/folder/t.Csv")));
        answer(QMessageBox::Ok);
        w.mmFileSaveClick();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
        // The warning names the path it could not write.
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("no/such/folder")));
        QVERIFY(w.tableModified());
        QCOMPARE(w.statusText(TfrmMain::kStatusModified), QStringLiteral("変更"));
        QCOMPARE(w.settings().TableFilePath, std::string("/previous.Csv"));
    }

    // Each row gives whether the table has its own file, the answer to the close question, the
    // file dialog choice, whether the window closes, and whether row 7 ends up on disk.
    void closeAsksBeforeDroppingUnsavedWork_data()
    {
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("chosen"); // file dialog choice; empty cancels it
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        // Save with a file of its own writes to that file without asking for one.
        QTest::newRow("save to its file") << true << int(QMessageBox::Save) << "" << true << true;
        QTest::newRow("save asks for a file")
            << false << int(QMessageBox::Save) << "new.Csv" << true << true;
        QTest::newRow("save dialog cancelled")
            << false << int(QMessageBox::Save) << "" << false << false;
        // A path inside a folder that does not exist makes the save fail, and the close is
        // cancelled.
        QTest::newRow("save fails")
            << false << int(QMessageBox::Save) << "no/such/dir/t.Csv" << false << false;
        QTest::newRow("discard") << true << int(QMessageBox::Discard) << "" << true << false;
        QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << "" << false << false;
    }

    // Runs one close with unsaved work for each data row, and checks the question, the dialog,
    // whether the window closed, the settings file, the saved row and the mark.
    void closeAsksBeforeDroppingUnsavedWork()
    {
        QFETCH(bool, hasFile);
        QFETCH(int, answer);
        QFETCH(QString, chosen);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        TfrmMain &w = window();
        w.show();
        // Rows with a file of their own open a fresh copy of two_rows, so the window holds that
        // path before it closes.
        const QString file = hasFile ? copyFixture("two_rows.Csv") : QString();
        if (hasFile) {
            chooseFile(file);
            w.mmFileOpenClick();
            QCOMPARE(w.tableFile(), file);
        }
        const QString target = hasFile ? file : m_dir.filePath(chosen);
        // A remove of an empty path does nothing. Rows without a file of their own delete what an
        // earlier row may have saved at the same name.
        QFile::remove(hasFile ? QString() : target);
        // For rows without a file of their own, target with filter 1 is the Csv choice the save
        // dialog returns. An empty chosen path cancels the dialog.
        m_fileChoice = chosen.isEmpty() ? ui::FileChoice{} : ui::FileChoice{target, 1};
        // Requests made by the open above are dropped, so the count below holds only what the
        // close asked for.
        m_fileRequests.clear();
        // The row is set after the load, so it exists only in the window until something saves it.
        model().setRow(7, filledRow("38.0kHz", "learned today", 380));
        w.SetTableModified(true);

        // The fetched int answer shadows the member function, so the queue is reached through
        // this.
        this->answer(static_cast<QMessageBox::StandardButton>(answer));
        // The failing save shows its own warning box after the close question, and that box needs
        // an answer too.
        if (QTest::currentDataTag() == QByteArray("save fails"))
            this->answer(QMessageBox::Ok); // the save's own failure box
        // close returns whether the close was accepted, which is what the closes column expects.
        QCOMPARE(w.close(), closes);

        // The first box is always the close question, offering Save, Discard and Cancel.
        QCOMPARE(m_boxes[0].caption, QStringLiteral("確認"));
        QCOMPARE(m_boxes[0].buttons,
                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // The dialog is asked for only when the table has no file of its own.
        QCOMPARE(m_fileRequests.size(), answer == int(QMessageBox::Save) && !hasFile ? 1 : 0);
        // A close that was refused leaves the window shown.
        QCOMPARE(w.isVisible(), !closes);
        // Settings are written only by a close that happens.
        QCOMPARE(QFile::exists(m_ini), closes);
        // Row 7 is found on disk only where a save actually succeeded. The mark then follows the
        // saved column: it is cleared exactly when the row was saved.
        const TableReadResult back = ReadTableFile(target.toStdString(), false);
        QCOMPARE(back.loaded() && back.table.row(7).comments == "learned today", saved);
        QCOMPARE(w.tableModified(), !saved);
    }

    // Checks that a close with an unmarked table asks nothing. setRow leaves the mark off, so the
    // filled row is not unsaved work.
    void closeWithoutUnsavedWorkAsksNothing()
    {
        TfrmMain &w = window();
        model().setRow(3, filledRow("38.0kHz", "saved before", 380));
        QVERIFY(w.close());
        QVERIFY(m_boxes.isEmpty());
    }

    void closeDuringABoxWaitsForTheHandler()
    {
        // A close that arrives while a handler's box is up (the box runs its own event loop)
        // must not take the window away under that handler.
        TfrmMain &w = window();
        w.show();
        // A filled row under the cursor gives the delete question something to delete.
        model().setRow(4, filledRow("38.0kHz", "four", 380));
        w.setCursor(4);
        // Starts true, so the check below fails if the handler never reached the close.
        bool closedInsideTheBox = true;
        bool pendingInsideTheBox = false;
        // Replaces the answerer that init installed, for this test only; cleanup clears it again.
        ui::setMessageAnswerer([&](const ui::MessageRequest &request) {
            m_boxes.append(request);
            if (request.caption == QStringLiteral("削除確認")) {
                // Asked from inside the delete question, close is expected to return false and to
                // leave a close pending with the window still shown.
                closedInsideTheBox = w.close();
                pendingInsideTheBox = w.closePending() && w.isVisible();
                return QMessageBox::Yes;
            }
            // The unsaved-table question of the close that follows.
            return QMessageBox::Discard;
        });
        // The delete question runs inside this call, and with it the nested close.
        w.ppDeleteClick();
        // Still there when the box returned: the close waited for the handler.
        QVERIFY(!closedInsideTheBox);
        QVERIFY(pendingInsideTheBox);
        // Yes was answered, and the row is blank, so the delete finished after the nested close.
        QVERIFY(model().row(4).isBlank()); // the handler ran to its end
        QVERIFY(w.isVisible());
        // The pending close runs once the handler has returned. It asks the unsaved-table
        // question, which is answered Discard, and then the window goes.
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(m_boxes[1].caption, QStringLiteral("確認"));
        // The settings file appears, which shows that this close ran its full sequence.
        QVERIFY(QFile::exists(m_ini)); // the ordinary close sequence ran
    }

    // Each row names one way of changing the table. Every one of them must set the modified mark.
    void rowCommandsAndEditsSetTheMark_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("paste") << "paste";
        QTest::newRow("insert paste") << "insert paste";
        QTest::newRow("new line") << "new line";
        QTest::newRow("delete line") << "delete line";
        QTest::newRow("typed text") << "typed text";
    }

    // Runs one table change with the mark off, then checks that the mark and the status panel are
    // set and that New asks before dropping the change.
    void rowCommandsAndEditsSetTheMark()
    {
        QFETCH(QString, command);
        TfrmMain &w = window();
        model().setRow(2, filledRow("38.0kHz", "two", 380));
        // Copying row 2 gives paste and insert paste a source. Row 5, the target, is blank, so a
        // plain paste asks nothing.
        w.setCursor(2);
        w.ppCopyClick();
        w.setCursor(5);
        // Neither setRow nor copy set the mark, so whatever sets it below is the command under
        // test.
        QVERIFY(!w.tableModified());
        if (command == "paste")
            w.ppPasteClick();
        else if (command == "insert paste")
            w.ppInsertPasteClick();
        else if (command == "new line")
            w.ppNewlineClick();
        else if (command == "typed text")
            model().setData(model().index(LearnTableModel::itemRow(5), 3), QStringLiteral("x"));
        else {
            // Of these five changes, only delete is answered: it always asks, even on a blank row.
            answer(QMessageBox::Yes);
            w.ppDeleteClick();
        }
        QVERIFY(w.tableModified());
        QCOMPARE(w.statusText(TfrmMain::kStatusModified), QStringLiteral("変更"));
        // New then asks before it drops the change.
        answer(QMessageBox::No);
        w.mmCleateClick();
        QCOMPARE(m_boxes.last().caption, QStringLiteral("警告"));
        QVERIFY(w.tableModified());
    }

    // Checks that resetting the wave view, changing the zoom and clearing the wave leave the
    // modified mark set.
    void markSurvivesViewResetsZoomAndClear()
    {
        TfrmMain &w = window();
        w.SetTableModified(true);
        w.ResetWaveView(1);
        child<QComboBox>("cmbZoom")->setCurrentIndex(0);
        QTest::mouseClick(child<QPushButton>("btnWaveClear"), Qt::LeftButton);
        QCOMPARE(w.statusText(TfrmMain::kStatusModified), QStringLiteral("変更"));
        QVERIFY(w.tableModified());
    }

    // The judge rates are clamped to 0 to 100 when the window closes, so 2147483647 becomes 100
    // and -40 becomes 0.
    void judgeRatesAreKeptWithinRange()
    {
        TfrmMain &w = window();
        child<QLineEdit>("edtHiJudgeRate")->setText(QStringLiteral("2147483647"));
        child<QLineEdit>("edtWiJudgeRate")->setText(QStringLiteral("-40"));
        QVERIFY(w.close());
        QCOMPARE(w.settings().HiJudgeRate, 100);
        QCOMPARE(w.settings().WiJudgeRate, 0);
    }

    // Checks that Save lists the fields it could not store as they were, changes the grid to match
    // the file, and clears the mark.
    void saveTellsWhatTheFileCouldNotHold()
    {
        TfrmMain &w = window();
        // A comma in the comment and a result that begins with Twp, a keyed field name, are both
        // things this row's file text cannot hold as typed.
        LearnRow row = filledRow("38.0kHz", "TV, living room", 380);
        row.result = "Twp:custom";
        model().setRow(2, row);
        // Row 3 holds characters the report also lists. Row 4's katakana is stored as typed and is
        // not listed.
        model().setRow(3, filledRow("38.0kHz", "café ™ 📺", 380));
        model().setRow(4, filledRow("38.0kHz", "エアコン", 380));
        w.SetTableModified(true);
        const QString path = m_dir.filePath(QStringLiteral("texts.Csv"));
        chooseFile(path);
        // Ok answers the report box.
        answer(QMessageBox::Ok);
        w.mmFileSaveClick();

        QCOMPARE(m_boxes.size(), 1);
        const QString report = m_boxes[0].text;
        // The report names each cell as [row] column.
        QVERIFY2(report.contains(QStringLiteral("[002] Comments")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("[002] Result")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("[003] Comments")), qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("[004]")), qPrintable(report));
        // The grid shows what the file holds, and the two agree: the mark is off.
        const TableReadResult back = ReadTableFile(path.toStdString(), false);
        QVERIFY(back.loaded());
        for (int r : {2, 3, 4}) {
            QCOMPARE(model().row(r).comments, back.table.row(r).comments);
            QCOMPARE(model().row(r).result, back.table.row(r).result);
        }
        // The comment's comma is stored as a full-width comma, so the row still has the same
        // fields.
        QCOMPARE(back.table.row(2).comments, std::string("TV， living room"));
        QCOMPARE(back.table.row(2).result.substr(0, 3), std::string("Twp"));
        // The carrier still reads 380, so the commas and the Twp text did not spill into the keyed
        // fields.
        QCOMPARE(back.table.row(2).entry.carrier, 380); // nothing shifted into the keyed fields
        QCOMPARE(back.table.row(4).comments, std::string("エアコン"));
        QVERIFY(!w.tableModified());
    }

    // Rows for the two files that Open must refuse without blocking.
    void openRefusesPipesAndHugeFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("1 GB sparse file") << "huge";
    }

    // Checks that Open refuses a named pipe and a one-gigabyte file, with a box that names the
    // path, and keeps the table.
    void openRefusesPipesAndHugeFiles()
    {
        QFETCH(QString, kind);
        TfrmMain &w = window();
        // A row to prove the refused open keeps the table.
        model().setRow(5, filledRow("38.0kHz", "kept", 380));
        const QString path = m_dir.filePath(kind + QStringLiteral(".Csv"));
        QFile::remove(path);
        if (kind == QStringLiteral("fifo")) {
            // Opening a pipe for reading waits for a writer that never comes, so the test hangs if
            // the window reads it the plain way.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file starts with the table header line, so a refusal here cannot be due to a
            // missing header.
            file.write("Q-MX5 Table File\r\n");
            // Resizing to 1 << 30, that is 1073741824 bytes, makes a sparse file without writing a
            // gigabyte.
            QVERIFY(file.resize(qint64(1) << 30));
        }
        chooseFile(path);
        answer(QMessageBox::Ok);
        w.mmFileOpenClick(); // returns at once: nothing waits for a writer or reads a gigabyte

        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(m_boxes[0].text.contains(path));
        QCOMPARE(model().row(5).comments, std::string("kept"));
        // The refused path is not adopted as the table file.
        QVERIFY(w.tableFile().isEmpty());
        // The path is removed because m_dir is shared by later slots.
        QFile::remove(path);
    }

    // Checks that the first show opens the table named in the settings, and that later shows read
    // nothing.
    void firstShowReopensTheLastTable()
    {
        const QString path = copyFixture("two_rows.Csv");
        writeIni("[FILE]\r\nCsvFile_=" + path.toUtf8() + "\r\n");
        TfrmMain &w = window();
        // Building the window reads nothing: the table is loaded by the first show.
        QVERIFY(model().row(1).isBlank());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(model().row(1).comments, std::string("Power"));
        QCOMPARE(w.statusText(TfrmMain::kStatusFile), path);
        QCOMPARE(w.cursorRow(), 1);

        // Later shows read nothing again.
        model().ClearLearnTable();
        w.hide();
        w.show();
        QVERIFY(model().row(1).isBlank());
    }

    // Checks that a missing last table keeps its setting, says so in the status bar, and shows no
    // box.
    void firstShowKeepsAMissingLastTableForTheNextStart()
    {
        // Perhaps on a drive not mounted yet: the setting stays and the status bar says why the
        // table is empty.
        const QString gone = m_dir.filePath(QStringLiteral("gone.Csv"));
        writeIni("[FILE]\r\nCsvFile_=" + gone.toUtf8() + "\r\n");
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The setting keeps the missing path for the next start.
        QCOMPARE(QString::fromStdString(w.settings().TableFilePath), gone);
        QVERIFY(w.statusText(TfrmMain::kStatusFile).contains(gone));
        QVERIFY(w.statusText(TfrmMain::kStatusFile).contains(QStringLiteral("見つかりません")));
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(w.tableFile().isEmpty());
    }

    // Checks that a last table refused at the header question is forgotten.
    void firstShowForgetsARefusedLastTable()
    {
        writeIni("[FILE]\r\nCsvFile_=" + (kTestData + "/no_header.Csv").toUtf8() + "\r\n");
        // Cancel refuses the forced open of the headerless file, and the setting is cleared.
        answer(QMessageBox::Cancel);
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(w.settings().TableFilePath.empty());
    }

    // Checks that paste and insert paste need a copied row, that copy shows the row in its
    // caption, and that New drops the copy mark.
    void popupEnableRulesAndCopyCaption()
    {
        TfrmMain &w = window();
        // Paste entries are enabled only when the popup is prepared, so each check comes after
        // ppMenuPopup.
        w.ppMenuPopup();
        QVERIFY(!action("ppPaste")->isEnabled());
        QVERIFY(!action("ppInsertPaste")->isEnabled());
        QVERIFY(action("ppNewline")->isEnabled());

        w.setCursor(5);
        w.ppCopyClick();
        QCOMPARE(w.copyRowMark().row, 5);
        // The copied row is shown in the Copy caption with three digits, like the No. column.
        QCOMPARE(action("ppCopy")->text(), QStringLiteral("コピー (&Copy) ：[ 005 ]"));
        w.ppMenuPopup();
        QVERIFY(action("ppPaste")->isEnabled());
        QVERIFY(action("ppInsertPaste")->isEnabled());

        w.mmCleateClick();
        // New clears the copy mark back to row 0, which means no row.
        QCOMPARE(w.copyRowMark().row, 0);
        QCOMPARE(action("ppCopy")->text(), QStringLiteral("コピー (&Copy)"));
        w.ppMenuPopup();
        QVERIFY(!action("ppPaste")->isEnabled());
        QVERIFY(!action("ppInsertPaste")->isEnabled());
    }

    // Checks that paste copies the marked row whole, asks before overwriting a filled row, and
    // does nothing on the marked row itself.
    void pasteCopiesTheMarkedRowAndAsksBeforeOverwriting()
    {
        TfrmMain &w = window();
        model().setRow(5, filledRow("38.0kHz", "five", 380));
        model().setRow(7, filledRow("40.0kHz", "seven", 400));
        w.setCursor(5);
        w.ppCopyClick();

        w.setCursor(9); // blank: no question
        w.ppPasteClick();
        QVERIFY(m_boxes.isEmpty());
        // The whole row is copied, entry included, and the grid shows it at index row 8.
        QVERIFY(model().row(9) == model().row(5));
        QCOMPARE(model().row(9).entry.twf, 7);
        QCOMPARE(model().index(8, 3).data().toString(), QStringLiteral("five"));

        w.setCursor(7);
        answer(QMessageBox::No);
        w.ppPasteClick();
        QCOMPARE(m_boxes.size(), 1);
        // A filled target asks first, and No keeps its own text.
        QCOMPARE(m_boxes[0].caption, QStringLiteral("張付確認"));
        QCOMPARE(model().row(7).comments, std::string("seven"));
        answer(QMessageBox::Yes);
        w.ppPasteClick();
        QCOMPARE(model().row(7).comments, std::string("five"));

        m_boxes.clear();
        w.SetTableModified(false);
        // Pasting onto the marked row asks nothing, changes nothing and leaves the mark off.
        w.setCursor(5); // onto the marked row itself: nothing
        w.ppPasteClick();
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(!w.tableModified());
        QCOMPARE(w.cursorRow(), 5);
    }

    // Checks that insert paste, new line and delete shift the rows through the menu and ask when a
    // filled row would be lost.
    void rowMovesThroughTheMenu()
    {
        TfrmMain &w = window();
        // Every row is filled with its own number as comment, so each shift can be read off the
        // comments.
        for (int r = 1; r <= 250; ++r)
            model().setRow(r, filledRow("38.0kHz", std::to_string(r), 380 + r));

        // Insert Paste with the mark below the cursor takes what now stands on the marked row.
        w.setCursor(10);
        w.ppCopyClick();
        w.setCursor(3);
        // A filled row 250 would fall off the end: the insert asks first, and No keeps it.
        const LearnTable before = model().table();
        answer(QMessageBox::No);
        // Row 250 is filled, so the insert asks, caption 挿入確認. No leaves all 250 rows as they
        // were.
        w.ppInsertPasteClick();
        QCOMPARE(m_boxes.last().caption, QStringLiteral("挿入確認"));
        QVERIFY(model().table() == before);
        answer(QMessageBox::No);
        // New line also shifts row 250 out, so it asks the same way, and No leaves the table
        // unmarked.
        w.ppNewlineClick();
        QVERIFY(model().table() == before);
        QVERIFY(!w.tableModified());

        answer(QMessageBox::Yes);
        w.ppInsertPasteClick();
        // Rows 3 to 249 move down one, and row 250 with "250" is lost. The marked row 10 now holds
        // the old row 9, and that "9" is pasted into row 3.
        QCOMPARE(model().row(3).comments, std::string("9"));
        QCOMPARE(model().row(4).comments, std::string("3"));
        QCOMPARE(model().row(250).comments, std::string("249"));
        // The mark stays on row 10, even though the row under it moved.
        QCOMPARE(w.copyRowMark().row, 10);
        QVERIFY(w.tableModified());

        answer(QMessageBox::Yes);
        w.ppNewlineClick();
        // New line inserts an empty row at the cursor, blank down to its entry. Row 4 now holds
        // the "9" that row 3 held.
        QVERIFY(model().row(3).isBlank());
        QVERIFY(model().row(3).entry.isEmpty());
        QCOMPARE(model().row(4).comments, std::string("9"));

        answer(QMessageBox::No);
        w.ppDeleteClick();
        QVERIFY(model().row(3).isBlank());
        QCOMPARE(m_boxes.last().caption, QStringLiteral("削除確認"));
        QCOMPARE(m_boxes.last().text,
                 QStringLiteral("現在の行を削除して前詰めにします。\nよろしいですか？"));
        answer(QMessageBox::Yes);
        // Delete moves rows 4 to 250 up one and leaves row 250 blank, with the cursor staying on
        // row 3.
        w.ppDeleteClick();
        QCOMPARE(model().row(3).comments, std::string("9"));
        QVERIFY(model().row(250).isBlank());
        QCOMPARE(w.cursorRow(), 3);

        // With row 250 blank an insert loses nothing and asks nothing.
        m_boxes.clear();
        // Row 250 is now blank, so new line loses nothing and asks nothing.
        w.ppNewlineClick();
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(model().row(3).isBlank());
    }

    // Checks that Enter in the command line adds to the history and moves the focus to Send, and
    // that the history keeps no duplicates.
    void commandLineEnterAddsToHistoryAndMovesTheFocus()
    {
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *box = child<QComboBox>("cmbSendText");
        auto *send = child<QPushButton>("btnSend");
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("Ver"));
        QTest::keyClick(box, Qt::Key_Return);
        // Enter adds the typed command to the history and keeps it as the edit text.
        QCOMPARE(history(), QStringList{"Ver"});
        QCOMPARE(box->currentText(), QStringLiteral("Ver"));
        QTRY_VERIFY(send->hasFocus());

        // The second Enter presses Send; with no link that asks to connect and adds nothing.
        answer(QMessageBox::Ok);
        // With no link, Send asks for a connection, and the history is unchanged.
        QTest::keyClick(send, Qt::Key_Return);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("Q-MX5-Etherに接続して下さい"));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("確認"));
        QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(history(), QStringList{"Ver"});

        box->setEditText(QStringLiteral("Unsent"));
        answer(QMessageBox::Ok);
        // An unsent command never enters the history.
        w.btnSendClick();
        QCOMPARE(history(), QStringList{"Ver"});

        // Duplicates are compared case-sensitively. "Version" is added once, "version" is added as
        // a separate item, and the edit text is left alone.
        w.AddToHistory(QStringLiteral("Version"));
        w.AddToHistory(QStringLiteral("version"));
        w.AddToHistory(QStringLiteral("Version"));
        QCOMPARE(history(), QStringList({"Ver", "Version", "version"}));
        QCOMPARE(box->currentText(), QStringLiteral("Unsent"));
    }

    // Each row gives the log text, the block that is double-clicked, and the command line expected
    // afterwards.
    void logDoubleClickMakesTheFormatCommand_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("command");
        // The clicked line gives a T followed by its first three fields up to the value of f.
        QTest::newRow("with final comma")
            << "Ver 1.0\nm:12,d:34,f:56,\nOK" << 1 << "Tm:12,d:34,f:56";
        // Without a closing comma, the clicked last line stops at "f:".
        QTest::newRow("last line without comma") << "OK\nm:12,d:34,f:56" << 1 << "Tm:12,d:34,f:";
        // A line without the fields leaves the command line as it was.
        QTest::newRow("other line") << "Ready now\nm:12,d:34,f:56," << 0 << "before";
        // The next line's comma must not end the clicked line's third field.
        QTest::newRow("stops at the line end") << "m:12,d:34,f:56\nOK,more" << 0 << "Tm:12,d:34,f:";
    }

    // Checks that double-clicking a log line with fields turns it into a T command in the command
    // line, and that other lines leave it alone.
    void logDoubleClickMakesTheFormatCommand()
    {
        QFETCH(QString, log);
        QFETCH(int, line);
        QFETCH(QString, command);
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *memo = child<QPlainTextEdit>("memoRecv");
        // Emitting the link's logLine signal feeds the log without a socket.
        for (const QString &text : log.split(QLatin1Char('\n')))
            emit w.link()->logLine(text);
        // "before" shows whether the double click changed the command line.
        child<QComboBox>("cmbSendText")->setEditText(QStringLiteral("before"));

        QTextCursor cursor(memo->document()->findBlockByNumber(line));
        // The click goes three characters into the line, inside its first field.
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
        const QPoint at = memo->cursorRect(cursor).center();
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(child<QComboBox>("cmbSendText")->currentText(), command);
        // When a command was made, a 10-character selection is expected in the log.
        if (command != QStringLiteral("before"))
            QCOMPARE(memo->textCursor().selectedText().size(), 10);
    }

    // Checks that the log empties itself only for limited lines, and that the clear button empties
    // it.
    void logLimitEmptiesTheLogOnlyForLimitedLines()
    {
        TfrmMain &w = window();
        // Exactly 1001 limited lines fit without the log clearing itself.
        for (int i = 0; i < 1001; ++i)
            emit w.link()->logLine(QString::number(i));
        QCOMPARE(logLines().size(), 1001);
        // The unlimited signal appends even past the limit, giving 1002 lines.
        emit w.link()->logLineUnlimited(QStringLiteral("unlimited"));
        QCOMPARE(logLines().size(), 1002);
        // The next limited line empties the log first, then is added.
        emit w.link()->logLine(QStringLiteral("fresh"));
        QCOMPARE(logLines(), QStringList{"fresh"});

        w.btnRecvClearClick();
        QVERIFY(logLines().isEmpty());
    }

    // Checks that the connect button follows the link, that the greeting and a command reach the
    // board, that an answer reaches the log, and that a hang-up shows Disconnect.
    void connectButtonFollowsTheLink()
    {
        QTcpServer board;
        QVERIFY(board.listen(QHostAddress::LocalHost, 0));
        writeIni("[TCP/IP]\r\nHost____=127.0.0.1\r\nPort____=" +
                 QByteArray::number(board.serverPort()) + "\r\n");
        TfrmMain &w = window();
        auto *button = child<QToolButton>("btnConnect");
        // The colour before connecting, so the colour after the disconnect can be compared with
        // it.
        const QColor normal = button->palette().color(QPalette::ButtonText);

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(board.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(board.nextPendingConnection());
        QTRY_VERIFY(w.link()->TcpConnected());
        QCOMPARE(button->text(), QStringLiteral("接続中"));
        QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(Qt::blue));
        QCOMPARE(w.statusText(TfrmMain::kStatusLink), QStringLiteral("Connect: 127.0.0.1"));

        QByteArray received;
        // readAll returns only what has arrived so far, so the bytes are added up until the whole
        // greeting is in.
        QTRY_VERIFY((received += peer->readAll()) == "Ver\r\nT\r\n");

        // A command typed and sent once, with Enter and then Send.
        auto *box = child<QComboBox>("cmbSendText");
        box->setEditText(QStringLiteral("Mode?"));
        QTest::keyClick(box, Qt::Key_Return);
        // Enter fills the history, and Send then sends once, so the board receives "Mode?" exactly
        // once.
        w.btnSendClick();
        received.clear();
        QTRY_VERIFY((received += peer->readAll()) == "Mode?\r\n");
        QCOMPARE(history(), QStringList{"Mode?"});

        // A line the board sends, without its CR LF, is what appears in the log.
        peer->write("Hello\r\n");
        peer->flush();
        QTRY_COMPARE(logLines(), QStringList{"Hello"});

        // Closing from the board's side returns the button to 接続, its normal colour and the
        // Disconnect status.
        peer->close();
        QTRY_VERIFY(!w.link()->TcpConnected());
        QCOMPARE(button->text(), QStringLiteral("接続"));
        QCOMPARE(button->palette().color(QPalette::ButtonText), normal);
        QCOMPARE(w.statusText(TfrmMain::kStatusLink), QStringLiteral("Disconnect"));
    }

    // Checks that a connection to a closed port shows the Socket Error box and leaves the button
    // on 接続.
    void refusedConnectionShowsSocketError()
    {
        quint16 port = 0;
        {
            // The server is destroyed at the end of this block, so the port it had is known and
            // closed.
            QTcpServer probe; // a port that was free a moment ago and is closed now
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        writeIni("[TCP/IP]\r\nHost____=127.0.0.1\r\nPort____=" + QByteArray::number(port) + "\r\n");
        TfrmMain &w = window();
        answer(QMessageBox::Ok);
        w.btnConnectClick();
        // The refusal arrives asynchronously, so the box is waited for.
        QTRY_COMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("Socket Error!"));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Warning"));
        QCOMPARE(child<QToolButton>("btnConnect")->text(), QStringLiteral("接続"));
        QVERIFY(!w.link()->TcpConnected());
    }

    // Checks that the settings file written on close holds four sections and seventeen keys of
    // eight characters each.
    void closeWritesAllSeventeenKeys()
    {
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QLineEdit>("edtHiJudgeRate")->setText(QStringLiteral("25"));
        // Not a number, so the file gets 15 in its place.
        child<QLineEdit>("edtWiJudgeRate")->setText(QStringLiteral("wide"));
        w.close();

        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Both CR LF and plain LF line ends are accepted when splitting.
        const QStringList lines =
            QString::fromLatin1(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
        QStringList keys, sections;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('[')))
                sections << line;
            else if (line.contains(QLatin1Char('=')))
                keys << line.section(QLatin1Char('='), 0, 0);
        }
        // The sections come out in this order.
        QCOMPARE(sections, QStringList({"[COMPORT]", "[FILE]", "[JUDGE]", "[TCP/IP]"}));
        QCOMPARE(keys.size(), 17);
        for (const QString &key : keys)
            QCOMPARE(key.size(), 8);
        QVERIFY(lines.contains(QStringLiteral("HiJudge_=25")));
        QVERIFY(lines.contains(QStringLiteral("WiJudge_=15")));
        // No settings file existed, so the defaults are written.
        QVERIFY(lines.contains(QStringLiteral("Host____=192.168.0.100")));
        QVERIFY(lines.contains(QStringLiteral("Port____=60000")));
    }

    // Checks that a refused address change puts the connected address back into the settings, and
    // that the button still disconnects.
    void refusedAddressChangeLeavesDisconnectAndTheSettingsSound()
    {
        QTcpServer board;
        std::unique_ptr<QTcpSocket> peer;
        connectThroughTheButton(board, peer);
        // A failure inside the helper returns only from the helper, so the test stops here instead
        // of going on without a link.
        if (QTest::currentTestFailed())
            return;
        TfrmMain &w = window();
        QCOMPARE(w.statusText(TfrmMain::kStatusLink), QStringLiteral("Connect: 127.0.0.1"));

        // The IP dialog stores a new address; the socket in use refuses it, and the settings
        // get the address that is actually connected back.
        w.settings().tcp.Port = board.serverPort() + 1;
        answer(QMessageBox::Ok);
        // While connected, the new address is refused with one box. The stored port goes back to
        // the one in use.
        QVERIFY(!w.link()->SetTcpConnection(true));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(w.settings().tcp.Port, int(board.serverPort()));

        // "接続中" still disconnects, whatever the settings were changed to meanwhile.
        w.settings().tcp.Port = board.serverPort() + 2;
        // The button disconnects whatever the settings hold.
        w.btnConnectClick();
        QTRY_VERIFY(!w.link()->TcpConnected());
        // The board's side sees the link close too.
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(child<QToolButton>("btnConnect")->text(), QStringLiteral("接続"));
    }

    // Checks that after a refused change the close saves the connected port, not the refused one.
    void closeSavesTheConnectedAddressAfterARefusedChange()
    {
        QTcpServer board;
        std::unique_ptr<QTcpSocket> peer;
        connectThroughTheButton(board, peer);
        if (QTest::currentTestFailed())
            return;
        TfrmMain &w = window();
        w.settings().tcp.Port = board.serverPort() + 1;
        answer(QMessageBox::Ok);
        QVERIFY(!w.link()->SetTcpConnection(true));

        QVERIFY(w.close());
        // The one box is the refusal, so the close itself asked nothing.
        QCOMPARE(m_boxes.size(), 1); // the close asks nothing
        QVERIFY(!w.link()->TcpConnected());
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the port that was in use.
        QVERIFY(
            file.readAll().contains("Port____=" + QByteArray::number(board.serverPort()) + "\r\n"));
    }

    // Checks that settings that cannot be written are reported with a box naming the path before
    // the window goes.
    void unwritableSettingsAreReportedBeforeTheWindowGoes()
    {
        // Changed before window(), so the window is built with a path in a folder that does not
        // exist.
        m_ini = m_dir.filePath(QStringLiteral("missing-folder/QMX5E.ini"));
        TfrmMain &w = window();
        answer(QMessageBox::Ok);
        // The close still goes ahead.
        QVERIFY(w.close());
        // The link panel shows "NG ... " followed by the path that failed.
        QCOMPARE(w.statusText(TfrmMain::kStatusLink), QStringLiteral("NG ... ") + m_ini);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].caption, QStringLiteral("警告"));
        QVERIFY(m_boxes[0].text.contains(m_ini));
    }

    // Checks that the IP dialog, opened from the menu, updates the host panel.
    void ipDialogUpdatesTheHostPanel()
    {
        writeIni("[TCP/IP]\r\nHost____=10.1.1.1\r\nPort____=5000\r\n");
        // Builds the main window and its dialogs together, as the program does.
        const ToolWindows windows = createToolWindows(m_ini);
        // The unique_ptr owns the main window, and the dialogs go with it as its children.
        std::unique_ptr<TfrmMain> owner(windows.main);
        QVERIFY(windows.frmTcp && windows.frmTws && windows.frmDownload);
        QCOMPARE(windows.frmTcp->parent(), windows.main);

        bool shown = false;
        // A zero timer fires only once an event loop runs. Since mmFileTcpClick returns only
        // afterwards, the dialog shown there runs its own loop, and the lambda fills it in and
        // presses btnOff from inside.
        QTimer::singleShot(0, windows.frmTcp, [&] {
            shown = windows.frmTcp->isVisible();
            windows.frmTcp->findChild<QLineEdit *>(QStringLiteral("edtHost"))
                ->setText(QStringLiteral("10.2.2.2"));
            windows.frmTcp->findChild<QLineEdit *>(QStringLiteral("edtPort"))
                ->setText(QStringLiteral("6001"));
            windows.frmTcp->findChild<QPushButton *>(QStringLiteral("btnOff"))->click();
        });
        windows.main->mmFileTcpClick();
        // The lambda ran while the dialog was shown.
        QVERIFY(shown);
        // The panel shows the new host and port.
        QCOMPARE(windows.main->findChild<QLabel *>(QStringLiteral("pnlHost"))->text(),
                 QStringLiteral("10.2.2.2/6001"));
    }

    // Checks that settings belonging to dialogs never opened survive the close unchanged.
    void neverOpenedDialogsKeepTheirSettings()
    {
        // Every value away from its default, the IP dialog's framing and the firmware
        // window's image among them.
        Settings stored;
        stored.com = {"COM3", 38400, 7, 2, "EVEN", "STX", "CR", "LF", 250};
        stored.HexFilePath = m_dir.filePath(QStringLiteral("ファーム.Hex")).toStdString();
        stored.HiJudgeRate = 30;
        stored.WiJudgeRate = 10;
        stored.tcp = {"10.3.3.3", 6100, "STX", "CR"};
        // Written through the settings library, not by the window.
        QVERIFY(SaveSettings(stored, m_ini.toStdString()));

        const ToolWindows windows = createToolWindows(m_ini);
        // The window would delete itself on close, and the unique_ptr below would then delete it a
        // second time. Turning the attribute off leaves the deletion to the unique_ptr alone.
        windows.main->setAttribute(Qt::WA_DeleteOnClose, false);
        std::unique_ptr<TfrmMain> owner(windows.main);
        windows.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.main));
        // The dialogs are made when first used; this run uses none of them.
        QVERIFY(windows.main->findChildren<QDialog *>().isEmpty());
        QVERIFY(windows.main->close());
        // The reloaded settings equal every stored value.
        QCOMPARE(LoadSettings(m_ini.toStdString()), stored);
    }

    // The program is one file: a copy alone in an empty folder, with its settings pointing at
    // the simulated board, connects and greets it.
    void aLoneCopyOfTheProgramConnectsToTheSimulator()
    {
        // The build folder comes from the environment, and the program is expected at
        // tool/shell/QMX5E.
        const QString buildDir = qEnvironmentVariable("QMX_BUILD_DIR") + "/tool/shell";
        QVERIFY(QFileInfo::exists(buildDir + "/QMX5E"));
        qmx::testing::SimProcess sim;
        QVERIFY(sim.port() != 0);
        QTemporaryDir lone;
        QVERIFY(lone.isValid());
        // The copy sits alone in a fresh folder, so only this file goes with it.
        QVERIFY(QFile::copy(buildDir + "/QMX5E", lone.filePath("QMX5E")));
        Settings settings;
        settings.tcp.Host = "127.0.0.1";
        settings.tcp.Port = sim.port();
        // Plain defaults except for the address of the simulated board.
        QVERIFY(SaveSettings(settings, m_ini.toStdString()));

        // TMPDIR and XDG_RUNTIME_DIR both point here, so this copy's single-instance socket cannot
        // meet another copy running for the user.
        QTemporaryDir tmp; // a single-instance socket of its own
        QVERIFY(tmp.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the copy at the settings file written above.
        env.insert("QMX5E_INI", m_ini);
        env.insert("QMX5E_DEMO", "1");
        env.insert("TMPDIR", tmp.path());
        env.insert("XDG_RUNTIME_DIR", tmp.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess tool;
        tool.setProcessEnvironment(env);
        // Started from the lone folder, so nothing else in the build tree is within reach.
        tool.setWorkingDirectory(lone.path());
        tool.start(lone.filePath("QMX5E"));
        QVERIFY(tool.waitForStarted());
        // Any line the simulator received shows that the copy connected. The greeting is then
        // checked to include Ver.
        QVERIFY(sim.waitForLine([](const QString &line) { return line.startsWith(u"rx: "); }) >= 0);
        QVERIFY2(sim.commands().contains("Ver"), qPrintable(sim.lines().join(u'\n')));
        tool.terminate();
        QVERIFY(tool.waitForFinished(10000));
    }

    // Checks that a second start exits with code 0 while the first keeps running.
    void secondStartOfTheProgramExits()
    {
        const QString program = qEnvironmentVariable("QMX_BUILD_DIR") + "/tool/shell/QMX5E";
        QVERIFY2(QFileInfo::exists(program), qPrintable(program));
        // Both copies use the same runtime folder, so they meet each other and nothing else.
        QTemporaryDir runtime; // the copies meet here, and nobody else's
        QVERIFY(runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QMX5E_INI"), m_ini);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program);
        QVERIFY(first.waitForStarted());
        // If the first copy ends within 1.5 s, it found another copy already running, and the test
        // is skipped.
        if (first.waitForFinished(1500))
            QSKIP("another copy of the tool runs for this user");
        // Give the first copy time to listen before the second looks for it.
        QTest::qWait(500);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program);
        // The second start should hand over to the first and end within ten seconds.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        // The first copy is still running after the second start ends.
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // Checks the caption with and without a program file, and where settings are looked up.
    void captionAndSettingsPath()
    {
        // With no program file, the caption has no version part.
        QCOMPARE(mainCaption(m_dir.filePath(QStringLiteral("nothing-here"))),
                 QStringLiteral("Q-MX5-Ether Tool"));
        const QString program = m_dir.filePath(QStringLiteral("QMX5E"));
        // Creates an empty file so the caption can be derived from its modification date.
        QFile(program).open(QIODevice::WriteOnly);
        // The version is the program file's modification date, written as yyyyMMdd.
        const QString expected = QStringLiteral("Q-MX5-Ether Tool  [ Ver.") +
                                 QFileInfo(program).lastModified().toString("yyyyMMdd") +
                                 QStringLiteral(" ]");
        QCOMPARE(mainCaption(program), expected);

        // Without QMX5E_INI, the settings sit beside the program.
        qunsetenv("QMX5E_INI");
        QCOMPARE(settingsPathFor(program), m_dir.filePath(QStringLiteral("QMX5E.ini")));
        // An installed copy keeps the settings of each user in their configuration folder.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("prefix/bin"))));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("prefix/share/qmx5e"))));
        // This marker file under prefix/share/qmx5e makes prefix/bin/QMX5E count as installed, and
        // its settings then go to the user's configuration folder.
        QFile(m_dir.filePath(QStringLiteral("prefix/share/qmx5e/installed")))
            .open(QIODevice::WriteOnly);
        QCOMPARE(settingsPathFor(m_dir.filePath(QStringLiteral("prefix/bin/QMX5E"))),
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/qmx5e/QMX5E.ini"));
        // The environment variable overrides both rules.
        qputenv("QMX5E_INI", "/tmp/elsewhere.ini");
        QCOMPARE(settingsPathFor(program), QStringLiteral("/tmp/elsewhere.ini"));
        // Unset again so that later slots start without it.
        qunsetenv("QMX5E_INI");
    }

    // Checks that a second and a third claim fail and raise the first copy, that the socket is
    // private, and that the file goes away when the first copy ends.
    void secondInstanceRaisesTheFirst()
    {
        // The process id in the name keeps parallel runs apart.
        const QString name =
            QStringLiteral("qmx-gui-test-%1").arg(QCoreApplication::applicationPid());
        // The socket lives in the user's runtime folder.
        const QString socketFile = SingleInstance::socketPathFor(name);
        QVERIFY(socketFile.startsWith(
            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + '/'));
        {
            SingleInstance first(name);
            // The first claim makes this copy the primary one.
            QVERIFY(first.claim());
            QVERIFY(first.isPrimary());
            QSignalSpy raised(&first, &SingleInstance::raiseRequested);

            // Other users cannot reach the first copy.
            QCOMPARE(QFileInfo(socketFile).permissions() & (QFile::ReadGroup | QFile::WriteGroup |
                                                            QFile::ReadOther | QFile::WriteOther),
                     QFile::Permissions());

            SingleInstance second(name);
            QVERIFY(!second.claim());
            QVERIFY(!second.isPrimary());
            // The raise may already have been delivered during claim, so the count is checked
            // before waiting.
            QVERIFY(raised.count() == 1 || raised.wait(5000));

            SingleInstance third(name);
            QVERIFY(!third.claim());
            // Each later start raises the first again, so the count reaches 2.
            QVERIFY(raised.count() == 2 || raised.wait(5000));
        }
        // The copy that served the socket takes its file away when it ends.
        QVERIFY(!QFileInfo::exists(socketFile));
    }

    // Work put off until the window has been seen once runs then, once; the menu bar's overflow
    // arrow, read only when drawn, is the style's own picture.
    void startupDefersWhatTheFirstSightDoesNotNeed()
    {
        // Checks that deferred work runs once after the first paint, and that the startup style
        // draws icons the same as its base style.
        QWidget window;
        window.resize(200, 100);
        int calls = 0;
        afterFirstPaint(&window, [&calls] { ++calls; });
        // Events are processed while the window is hidden, and the callback must not run yet.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // It runs once the window has been seen.
        QTRY_COMPARE(calls, 1);
        window.update();
        // A later repaint does not run it again.
        QTest::qWait(50);
        QCOMPARE(calls, 1);

        StartupStyle style;
        // The overflow arrow, which the startup style supplies lazily.
        const QIcon deferred = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        const QIcon direct =
            style.baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QVERIFY(!deferred.isNull());
        QVERIFY(!direct.pixmap(16, 16).isNull());
        // The deferred icon draws the same 16-pixel image as the base style's own.
        QCOMPARE(deferred.pixmap(16, 16).toImage(), direct.pixmap(16, 16).toImage());
        // An icon the startup style does not defer gives the same image as the base style's.
        QCOMPARE(
            style.standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage(),
            style.baseStyle()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage());
    }

    // Checks that a socket file left bound with no listener does not stop a new copy from becoming
    // primary.
    void staleSocketFileDoesNotBlockTheStart()
    {
        const QString name =
            QStringLiteral("qmx-gui-stale-%1").arg(QCoreApplication::applicationPid());
        // What a crashed copy leaves: a bound socket file that nobody listens on.
        const QByteArray path = QFile::encodeName(SingleInstance::socketPathFor(name));
        ::unlink(path.constData());
        // A socket that is bound but never listened on, as the comment above says.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address struct starts zeroed, and copying at most size minus one bytes keeps the
        // path zero-terminated.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        // The file exists, but connecting to it cannot succeed because nothing listens.
        QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));

        SingleInstance instance(name);
        // The claim takes over the name despite the stale file.
        QVERIFY(instance.claim());
        QVERIFY(instance.isPrimary());
    }

    // Whoever can reach the runtime folder (the superuser, or anybody when it is not private)
    // can serve a socket at the name: one served by another user must not send this start away.
    void anotherUsersSocketDoesNotSendTheStartAway()
    {
        // Only root can switch users.
        if (::getuid() != 0)
            QSKIP("needs root to serve a socket as another user");
        const QString name =
            QStringLiteral("qmx-gui-foreign-%1").arg(QCoreApplication::applicationPid());
        const QByteArray path = QFile::encodeName(SingleInstance::socketPathFor(name));
        ::unlink(path.constData());
        // ready carries the child's status to the parent; done tells the child when it may exit.
        int ready[2];
        int done[2];
        QVERIFY(::pipe(ready) == 0 && ::pipe(done) == 0);
        // The child serves the socket while the parent claims the name.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Bound as root, listening as nobody: the peer's credentials are those of listen().
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            // Bind as root first, then drop the supplementary groups, the gid and the uid to
            // 65534, and only then listen.
            const bool served =
                fd >= 0 &&
                ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                ::listen(fd, 8) == 0;
            // 'y' reports that the socket is served, 'n' that a step failed.
            const char status = served ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = ::write(ready[1], &status, 1);
            char ignored;
            // The child blocks here until the parent has finished its claim, so the socket stays
            // served throughout.
            n = ::read(done[0], &ignored, 1);
            ::_exit(0);
        }
        char status = 0;
        // The parent waits for the child's report before trying to claim.
        QCOMPARE(::read(ready[0], &status, 1), ssize_t(1));
        {
            SingleInstance instance(name);
            // The claim is made only when the other user's socket is really served.
            const bool claimed = status == 'y' && instance.claim();
            // The child is released and reaped before any check, so a failed check cannot leave it
            // blocked.
            [[maybe_unused]] const ssize_t n = ::write(done[1], "x", 1);
            ::waitpid(child, nullptr, 0);
            for (int fd : {ready[0], ready[1], done[0], done[1]})
                ::close(fd);
            // Checked only after the pipes are closed.
            QCOMPARE(status, 'y');
            QVERIFY(claimed);
        }
        ::unlink(path.constData());
    }
};

// Creates the application and runs every private slot, each between init and cleanup.
QTEST_MAIN(TestGuiMain)
#include "test_gui_main.moc"
