// `qmx5 firmware` as a script runs it, against qmx5-sim as a process: the lines it prints, its
// exit status, the image the simulated loader wrote and the commands it received.

#include "hex_record_text.h"
#include "sim_process.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using qmx::testing::SimProcess;

namespace {

const QString kQmx5 = QStringLiteral(QMX5_PATH);
constexpr int kWaitMs = 30000;

using qmx::testing::RecordSpreadImage;
using qmx::testing::recordSpreadImages;

// `records` data records from the loader's application start; `data` gets their bytes.
QList<QByteArray> imageLines(int records, QByteArray *data)
{
    const qmx::testing::HexImage image = qmx::testing::hexImage(records);
    *data += image.data;
    return image.lines;
}

struct Run
{
    int exitCode = -1;
    QList<QByteArray> out;
    QByteArray err;
};

} // namespace

class TestCliFirmware : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimProcess> m_sim;
    QString m_firmwareOut;
    QString m_image;
    QByteArray m_data;

    void startSim(QStringList arguments = {})
    {
        m_firmwareOut = m_dir.filePath(QStringLiteral("firmware.bin"));
        QFile::remove(m_firmwareOut);
        arguments << QStringLiteral("--erase-ms") << QStringLiteral("0")
                  << QStringLiteral("--firmware-out") << m_firmwareOut;
        m_sim = std::make_unique<SimProcess>(arguments);
        QVERIFY(m_sim->port() != 0);
    }
    void writeImage(const QList<QByteArray> &lines) { writeImageText(lines.join("\r\n") + "\r\n"); }
    void writeImageText(const QByteArray &text)
    {
        m_image = m_dir.filePath(QStringLiteral("fw.hex"));
        QFile file(m_image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QStringList arguments(quint16 port, const QStringList &more = {}) const
    {
        return QStringList{QStringLiteral("firmware"), m_image,
                           QStringLiteral("--host"),   QStringLiteral("127.0.0.1"),
                           QStringLiteral("--port"),   QString::number(port)} +
               more;
    }
    // Runs qmx5 to its end; `whenPrinted` runs once with the process when a line containing
    // `trigger` appears on its standard output.
    Run runQmx5(const QStringList &args, const QByteArray &trigger = {},
                const std::function<void(QProcess &)> &whenPrinted = {})
    {
        QProcess p;
        QByteArray out;
        bool triggered = false;
        connect(&p, &QProcess::readyReadStandardOutput, &p, [&] {
            out += p.readAllStandardOutput();
            if (!triggered && whenPrinted && out.contains(trigger)) {
                triggered = true;
                whenPrinted(p);
            }
        });
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(kQmx5, args);
        Run run;
        if (!finished.wait(kWaitMs) || p.exitStatus() != QProcess::NormalExit)
            return run;
        out += p.readAllStandardOutput();
        run.exitCode = p.exitCode();
        run.out = out.split('\n');
        if (!run.out.isEmpty() && run.out.constLast().isEmpty())
            run.out.removeLast();
        run.err = p.readAllStandardError();
        return run;
    }
    QStringList sentAfterReady()
    {
        const QStringList all = m_sim->commands();
        const qsizetype ready = all.lastIndexOf(QStringLiteral("Download Ready ?"));
        return ready < 0 ? QStringList() : all.mid(ready + 1);
    }
    bool finalResetArrived()
    {
        const QStringList sent = sentAfterReady();
        return !sent.isEmpty() && sent.last() == QStringLiteral("Reset");
    }
    QByteArray firmwareOut() const
    {
        QFile file(m_firmwareOut);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_data.clear();
    }
    void cleanup() { m_sim.reset(); }

    void fullExchangeCompletes()
    {
        startSim();
        const QList<QByteArray> lines = imageLines(600, &m_data);
        writeImage(lines);
        const quint16 port = m_sim->port();

        const Run run = runQmx5(arguments(port));

        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.isEmpty());
        QCOMPARE(run.out.first(), "EtherDownload:127.0.0.1/" + QByteArray::number(port));
        QCOMPARE(run.out.last(), QByteArray("Completed"));
        QVERIFY(run.out.contains("IP Config Saved"));
        QVERIFY(run.out.contains("Q-MX5-Ether Loader Ver 1.00")); // the colour escapes removed
        QVERIFY(run.out.contains("Please send [.hex] file"));
        QVERIFY(!run.out.contains("."));
        QVERIFY(!run.err.contains("records/s")); // no progress line when not on a terminal
        QCOMPARE(firmwareOut(), m_data);
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        QStringList records;
        for (const QByteArray &line : lines)
            records << QString::fromLatin1(line);
        QCOMPARE(sentAfterReady(), records + QStringList{QStringLiteral("Reset")});
    }

    void boardErrorAndDroppedConnectionFail_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("error for a record")
            << QStringList{QStringLiteral("--damaged-record"), QStringLiteral("20")}
            << QByteArray("qmx5: record 20: the board answered \"Record error: checksum "
                          "mismatch\" (19 of 3003 records acknowledged)\n");
        // The loader's connection answers "Ver", the erase, "Download Ready ?" and 27 records.
        QTest::newRow("connection dropped")
            << QStringList{QStringLiteral("--drop-after"), QStringLiteral("30")}
            << QByteArray("qmx5: the connection dropped after ");
    }
    void boardErrorAndDroppedConnectionFail()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(QByteArray, reason);
        startSim(simArguments);
        writeImage(imageLines(3000, &m_data));

        const Run run = runQmx5(arguments(m_sim->port()));

        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out.last(), QByteArray("Failure"));
        // How many acknowledgements outrun the hang-up is the kernel's business.
        if (reason.endsWith('\n'))
            QVERIFY2(run.err.endsWith(reason), run.err.constData());
        else
            QVERIFY2(run.err.contains(reason) &&
                         run.err.endsWith(" of 3003 records acknowledged\n"),
                     run.err.constData());
        QVERIFY(!QFile::exists(m_firmwareOut));
        if (simArguments.first() == QStringLiteral("--damaged-record")) {
            QVERIFY(run.out.contains("Record error: checksum mismatch"));
            QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        }
    }

    // Each image the check refuses: "Failure", the file, line and reason on standard error,
    // and nothing for the board, not even a connection.
    void refusedImageSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("reason");
        QByteArray data;
        const QList<QByteArray> good = imageLines(4, &data);
        QList<QByteArray> badChecksum = good;
        badChecksum[2].chop(2);
        badChecksum[2] += good[2].endsWith("00") ? "01" : "00";
        QTest::newRow("a comment line containing :00")
            << "; made 12:00\r\n" + good.join("\r\n") + "\r\n"
            << QByteArray("line 1: record does not begin with ':'");
        QTest::newRow("a text file")
            << QByteArray("hello\nworld\n") << QByteArray("line 1: record does not begin with ':'");
        QTest::newRow("only an end-of-file record")
            << QByteArray(":00000001FF\r\n")
            << QByteArray("line 1: end-of-file record before any data");
        QTest::newRow("no end-of-file record")
            << good.mid(0, 5).join("\r\n") + "\r\n"
            << QByteArray("line 5: no end-of-file record (:00000001FF)");
        QTest::newRow("a record after the end-of-file record")
            << (good + good.mid(1, 1)).join("\r\n")
            << QByteArray("line 7: text after the end-of-file record");
        QTest::newRow("a bad checksum in the middle") << badChecksum.join("\r\n") + "\r\n"
                                                      << QByteArray("line 3: checksum mismatch");
    }
    void refusedImageSendsNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, reason);
        startSim();
        writeImageText(text);
        if (QTest::currentTestFailed())
            return;

        const Run run = runQmx5(arguments(m_sim->port()));

        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QList<QByteArray>{"Failure"});
        QCOMPARE(run.err, "qmx5: " + m_image.toLocal8Bit() + ", " + reason + "\n");
        // The simulator saw no connection at all.
        m_sim->control("ping");
        QVERIFY(m_sim->waitForLine([](const QString &line) { return line.contains(u"ping"); }) >=
                0);
        QVERIFY2(
            m_sim->lines().filter(QRegularExpression(QStringLiteral("^(connect|rx)"))).isEmpty(),
            qPrintable(m_sim->lines().join(u'|')));
    }

    // The image is read once, when the command starts: a file replaced while the board restarts
    // into its loader changes nothing.
    void imageReplacedDuringTheHandshake()
    {
        startSim();
        const QList<QByteArray> first = imageLines(300, &m_data);
        writeImage(first);
        QByteArray other;
        QList<QByteArray> second = imageLines(20, &other);
        second[1].replace(9, 2, "FF"); // other data in the first record, checksum wrong

        const Run run = runQmx5(arguments(m_sim->port()), "IP Config Saved", [&](QProcess &) {
            QFile file(m_image);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(second.join("\r\n") + "\r\n");
        });

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.last(), QByteArray("Completed"));
        QCOMPARE(firmwareOut(), m_data);
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        QStringList records;
        for (const QByteArray &line : first)
            records << QString::fromLatin1(line);
        QCOMPARE(sentAfterReady(), records + QStringList{QStringLiteral("Reset")});
    }

    // Good images whose highest byte is not the start of their last record, or whose line ends
    // differ: the loader erases what the records reach and writes them all.
    void imageWrittenAsItsRecordsSay_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written"); // from the lowest address to the highest
        QTest::addColumn<int>("sector");
        const std::vector<RecordSpreadImage> images = recordSpreadImages();
        QTest::newRow(images[0].name)
            << images[0].lines.join("\r\n") << images[0].written << images[0].lastSector;
        QTest::newRow("the highest record first, LF, no final line end")
            << images[1].lines.join("\n") << images[1].written << images[1].lastSector;
    }
    void imageWrittenAsItsRecordsSay()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        QFETCH(int, sector);
        startSim();
        writeImageText(text);
        if (QTest::currentTestFailed())
            return;

        const Run run = runQmx5(arguments(m_sim->port()));

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.last(), QByteArray("Completed"));
        QCOMPARE(firmwareOut(), written);
        QVERIFY(m_sim->commands().contains(QStringLiteral("%1:Last Sector to Erase").arg(sector)));
    }

    // Blank lines go out as the framing alone and are answered by nothing: thousands of them
    // in a row must not hold the sending for an acknowledgement.
    void longRunOfBlankLinesDoesNotStall()
    {
        startSim();
        QList<QByteArray> lines = imageLines(50, &m_data);
        for (int i = 0; i < 3000; ++i)
            lines.insert(2, QByteArray());
        writeImage(lines);

        const Run run =
            runQmx5(arguments(m_sim->port(), {QStringLiteral("--timeout"), QStringLiteral("5")}));

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.last(), QByteArray("Completed"));
        QCOMPARE(firmwareOut(), m_data);
    }

    void interruptCancelsWithTheFinalReset()
    {
        startSim();
        writeImage(imageLines(100, &m_data));

        // Ctrl-C in the pause before the records.
        const Run run =
            runQmx5(arguments(m_sim->port()), "Please send [.hex] file",
                    [](QProcess &p) { ::kill(static_cast<pid_t>(p.processId()), SIGINT); });

        QCOMPARE(run.exitCode, 130);
        QCOMPARE(run.out.last(), QByteArray("Cancel"));
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        QCOMPARE(sentAfterReady(), QStringList{QStringLiteral("Reset")});
    }

    void silentHandshakeTimesOut()
    {
        // The loader never answers "Download Ready ?".
        startSim({QStringLiteral("--ignore"), QStringLiteral("Download Ready ?")});
        writeImage(imageLines(10, &m_data));

        const Run run =
            runQmx5(arguments(m_sim->port(), {QStringLiteral("--timeout"), QStringLiteral("1")}));

        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out.last(), QByteArray("Failure"));
        QVERIFY2(run.err.contains("qmx5: no answer from the board within 1 s\n"),
                 run.err.constData());
        QVERIFY(sentAfterReady().isEmpty()); // no records, and no "Reset" into an erased board
    }

    void noConnectionAndUnreadableImage()
    {
        // A port nobody listens on.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        writeImage(imageLines(10, &m_data));
        Run run = runQmx5(arguments(port));
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains("cannot connect to 127.0.0.1:" + QByteArray::number(port)),
                 run.err.constData());
        QCOMPARE(run.out.last(), QByteArray("Failure"));

        m_image = m_dir.filePath(QStringLiteral("missing.hex"));
        run = runQmx5(arguments(port));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("Can't open ... " + m_image.toLocal8Bit()));
        QCOMPARE(run.out, QList<QByteArray>{"Failure"});
    }
};

QTEST_MAIN(TestCliFirmware)
#include "test_cli_firmware.moc"
