// The main window against a simulated board that misbehaves: answers cut into pieces, noise
// between lines, late answers, answers that stop halfway or never end their line, a board that
// hangs up in the middle, jittered or unlearnable captures. Each case checks the outcome the
// user must see and that every line the board sent reached the link's routing once, in order.
// Boxes are answered here and chimes counted.

#include "Q_main.h"
#include "Q_tws.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "learn_rows.h"
#include "learn_table_model.h"
#include "sent_log.h"
#include "table_file.h"
#include "tool_app.h"
#include "window_probe.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace qmx;
using namespace qmx::testing;

namespace {

constexpr int kWaitMs = 15000;

const QString kRefused = QStringLiteral("学習出来ません。");
const QString kLearned = QStringLiteral("学習完了しました。");
const QString kRegistered = QStringLiteral("登録完了しました。  ");
const QString kNotRegistered = QStringLiteral("登録できませんでした");
const QString kLinkLost = QStringLiteral("接続が切れました");

LearnRow codeRow(const std::string &comment)
{
    return qmx::testing::unknownCodeRow(comment);
}

bool hasArgument(const QStringList &arguments, const char *option)
{
    return arguments.contains(QString::fromLatin1(option));
}

} // namespace

class TestFaultsWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<TfrmMain> m_window;
    TfrmTws *m_tws = nullptr;
    QList<ui::MessageRequest> m_boxes;
    int m_chimes = 0;
    QStringList m_routed; // every line the link handed on, in order
    bool m_noise = false;
    QString m_flashOut;

    TfrmMain &window() { return *m_window; }
    LearnTableModel &model() { return *m_window->tableModel(); }
    SimProcess &sim() { return *m_sim; }
    QStringList logLines() { return qmx::testing::logLines(*m_window); }
    QStringList boxTexts() const { return qmx::testing::boxTexts(m_boxes); }

    void startSim(QStringList arguments)
    {
        m_noise = hasArgument(arguments, "--noise");
        m_flashOut = m_dir.filePath(QStringLiteral("flash.Csv"));
        QFile::remove(m_flashOut);
        arguments << QStringLiteral("--verbose") << QStringLiteral("--erase-ms")
                  << QStringLiteral("20") << QStringLiteral("--flash-out") << m_flashOut;
        m_sim = std::make_unique<SimProcess>(arguments);
    }

    /// Connects and waits until the greeting's "T" has been answered.
    void connectToSim()
    {
        const quint16 port = sim().port();
        QVERIFY(port != 0);
        window().settings().tcp.Host = "127.0.0.1";
        window().settings().tcp.Port = port;
        QSignalSpy modes(window().link(), &BoardLink::learningModeRequested);
        window().link()->SetTcpConnection(true);
        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(modes.size() == 1, kWaitMs);
    }
    /// Learning on, and the board's "Analyze Mode" taken.
    void learningOn()
    {
        QSignalSpy modes(window().link(), &BoardLink::learningModeRequested);
        QTest::mouseClick(window().findChild<QLabel *>(QStringLiteral("pnlAnalyze")),
                          Qt::LeftButton);
        QVERIFY(window().learningOn());
        QTRY_VERIFY_WITH_TIMEOUT(modes.size() == 1, kWaitMs);
    }
    /// Every answer line the board sent from its printed line `simMark` on reached the routing
    /// once and in order, from routed line `routedMark` on; noise lines come on top of them.
    void expectEveryLineOnce(qsizetype simMark, qsizetype routedMark,
                             SimProcess::Channel channel = SimProcess::Channel::Tcp)
    {
        const auto sent = [&] { return wholeLines(sentRecords(sim(), simMark, channel)); };
        const auto routed = [&] { return answerLines(m_routed.mid(routedMark), sent(), m_noise); };
        QTRY_COMPARE_WITH_TIMEOUT(routed(), sent(), kWaitMs);
        if (m_noise) {
            const QList<SentRecord> records = sentRecords(sim(), simMark, channel);
            QVERIFY(noiseBursts(records) > 0);
            // Each burst is a line of its own (or more than one): none was glued to an answer.
            QVERIFY(m_routed.size() - routedMark - routed().size() >= noiseBursts(records));
        }
    }
    /// Everything the simulator wrote from its printed line `simMark` on, line ends removed:
    /// what an unended answer and the text after it come to when the pieces routed are put
    /// together again.
    QByteArray sentText(qsizetype simMark)
    {
        QByteArray text;
        for (const SentRecord &record : sentRecords(sim(), simMark))
            text += record.bytes;
        return text.replace("\r\n", "");
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_chimes = 0;
        m_routed.clear();
        qmx::testing::recordBoxes(m_boxes);
        const ToolWindows windows = createToolWindows(m_dir.filePath(QStringLiteral("Q.ini")));
        windows.main->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window.reset(windows.main);
        m_tws = windows.frmTws;
        m_window->setChimeHook([this] { ++m_chimes; });
        connect(m_window->link(), &BoardLink::lineReceived, this,
                [this](const QString &line) { m_routed << line; });
        m_window->show();
    }
    void cleanup()
    {
        m_window.reset();
        m_sim.reset();
        ui::setMessageAnswerer({});
    }

    void learningThroughAFaultyStream_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QByteArray>("press");
        QTest::addColumn<bool>("taken");
        const QByteArray nec = "press NEC32-R 00FF12ED 1000";
        QTest::newRow("clean") << QStringList() << nec << true;
        QTest::newRow("cut into pieces") << QStringList{"--split", "7"} << nec << true;
        QTest::newRow("noise between lines") << QStringList{"--noise", "5"} << nec << true;
        QTest::newRow("pieces and noise")
            << QStringList{"--split", "3", "--noise", "11"} << nec << true;
        QTest::newRow("late") << QStringList{"--reply-delay", "300"} << nec << true;
        QTest::newRow("jitter 10 %") << QStringList{"--jitter", "10"} << nec << true;
        QTest::newRow("17 pulse shapes") << QStringList() << QByteArray("press-shapes 17") << false;
        QTest::newRow("17 pulse shapes in pieces and noise")
            << QStringList{"--split", "5", "--noise", "2"} << QByteArray("press-shapes 17")
            << false;
    }
    void learningThroughAFaultyStream()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QByteArray, press);
        QFETCH(bool, taken);
        startSim(simArgs);
        connectToSim();
        learningOn();
        const int row = window().cursorRow();
        const qsizetype simMark = sim().lines().size();
        const qsizetype routedMark = m_routed.size();
        sim().control(press);
        QTRY_VERIFY_WITH_TIMEOUT(m_boxes.size() + m_chimes > 0, kWaitMs);

        // What the tool's own learning makes of the lines the board sent.
        const QStringList sent = wholeLines(sentRecords(sim(), simMark));
        const std::vector<InProcessLearn> learned = learnInProcess(sent);
        QCOMPARE(learned.size(), size_t{1});
        if (taken) {
            QCOMPARE(m_chimes, 1);
            // Jitter may leave a single whole frame, which the box says makes it less sure.
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY2(m_boxes.front().text.startsWith(kLearned), qPrintable(m_boxes.front().text));
            QCOMPARE(learned.front().outcome.kind, LearnOutcome::Kind::Taken);
            QCOMPARE(model().row(row), learned.front().row);
            // The code itself survives jitter within the judge rates.
            QVERIFY2(model().row(row).result.starts_with("Tm:NEC32-R") &&
                         model().row(row).result.find("d:00FF 12ED") != std::string::npos,
                     model().row(row).result.c_str());
            QVERIFY(window().tableModified());
        } else {
            QCOMPARE(boxTexts(), QStringList{kRefused});
            QCOMPARE(learned.front().outcome.kind, LearnOutcome::Kind::Refused);
            QVERIFY(model().row(row).isBlank());
            QVERIFY(!window().tableModified());
            QCOMPARE(m_chimes, 0);
        }
        expectEveryLineOnce(simMark, routedMark);
    }

    void boardHangingUpInTheMiddleOfACapture()
    {
        // A held button whose whole frames repeat, some 6 KB in pieces of a few bytes every
        // few ms: the capture takes seconds to arrive, and the board goes away a little way
        // into it.
        startSim({QStringLiteral("--split"), QStringLiteral("1")});
        connectToSim();
        learningOn();
        const qsizetype routedMark = m_routed.size();
        const qsizetype simMark = sim().lines().size();
        sim().control("press NEC32-A 40BF12ED 1000\nsleep 200\ndrop");
        QTRY_VERIFY_WITH_TIMEOUT(!window().link()->TcpConnected(), kWaitMs);
        QVERIFY(sim().waitForLine([](const QString &l) { return l == u"disconnect"; }, simMark) >=
                0);
        QCOMPARE(window().statusText(TfrmMain::kStatusLink), QStringLiteral("Disconnect"));
        // Part of the capture came; nothing was learned from it, and nothing was asked.
        QVERIFY(m_routed.mid(routedMark).filter(QRegularExpression(QStringLiteral("^\\["))).size() >
                0);
        QVERIFY(model().row(1).isBlank());
        QVERIFY(!window().tableModified());
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_chimes, 0);
        expectEveryLineOnce(simMark, routedMark);

        // Connected again, the next press is learned as the tool's learning makes it of every
        // line received, the broken capture's included.
        const qsizetype allSince = 0;
        connectToSim();
        learningOn();
        sim().control("press NEC32-R 00FF12ED 1000");
        QTRY_COMPARE_WITH_TIMEOUT(m_chimes, 1, kWaitMs * 2);
        const std::vector<InProcessLearn> learned =
            learnInProcess(wholeLines(sentRecords(sim(), allSince)));
        QVERIFY(!learned.empty());
        QCOMPARE(model().row(window().cursorRow() - 1), learned.back().row);
    }

    void learningOverANoisySerialLineThenThePull()
    {
        const QString device = m_dir.filePath(QStringLiteral("ttyFaults"));
        startSim({QStringLiteral("--serial-link"), device, QStringLiteral("--noise"),
                  QStringLiteral("13")});
        QVERIFY(!sim().serialPath().isEmpty());
        window().settings().com.PortName = device.toStdString();
        window().link()->OpenSerialPort();
        QVERIFY(window().link()->ComOpen());
        const qsizetype routedMark = m_routed.size();
        learningOn();
        sim().control("press NEC32-R 00FF12ED 1000");
        QTRY_COMPARE_WITH_TIMEOUT(m_chimes, 1, kWaitMs);
        const std::vector<InProcessLearn> learned =
            learnInProcess(wholeLines(sentRecords(sim(), 0, SimProcess::Channel::Serial)));
        QCOMPARE(learned.size(), size_t{1});
        QCOMPARE(model().row(1), learned.front().row);
        QCOMPARE(boxTexts(), QStringList{kLearned});
        // The board has answered the re-arm: nothing is on its way when the adapter goes.
        QTRY_COMPARE_WITH_TIMEOUT(m_routed.count(QStringLiteral("Analyze Mode")), 2, kWaitMs);
        expectEveryLineOnce(0, routedMark, SimProcess::Channel::Serial);

        // The adapter goes: said once, learning off, the learned row stays.
        m_boxes.clear();
        sim().control("pull");
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kWaitMs);
        QVERIFY2(m_boxes.front().text.startsWith(device + QStringLiteral(" が閉じられました")),
                 qPrintable(m_boxes.front().text));
        QVERIFY(!window().learningOn());
        QVERIFY(!window().link()->ComOpen());
        QCOMPARE(model().row(1), learned.front().row);
        QTest::qWait(300);
        QCOMPARE(m_boxes.size(), 1);
        expectEveryLineOnce(0, routedMark, SimProcess::Channel::Serial);
    }

    void testTransmissionThroughFaults_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("expectedCommands");
        QTest::addColumn<bool>("staysConnected");
        const QStringList all{"Tp:1111",
                              "Twf:000",
                              "Twc:380",
                              "Twb:003",
                              "Twr:001",
                              "Twp:0:09000,013500",
                              "Twp:1:00560,001120",
                              "Twp:2:00560,002250",
                              "Twp:3:00000,000000",
                              "Twd:0122",
                              "Tf:003"};
        QTest::newRow("clean") << QStringList() << all << true;
        QTest::newRow("cut into pieces") << QStringList{"--split", "4"} << all << true;
        QTest::newRow("noise between lines") << QStringList{"--noise", "8"} << all << true;
        // Each answer comes after the wait for it has ended; they all still arrive.
        QTest::newRow("late") << QStringList{"--reply-delay", "450"} << all << true;
        QTest::newRow("never answers the output selection")
            << QStringList{"--ignore", "Tp:"} << all << true;
        QTest::newRow("half an answer") << QStringList{"--cut-reply", "Tp:"} << all << true;
        QTest::newRow("answer without line end")
            << QStringList{"--long-answer", "Tp:"} << all << true;
        // "Ver", "T" and "Tp:1111" are answered; then the board hangs up.
        QTest::newRow("hangs up") << QStringList{"--drop-after", "3"} << all.mid(0, 1) << false;
        QTest::newRow("hangs up halfway through an answer")
            << QStringList{"--cut-reply-hang-up", "Tp:"} << all.mid(0, 1) << false;
    }
    void testTransmissionThroughFaults()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, expectedCommands);
        QFETCH(bool, staysConnected);
        startSim(simArgs);
        model().setRow(1, codeRow("tv"));
        connectToSim();
        window().setCursor(1);
        const qsizetype simMark = sim().lines().size();
        const qsizetype routedMark = m_routed.size();
        window().btnTestClick(); // returns when the run is over

        QVERIFY(!window().link()->runGate().busy());
        QCOMPARE(window().link()->TcpConnected(), staysConnected);
        if (staysConnected) {
            QVERIFY(sim().waitForCommand(expectedCommands.last(), simMark));
            QCOMPARE(window().cursorRow(), 2);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                sim().waitForLine([](const QString &l) { return l == u"disconnect"; }, simMark) >=
                    0,
                kWaitMs);
        }
        QCOMPARE(sim().commands(simMark), expectedCommands);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts().join(u'|')));
        QCOMPARE(model().row(1), codeRow("tv"));
        QVERIFY(!window().tableModified());
        if (hasArgument(simArgs, "--long-answer") || hasArgument(simArgs, "--cut-reply")) {
            // The unended text runs into the next answer: nothing of either is lost.
            QTRY_COMPARE_WITH_TIMEOUT(m_routed.mid(routedMark).join(QString()).toLatin1(),
                                      sentText(simMark), kWaitMs);
            for (const QString &line : m_routed.mid(routedMark))
                QVERIFY(line.size() <= 256);
        } else {
            expectEveryLineOnce(simMark, routedMark);
        }
    }

    void registrationThroughFaults_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QByteArray>("afterConnect"); // a control command for the simulator
        QTest::addColumn<QString>("failedAt");        // empty: completed
        QTest::addColumn<int>("stored");              // rows the box says are stored
        QTest::addColumn<int>("stores");              // store commands the board received
        QTest::newRow("cut into pieces")
            << QStringList{"--split", "9"} << QByteArray() << QString() << 3 << 3;
        QTest::newRow("noise between lines")
            << QStringList{"--noise", "4"} << QByteArray() << QString() << 3 << 3;
        QTest::newRow("pieces and noise")
            << QStringList{"--split", "2", "--noise", "6"} << QByteArray() << QString() << 3 << 3;
        QTest::newRow("late, within the waits")
            << QStringList() << QByteArray("delay 100") << QString() << 3 << 3;
        QTest::newRow("late, beyond the first wait")
            << QStringList() << QByteArray("delay 2500") << "「KZN:on」" << 0 << 0;
        QTest::newRow("half an answer")
            << QStringList{"--cut-reply", "KZN:on"} << QByteArray() << "「KZN:on」" << 0 << 0;
        QTest::newRow("store answer without line end")
            << QStringList{"--long-answer", "Tws:004"} << QByteArray() << "「Tws:004」" << 1 << 2;
        // "Ver", "T", "KZN:on" and "Fe:7" are answered.
        QTest::newRow("hangs up") << QStringList{"--drop-after", "4"} << QByteArray() << kLinkLost
                                  << 0 << 0;
        QTest::newRow("hangs up halfway through the erase answer")
            << QStringList{"--cut-reply-hang-up", "Fe:7"} << QByteArray() << kLinkLost << 0 << 0;
        // Half of "Tws:004 Stored" begins like the answer: it must not count as one.
        QTest::newRow("hangs up halfway through a store answer")
            << QStringList{"--cut-reply-hang-up", "Tws:004"} << QByteArray() << kLinkLost << 1 << 2;
    }
    void registrationThroughFaults()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QByteArray, afterConnect);
        QFETCH(QString, failedAt);
        QFETCH(int, stored);
        QFETCH(int, stores);
        startSim(simArgs);
        for (int r : {2, 4, 6})
            model().setRow(r, codeRow("row " + std::to_string(r)));
        const LearnTable before = model().table();
        connectToSim();
        if (!afterConnect.isEmpty())
            sim().control(afterConnect);
        const qsizetype simMark = sim().lines().size();
        const qsizetype routedMark = m_routed.size();
        QTimer::singleShot(0, m_tws, [this] { m_tws->btnExecuteClick(); });
        window().btnTableWriteClick(); // returns when the dialog has closed

        QCOMPARE(m_boxes.size(), 1);
        if (failedAt.isEmpty()) {
            QCOMPARE(m_boxes.last().text, kRegistered);
        } else {
            QVERIFY2(m_boxes.last().text.contains(failedAt), qPrintable(m_boxes.last().text));
            QVERIFY2(m_boxes.last().text.contains(QStringLiteral("登録済み: %1 行").arg(stored)),
                     qPrintable(m_boxes.last().text));
        }
        QVERIFY(!m_tws->isVisible());
        QCOMPARE(window().link()->registrationState(), int(kNoRegistration));
        // The window's own table is what it was.
        QVERIFY(model().table() == before);
        QCOMPARE(sim().commands(simMark).filter(QRegularExpression(QStringLiteral("^Tws:"))).size(),
                 stores);
        if (failedAt.isEmpty()) {
            // The board holds the rows.
            QVERIFY(sim().waitForCommand(QStringLiteral("KZN:off"), simMark));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_flashOut), kWaitMs);
            const TableReadResult flash = ReadTableFile(m_flashOut.toStdString(), false);
            QVERIFY(flash.loaded());
            for (int r : {2, 4, 6})
                QCOMPARE(flash.table.row(r).entry.hiWidth, before.row(r).entry.hiWidth);
            QCOMPARE(flash.table.filledRowCount(), 3);
        }
        if (!hasArgument(simArgs, "--long-answer") && !hasArgument(simArgs, "--cut-reply"))
            expectEveryLineOnce(simMark, routedMark);
    }

    void answerWithoutLineEndIsShownInPiecesAndRunsIntoTheNext()
    {
        startSim({QStringLiteral("--long-answer"), QStringLiteral("Mode?")});
        connectToSim();
        const qsizetype simMark = sim().lines().size();
        const qsizetype routedMark = m_routed.size();
        window().link()->SendCommand(QStringLiteral("Mode?"));
        QVERIFY(sim().waitForLine([](const QString &l) { return l.startsWith(u"fault: "); }) >= 0);
        // Whole pieces of 256 characters come at once; the rest waits for a line end.
        QTRY_COMPARE_WITH_TIMEOUT(m_routed.size() - routedMark, qsizetype{10000 / 256}, kWaitMs);
        window().link()->SendCommand(QStringLiteral("Ver"));
        QTRY_VERIFY_WITH_TIMEOUT(m_routed.last() == QStringLiteral("Mode:Trans"), kWaitMs);

        QTRY_COMPARE_WITH_TIMEOUT(m_routed.mid(routedMark).join(QString()).toLatin1(),
                                  sentText(simMark), kWaitMs);
        QVERIFY(m_routed.at(routedMark + 10000 / 256)
                    .endsWith(u"Q-MX5-Ether Ver 1.00 (simulated "
                              u"board)"));
        QVERIFY(window().link()->TcpConnected());
        QVERIFY(m_boxes.isEmpty());
    }

    void halfAnAnswerBeforeTheBoardHangsUpIsShownButNotTaken_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("half");
        QTest::newRow("the version")
            << QStringLiteral("Ver") << QStringLiteral("Q-MX5-Ether Ver 1.00 (simu");
        QTest::newRow("the answer to learning on")
            << QStringLiteral("A") << QStringLiteral("Analyze");
    }
    void halfAnAnswerBeforeTheBoardHangsUpIsShownButNotTaken()
    {
        QFETCH(QString, command);
        QFETCH(QString, half);
        startSim({QStringLiteral("--cut-reply-hang-up"), command});
        const quint16 port = sim().port();
        window().settings().tcp.Host = "127.0.0.1";
        window().settings().tcp.Port = port;
        QSignalSpy modes(window().link(), &BoardLink::learningModeRequested);
        window().link()->SetTcpConnection(true); // greets with "Ver", "T"
        if (command == u"A") {
            QTRY_VERIFY_WITH_TIMEOUT(modes.size() == 1, kWaitMs);
            QTest::mouseClick(window().findChild<QLabel *>(QStringLiteral("pnlAnalyze")),
                              Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            sim().waitForLine([](const QString &l) { return l == u"disconnect"; }) >= 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!window().link()->TcpConnected(), kWaitMs);
        const QList<SentRecord> records = sentRecords(sim());
        QCOMPARE(records.last().bytes, half.toLatin1());
        // Shown in the log as the board's last words; not routed as a line, so it answers no
        // wait and switches nothing.
        QTRY_VERIFY_WITH_TIMEOUT(logLines().contains(half), kWaitMs);
        QCOMPARE(m_routed, wholeLines(records));
        QCOMPARE(modes.size(), command == u"A" ? 1 : 0);
        QVERIFY(m_boxes.isEmpty());
    }
};

QTEST_MAIN(TestFaultsWindow)
#include "test_faults_window.moc"
