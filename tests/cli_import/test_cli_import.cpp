// qmx5 import and export: files in, a table file and a summary out; a file that cannot be read
// leaves the table file as it was.

#include "code_import.h"
#include "table_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qmx;

namespace {

const QString kQmx5 = QStringLiteral(QMX5_PATH);

// The NEC button 04 FB 08 F7 at 38 kHz: the frame once, then the repeat code.
const QByteArray kNecPronto =
    "0000 006D 0022 0002 0156 00AB 0015 0015 0015 0015 0015 0040 0015 0015 0015 0015 0015 0015 "
    "0015 0015 0015 0015 0015 0040 0015 0040 0015 0015 0015 0040 0015 0040 0015 0040 0015 0040 "
    "0015 0040 0015 0015 0015 0015 0015 0015 0015 0040 0015 0015 0015 0015 0015 0015 0015 0015 "
    "0015 0040 0015 0040 0015 0040 0015 0015 0015 0040 0015 0040 0015 0040 0015 0040 0015 05EF "
    "0156 0056 0015 0E4A";

const QByteArray kFlipper = "Filetype: IR signals file\n"
                            "Version: 1\n"
                            "#\n"
                            "name: Power\n"
                            "type: parsed\n"
                            "protocol: NECext\n"
                            "address: EA C7 00 00\n"
                            "command: 17 E8 00 00\n"
                            "#\n"
                            "name: Mute\n"
                            "type: parsed\n"
                            "protocol: SIRC\n"
                            "address: 01 00 00 00\n"
                            "command: 14 00 00 00\n";

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run qmx5(const QStringList &args)
{
    QProcess p;
    p.start(kQmx5, args);
    Run run;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000) ||
        p.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

LearnTable readTable(const QString &path)
{
    TableReadResult r = ReadTableFile(path.toStdString(), false);
    return r.loaded() ? r.table : LearnTable{};
}

} // namespace

class CliImport : public QObject
{
    Q_OBJECT

private slots:
    // A folder of its own for every test and data row.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }

    void prontoInAndOut()
    {
        const QString input = path(QStringLiteral("nec.txt"));
        const QString table = path(QStringLiteral("t.csv"));
        QVERIFY(writeFile(input, "# TV\n" + kNecPronto + "\n" + kNecPronto + "\n"));

        Run r = qmx5({QStringLiteral("import"), input, QStringLiteral("--table"), table,
                      QStringLiteral("--row"), QStringLiteral("5")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("2 codes imported into rows 5-6\n"));
        const LearnTable t = readTable(table);
        QCOMPARE(QString::fromStdString(t.row(5).result),
                 QStringLiteral("Tm:NEC-SAM-R  d:04FB 08F7"));
        QCOMPARE(t.row(5).carry, std::string("38.0kHz"));
        QVERIFY(t.row(4).isBlank());

        // The row gives back the code it came from.
        r = qmx5({QStringLiteral("export"), table, QStringLiteral("--format"),
                  QStringLiteral("pronto"), QStringLiteral("--rows"), QStringLiteral("5")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, kNecPronto + "\n");

        // A second import passes the filled rows by.
        r = qmx5({QStringLiteral("import"), input, QStringLiteral("--table"), table,
                  QStringLiteral("--row"), QStringLiteral("4")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("2 codes imported into rows 4, 7\n"));
    }

    // A name the table file cannot hold as it is is stored changed, and the change is said.
    void namesOutsideTheFileEncodingAreReported()
    {
        const QString input = path(QStringLiteral("tv.ir"));
        const QString table = path(QStringLiteral("t.csv"));
        QVERIFY(writeFile(input, QStringLiteral("Filetype: IR signals file\nVersion: 1\n"
                                                "name: TV, power é™😀\ntype: parsed\n"
                                                "protocol: NEC\naddress: 04 00 00 00\n"
                                                "command: 08 00 00 00\n")
                                     .toUtf8()));

        const Run r = qmx5({QStringLiteral("import"), input, QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromStdString(readTable(table).row(1).comments),
                 QStringLiteral("TV， power ???"));
        QVERIFY2(QString::fromUtf8(r.err).contains(
                     QStringLiteral("[001] Comments: \"TV, power é™😀\" → \"TV， power ???\"")),
                 r.err.constData());
    }

    void exportToFileAndBack_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("lirc") << QStringLiteral("lirc") << QStringLiteral("out.conf");
        QTest::newRow("flipper") << QStringLiteral("flipper") << QStringLiteral("out.ir");
        QTest::newRow("pronto") << QStringLiteral("pronto") << QStringLiteral("out.txt");
    }

    void exportToFileAndBack()
    {
        QFETCH(QString, format);
        QFETCH(QString, fileName);
        const QString ir = path(QStringLiteral("in.ir"));
        const QString table = path(QStringLiteral("a.csv"));
        const QString out = path(fileName);
        const QString back = path(QStringLiteral("b.csv"));
        QVERIFY(writeFile(ir, kFlipper));
        Run r = qmx5({QStringLiteral("import"), ir, QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("2 codes imported into rows 1-2\n"));

        r = qmx5({QStringLiteral("export"), table, QStringLiteral("--format"), format,
                  QStringLiteral("-o"), out});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("2 rows written to ") + out.toUtf8() + "\n");
        // Found by its extension or, for Pronto, its content.
        r = qmx5({QStringLiteral("import"), out, QStringLiteral("--table"), back});
        QCOMPARE(r.exitCode, 0);

        const LearnTable a = readTable(table);
        const LearnTable b = readTable(back);
        for (int row = 1; row <= 2; ++row) {
            QCOMPARE(b.row(row).result, a.row(row).result);
            QCOMPARE(b.row(row).entry.dataCount, a.row(row).entry.dataCount);
            QCOMPARE(b.row(row).entry.symbols, a.row(row).entry.symbols);
            if (format != QStringLiteral("pronto")) {
                QCOMPARE(b.row(row).entry, a.row(row).entry);
                QCOMPARE(b.row(row).comments, a.row(row).comments);
            }
        }
        QCOMPARE(a.row(1).comments, std::string("Power"));
    }

    void malformedFileLeavesTheTableAlone_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("pronto") << QStringLiteral("bad.txt") << kNecPronto + "\n0000 006D 0001\n"
                                << QByteArray("line 2: a Pronto code needs at least four words");
        QTest::newRow("lirc") << QStringLiteral("bad.conf")
                              << QByteArray("begin remote\n  flags RAW_CODES\n  begin raw_codes\n"
                                            "    name A\n 900 450 x\n  end raw_codes\nend remote\n")
                              << QByteArray("line 5: \"x\" is not a duration");
        QTest::newRow("flipper") << QStringLiteral("bad.ir")
                                 << kFlipper + "#\nname: Odd\ntype: raw\ndata: 100 200\n"
                                 << QByteArray("line 16: raw button \"Odd\" has no frequency");
    }

    void malformedFileLeavesTheTableAlone()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, message);
        const QString input = path(fileName);
        const QString table = path(QStringLiteral("keep.csv"));
        QVERIFY(writeFile(input, content));
        LearnTable t;
        t.row(1).carry = "40.0kHz";
        t.row(1).comments = "mine";
        t.row(1).entry.carrier = 400;
        QVERIFY(WriteTableFile(t, table.toStdString()));
        const QByteArray before = readFile(table);

        const Run r = qmx5({QStringLiteral("import"), input, QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message), r.err.constData());
        QVERIFY2(r.err.contains("nothing imported"), r.err.constData());
        QCOMPARE(readFile(table), before);
        QVERIFY(r.out.isEmpty());
    }

