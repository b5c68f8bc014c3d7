// Written bytes leave the serial device before its settings change or it closes: in the link
// (a close, and the reopen of the serial dialog), in the window's close, and at the end of
// `qmx5 send --serial` and `qmx5 register --serial`. A pseudo-terminal keeps no output queue,
// so the order of the calls on the device is what is checked, traced by port_trace.cpp. An
// open also discards the input that waited before it.

#include "Q_main.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "pty_board.h"
#include "sim_process.h"
#include "table_file.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace qmx;

namespace {

struct Call
{
    QString what;   ///< write, tcdrain, tcsetattr, tcflush, close
    QByteArray arg; ///< the bytes written, or the queue flushed
};

// The calls on `device`, in order.
QList<Call> callsOn(const QString &traceFile, const QString &device)
{
    QFile file(traceFile);
    QList<Call> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 2 || QString::fromLocal8Bit(words[1]) != device)
            continue;
        Call call{QString::fromLatin1(words[0]), words.value(2)};
        if (call.what == QLatin1String("write"))
            call.arg = QByteArray::fromHex(call.arg);
        calls.append(call);
    }
    return calls;
}

// Every change of the settings and every close that follows a write has a drain in between.
// Returns the first offence, empty when there is none.
QString undrained(const QList<Call> &calls)
{
    QByteArray pending;
    for (const Call &call : calls) {
        if (call.what == QLatin1String("write"))
            pending += call.arg;
        else if (call.what == QLatin1String("tcdrain"))
            pending.clear();
        else if ((call.what == QLatin1String("tcsetattr") || call.what == QLatin1String("close")) &&
                 !pending.isEmpty())
            return call.what + QStringLiteral(" while \"") +
                   QString::fromLatin1(pending.toPercentEncoding(" :?")) +
                   QStringLiteral("\" may still be on its way");
    }
    return {};
}

// The calls rendered one per line, for failure messages.
QString shown(const QList<Call> &calls)
{
    QStringList lines;
    for (const Call &call : calls)
        lines << call.what + QLatin1Char(' ') +
                     QString::fromLatin1(call.arg.toPercentEncoding(" :"));
    return lines.join(QLatin1Char('\n'));
}

qsizetype count(const QList<Call> &calls, const char *what)
{
    return std::count_if(calls.begin(), calls.end(),
                         [what](const Call &c) { return c.what == QLatin1String(what); });
}

// Each open of the device (the calls between two closes) discards the waiting input before it
// writes anything.
bool inputDiscardedAtEveryOpen(const QList<Call> &calls)
{
    bool flushed = false;
    for (const Call &call : calls) {
        if (call.what == QLatin1String("tcflush") && call.arg == "0") // TCIFLUSH
            flushed = true;
        else if (call.what == QLatin1String("write") && !flushed)
            return false;
        else if (call.what == QLatin1String("close"))
            flushed = false;
    }
    return true;
}

} // namespace

