// qmx5 as a program against a simulated board that misbehaves: `send` must print every line
// the board sent once and in order (compared with the simulator's log of what it sent), end
// its wait on time and say with its exit status whether the board stayed; `register` must
// name the step that failed and exit non-zero. Captures that cannot be learned or are
// jittered go from `send` into `analyze`, as a user's script would take them.

#include "sent_log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qmx;
using namespace qmx::testing;

namespace {

const QString kQmx5 = QStringLiteral(QMX5_EXE);
const QString kGoodTable = QStringLiteral(QMX_GOOD_TABLE);
constexpr int kRunMs = 30000;

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QStringList outLines() const
    {
        QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }
};

Run finish(QProcess &p)
{
    Run run;
    run.finished = p.waitForFinished(kRunMs) && p.exitStatus() == QProcess::NormalExit;
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

Run runQmx5(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(kQmx5, args);
    if (!p.waitForStarted(kRunMs))
        return {};
    p.write(input);
    p.closeWriteChannel();
    return finish(p);
}

QStringList tcpBoard(SimProcess &sim)
{
    return {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
            QString::number(sim.port())};
}

QStringList withLog(QStringList simArgs)
{
    return simArgs << QStringLiteral("--verbose") << QStringLiteral("--erase-ms")
                   << QStringLiteral("20");
}

/// Everything the simulator wrote, line ends removed: what an unended answer and the text after
/// it must come to when the pieces printed are put together again.
QByteArray sentText(const QList<SentRecord> &records)
{
    QByteArray text;
    for (const SentRecord &record : records)
        text += record.bytes;
    return text.replace("\r\n", "");
}

} // namespace

