// The serial channel of the link over a pseudo-terminal: the test holds the board's end (the
// master) and the link opens the slave as its serial device.

#include "board_link.h"
#include "fake_board.h"
#include "link_status_spy.h"
#include "pty_board.h"
#include "serial_channel.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <memory>

using qmx::BoardLink;

namespace {

// Long enough that a line handed on by the time-out cannot be mistaken for one cut at once,
// even on a loaded machine.
constexpr int kRecvToutMs = 400;

QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts << arguments.at(0).toString();
    return texts;
}

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openShowsThePortAndCloseClearsItOnce();
    void lineSettingsReachTheDevice_data();
    void lineSettingsReachTheDevice();
    void receiveDelimiters_data();
    void receiveDelimiters();
    void aPauseShorterThanTheTimeOutKeepsTheLine();
    void burstBeyondTheLongestLine();
    void serialLinesSetTheReplyFlagByTheSameRules();
    void modeLinesAreReportedNotDecided();
    void commandsGoOutOnBothChannels_data();
    void commandsGoOutOnBothChannels();
    void missingDeviceGivesInvalidHandle_data();
    void missingDeviceGivesInvalidHandle();
    void portInUseIsRefused();
    void lostDeviceIsReportedOnceAndEndsAWait();
    void closeWhileBytesArriveReturns();

private:
    void openPort();

    qmx::Settings m_settings;
    std::unique_ptr<PtyBoard> m_board;
    std::unique_ptr<BoardLink> m_link;
};

void TestSerialLink::init()
{
    m_settings = qmx::Settings();
    m_board = std::make_unique<PtyBoard>();
    QVERIFY(m_board->isOpen());
    m_settings.com.PortName = m_board->slavePath().toStdString();
    m_settings.com.RecvTout = kRecvToutMs;
    m_link = std::make_unique<BoardLink>(m_settings);
}

void TestSerialLink::cleanup()
{
    m_link.reset();
    m_board.reset();
}

void TestSerialLink::openPort()
{
    m_link->OpenSerialPort();
    QVERIFY(m_link->ComOpen());
    QVERIFY(m_link->linkOpen());
}

void TestSerialLink::openShowsThePortAndCloseClearsItOnce()
{
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);
    QSignalSpy open(m_link.get(), &BoardLink::serialOpenChanged);
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    openPort();
    QCOMPARE(linkStatuses(status), (QStringList{"None", "PortOpen " + m_board->slavePath()}));
    QCOMPARE(open.count(), 1);

    m_link->CloseSerialPort();
    QVERIFY(!m_link->ComOpen());
    QVERIFY(!m_link->linkOpen());
    QCOMPARE(linkStatuses(status),
             (QStringList{"None", "PortOpen " + m_board->slavePath(), "None"}));
    // A second close finds nothing to close and says nothing.
    m_link->CloseSerialPort();
    QCOMPARE(status.count(), 3);
    QCOMPARE(open.count(), 2);
    QCOMPARE(messages.count(), 0);
}

void TestSerialLink::lineSettingsReachTheDevice_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<unsigned>("speed");
    QTest::addColumn<bool>("twoStopBits");
    // A pseudo-terminal keeps the speed and the stop bits it is given (it forces 8 data bits
    // and no parity, whose choice the core's rules decide).
    QTest::newRow("stored 56000, kept") << 56000 << 1 << 56000u << false;
    QTest::newRow("115200") << 115200 << 1 << 115200u << false;
    QTest::newRow("76800") << 76800 << 2 << 76800u << true;
    QTest::newRow("300 is not offered") << 300 << 1 << 57600u << false;
    QTest::newRow("stop bits 0 mean two") << 9600 << 0 << 9600u << true;
}

void TestSerialLink::lineSettingsReachTheDevice()
{
    QFETCH(int, baudRate);
    QFETCH(int, stopBits);
    QFETCH(unsigned, speed);
    QFETCH(bool, twoStopBits);
    m_settings.com.BaudRate = baudRate;
    m_settings.com.StopBits = stopBits;
    openPort();
    // Line settings asked of the master are those of the slave, which the link set.
    termios2 line{};
    QCOMPARE(::ioctl(m_board->masterFd(), TCGETS2, &line), 0);
    QCOMPARE(line.c_ospeed, speed);
    QCOMPARE(line.c_ispeed, speed);
    QCOMPARE((line.c_cflag & CSTOPB) != 0, twoStopBits);
    QCOMPARE(line.c_cflag & CRTSCTS, 0u);
    QCOMPARE(line.c_iflag & (IXON | IXOFF), 0u);
    // The settings keep what was stored.
    QCOMPARE(m_settings.com.BaudRate, baudRate);
}

