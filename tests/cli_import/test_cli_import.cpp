// qmx5 import and export: files in, a table file and a summary out; a file that cannot be read
// leaves the table file as it was.

#include "code_import.h"
#include "ir_decoder.h"
#include "program_run.h"
#include "protocol_table.h"
#include "table_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qmx;
using qmx::testing::ProgramRun;
using qmx::testing::runProgram;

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

using Run = ProgramRun;

// Nothing of a run that did not end by itself.
Run qmx5(const QStringList &args)
{
    const Run run = runProgram(kQmx5, args);
    return run.finished ? run : Run{};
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

    // A code database file: the header tells the format; each line a one-second press with its
    // name in Comments; a protocol the table does not know, or numbers that do not fit it, are
    // skipped with their line and the rest goes in.
    void databaseFileInAndOut()
    {
        const QString input = path(QStringLiteral("tv.csv"));
        const QString table = path(QStringLiteral("t.Csv"));
        QVERIFY(writeFile(input, "functionname,protocol,device,subdevice,function\r\n"
                                 "Power,NEC1,4,-1,8\r\n"
                                 "\"Vol up, fast\",nec,64,18,197\r\n"
                                 "Mute,Sony12,1,-1,20\r\n"
                                 "Teletext,Bogus,1,2,3\r\n"
                                 "Source,barco,1,-1,3\r\n"
                                 "OK,RC5,40,-1,53\r\n"
                                 "Menu,RC6-6-20,128,15,92\r\n"
                                 "Input,Zenith,5,0,200\r\n"));
        Run r = qmx5({QStringLiteral("import"), input, QStringLiteral("--table"), table,
                      QStringLiteral("--row"), QStringLiteral("3")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out,
                 QByteArray("4 codes imported into rows 3-6, 4 skipped: line 5: Teletext: "
                            "protocol Bogus is not in the protocol table; line 6: Source: Barco "
                            "is sent without a carrier (unmodulated), which a table row cannot "
                            "hold: a carrier of 0 marks an empty row; line 7: OK: RC5 "
                            "device must be 0..31, got 40; line 9: Input: Zenith: function 200 "
                            "does not fit in 5 bits (device 5)\n"));
        const LearnTable t = readTable(table);
        QCOMPARE(t.row(3).comments, std::string("Power"));
        QCOMPARE(t.row(3).result, std::string("Tm:NEC-SAM-R  d:04FB 08F7"));
        QCOMPARE(t.row(3).frames, std::string("3"));
        QCOMPARE(t.row(5).result, std::string("Tm:SONY12     d:01 14"));
        QCOMPARE(irdecode::describe(irdecode::decodeEntry(t.row(4).entry)),
                 std::string("NEC device 64 subdevice 18 function 197"));
        QCOMPARE(irdecode::describe(irdecode::decodeEntry(t.row(6).entry)),
                 std::string("RC6-6-20 device 128 subdevice 15 function 92"));

        // Back out as a database file: the same protocols and numbers (the table file keeps the
        // comma of a name as a full-width one).
        r = qmx5(
            {QStringLiteral("export"), table, QStringLiteral("--format"), QStringLiteral("irdb")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("functionname,protocol,device,subdevice,function\n"
                                   "Power,NEC,4,-1,8\n"
                                   "Vol up， fast,NEC,64,18,197\n"
                                   "Mute,Sony12,1,-1,20\n"
                                   "Menu,RC6-6-20,128,15,92\n"));
        const QString back = path(QStringLiteral("back.csv"));
        QVERIFY(writeFile(back, r.out));
        const QString copy = path(QStringLiteral("copy.Csv"));
        r = qmx5({QStringLiteral("import"), back, QStringLiteral("--table"), copy,
                  QStringLiteral("--row"), QStringLiteral("3")});
        QCOMPARE(r.exitCode, 0);
        const LearnTable c = readTable(copy);
        for (int row = 3; row <= 6; ++row)
            QCOMPARE(c.row(row).entry, t.row(row).entry);

        // A row the decoder does not name is left out of a database file.
        LearnTable raw;
        raw.row(1).carry = "38.0kHz";
        raw.row(1).frames = "1";
        raw.row(1).entry.carrier = 380;
        raw.row(1).entry.dataCount = 2;
        raw.row(1).entry.hiWidth[0] = 1000;
        raw.row(1).entry.wiWidth[0] = 3000;
        const QString rawTable = path(QStringLiteral("raw.Csv"));
        QVERIFY(WriteTableFile(raw, rawTable.toStdString()));
        r = qmx5({QStringLiteral("export"), rawTable, QStringLiteral("--format"),
                  QStringLiteral("irdb")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("no row the decoder names in rows 1-250"), r.err.constData());
    }

    void databaseFileThatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("fields") << QByteArray("functionname,protocol,device,subdevice,function\n"
                                              "Power,NEC1,4,-1,8\nOdd,NEC1,4\n")
                                << QByteArray("line 3: a code line holds name, protocol");
        QTest::newRow("numbers") << QByteArray("functionname,protocol,device,subdevice,function\n"
                                               "Power,NEC1,four,-1,8\n")
                                 << QByteArray("line 2: device, subdevice and function must be");
        QTest::newRow("quote") << QByteArray("functionname,protocol,device,subdevice,function\n"
                                             "\"Power,NEC1,4,-1,8\n")
                               << QByteArray("line 2: a code line holds");
    }

    void databaseFileThatCannotBeRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, message);
        const QString input = path(QStringLiteral("bad.csv"));
        const QString table = path(QStringLiteral("keep.Csv"));
        QVERIFY(writeFile(input, content));
        const Run r = qmx5({QStringLiteral("import"), input, QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message), r.err.constData());
        QVERIFY2(r.err.contains("nothing imported"), r.err.constData());
        QVERIFY(!QFile::exists(table));
        // Without its header line the file is no database file, unless it is said to be.
        QVERIFY(writeFile(input, "Power,NEC1,4,-1,8\n"));
        const Run forced = qmx5({QStringLiteral("import"), input, QStringLiteral("--table"), table,
                                 QStringLiteral("--format"), QStringLiteral("irdb")});
        QCOMPARE(forced.exitCode, 1);
        QVERIFY2(forced.err.contains("line 1: the header line"), forced.err.constData());
    }

    // One code by hand goes into the first blank row from --row on.
    void oneCodeByProtocolDeviceAndFunction()
    {
        const QString table = path(QStringLiteral("h.Csv"));
        Run r = qmx5({QStringLiteral("import"), QStringLiteral("--protocol"), QStringLiteral("rc5"),
                      QStringLiteral("--device"), QStringLiteral("31"),
                      QStringLiteral("--function"), QStringLiteral("61"), QStringLiteral("--table"),
                      table, QStringLiteral("--row"), QStringLiteral("7")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("1 code imported into row 7\n"));
        QCOMPARE(irdecode::describe(irdecode::decodeEntry(readTable(table).row(7).entry)),
                 std::string("RC5 device 31 function 61"));
        r = qmx5({QStringLiteral("import"), QStringLiteral("--protocol"), QStringLiteral("NEC1"),
                  QStringLiteral("--device"), QStringLiteral("4"), QStringLiteral("--subdevice"),
                  QStringLiteral("9"), QStringLiteral("--function"), QStringLiteral("8"),
                  QStringLiteral("--table"), table, QStringLiteral("--row"), QStringLiteral("7")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("1 code imported into row 8\n"));
        QCOMPARE(irdecode::describe(irdecode::decodeEntry(readTable(table).row(8).entry)),
                 std::string("NEC device 4 subdevice 9 function 8"));

        // A code that does not fit its protocol, or an unknown protocol: nothing changes.
        const QByteArray before = readFile(table);
        r = qmx5({QStringLiteral("import"), QStringLiteral("--protocol"), QStringLiteral("Sony12"),
                  QStringLiteral("--device"), QStringLiteral("1"), QStringLiteral("--subdevice"),
                  QStringLiteral("2"), QStringLiteral("--function"), QStringLiteral("3"),
                  QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Sony12 has no subdevice (nothing imported)"), r.err.constData());
        r = qmx5({QStringLiteral("import"), QStringLiteral("--protocol"), QStringLiteral("Zenith"),
                  QStringLiteral("--device"), QStringLiteral("6"), QStringLiteral("--subdevice"),
                  QStringLiteral("1"), QStringLiteral("--function"), QStringLiteral("64"),
                  QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Zenith: function 64 does not fit in 6 bits (device 6) "
                                "(nothing imported)"),
                 r.err.constData());
        r = qmx5({QStringLiteral("import"), QStringLiteral("--protocol"), QStringLiteral("Nope"),
                  QStringLiteral("--device"), QStringLiteral("1"), QStringLiteral("--function"),
                  QStringLiteral("3"), QStringLiteral("--table"), table});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("unknown protocol \"Nope\""), r.err.constData());
        QCOMPARE(readFile(table), before);
    }

    void protocolsListsTheTable()
    {
        Run r = qmx5({QStringLiteral("protocols")});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.split('\n');
        QVERIFY(lines.contains("NEC1 (also: NEC)\tD:0..255 S:0..255=255-D F:0..255\t"
                               "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,"
                               "(16,-4,1,^108m)*)[D:0..255,S:0..255=255-D,F:0..255]"));
        QVERIFY(lines.contains("Barco\t-\tnot held: Barco is sent without a carrier "
                               "(unmodulated), which a table row cannot hold: a carrier of 0 "
                               "marks an empty row"));
        QCOMPARE(lines.size() - 1,
                 static_cast<qsizetype>(irtable::entries().size() + irtable::notHeld().size()));
        r = qmx5({QStringLiteral("protocols"), QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("{\"name\":\"NEC1\",\"aliases\":\"NEC\",\"parameters\":"
                                 "\"D:0..255,S:0..255=255-D,F:0..255\","));
        QCOMPARE(qmx5({QStringLiteral("protocols"), QStringLiteral("x")}).exitCode, 2);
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
            << QByteArray("--format must be pronto, lirc, flipper or irdb");
        QTest::newRow("row 0") << QStringList{QStringLiteral("import"),  f,
                                              QStringLiteral("--table"), QStringLiteral("t.csv"),
                                              QStringLiteral("--row"),   QStringLiteral("0")}
                               << QByteArray("--row");
        QTest::newRow("code without function")
            << QStringList{QStringLiteral("import"), QStringLiteral("--protocol"),
                           QStringLiteral("NEC1"),   QStringLiteral("--device"),
                           QStringLiteral("4"),      QStringLiteral("--table"),
                           QStringLiteral("t.csv")}
            << QByteArray("--protocol needs --device and --function");
        QTest::newRow("code and a file")
            << QStringList{QStringLiteral("import"),     f,
                           QStringLiteral("--protocol"), QStringLiteral("NEC1"),
                           QStringLiteral("--device"),   QStringLiteral("4"),
                           QStringLiteral("--function"), QStringLiteral("8"),
                           QStringLiteral("--table"),    QStringLiteral("t.csv")}
            << QByteArray("--protocol takes no FILE");
        QTest::newRow("device without protocol")
            << QStringList{QStringLiteral("import"),   f,
                           QStringLiteral("--device"), QStringLiteral("4"),
                           QStringLiteral("--table"),  QStringLiteral("t.csv")}
            << QByteArray("go with --protocol");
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
