// Registration driven from the main window as a user would, offscreen, against qmx5-sim: the
// simulator logs every command it receives and keeps the flash table it was given. Boxes are
// answered here; the registration dialog is clicked through timers, as it runs modally.

#include "Q_main.h"
#include "Q_tws.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "learn_table_model.h"
#include "register_table.h"
#include "run_gate.h"
#include "sim_process.h"
#include "table_file.h"
#include "tool_app.h"
#include "window_probe.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace qmx;
using qmx::testing::SimProcess;

namespace {

// Upper bound in milliseconds for every QTRY wait on the link, the simulator and the flash file in
// this file.
constexpr int kWaitMs = 20000;

// Exact texts of the box shown when a run finishes or is cancelled; QCOMPARE is used on them, so
// the trailing spaces must match too.
const QString kDone = QStringLiteral("登録完了しました。  ");
const QString kCancelled = QStringLiteral("登録を中止しました。  ");

// A learned row using `pairs` pulse pairs (1..16) and `count` symbols.
LearnRow learnedRow(int pairs, int count, int32_t carrier = 380)
{
    // Fills the carrier, count and repeat fields, then `pairs` width pairs, then `count` symbols
    // that cycle through the pair indices; pairs must be at least 1 whenever count is positive,
    // since the symbol loop takes i % pairs.
    LearnRow row;
    row.carry = "38.0kHz";
    row.frames = "3";
    row.comments = "row";
    row.result = "Unknown";
    row.entry.carrier = carrier;
    row.entry.dataCount = count;
    // Repeat is 1 only for a row that has symbols; learnedRow(2, 0) gives repeat 0 and no symbols.
    row.entry.repeat = count > 0 ? 1 : 0;
    for (int k = 0; k < pairs; ++k) {
        // Pair k gets high width 500 + k and the other width 1000 + 10 * k, so the last of sixteen
        // pairs (k = 15) is 515 and 1150, which rowsGoOutAsTheBoardExpectsThem expects in
        // "Twp:F:00515,001150".
        row.entry.hiWidth[static_cast<size_t>(k)] = 500 + k;
        row.entry.wiWidth[static_cast<size_t>(k)] = 1000 + 10 * k;
    }
    // For learnedRow(5, 7) this gives symbols 0,1,2,3,4,0,1.
    for (int i = 0; i < count; ++i)
        row.entry.symbols[static_cast<size_t>(i)] = static_cast<uint8_t>(i % pairs);
    return row;
}

} // namespace

// Each test gets a fresh main window and registration dialog from init(), starts its own simulator
// through startSim(), and cleanup() destroys the window before the simulator.
class TestGuiRegister : public QObject
{
    Q_OBJECT

private:
    // Shared by every test of this object; it holds Q.ini and flash.Csv, so the flash file is
    // removed before each simulator start.
    QTemporaryDir m_dir;
    // Null until startSim(); sim() dereferences it, so a test must call startSim() first.
    std::unique_ptr<SimProcess> m_sim;
    // Sole owner of the main window, because init() turns off delete-on-close;
    // closingTheWindowDuringARunWaitsForIt releases it and lets the close delete it.
    std::unique_ptr<TfrmMain> m_window;
    // The registration dialog made with the main window; not owned here.
    TfrmTws *m_tws = nullptr;
    // Every box the code raises, in order, filled by the recorder installed in init(); lastBox()
    // reads the newest.
    QList<ui::MessageRequest> m_boxes;
    QString m_flashOut;

    TfrmMain &window() { return *m_window; }
    LearnTableModel &model() { return *m_window->tableModel(); }
    SimProcess &sim() { return *m_sim; }