void TestSerialLink::receiveDelimiters_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("atOnce");
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<QStringList>("afterSilence");
    QTest::newRow("CRLF ends OK") << "CRLF" << QByteArray("OK\r\n") << QStringList{"OK"}
                                  << QByteArray() << QStringList{};
    QTest::newRow("CRLF alone is a space")
        << "CRLF" << QByteArray("\r\n") << QStringList{" "} << QByteArray() << QStringList{};
    QTest::newRow("CR: the LF waits for the time-out")
        << "CR" << QByteArray("OK\r\n") << QStringList{"OK 0Dh"} << QByteArray("\n")
        << QStringList{" 0Ah"};
    QTest::newRow("LF keeps the CR") << "LF" << QByteArray("OK\r\n") << QStringList{"OK 0Dh 0Ah"}
                                     << QByteArray() << QStringList{};
    QTest::newRow("ETX") << "ETX" << QByteArray("\x02Ver\x03Z") << QStringList{" 02h Ver 03h"}
                         << QByteArray("Z") << QStringList{"Z"};
    QTest::newRow("none: only the time-out ends a line")
        << "無し" << QByteArray("OK\r\nNG\r\n") << QStringList{} << QByteArray("OK\r\nNG\r\n")
        << QStringList{"OK 0Dh 0Ah NG 0Dh 0Ah"};
    QTest::newRow("Trans Mode with its CR is no mode line")
        << "CR" << QByteArray("Trans Mode\r") << QStringList{"Trans Mode 0Dh"} << QByteArray()
        << QStringList{};
}

void TestSerialLink::receiveDelimiters()
{
    QFETCH(QString, delimiter);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, atOnce);
    QFETCH(QByteArray, waiting);
    QFETCH(QStringList, afterSilence);
    m_settings.com.RecvDlmt = delimiter.toStdString();
    openPort();
    QSignalSpy lines(m_link.get(), &BoardLink::lineReceived);
    QSignalSpy logged(m_link.get(), &BoardLink::logLine);
    QSignalSpy learning(m_link.get(), &BoardLink::learningModeRequested);

    m_board->send(bytes);
    // Cut at once: the rest of the bytes waits for the time-out, which has not passed yet.
    QTRY_COMPARE(QByteArray::fromStdString(m_link->serialChannel()->pendingLine()), waiting);
    QTRY_COMPARE(firstArguments(lines), atOnce);
    QTRY_COMPARE_WITH_TIMEOUT(firstArguments(lines), atOnce + afterSilence, 5000);
    QVERIFY(m_link->serialChannel()->pendingLine().empty());
    // Every one of these lines is free text for the log.
    QCOMPARE(firstArguments(logged), atOnce + afterSilence);
    QCOMPARE(learning.count(), 0);
}

void TestSerialLink::aPauseShorterThanTheTimeOutKeepsTheLine()
{
    m_settings.com.RecvDlmt = "無し";
    openPort();
    QSignalSpy lines(m_link.get(), &BoardLink::lineReceived);
    m_board->send("AB");
    QTest::qWait(kRecvToutMs / 3);
    m_board->send("CD");
    QVERIFY(lines.wait(5000));
    QCOMPARE(firstArguments(lines), QStringList{"ABCD"});
    // Silence longer than the time-out ends the line; the next bytes start another.
    m_board->send("EF");
    QVERIFY(lines.wait(5000));
    QCOMPARE(firstArguments(lines), (QStringList{"ABCD", "EF"}));
}

void TestSerialLink::burstBeyondTheLongestLine()
{
    QByteArray burst;
    for (int i = 0; i < 5000; ++i)
        burst += static_cast<char>('a' + i % 26);
    openPort(); // CRLF: no delimiter in the burst
    QSignalSpy lines(m_link.get(), &BoardLink::lineReceived);
    m_board->send(burst);
    QVERIFY(lines.wait(5000));
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0).at(0).toString(), QString::fromLatin1(burst.left(4097)));
    QVERIFY(lines.wait(5000));
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.at(1).at(0).toString(), QString::fromLatin1(burst.mid(4097)));
}

