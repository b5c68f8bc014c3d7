// qmx5 given the bad files a user meets: a clear error on standard error naming the file (and
// its line), exit status 1, and nothing written anywhere.

#include "bad_files.h"
#include "program_run.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace qmx;
using namespace qmx::testing;

namespace {

const QString kQmx5 = QStringLiteral(QMX5_PATH);

using Run = ProgramRun;

Run runQmx5(const QStringList &args)
{
    return runProgram(kQmx5, args);
}

QString missing(const QByteArray &text, const QStringList &needles)
{
    for (const QString &needle : needles)
        if (!text.contains(needle.toUtf8()))
            return needle;
    return {};
}

} // namespace

class TestBadFilesCli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Stands where a board would be: a command that got as far as connecting is seen here.
    QTcpServer m_board;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_board.listen(QHostAddress::LocalHost, 0));
    }

    void badTable_data()
    {
        QTest::addColumn<int>("index");
        const QList<BadTable> tables = badTables();
        for (int i = 0; i < tables.size(); ++i)
            QTest::newRow(qPrintable(tables[i].name)) << i;
    }
    void badTable()
    {
        QFETCH(int, index);
        const BadTable bad = badTables().at(index);
        const QString path = m_dir.filePath(bad.fileName);
        QVERIFY(bad.write(path));
        const QString out = m_dir.filePath(QStringLiteral("out.Csv"));
        const QString port = QString::number(m_board.serverPort());
        const QList<QStringList> commands = {
            {"table", "check", path},
            {"table", "show", path},
            {"table", "show", "--json", path},
            {"table", "copy", path, out},
            {"table", "check", "--force", path},
            {"register", "--host", "127.0.0.1", "--port", port, path},
        };
        const auto before = folderState(m_dir.path());
        for (const QStringList &args : commands) {
            const QString what = args.join(QLatin1Char(' '));
            const Run run = runQmx5(args);
            QVERIFY2(run.finished, qPrintable(what));
            QVERIFY2(run.exitCode == 1,
                     qPrintable(what + ": exit " + QString::number(run.exitCode) + "\n" +
                                QString::fromUtf8(run.err)));
            QVERIFY2(run.out.isEmpty(), qPrintable(what + ": " + QString::fromUtf8(run.out)));
            QVERIFY2(run.err.startsWith("qmx5: " + path.toUtf8()),
                     qPrintable(what + ": " + QString::fromUtf8(run.err)));
            const QString absent = missing(run.err, bad.says);
            QVERIFY2(absent.isEmpty(),
                     qPrintable(what + ": no \"" + absent + "\" in " + QString::fromUtf8(run.err)));
            QVERIFY2(!m_board.hasPendingConnections(), qPrintable(what + ": reached the board"));
        }
        QCOMPARE(folderState(m_dir.path()), before);
        QVERIFY(!QFile::exists(out));
        QFile::remove(path);
    }

    void hexImage_data()
    {
        QTest::addColumn<int>("index");
        const QList<BadHex> images = badHexImages();
        for (int i = 0; i < images.size(); ++i)
            QTest::newRow(qPrintable(images[i].name)) << i;
    }
    void hexImage()
    {
        QFETCH(int, index);
        const BadHex bad = badHexImages().at(index);
        const QString path = m_dir.filePath(QStringLiteral("fw.hex"));
        QVERIFY(writeBytes(path, bad.bytes));
        const auto before = folderState(m_dir.path());

        const Run scan = runQmx5({"hexscan", path});
        QVERIFY(scan.finished);
        if (!bad.refused()) {
            // Read as it is: the same scan as with CR LF.
            QCOMPARE(scan.exitCode, 0);
            QCOMPARE(scan.out, QByteArray(kGoodHexStatus) + "\n");
            QVERIFY(scan.err.isEmpty());
        } else {
            QCOMPARE(scan.exitCode, 1);
            QVERIFY(scan.out.isEmpty());
            QCOMPARE(scan.err, "qmx5: " + bad.status(path).toUtf8() + "\n");

            const Run update = runQmx5({"firmware", "--host", "127.0.0.1", "--port",
                                        QString::number(m_board.serverPort()), path});
            QVERIFY(update.finished);
            QCOMPARE(update.exitCode, 1);
            QVERIFY2(update.err.contains(bad.status(path).toUtf8()), update.err);
            QCOMPARE(update.out, QByteArray("Failure\n"));
            // Refused before any connection: the board's flash is never erased for it.
            QVERIFY(!m_board.hasPendingConnections());
        }
        QCOMPARE(folderState(m_dir.path()), before);
        QFile::remove(path);
    }

    void settingsOutOfRange()
    {
        const QString ini = m_dir.filePath(QStringLiteral("QMX5E.ini"));
        QVERIFY(writeBytes(ini, outOfRangeSettings()));
        const auto before = folderState(m_dir.path());
        for (const QStringList &args :
             {QStringList{"send", "--settings", ini, "--wait", "100", "Ver"},
              QStringList{"register", "--settings", ini, m_dir.filePath("none.Csv")},
              QStringList{"firmware", "--settings", ini, m_dir.filePath("none.hex")}}) {
            const Run run = runQmx5(args);
            QVERIFY(run.finished);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.startsWith("qmx5: " + ini.toUtf8() + ": "), run.err);
            QVERIFY2(run.err.contains("Port____") && run.err.contains("99999"), run.err);
        }
        // Given on the command line, the port stands in for the file's.
        const Run overridden =
            runQmx5({"send", "--settings", ini, "--host", "127.0.0.1", "--port",
                     QString::number(m_board.serverPort()), "--wait", "100", "Ver"});
        QVERIFY(overridden.finished);
        QVERIFY(m_board.waitForNewConnection(5000));
        delete m_board.nextPendingConnection();
        QCOMPARE(folderState(m_dir.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestBadFilesCli)
#include "test_bad_files_cli.moc"
