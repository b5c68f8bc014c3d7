#include "board_link.h"
#include "fake_board.h"
#include "link_status_spy.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

using qmx::BoardLink;

namespace {

// Waits until `spy` holds at least `count` signals.
bool waitForCount(QSignalSpy &spy, qsizetype count, int timeoutMs = 5000)
{
    while (spy.count() < count) {
        if (!spy.wait(timeoutMs))
            return false;
    }
    return true;
}

QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts << arguments.at(0).toString();
    return texts;
}

} // namespace

class TestBoardLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectGreetsWithVerAndT_data();
    void connectGreetsWithVerAndT();
    void linesAreRoutedByTheirBeginning();
    void lineSplitAcrossSegmentsArrivesWhole();
    void burstBeyondReceiveAreaArrivesWholeAndInOrder();
    void waitForReplyEndsOnALine();
    void waitForReplyTimesOutAndKeepsEventsRunning();
    void waitForReplyReturnsAtOnceWhenFlagAlreadySet();
    void sendCommandClearsTheFlagOnlyWhenConnected();
    void boardClosingGivesDisconnect();
    void userCloseGivesDisconnect();
    void refusedConnectionGivesSocketError();
    void portOutOfRangeGivesSocketError();
    void pendingAttemptReplacedByNewAddress();
    void addressChangeRefusedWhileConnected_data();
    void addressChangeRefusedWhileConnected();
    void hostComparedWithoutCase();
    void registrationOpeningRepliesOnly();
    void registrationWritingRepliesOnly();
    void downloadWindowTakesAllData();
    void downloadArmedConnectAndErrorsAreQuiet();

private:
    // Connects the link to the fake board and waits for the greeting to arrive.
    void connectToBoard();

    qmx::Settings m_settings;
    std::unique_ptr<FakeBoard> m_board;
    std::unique_ptr<BoardLink> m_link;
};

void TestBoardLink::init()
{
    m_settings = qmx::Settings();
    m_board = std::make_unique<FakeBoard>();
    QVERIFY(m_board->listening());
    m_settings.tcp.Host = "127.0.0.1";
    m_settings.tcp.Port = m_board->port();
    m_link = std::make_unique<BoardLink>(m_settings);
}

void TestBoardLink::cleanup()
{
    m_link.reset();
    m_board.reset();
}

void TestBoardLink::connectToBoard()
{
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(m_board->waitForClient());
    QVERIFY(waitForCount(connected, 1));
    QVERIFY(m_link->TcpConnected());
    QVERIFY(m_board->waitForBytes(QByteArray("Ver\r\nT\r\n").size()));
    m_board->received().clear();
}

void TestBoardLink::connectGreetsWithVerAndT_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("dlmt");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("defaults") << "NONE"
                              << "CRLF" << QByteArray("Ver\r\nT\r\n");
    QTest::newRow("STX ETX") << "STX"
                             << "ETX" << QByteArray("\x02Ver\x03\x02T\x03");
    QTest::newRow("CR") << "NONE"
                        << "CR" << QByteArray("Ver\rT\r");
    QTest::newRow("LF falls back") << "NONE"
                                   << "LF" << QByteArray("Ver\r\nT\r\n");
}

void TestBoardLink::connectGreetsWithVerAndT()
{
    QFETCH(QString, head);
    QFETCH(QString, dlmt);
    QFETCH(QByteArray, expected);
    m_settings.tcp.SendHead = head.toStdString();
    m_settings.tcp.SendDlmt = dlmt.toStdString();
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);

    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(!m_link->TcpConnected()); // connecting, not yet connected
    QVERIFY(m_board->waitForClient());
    QVERIFY(m_board->waitForBytes(expected.size()));

    QCOMPARE(m_board->received(), expected);
    QVERIFY(m_link->TcpConnected());
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).toBool(), true);
    QCOMPARE(linkStatuses(status), QStringList({"None", "Connected 127.0.0.1"}));
    QCOMPARE(messages.count(), 0);
}