class TestPortDrain : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_trace;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_trace = m_dir.filePath(
            QStringLiteral("trace-%1.txt").arg(QString::fromLatin1(QTest::currentTestFunction())));
        QFile::remove(m_trace);
        qputenv("QMX_PORT_TRACE", m_trace.toLocal8Bit());
    }
    void cleanup() { qunsetenv("QMX_PORT_TRACE"); }

    void linkDrainsBeforeItClosesOrReopens()
    {
        PtyBoard board;
        QVERIFY(board.isOpen());
        Settings settings;
        settings.com.PortName = board.slavePath().toStdString();
        BoardLink link(settings);
        link.OpenSerialPort();
        QVERIFY(link.ComOpen());
        link.SendCommand(QStringLiteral("Ver"));
        // The serial dialog closed with "接続" again: the port is closed and opened anew.
        link.OpenSerialPort();
        QVERIFY(link.ComOpen());
        link.SendCommand(QStringLiteral("KZN:off"));
        link.CloseSerialPort();
        QVERIFY(board.waitForBytes(QByteArray("Ver\r\nKZN:off\r\n").size()));
        QCOMPARE(board.received(), QByteArray("Ver\r\nKZN:off\r\n"));

        const QList<Call> calls = callsOn(m_trace, board.slavePath());
        QVERIFY2(count(calls, "close") == 2, qPrintable(shown(calls)));
        QVERIFY2(count(calls, "tcdrain") >= 2, qPrintable(shown(calls)));
        const QString offence = undrained(calls);
        QVERIFY2(offence.isEmpty(), qPrintable(offence + QLatin1Char('\n') + shown(calls)));
        QVERIFY2(inputDiscardedAtEveryOpen(calls), qPrintable(shown(calls)));
    }

    void inputWaitingBeforeTheOpenIsNeverAnAnswer()
    {
        PtyBoard board;
        QVERIFY(board.isOpen());
        // An answer the board sent while nobody had the port open.
        board.send("Tws:001 Stored\r\n");
        QTRY_VERIFY(board.sendingDone());
        Settings settings;
        settings.com.PortName = board.slavePath().toStdString();
        BoardLink link(settings);
        QSignalSpy lines(&link, &BoardLink::lineReceived);
        link.OpenSerialPort();
        QVERIFY(link.ComOpen());
        board.send("fresh\r\n");
        QVERIFY(lines.wait(5000));
        QCOMPARE(lines.first().at(0).toString(), QStringLiteral("fresh"));
        link.CloseSerialPort();
    }

    void windowDrainsWhenItCloses()
    {
        ui::setMessageAnswerer([](const ui::MessageRequest &) { return QMessageBox::Ok; });
        PtyBoard board;
        QVERIFY(board.isOpen());
        auto window = std::make_unique<TfrmMain>(m_dir.filePath(QStringLiteral("QMX5E.ini")));
        window->settings().com.PortName = board.slavePath().toStdString();
        window->show();
        window->link()->OpenSerialPort();
        QVERIFY(window->link()->ComOpen());
        window->link()->SendCommand(QStringLiteral("T"));
        QVERIFY(window->close());
        QVERIFY(!window->link()->ComOpen());
        window.reset();
        ui::setMessageAnswerer({});

        const QList<Call> calls = callsOn(m_trace, board.slavePath());
        QVERIFY2(count(calls, "write") >= 1 && count(calls, "close") == 1,
                 qPrintable(shown(calls)));
        const QString offence = undrained(calls);
        QVERIFY2(offence.isEmpty(), qPrintable(offence + QLatin1Char('\n') + shown(calls)));
    }

    void commandsDrainBeforeTheyEnd_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("lastCommand");
        QTest::newRow("send") << QStringList{"send", "--wait", "300", "Ver", "Mode?"}
                              << QByteArray("Mode?\r\n");
        QTest::newRow("register") << QStringList{"register"} << QByteArray("KZN:off\r\n");
    }
    void commandsDrainBeforeTheyEnd()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, lastCommand);
        const QString device = m_dir.filePath(
            QStringLiteral("tty-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        testing::SimProcess sim({"--serial-link", device, "--erase-ms", "20"});
        const QString slave = sim.serialPath();
        QVERIFY(slave.startsWith(QStringLiteral("/dev/")));

        if (arguments.first() == QLatin1String("register")) {
            LearnTable table;
            table.row(3).carry = "38.0kHz";
            table.row(3).entry.carrier = 380;
            table.row(3).entry.dataCount = 2;
            table.row(3).entry.hiWidth[0] = 560;
            table.row(3).entry.wiWidth[0] = 1120;
            const QString path = m_dir.filePath(QStringLiteral("one-row.Csv"));
            QVERIFY(WriteTableFile(table, path.toStdString()));
            arguments << path;
        }
        arguments.insert(1, QStringLiteral("--serial"));
        arguments.insert(2, device);

        QProcess qmx5;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PORT_TRACE_LIB));
        env.insert(QStringLiteral("QMX_PORT_TRACE"), m_trace);
        // A sanitised program insists on its runtime coming first; the tracer only passes calls on.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                       QStringLiteral("verify_asan_link_order=0"));
        qmx5.setProcessEnvironment(env);
        qmx5.start(QStringLiteral(QMX5_PATH), arguments);
        QVERIFY(qmx5.waitForFinished(30000));
        QVERIFY2(qmx5.exitCode() == 0, qmx5.readAllStandardError().constData());

        const QList<Call> calls = callsOn(m_trace, slave);
        QVERIFY2(!calls.isEmpty(), "nothing traced");
        QByteArray written;
        for (const Call &call : calls)
            if (call.what == QLatin1String("write"))
                written += call.arg;
        QVERIFY2(written.endsWith(lastCommand), written.constData());
        QVERIFY2(count(calls, "close") == 1, qPrintable(shown(calls)));
        QVERIFY2(calls.last().what == QLatin1String("close"), qPrintable(shown(calls)));
        const QString offence = undrained(calls);
        QVERIFY2(offence.isEmpty(), qPrintable(offence + QLatin1Char('\n') + shown(calls)));
        QVERIFY2(inputDiscardedAtEveryOpen(calls), qPrintable(shown(calls)));
    }
};

QTEST_MAIN(TestPortDrain)
#include "test_port_drain.moc"