    void skippedCodesAndProblems()
    {
        const QString input = path(QStringLiteral("mixed.ir"));
        const QString table = path(QStringLiteral("m.csv"));
        QVERIFY(writeFile(input, kFlipper + "#\nname: Other\ntype: parsed\nprotocol: NEC42\n"
                                            "address: 01 00 00 00\ncommand: 02 00 00 00\n"));
        Run r = qmx5({QStringLiteral("import"), input, QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray("2 codes imported into rows 1-2, 1 skipped: line 16: Other: "
                                   "protocol NEC42 is not supported\n"));
        QCOMPARE(readTable(table).filledRowCount(), 2);

        // A text that is no format at all.
        const QString unknown = path(QStringLiteral("notes.txt"));
        QVERIFY(writeFile(unknown, "hello\n"));
        r = qmx5({QStringLiteral("import"), unknown, QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("cannot tell its format"), r.err.constData());

        // Nothing to export in the range.
        r = qmx5({QStringLiteral("export"), table, QStringLiteral("--format"),
                  QStringLiteral("lirc"), QStringLiteral("--rows"), QStringLiteral("3-9")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("no filled row in rows 3-9"), r.err.constData());
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        const QString f = QStringLiteral("x.txt");
        QTest::newRow("no table") << QStringList{QStringLiteral("import"), f}
                                  << QByteArray("import needs --table TABLE");
        QTest::newRow("bad format")
            << QStringList{QStringLiteral("import"),   f,
                           QStringLiteral("--table"),  QStringLiteral("t.csv"),
                           QStringLiteral("--format"), QStringLiteral("csv")}
            << QByteArray("--format must be pronto, lirc or flipper");
        QTest::newRow("row 0") << QStringList{QStringLiteral("import"),  f,
                                              QStringLiteral("--table"), QStringLiteral("t.csv"),
                                              QStringLiteral("--row"),   QStringLiteral("0")}
                               << QByteArray("--row");
        QTest::newRow("export no format")
            << QStringList{QStringLiteral("export"), f} << QByteArray("export needs --format");
        QTest::newRow("export bad rows")
            << QStringList{QStringLiteral("export"),   f,
                           QStringLiteral("--format"), QStringLiteral("lirc"),
                           QStringLiteral("--rows"),   QStringLiteral("9-2")}
            << QByteArray("--rows must be");
    }

    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        const Run r = qmx5(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), r.err.constData());
    }

    void help()
    {
        for (const QString &command : {QStringLiteral("import"), QStringLiteral("export")}) {
            const Run r = qmx5({command, QStringLiteral("--help")});
            QCOMPARE(r.exitCode, 0);
            QVERIFY(r.out.startsWith("Usage: qmx5 " + command.toUtf8()));
            QVERIFY(r.out.contains("--format"));
        }
        const Run r = qmx5({QStringLiteral("--help")});
        QVERIFY(r.out.contains("  import FILE --table T"));
        QVERIFY(r.out.contains("  export TABLE --format"));
    }

private:
    QString path(const QString &name) const { return m_tmp->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_tmp;
};

QTEST_GUILESS_MAIN(CliImport)
#include "test_cli_import.moc"