void TestBoardLink::linesAreRoutedByTheirBeginning()
{
    connectToBoard();
    QSignalSpy log(m_link.get(), &BoardLink::logLine);
    QSignalSpy unlimited(m_link.get(), &BoardLink::logLineUnlimited);
    QSignalSpy wave(m_link.get(), &BoardLink::waveReport);
    QSignalSpy learn(m_link.get(), &BoardLink::learnReport);
    QSignalSpy learning(m_link.get(), &BoardLink::learningModeRequested);

    m_board->send("Ver 1.0\r\n[ 9000, 4500]\r\nAve. 380\r\nAnalyze Mode\r\n"
                  "Trans Mode now\r\n\x02OK\x03\r\nEnd\r\n");
    QVERIFY(waitForCount(log, 4));

    // ETX ends its line, so the CR LF after it makes a line of one space.
    QCOMPARE(firstArguments(log), QStringList({"Ver 1.0", "<STX>OK<ETX>", " ", "End"}));
    QCOMPARE(firstArguments(wave), QStringList({"[ 9000, 4500]"}));
    QCOMPARE(firstArguments(learn), QStringList({"Ave. 380"}));
    QCOMPARE(learning.count(), 2);
    QCOMPARE(learning.at(0).at(0).toBool(), true);
    QCOMPARE(learning.at(1).at(0).toBool(), false);
    QCOMPARE(unlimited.count(), 0);
    QVERIFY(m_link->ReplyFlag());
}

void TestBoardLink::lineSplitAcrossSegmentsArrivesWhole()
{
    connectToBoard();
    QSignalSpy log(m_link.get(), &BoardLink::logLine);
    QSignalSpy arrived(m_link->socket(), &QTcpSocket::readyRead);

    m_board->send("Hel");
    QVERIFY(arrived.wait());
    QCOMPARE(log.count(), 0);
    m_board->send("lo board\r\n");
    QVERIFY(waitForCount(log, 1));

    QCOMPARE(firstArguments(log), QStringList({"Hello board"}));
}

void TestBoardLink::burstBeyondReceiveAreaArrivesWholeAndInOrder()
{
    connectToBoard();
    QSignalSpy log(m_link.get(), &BoardLink::logLine);
    // About 64 KiB in one write: far more than one 4095-byte piece per notification, and a
    // line is cut at a piece boundary many times over.
    QByteArray burst;
    QStringList expected;
    for (int i = 0; i < 4000; ++i) {
        const QString line = QStringLiteral("Line %1 abcdef").arg(i, 5, 10, QLatin1Char('0'));
        expected << line;
        burst += line.toLatin1() + "\r\n";
    }
    QVERIFY(burst.size() > 4096 * 10);

    m_board->send(burst);
    QVERIFY(waitForCount(log, expected.size()));

    QCOMPARE(firstArguments(log), expected);
    QCOMPARE(m_link->socket()->bytesAvailable(), 0);
}

void TestBoardLink::waitForReplyEndsOnALine()
{
    connectToBoard();
    QSignalSpy log(m_link.get(), &BoardLink::logLine);
    m_link->SendCommand("Mode?");
    QVERIFY(!m_link->ReplyFlag());
    QVERIFY(m_board->waitForBytes(QByteArray("Mode?\r\n").size()));
    QTimer::singleShot(20, [this] { m_board->send("Trans Mode\r\n"); });

    QVERIFY(m_link->WaitForReply(5000));
    QVERIFY(m_link->ReplyFlag());
}

void TestBoardLink::waitForReplyTimesOutAndKeepsEventsRunning()
{
    connectToBoard();
    m_link->SendCommand("Mode?");
    bool timerRan = false;
    QObject context;
    QTimer::singleShot(10, &context, [&timerRan] { timerRan = true; });

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_link->WaitForReply(150));

    QVERIFY(clock.elapsed() >= 150);
    QVERIFY(timerRan);
    QVERIFY(!m_link->ReplyFlag());
}

void TestBoardLink::waitForReplyReturnsAtOnceWhenFlagAlreadySet()
{
    m_link->setReplyFlag(true);
    bool eventRan = false;
    // The timer is bound to a context on this stack, so it cannot fire after the test returns.
    QObject context;
    QTimer::singleShot(0, &context, [&eventRan] { eventRan = true; });

    QVERIFY(m_link->WaitForReply(60000));

    // Returning without running the event loop: the queued timer has not fired.
    QVERIFY(!eventRan);
}

void TestBoardLink::sendCommandClearsTheFlagOnlyWhenConnected()
{
    m_link->setReplyFlag(true);
    m_link->SendCommand("Ver");
    QVERIFY(m_link->ReplyFlag());
    m_link->TcpSend("Ver"); // not connected: nothing to write to, nothing happens

    connectToBoard();
    m_link->setReplyFlag(true);
    m_link->TcpSend("Raw");
    QVERIFY(m_link->ReplyFlag());
    m_link->SendCommand("Mode?");
    QVERIFY(!m_link->ReplyFlag());
    QVERIFY(m_board->waitForBytes(QByteArray("Raw\r\nMode?\r\n").size()));
    QCOMPARE(m_board->received(), QByteArray("Raw\r\nMode?\r\n"));
}

