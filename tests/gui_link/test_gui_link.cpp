// The main window's connection to the board, against qmx5-sim on a free loopback port: the
// greeting, answers reaching the log, the log's limit, TCP segments cut anywhere, bursts far
// larger than one read, the board hanging up and a refused connection.

#include "Q_main.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "learn_table_model.h"
#include "sim_process.h"
#include "window_probe.h"

#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace qmx;
using qmx::testing::SimProcess;

namespace {
constexpr int kWaitMs = 15000;
}

class TestGuiLink : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TfrmMain> m_window;
    QList<ui::MessageRequest> m_boxes;

    TfrmMain &window() { return *m_window; }
    QToolButton *connectButton()
    {
        return m_window->findChild<QToolButton *>(QStringLiteral("btnConnect"));
    }
    QPlainTextEdit *memo()
    {
        return m_window->findChild<QPlainTextEdit *>(QStringLiteral("memoRecv"));
    }
    QStringList logLines() { return qmx::testing::logLines(*m_window); }

    void connectTo(quint16 port)
    {
        window().settings().tcp.Host = "127.0.0.1";
        window().settings().tcp.Port = port;
        QTest::mouseClick(connectButton(), Qt::LeftButton);
    }

    /// The answer lines the simulator sent (its --verbose "tx:" log), without CR LF.
    static QStringList sentLines(SimProcess &sim)
    {
        QStringList out;
        for (QString line : sim.lines())
            if (line.startsWith(u"tx: ") && line.endsWith(u"<0D><0A>"))
                out << line.mid(4).chopped(8).replace(QStringLiteral("<3C>"), QStringLiteral("<"));
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        qmx::testing::recordBoxes(m_boxes);
        m_window = std::make_unique<TfrmMain>(m_dir.filePath(QStringLiteral("QMX5E.ini")));
        m_window->show();
    }

    void cleanup()
    {
        m_window.reset();
        ui::setMessageAnswerer({});
    }

    void connectGreetsTheBoardAndAnswersReachTheLog()
    {
        SimProcess sim({QStringLiteral("--verbose")});
        const quint16 port = sim.port();
        QVERIFY(port != 0);
        connectTo(port);

        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kWaitMs);
        QCOMPARE(connectButton()->text(), QStringLiteral("接続中"));
        QCOMPARE(window().statusText(TfrmMain::kStatusLink), QStringLiteral("Connect: 127.0.0.1"));
        // Exactly the two greeting frames, each with the default CR LF.
        QVERIFY(sim.waitForLine([](const QString &l) { return l == u"rx: T<0D><0A>"; }) >= 0);
        QStringList received;
        for (const QString &line : sim.lines())
            if (line.startsWith(u"rx: "))
                received << line;
        QCOMPARE(received,
                 (QStringList{QStringLiteral("rx: Ver<0D><0A>"), QStringLiteral("rx: T<0D><0A>")}));

        // The version answer is logged; "Trans Mode" switches learning instead of being logged.
        QTRY_VERIFY_WITH_TIMEOUT(!logLines().isEmpty(), kWaitMs);
        const QStringList sent = sentLines(sim);
        QVERIFY(sent.contains(QStringLiteral("Trans Mode")));
        QTRY_COMPARE_WITH_TIMEOUT(logLines().size(), int(sent.size() - 1), kWaitMs);
        for (const QString &line : logLines())
            QVERIFY2(sent.contains(line), qPrintable(line));
        QVERIFY(m_boxes.isEmpty());
    }

    void segmentsCutAnywhereArriveAsWholeLines()
    {
        SimProcess sim(
            {QStringLiteral("--verbose"), QStringLiteral("--split"), QStringLiteral("7")});
        connectTo(sim.port());
        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kWaitMs);
        for (const char *command : {"Ver", "Mode?", "Version", "Mode?"})
            window().link()->TcpSend(QString::fromLatin1(command));

        // Every answer line that is not a mode switch shows in the log exactly as it was sent.
        auto expected = [&sim] {
            QStringList lines = sentLines(sim);
            lines.removeAll(QStringLiteral("Trans Mode"));
            return lines;
        };
        QTRY_VERIFY_WITH_TIMEOUT(expected().size() >= 7 && logLines() == expected(), kWaitMs);
    }

    void aBurstLargerThanOneReadArrivesWhole()
    {
        SimProcess sim;
        connectTo(sim.port());
        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kWaitMs);
        window().pnlAnalyzeClick();
        QTRY_VERIFY_WITH_TIMEOUT(window().learningOn(), kWaitMs);
        QVERIFY(sim.waitForLine([](const QString &l) { return l == u"rx: A<0D><0A>"; }) >= 0);

        // A held button whose whole frames repeat: over three hundred report lines, several
        // kilobytes, sent in one go. The row is filled only if the "Ave." line behind them came.
        const int row = window().cursorRow();
        sim.control("press NEC32-A 40BF12ED 1000");
        QVERIFY(sim.waitForLine([](const QString &l) { return l.startsWith(u"press: "); }) >= 0);
        const qsizetype pressLine =
            sim.waitForLine([](const QString &l) { return l.startsWith(u"press: "); });
        const QString sentCount = sim.lines().at(pressLine);
        QVERIFY2(sentCount.section(QLatin1Char(' '), 1, 1).toInt() > 250, qPrintable(sentCount));
        QTRY_VERIFY_WITH_TIMEOUT(!window().tableModel()->table().row(row).result.empty(), kWaitMs);
        const LearnRow &learned = window().tableModel()->table().row(row);
        QCOMPARE(QString::fromStdString(learned.carry), QStringLiteral("38.0kHz"));
        QVERIFY2(QString::fromStdString(learned.result).contains(u"d:40BF 12ED"),
                 learned.result.c_str());
    }

    void theLogEmptiesItselfPastItsLimit()
    {
        SimProcess sim;
        connectTo(sim.port());
        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!logLines().isEmpty(), kWaitMs);

        // 1001 lines are kept; the next received line empties the log first.
        memo()->clear();
        for (int i = 0; i < 1001; ++i)
            memo()->appendPlainText(QStringLiteral("filler %1").arg(i));
        QCOMPARE(memo()->document()->blockCount(), 1001);
        window().link()->TcpSend(QStringLiteral("Mode?"));
        QTRY_COMPARE_WITH_TIMEOUT(memo()->document()->blockCount(), 1, kWaitMs);
        QVERIFY(!logLines().constFirst().startsWith(u"filler"));
    }

    void theBoardHangingUpShowsDisconnectWithoutABox()
    {
        SimProcess sim;
        connectTo(sim.port());
        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kWaitMs);

        sim.control("drop");
        QTRY_VERIFY_WITH_TIMEOUT(!window().link()->TcpConnected(), kWaitMs);
        QCOMPARE(window().statusText(TfrmMain::kStatusLink), QStringLiteral("Disconnect"));
        QCOMPARE(connectButton()->text(), QStringLiteral("接続"));
        QVERIFY(m_boxes.isEmpty());
    }

    void aRefusedConnectionShowsSocketError()
    {
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        connectTo(closedPort);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kWaitMs);
        QCOMPARE(m_boxes[0].text, QStringLiteral("Socket Error!"));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Warning"));
        QVERIFY(!window().link()->TcpConnected());
        QCOMPARE(connectButton()->text(), QStringLiteral("接続"));
    }
};

QTEST_MAIN(TestGuiLink)
#include "test_gui_link.moc"