    // Appends the erase time and the flash output path after the caller's own arguments, then
    // launches the simulator.
    void startSim(QStringList arguments = {})
    {
        m_flashOut = m_dir.filePath(QStringLiteral("flash.Csv"));
        // Removing the old file lets the QFile::exists wait in rowsGoOutAsTheBoardExpectsThem see
        // only the file written by this test's simulator.
        QFile::remove(m_flashOut);
        arguments << QStringLiteral("--erase-ms") << QStringLiteral("20")
                  << QStringLiteral("--flash-out") << m_flashOut;
        m_sim = std::make_unique<SimProcess>(arguments);
    }
    // Points the TCP settings at the simulator's port, opens the link and waits for it to connect.
    void connectToSim()
    {
        const quint16 port = sim().port();
        // A zero port means the simulator is not listening, so connecting would be pointless.
        QVERIFY(port != 0);
        window().settings().tcp.Host = "127.0.0.1";
        window().settings().tcp.Port = port;
        window().link()->SetTcpConnection(true);
        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kWaitMs);
        // Waiting for "T" makes sure the connect-time commands are already logged, so a mark taken
        // after this call leaves them out.
        QVERIFY(sim().waitForCommand(QStringLiteral("T")));
    }
    // Clicks "Q-MX5-Ether に登録", then "登録実行" in the dialog; returns when the dialog has
    // closed. `duringRun` runs inside the run for every command it sends.
    void registerTable(const std::function<void(const QString &)> &duringRun = {})
    {
        registerTableOf(window(), duringRun);
    }
    // The registration dialog runs modally inside btnTableWriteClick, so its execute button is
    // clicked from a zero-delay timer that only fires once that modal loop is running.
    void registerTableOf(TfrmMain &w, const std::function<void(const QString &)> &duringRun)
    {
        QMetaObject::Connection hook;
        // The hook sees every command the link sends during the run and is dropped right after the
        // dialog returns, so later commands of the test do not reach it.
        if (duringRun)
            hook = connect(w.link(), &BoardLink::commandSent, this, duringRun);
        // The timer's context is the dialog, so the click is dropped if the dialog is gone before
        // it fires.
        QTimer::singleShot(0, m_tws, [this] { m_tws->btnExecuteClick(); });
        w.btnTableWriteClick();
        disconnect(hook);
    }
    // The code itself: the symbols past the count are framing, not part of it.
    static bool sameCode(const LearnEntry &a, const LearnEntry &b)
    {
        // Carrier, count, repeat and both width arrays must match in full; only the symbols are
        // compared up to the count.
        if (a.carrier != b.carrier || a.dataCount != b.dataCount || a.repeat != b.repeat ||
            a.hiWidth != b.hiWidth || a.wiWidth != b.wiWidth)
            return false;
        // Both counts are already known to be equal here; for a count of 7 only symbols 0 to 6 are
        // compared, leaving out the repeated pad symbol.
        const auto count = static_cast<size_t>(a.dataCount);
        return std::equal(a.symbols.begin(), a.symbols.begin() + static_cast<long>(count),
                          b.symbols.begin());
    }
    // Returns an empty string when no box was raised, so a comparison fails instead of reading
    // past an empty list.
    QString lastBox() const { return m_boxes.isEmpty() ? QString() : m_boxes.last().text; }
    LearnTable flashTable()
    {
        // A table file that does not load yields an empty table, which then fails the row-by-row
        // comparison.
        const TableReadResult flash = ReadTableFile(m_flashOut.toStdString(), false);
        return flash.loaded() ? flash.table : LearnTable{};
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Installs the box recorder that fills m_boxes for this test.
        qmx::testing::recordBoxes(m_boxes);
        const ToolWindows windows = createToolWindows(m_dir.filePath(QStringLiteral("Q.ini")));
        // Without this, closing the window would delete it under the unique_ptr.
        windows.main->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window.reset(windows.main);
        m_tws = windows.frmTws;
        m_window->show();
    }
    // The window goes first, while the simulator it may still be linked to is still running;
    // clearing the answerer removes the recorder for the next test.
    void cleanup()
    {
        m_window.reset();
        m_sim.reset();
        ui::setMessageAnswerer({});
    }

    // An empty table still opens the mode and erases before closing it: the run must send exactly
    // KZN:on, Fe:7 and KZN:off, with no row stores.
    void allBlankTableOpensErasesAndCloses()
    {
        startSim();
        connectToSim();
        // Everything logged before this mark belongs to connecting and is left out of the
        // comparison.
        const qsizetype mark = sim().lines().size();
        registerTable();
        QCOMPARE(lastBox(), kDone);
        // The run can return before the simulator has logged its last command, so the list is read
        // only once KZN:off has arrived.
        QVERIFY(sim().waitForCommand(QStringLiteral("KZN:off"), mark));
        QCOMPARE(sim().commands(mark),
                 (QStringList{QStringLiteral("KZN:on"), QStringLiteral("Fe:7"),
                              QStringLiteral("KZN:off")}));
        // After the run the link must be back out of registration.
        QCOMPARE(window().link()->registrationState(), int(kNoRegistration));
        QVERIFY(!m_tws->isVisible());
    }

    void rowsGoOutAsTheBoardExpectsThem()
    {
        startSim();
        // Rows 3, 5, 8 and 250 cover an odd symbol count, a full set of pairs, an empty symbol
        // list and a different carrier; the cursor starts on an empty row between them.
        model().setRow(3, learnedRow(5, 7));   // five pairs and the end mark; odd count
        model().setRow(5, learnedRow(16, 20)); // all sixteen pairs: no end mark
        model().setRow(8, learnedRow(2, 0));   // no symbols: a bare "Twd:"
        model().setRow(250, learnedRow(3, 4, 400));
        window().setCursor(6);
        connectToSim();
        QList<int> cursorRows;
        const qsizetype mark = sim().lines().size();
        // Twf: is the first command of each row, so the cursor is recorded once per filled row at
        // the moment its upload begins.
        registerTable([&](const QString &command) {
            if (command.startsWith(QLatin1String("Twf:")))
                cursorRows << window().cursorRow();
        });

        QCOMPARE(lastBox(), kDone);
        QCOMPARE(cursorRows, (QList<int>{3, 5, 8, 250})); // blank rows never hold the cursor
        QCOMPARE(m_tws->statusText(0), QStringLiteral("Tws:250"));
        // The cursor is left on row 1 after the run, not on row 6 where it started.
        QCOMPARE(window().cursorRow(), 1);
        QVERIFY(sim().waitForCommand(QStringLiteral("KZN:off"), mark));
        const QStringList sent = sim().commands(mark);
        // Walks back from a row's Tws: store to just after the previous store or the erase
        // command, and returns the commands in between without the store itself; row 3, the first
        // filled row, begins right after Fe:7.
        const auto rowCommands = [&](const QString &store) {
            const qsizetype end = sent.indexOf(store);
            qsizetype begin = end;
            while (begin > 0 && !sent.at(begin - 1).startsWith(u"Tws:") &&
                   sent.at(begin - 1) != QStringLiteral("Fe:7"))
                --begin;
            return sent.mid(begin, end - begin);
        };
        const QStringList row3 = rowCommands(QStringLiteral("Tws:003"));
        // Five pairs and one end-mark pair give six Twp: commands, the last with index 5 and zero
        // widths.
        QCOMPARE(row3.filter(QStringLiteral("Twp:")).size(), 6);
        QCOMPARE(row3.filter(QStringLiteral("Twp:")).last(), QStringLiteral("Twp:5:00000,000000"));
        QCOMPARE(row3.first(), QStringLiteral("Twf:000"));
        // Symbols 0,1,2,3,4,0,1 are seven digits; the odd count adds a copy of the last one to
        // make eight.
        QCOMPARE(row3.last(), QStringLiteral("Twd:01234011")); // the odd count repeats its last
        const QStringList row5 = rowCommands(QStringLiteral("Tws:005"));
        QCOMPARE(row5.filter(QStringLiteral("Twp:")).size(), 16);
        // Sixteen pairs leave no room for an end mark, so the last Twp: is pair F with widths 515
        // and 1150.
        QCOMPARE(row5.filter(QStringLiteral("Twp:")).last(), QStringLiteral("Twp:F:00515,001150"));
        QCOMPARE(rowCommands(QStringLiteral("Tws:008")).last(), QStringLiteral("Twd:"));
        QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^Tws:"))),
                 (QStringList{QStringLiteral("Tws:003"), QStringLiteral("Tws:005"),
                              QStringLiteral("Tws:008"), QStringLiteral("Tws:250")}));
        QCOMPARE(sent.last(), QStringLiteral("KZN:off"));

        // The board now holds exactly the table's filled rows.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_flashOut), kWaitMs);
        // The simulator writes its flash table only after the run, hence the wait for the file
        // first.
        const LearnTable flash = flashTable();
        // Every row from 1 to kRows is checked, so a row written where the table is blank fails
        // too.
        for (int r = 1; r <= LearnTable::kRows; ++r) {
            QCOMPARE(flash.row(r).isBlank(), model().row(r).isBlank());
            if (!model().row(r).isBlank())
                QVERIFY2(sameCode(flash.row(r).entry, model().row(r).entry),
                         qPrintable(QString::number(r)));
        }
    }

    // The simulator runs but the window never connects: the button must only show the
    // connect-first box, and the simulator must log no command.
    void withoutLinkNothingIsSent()
    {
        startSim();
        sim().port();
        window().btnTableWriteClick();
        QCOMPARE(lastBox(), QStringLiteral("Q-MX5-Etherに接続して下さい"));
        QVERIFY(!m_tws->isVisible());
        QVERIFY(sim().commands().isEmpty());
    }

    void aSilentBoardIsReportedAsAFailure_data()
    {
        // silent is the command the simulator leaves unanswered, closesMode whether KZN:off still
        // follows, and stored how many of rows 2, 4 and 6 were stored before it.
        QTest::addColumn<QString>("silent");
        QTest::addColumn<bool>("closesMode");
        QTest::addColumn<int>("stored");
        QTest::newRow("KZN:on") << "KZN:on" << false << 0;
        QTest::newRow("Fe:7") << "Fe:7" << true << 0;
        // Rows 2 and 4 are filled, so row 2 is stored before the store of row 4 goes unanswered:
        // one stored row.
        QTest::newRow("one Tws") << "Tws:004" << true << 1;
    }

    void aSilentBoardIsReportedAsAFailure()
    {
        QFETCH(QString, silent);
        QFETCH(bool, closesMode);
        QFETCH(int, stored);
        startSim({QStringLiteral("--ignore"), silent});
        model().setRow(2, learnedRow(3, 6));
        model().setRow(4, learnedRow(3, 6));
        model().setRow(6, learnedRow(3, 6));
        connectToSim();
        const qsizetype mark = sim().lines().size();
        registerTable();

        // The failure box must name the unanswered command and the number of rows stored.
        QVERIFY2(lastBox().contains(QStringLiteral("登録できませんでした")), qPrintable(lastBox()));
        QVERIFY2(lastBox().contains(silent), qPrintable(lastBox()));
        QVERIFY(lastBox().contains(QStringLiteral("登録済み: %1 行").arg(stored)));
        QCOMPARE(m_boxes.last().icon, QMessageBox::Critical);
        if (closesMode)
            QVERIFY(sim().waitForCommand(QStringLiteral("KZN:off"), mark));
        else
            QVERIFY(!sim().waitForCommand(QStringLiteral("KZN:off"), mark, 300));
        // Nothing after the silent command but the closing "KZN:off".
        const QStringList sent = sim().commands(mark);
        // Everything after the unanswered command: only KZN:off when the mode is closed, otherwise
        // nothing.
        QCOMPARE(sent.mid(sent.indexOf(silent) + 1),
                 closesMode ? QStringList{QStringLiteral("KZN:off")} : QStringList());
        QCOMPARE(window().link()->registrationState(), int(kNoRegistration));
    }

    void aBoardErrorIsReportedWithItsText()
    {
        // Without its symbols the board refuses to store the row.
        startSim({QStringLiteral("--ignore"), QStringLiteral("Twd:")});
        // Row 2's store fails, so the run must stop and row 3's store must never be sent.
        model().setRow(2, learnedRow(3, 6));
        model().setRow(3, learnedRow(3, 6));
        connectToSim();
        const qsizetype mark = sim().lines().size();
        registerTable();
        // The box names the refused store and carries the board's error text.
        QVERIFY2(lastBox().contains(QStringLiteral("「Tws:002」")), qPrintable(lastBox()));
        QVERIFY2(lastBox().contains(QStringLiteral("error")), qPrintable(lastBox()));
        QVERIFY(sim().waitForCommand(QStringLiteral("KZN:off"), mark));
        QVERIFY(!sim().commands(mark).contains(QStringLiteral("Tws:003")));
    }

    void cancelStopsAfterTheCurrentRowWhileTheDialogWaits()
    {
        // Every answer comes 150 ms late, one after the other, so a row's store answer comes
        // about 1.4 s after its command: the cancel lands inside that wait.
        startSim({QStringLiteral("--reply-delay"), QStringLiteral("150")});
        // Four rows, so a cancel during row 2 leaves rows 3 and 4 unsent.
        for (int r : {1, 2, 3, 4})
            model().setRow(r, learnedRow(2, 4));
        connectToSim();
        const qsizetype mark = sim().lines().size();
        bool cancelTakenDuringWait = false;
        registerTable([&](const QString &command) {
            if (command == QStringLiteral("Tws:002"))
                QTimer::singleShot(100, this, [&] {
                    // Records whether the run gate was still busy when Cancel was clicked, proving
                    // the cancel landed inside the wait.
                    cancelTakenDuringWait = window().link()->runGate().busy();
                    QTest::mouseClick(m_tws->findChild<QPushButton *>(QStringLiteral("btnCancel")),
                                      Qt::LeftButton);
                });
        });
        QVERIFY(cancelTakenDuringWait);
        QCOMPARE(lastBox(), kCancelled);
        QVERIFY(sim().waitForCommand(QStringLiteral("KZN:off"), mark));
        const QStringList stores = sim().commands(mark).filter(QStringLiteral("Tws:"));
        // Row 2, which was already in progress, still completes; nothing after it is stored.
        QCOMPARE(stores, (QStringList{QStringLiteral("Tws:001"), QStringLiteral("Tws:002")}));
    }

    void boardHangingUpEndsTheRunAtOnce()
    {
        // KZN:on, Fe:7 and two rows are answered; then the board hangs up.
        startSim({QStringLiteral("--drop-after"), QStringLiteral("5")});
        // Six rows, more than the run gets through before the board hangs up.
        for (int r = 1; r <= 6; ++r)
            model().setRow(r, learnedRow(2, 4));
        connectToSim(); // "Ver" and "T" are the first two answered commands
        registerTable();
        // The run ends with the lost-connection box, the link down and the dialog closed, without
        // waiting for the remaining rows.
        QVERIFY2(lastBox().contains(QStringLiteral("接続が切れました")), qPrintable(lastBox()));
        QVERIFY(!window().link()->TcpConnected());
        QVERIFY(!m_tws->isVisible());
    }

    void closingTheWindowDuringARunWaitsForIt()
    {
        startSim({QStringLiteral("--reply-delay"), QStringLiteral("150")});
        for (int r : {1, 2, 3})
            model().setRow(r, learnedRow(2, 4));
        connectToSim();
        const qsizetype mark = sim().lines().size();
        // Ownership moves to the window itself: with delete-on-close set, a close that goes
        // through deletes it, and the QPointer shows when that happens; cleanup() then has nothing
        // to reset.
        TfrmMain *w = m_window.release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TfrmMain> alive(w);
        bool closedAtOnce = true;
        registerTableOf(*w, [&](const QString &command) {
            if (command == QStringLiteral("Tws:001"))
                QTimer::singleShot(50, this, [&] { closedAtOnce = w->close(); });
        });
        // The close is refused while the run is going; the run is cancelled instead.
        QVERIFY(!closedAtOnce);
        QCOMPARE(lastBox(), kCancelled);
        // The window is deleted only after the run has ended.
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), kWaitMs);
        QVERIFY(sim().waitForCommand(QStringLiteral("KZN:off"), mark));
        // Only row 1, in progress when the close came, is stored.
        QCOMPARE(sim().commands(mark).filter(QStringLiteral("Tws:")),
                 QStringList{QStringLiteral("Tws:001")});
    }
};

QTEST_MAIN(TestGuiRegister)
#include "test_gui_register.moc"