void TestBoardLink::boardClosingGivesDisconnect()
{
    connectToBoard();
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);

    m_board->peer()->close();
    QVERIFY(waitForCount(connected, 1));

    QCOMPARE(connected.at(0).at(0).toBool(), false);
    QVERIFY(!m_link->TcpConnected());
    QCOMPARE(linkStatuses(status), QStringList({"Disconnected"}));
    QCOMPARE(messages.count(), 0);
}

void TestBoardLink::userCloseGivesDisconnect()
{
    connectToBoard();
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    QSignalSpy peerGone(m_board->peer(), &QTcpSocket::disconnected);

    QVERIFY(m_link->SetTcpConnection(false));
    QVERIFY(waitForCount(connected, 1));

    QVERIFY(!m_link->TcpConnected());
    QCOMPARE(linkStatuses(status), QStringList({"None", "Disconnected"}));
    QVERIFY(peerGone.count() > 0 || peerGone.wait());
}

void TestBoardLink::refusedConnectionGivesSocketError()
{
    m_settings.tcp.Port = unusedLoopbackPort();
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);

    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(waitForCount(messages, 1));

    QCOMPARE(messages.at(0).at(0).toString(), QString("Socket Error!"));
    QCOMPARE(messages.at(0).at(1).toString(), QString("Warning"));
    QVERIFY(!m_link->TcpConnected());
    QCOMPARE(connected.count(), 0); // the button stays as it was
    QCOMPARE(linkStatuses(status), QStringList({"None"}));

    // The link is usable again afterwards.
    m_settings.tcp.Port = m_board->port();
    connectToBoard();
}

void TestBoardLink::portOutOfRangeGivesSocketError()
{
    m_settings.tcp.Port = 70000;
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);

    QVERIFY(m_link->SetTcpConnection(true));

    QCOMPARE(firstArguments(messages), QStringList({"Socket Error!"}));
    QVERIFY(!m_link->TcpConnected());
}

void TestBoardLink::pendingAttemptReplacedByNewAddress()
{
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    m_settings.tcp.Port = unusedLoopbackPort();
    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(m_link->socket()->state() != QAbstractSocket::UnconnectedState);

    m_settings.tcp.Port = m_board->port();
    QVERIFY(m_link->SetTcpConnection(true));

    QVERIFY(m_board->waitForClient());
    QVERIFY(m_board->waitForBytes(QByteArray("Ver\r\nT\r\n").size()));
    QVERIFY(m_link->TcpConnected());
    QCOMPARE(messages.count(), 0);
}

void TestBoardLink::addressChangeRefusedWhileConnected_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("portDelta");
    QTest::addColumn<bool>("refused");
    QTest::newRow("other port") << "127.0.0.1" << 1 << true;
    QTest::newRow("other host") << "127.0.0.2" << 0 << true;
    QTest::newRow("same address") << "127.0.0.1" << 0 << false;
}

void TestBoardLink::hostComparedWithoutCase()
{
    m_settings.tcp.Host = "localhost";
    connectToBoard();
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    m_settings.tcp.Host = "LocalHost";

    QVERIFY(m_link->SetTcpConnection(false));

    QVERIFY(waitForCount(connected, 1));
    QCOMPARE(messages.count(), 0);
}

void TestBoardLink::addressChangeRefusedWhileConnected()
{
    QFETCH(QString, host);
    QFETCH(int, portDelta);
    QFETCH(bool, refused);
    connectToBoard();
    const qmx::TcpSettings connectedTo = m_settings.tcp;
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);
    QSignalSpy connected(m_link.get(), &BoardLink::connectionChanged);
    m_settings.tcp.Host = host.toStdString();
    m_settings.tcp.Port = m_board->port() + portDelta;

    // Connecting elsewhere while connected is refused ...
    QCOMPARE(m_link->SetTcpConnection(true), !refused);
    if (refused) {
        QCOMPARE(firstArguments(messages), QStringList({"ソケットを使用中は値を変更できません"}));
        QCOMPARE(linkStatuses(status), QStringList({"None"}));
        QVERIFY(m_link->TcpConnected());
        // ... the settings name the board actually connected again ...
        QCOMPARE(m_settings.tcp.Host, connectedTo.Host);
        QCOMPARE(m_settings.tcp.Port, connectedTo.Port);
        // ... and the connection stays and still carries commands.
        m_link->SendCommand("Ver");
        QVERIFY(m_board->waitForBytes(QByteArray("Ver\r\n").size()));
        QCOMPARE(connected.count(), 0);
    } else {
        QCOMPARE(messages.count(), 0);
    }

    // Disconnecting always works, whatever the settings were changed to meanwhile.
    m_settings.tcp.Host = host.toStdString();
    m_settings.tcp.Port = m_board->port() + portDelta + 7;
    QVERIFY(m_link->SetTcpConnection(false));
    QVERIFY(waitForCount(connected, 1));
    QVERIFY(!m_link->TcpConnected());
    QCOMPARE(messages.count(), refused ? 1 : 0);
}