void TestSerialLink::serialLinesSetTheReplyFlagByTheSameRules()
{
    openPort();
    m_link->setReplyFlag(true);
    m_link->SendCommand(QStringLiteral("Ver"));
    QVERIFY(!m_link->ReplyFlag()); // cleared for the answer to this command
    QVERIFY(m_board->waitForBytes(5));
    QCOMPARE(m_board->received(), QByteArray("Ver\r\n"));
    m_board->send("Q-MX5-Ether Ver 1.00\r\n");
    QVERIFY(m_link->WaitForReply(5000));

    // During a registration only its answers count, as over TCP: in the opening exchange
    // "KZN:on", while records are written a line that begins with a record key.
    QSignalSpy lines(m_link.get(), &BoardLink::lineReceived);
    m_link->setRegistrationState(qmx::kRegistrationOpening);
    m_link->SendCommand(QStringLiteral("KZN:on"));
    m_board->send("Trans Mode\r\n");
    QVERIFY(lines.wait(5000));
    QVERIFY(!m_link->ReplyFlag());
    m_board->send("KZN:on\r\n");
    QVERIFY(m_link->WaitForReply(5000));

    m_link->setRegistrationState(qmx::kRegistrationWriting);
    m_link->SendCommand(QStringLiteral("Tws:001"));
    m_board->send("KZN:on\r\n");
    QVERIFY(lines.wait(5000));
    QVERIFY(!m_link->ReplyFlag());
    m_board->send("Tws:001 Stored\r\n");
    QVERIFY(m_link->WaitForReply(5000));
}

// The link does not know whether learning is on: "Trans Mode" is reported for the learning
// owner to decide, "Analyze Mode" switches learning on.
void TestSerialLink::modeLinesAreReportedNotDecided()
{
    openPort();
    QSignalSpy trans(m_link.get(), &BoardLink::transModeReported);
    QSignalSpy learning(m_link.get(), &BoardLink::learningModeRequested);
    QSignalSpy lines(m_link.get(), &BoardLink::lineReceived);
    m_board->send("Trans Mode\r\nAnalyze Mode\r\nTrans Mode now\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(lines.count(), 3, 5000);
    QCOMPARE(trans.count(), 1);
    QCOMPARE(learning.count(), 1);
    QCOMPARE(learning.at(0).at(0).toBool(), true);
}

void TestSerialLink::commandsGoOutOnBothChannels_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("dlmt");
    QTest::addColumn<QByteArray>("serialFrame");
    QTest::newRow("defaults") << "無し"
                              << "CRLF" << QByteArray("Ver\r\n");
    QTest::newRow("STX ETX") << "STX"
                             << "ETX" << QByteArray("\x02Ver\x03");
    QTest::newRow("LF") << "NONE"
                        << "LF" << QByteArray("Ver\n");
    QTest::newRow("no delimiter") << "無し"
                                  << "無し" << QByteArray("Ver");
}

void TestSerialLink::commandsGoOutOnBothChannels()
{
    QFETCH(QString, head);
    QFETCH(QString, dlmt);
    QFETCH(QByteArray, serialFrame);
    FakeBoard tcpBoard;
    QVERIFY(tcpBoard.listening());
    m_settings.tcp.Host = "127.0.0.1";
    m_settings.tcp.Port = tcpBoard.port();
    m_settings.com.SendHead = head.toStdString();
    m_settings.com.SendDlmt = dlmt.toStdString();
    openPort();
    QVERIFY(m_link->SetTcpConnection(true));
    QVERIFY(tcpBoard.waitForClient());
    QTRY_VERIFY_WITH_TIMEOUT(m_link->TcpConnected(), 5000);
    // The greeting on connection went out on both channels too.
    QVERIFY(tcpBoard.waitForBytes(8));
    QVERIFY(m_board->waitForBytes(2 * serialFrame.size() - 2));
    tcpBoard.received().clear();
    m_board->received().clear();

    m_link->SendCommand(QStringLiteral("Ver"));
    QVERIFY(tcpBoard.waitForBytes(5));
    QVERIFY(m_board->waitForBytes(serialFrame.size()));
    QCOMPARE(tcpBoard.received(), QByteArray("Ver\r\n"));
    QCOMPARE(m_board->received(), serialFrame);

    // With the TCP connection gone a wait goes on while the serial port can still answer.
    QTimer::singleShot(0, [&] { tcpBoard.peer()->disconnectFromHost(); });
    QTimer::singleShot(200, [&] { m_board->send("Ver 1.00\r\n"); });
    m_link->SendCommand(QStringLiteral("Ver"));
    QVERIFY(m_link->WaitForReply(10000));
    QVERIFY(!m_link->TcpConnected());
}