class TestFaultsCli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    /// The lines printed are the lines the board sent, each once and in order; with noise,
    /// the noise bursts come on top as lines of their own; an answer without line end shows
    /// in pieces of at most 256 characters that add up to what was sent.
    void comparePrinted(SimProcess &sim, const Run &run, const QStringList &simArgs,
                        SimProcess::Channel channel = SimProcess::Channel::Tcp)
    {
        const QList<SentRecord> records = sentRecords(sim, 0, channel);
        const QStringList printed = run.outLines();
        const bool unended = simArgs.contains(QStringLiteral("--long-answer")) ||
                             simArgs.contains(QStringLiteral("--cut-reply")) ||
                             simArgs.contains(QStringLiteral("--cut-reply-hang-up"));
        if (unended) {
            QCOMPARE(printed.join(QString()).toLatin1(), sentText(records));
            // The TCP assembler ends a line at 256 characters, the serial cutter once it holds
            // more than 4096 bytes.
            const qsizetype longest = channel == SimProcess::Channel::Tcp ? 256 : qsizetype{4097};
            for (const QString &line : printed)
                QVERIFY(line.size() <= longest);
            return;
        }
        const bool noise = simArgs.contains(QStringLiteral("--noise"));
        const QStringList sent = wholeLines(records);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(answerLines(printed, sent, noise), sent);
        if (noise) {
            QVERIFY(noiseBursts(records) > 0);
            QVERIFY(printed.size() - sent.size() >= noiseBursts(records));
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void sendThroughFaults_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("clean") << QStringList() << 800 << 0 << QByteArray();
        QTest::newRow("cut into pieces") << QStringList{"--split", "7"} << 800 << 0 << QByteArray();
        QTest::newRow("noise between lines")
            << QStringList{"--noise", "9"} << 800 << 0 << QByteArray();
        QTest::newRow("pieces and noise")
            << QStringList{"--split", "1", "--noise", "1"} << 800 << 0 << QByteArray();
        QTest::newRow("late, within the wait")
            << QStringList{"--reply-delay", "150"} << 1500 << 0 << QByteArray();
        QTest::newRow("never answers one")
            << QStringList{"--ignore", "Mode?"} << 800 << 0 << QByteArray();
        QTest::newRow("answer without line end")
            << QStringList{"--long-answer", "Version"} << 800 << 0 << QByteArray();
        QTest::newRow("half an answer")
            << QStringList{"--cut-reply", "Mode?"} << 800 << 0 << QByteArray();
        // The wait is long; the hang-up ends it.
        QTest::newRow("hangs up") << QStringList{"--drop-after", "2"} << 20000 << 3
                                  << QByteArray("closed the connection before the wait");
        QTest::newRow("hangs up halfway through an answer")
            << QStringList{"--cut-reply-hang-up", "Version"} << 20000 << 3
            << QByteArray("closed the connection before the wait");
    }
    void sendThroughFaults()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(int, waitMs);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, error);
        SimProcess sim(withLog(simArgs));
        const Run run = runQmx5(QStringList{"send", "--wait", QString::number(waitMs)} +
                                tcpBoard(sim) + QStringList{"Ver", "Version", "Mode?"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        if (error.isEmpty())
            QVERIFY2(run.err.isEmpty(), run.err);
        else
            QVERIFY2(run.err.contains(error), run.err);
        // The log is complete once the simulator has seen the connection end.
        QVERIFY(sim.waitForLine([](const QString &l) { return l == u"disconnect"; }) >= 0);
        comparePrinted(sim, run, simArgs);
    }

    void sendOverSerialThroughFaults_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("noise between lines") << QStringList{"--noise", "3"} << 0;
        QTest::newRow("late") << QStringList{"--reply-delay", "150"} << 0;
        // Cut at 4096 bytes and after the settings' time-out of silence.
        QTest::newRow("answer without line end") << QStringList{"--long-answer", "Version"} << 0;
        QTest::newRow("half an answer") << QStringList{"--cut-reply", "Mode?"} << 0;
        // The adapter is pulled long before the wait is over.
        QTest::newRow("adapter pulled") << QStringList{"--pull-after", "2500"} << 3;
    }
    void sendOverSerialThroughFaults()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(int, exitCode);
        const QString device = m_dir.filePath(QStringLiteral("ttyFault"));
        SimProcess sim(withLog(simArgs) << QStringLiteral("--serial-link") << device);
        QVERIFY(!sim.serialPath().isEmpty());
        const int waitMs = exitCode == 0 ? 1500 : 20000;
        const Run run = runQmx5({"send", "--serial", device, "--wait", QString::number(waitMs),
                                 "Ver", "Version", "Mode?"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0)
            QVERIFY2(run.err.isEmpty(), run.err);
        else
            QVERIFY2(run.err.contains("was lost before the wait"), run.err);
        QVERIFY(settled(sim));
        comparePrinted(sim, run, simArgs, SimProcess::Channel::Serial);
    }

    void registerThroughFaults_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QByteArray>("error");
        const QByteArray all = "stored 001\nstored 007\ncompleted: 2 rows\n";
        QTest::newRow("cut into pieces") << QStringList{"--split", "5"} << 0 << all << QByteArray();
        QTest::newRow("noise between lines")
            << QStringList{"--noise", "12"} << 0 << all << QByteArray();
        QTest::newRow("late, within the waits")
            << QStringList{"--reply-delay", "100"} << 0 << all << QByteArray();
        QTest::newRow("late, beyond the first wait")
            << QStringList{"--reply-delay", "2600"} << 1 << QByteArray()
            << QByteArray("no answer to 'KZN:on'");
        QTest::newRow("never answers a row")
            << QStringList{"--ignore", "Tws:007"} << 1 << QByteArray("stored 001\n")
            << QByteArray("no answer to 'Tws:007'");
        QTest::newRow("half an answer") << QStringList{"--cut-reply", "KZN:on"} << 1 << QByteArray()
                                        << QByteArray("no answer to 'KZN:on'");
        QTest::newRow("store answer without line end")
            << QStringList{"--long-answer", "Tws:007"} << 1 << QByteArray("stored 001\n")
            << QByteArray("no answer to 'Tws:007'");
        QTest::newRow("hangs up") << QStringList{"--drop-after", "2"} << 3 << QByteArray()
                                  << QByteArray("was lost during registration");
        // Half of "Tws:007 Stored" begins like the answer: it must not count as one.
        QTest::newRow("hangs up halfway through a store answer")
            << QStringList{"--cut-reply-hang-up", "Tws:007"} << 3 << QByteArray("stored 001\n")
            << QByteArray("was lost during registration; 1 rows stored");
    }
    void registerThroughFaults()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, printed);
        QFETCH(QByteArray, error);
        const QString table = m_dir.filePath(QStringLiteral("table.Csv"));
        QFile::remove(table);
        QVERIFY(QFile::copy(kGoodTable, table));
        QFile file(table);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        SimProcess sim(withLog(simArgs));
        const Run run = runQmx5(QStringList{"register"} + tcpBoard(sim) + QStringList{table});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, printed);
        if (error.isEmpty())
            QVERIFY2(run.err.isEmpty(), run.err);
        else
            QVERIFY2(run.err.contains(error), run.err);
        // The table file is only read.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void registerOverSerialWithTheAdapterPulled()
    {
        const QString device = m_dir.filePath(QStringLiteral("ttyPulled"));
        SimProcess sim(withLog({QStringLiteral("--serial-link"), device, QStringLiteral("--ignore"),
                                QStringLiteral("Tws:007")}));
        QVERIFY(!sim.serialPath().isEmpty());
        QProcess p;
        p.start(kQmx5, {"register", "--serial", device, kGoodTable});
        QVERIFY(p.waitForStarted(kRunMs));
        // Pulled while the last row waits for its answer.
        QVERIFY(sim.waitForLine([](const QString &l) { return l == u"ignored: Tws:007"; }) >= 0);
        sim.control("pull");
        const Run run = finish(p);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.out, QByteArray("stored 001\n"));
        QVERIFY2(run.err.contains("was lost during registration; 1 rows stored"), run.err);
    }

    void capturesThroughSendIntoAnalyze_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QByteArray>("press");
        QTest::addColumn<int>("analyzeExit");
        QTest::addColumn<bool>("refused");
        QTest::newRow("17 pulse shapes")
            << QStringList() << QByteArray("press-shapes 17") << 1 << true;
        QTest::newRow("17 pulse shapes, noise and pieces")
            << QStringList{"--noise", "4", "--split", "6"} << QByteArray("press-shapes 17") << 1
            << true;
        QTest::newRow("jitter 10 %") << QStringList{"--jitter", "10"}
                                     << QByteArray("press NEC32-R 00FF12ED 1000") << 0 << false;
        QTest::newRow("jitter 10 %, noise")
            << QStringList{"--jitter", "10", "--noise", "7"}
            << QByteArray("press NEC32-R 00FF12ED 1000") << 0 << false;
    }
    void capturesThroughSendIntoAnalyze()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QByteArray, press);
        QFETCH(int, analyzeExit);
        QFETCH(bool, refused);
        SimProcess sim(withLog(simArgs));
        // The button is pressed once the board is in analyse mode.
        sim.control("wait-analyze\n" + press);
        const Run send =
            runQmx5(QStringList{"send", "--wait", "4000"} + tcpBoard(sim) + QStringList{"A"});
        QVERIFY(send.finished);
        QCOMPARE(send.exitCode, 0);
        QVERIFY(sim.waitForLine([](const QString &l) { return l == u"disconnect"; }) >= 0);
        comparePrinted(sim, send, simArgs);

        const Run analyze = runQmx5({"analyze", "-"}, send.out);
        QCOMPARE(analyze.exitCode, analyzeExit);
        const QStringList results = analyze.outLines();
        QCOMPARE(results.size(), 1);
        const QJsonObject result = QJsonDocument::fromJson(results.first().toUtf8()).object();
        // What the tool's own learning makes of the lines the board sent.
        const std::vector<InProcessLearn> learned = learnInProcess(wholeLines(sentRecords(sim)));
        QCOMPARE(learned.size(), size_t{1});
        QCOMPARE(result.value("refused").toBool(), refused);
        if (refused) {
            QCOMPARE(learned.front().outcome.kind, LearnOutcome::Kind::Refused);
            QCOMPARE(result.value("symbolCount").toInt(), 17);
        } else {
            QCOMPARE(learned.front().outcome.kind, LearnOutcome::Kind::Taken);
            QCOMPARE(result.value("result").toString().toStdString(), learned.front().row.result);
            QCOMPARE(result.value("format").toString(), QStringLiteral("NEC32-R"));
        }
    }
};

QTEST_MAIN(TestFaultsCli)
#include "test_faults_cli.moc"