void TestBoardLink::registrationOpeningRepliesOnly()
{
    connectToBoard();
    m_link->setRegistrationState(qmx::kRegistrationOpening);
    QSignalSpy log(m_link.get(), &BoardLink::logLine);
    QSignalSpy unlimited(m_link.get(), &BoardLink::logLineUnlimited);
    QSignalSpy wave(m_link.get(), &BoardLink::waveReport);

    m_link->SendCommand("KZN:on");
    m_board->send("[ 100, 200]\r\nHello\r\n");
    QVERIFY(waitForCount(unlimited, 2));
    QVERIFY(!m_link->ReplyFlag());
    QCOMPARE(wave.count(), 0);

    m_board->send("Board KZN:on ok\r\n");
    QVERIFY(m_link->WaitForReply(5000));
    QCOMPARE(firstArguments(unlimited), QStringList({"[ 100, 200]", "Hello", "Board KZN:on ok"}));
    QCOMPARE(log.count(), 0);
}

void TestBoardLink::registrationWritingRepliesOnly()
{
    connectToBoard();
    m_link->setRegistrationState(qmx::kRegistrationWriting);
    QSignalSpy unlimited(m_link.get(), &BoardLink::logLineUnlimited);

    m_link->SendCommand("Tws:001");
    m_board->send("KZN:on\r\nAve. 380\r\n");
    QVERIFY(waitForCount(unlimited, 2));
    QVERIFY(!m_link->ReplyFlag());

    m_board->send("Tws:001 OK\r\n");
    QVERIFY(m_link->WaitForReply(5000));
    QCOMPARE(unlimited.count(), 3);
}

void TestBoardLink::downloadWindowTakesAllData()
{
    connectToBoard();
    QByteArray taken;
    connect(m_link.get(), &BoardLink::downloadDataReady,
            [&taken](QTcpSocket *socket) { taken += socket->readAll(); });
    QSignalSpy log(m_link.get(), &BoardLink::logLine);
    QSignalSpy ready(m_link.get(), &BoardLink::downloadDataReady);

    m_link->setDownloadWindowShown(true);
    m_board->send("Loader Ver\r\n");
    QVERIFY(ready.wait());
    QCOMPARE(taken, QByteArray("Loader Ver\r\n"));
    QCOMPARE(log.count(), 0);

    m_link->setDownloadWindowShown(false);
    m_board->send("Back\r\n");
    QVERIFY(waitForCount(log, 1));
    QCOMPARE(firstArguments(log), QStringList({"Back"}));
}

void TestBoardLink::downloadArmedConnectAndErrorsAreQuiet()
{
    m_link->setDownloadArmed(true);
    QSignalSpy downloadConnected(m_link.get(), &BoardLink::downloadConnected);
    QSignalSpy downloadDisconnected(m_link.get(), &BoardLink::downloadDisconnected);
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);

    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(m_board->waitForClient());
    QVERIFY(waitForCount(downloadConnected, 1));
    QVERIFY(m_link->TcpConnected());

    m_board->peer()->close();
    QVERIFY(waitForCount(downloadDisconnected, 1));
    QCOMPARE(linkStatuses(status).last(), QString("Disconnected"));
    // No greeting went out while the download owns the connection.
    QCOMPARE(m_board->received(), QByteArray());

    m_settings.tcp.Port = unusedLoopbackPort();
    QSignalSpy failed(m_link->socket(), &QTcpSocket::errorOccurred);
    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(waitForCount(failed, 1));
    QCOMPARE(messages.count(), 0);
    QVERIFY(!m_link->TcpConnected());
}

QTEST_GUILESS_MAIN(TestBoardLink)
#include "test_board_link.moc"