void TestSerialLink::missingDeviceGivesInvalidHandle_data()
{
    QTest::addColumn<QString>("portName");
    QTest::newRow("COM9 is none of the first eight") << "COM9";
    QTest::newRow("path") << "/dev/ttyUSB97";
    QTest::newRow("bare name") << "ttyNoSuchDevice";
    QTest::newRow("empty") << "";
}

void TestSerialLink::missingDeviceGivesInvalidHandle()
{
    QFETCH(QString, portName);
    m_settings.com.PortName = portName.toStdString();
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    QSignalSpy learning(m_link.get(), &BoardLink::learningModeRequested);
    QSignalSpy open(m_link.get(), &BoardLink::serialOpenChanged);
    m_link->OpenSerialPort();
    QVERIFY(!m_link->ComOpen());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("INVALID HANDLE"));
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("Comm Open"));
    QCOMPARE(linkStatuses(status), QStringList{"PortOff"});
    QCOMPARE(learning.count(), 1);
    QCOMPARE(learning.at(0).at(0).toBool(), false);
    QCOMPARE(open.count(), 0);
    QVERIFY(!m_link->serialChannel()->openError().isEmpty());
}

void TestSerialLink::portInUseIsRefused()
{
    openPort();
    qmx::Settings other = m_settings;
    BoardLink second(other);
    QSignalSpy messages(&second, &BoardLink::messageRequested);
    second.OpenSerialPort();
    QVERIFY(!second.ComOpen());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("INVALID HANDLE"));
    QVERIFY(m_link->ComOpen());
}

void TestSerialLink::lostDeviceIsReportedOnceAndEndsAWait()
{
    openPort();
    QSignalSpy status(m_link.get(), &BoardLink::linkStatusChanged);
    QSignalSpy messages(m_link.get(), &BoardLink::messageRequested);
    QSignalSpy unlimited(m_link.get(), &BoardLink::logLineUnlimited);
    QSignalSpy learning(m_link.get(), &BoardLink::learningModeRequested);
    QSignalSpy open(m_link.get(), &BoardLink::serialOpenChanged);

    // The wait for an answer ends when the only channel goes, not at its time-out.
    bool timedOutFirst = false;
    QTimer late;
    late.setSingleShot(true);
    connect(&late, &QTimer::timeout, [&] { timedOutFirst = true; });
    late.start(8000);
    QTimer::singleShot(50, [&] { m_board->pull(); });
    m_link->SendCommand(QStringLiteral("Ver"));
    QVERIFY(!m_link->WaitForReply(30000));
    QVERIFY(!timedOutFirst);

    QVERIFY(!m_link->ComOpen());
    const QString name = QString::fromStdString(m_settings.com.PortName);
    QCOMPARE(firstArguments(unlimited), QStringList{name + " : Close"});
    QCOMPARE(linkStatuses(status), QStringList{"PortOff"});
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(),
             name + QStringLiteral(" が閉じられました。\n通信設定をやり直して下さい。"));
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("確認"));
    QCOMPARE(learning.count(), 1);
    QCOMPARE(learning.at(0).at(0).toBool(), false);
    QCOMPARE(open.count(), 1);

    // The device keeps failing for a while after it went: nothing more is said or closed.
    QTest::qWait(300);
    m_link->CloseSerialPort();
    QCOMPARE(messages.count(), 1);
    QCOMPARE(unlimited.count(), 1);
    QCOMPARE(status.count(), 1);
    QCOMPARE(open.count(), 1);

    // The dialog opens it again once the device is back.
    m_board = std::make_unique<PtyBoard>();
    m_settings.com.PortName = m_board->slavePath().toStdString();
    openPort();
    QCOMPARE(messages.count(), 1);
}

void TestSerialLink::closeWhileBytesArriveReturns()
{
    openPort();
    QSignalSpy lines(m_link.get(), &BoardLink::lineReceived);
    // The board streams a line every millisecond or so.
    QTimer stream;
    connect(&stream, &QTimer::timeout, [&] {
        if (m_board->sendingDone())
            m_board->send("[001] 00560 001120\r\n[002] 00560 002250\r\n");
    });
    stream.start(1);
    QTRY_VERIFY(lines.count() > 100);

    m_link->CloseSerialPort();
    QVERIFY(!m_link->ComOpen());
    // Lines cut before the close are still routed; nothing is read after it.
    QCoreApplication::sendPostedEvents(m_link.get());
    const qsizetype routed = lines.count();
    QTest::qWait(200);
    QCOMPARE(lines.count(), routed);
    stream.stop();
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_serial_link.moc"
