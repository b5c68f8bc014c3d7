// Runs qmx5 as a user's script would: arguments in, text and an exit status out. The expected
// learned codes come from the same intake run in this process, so any difference is the
// program's own doing; a few known values (format, data text) pin the analysis itself.

#include "ir_decoder.h"
#include "ir_generator.h"
#include "learn_intake.h"
#include "program_run.h"
#include "sim_process.h"
#include "table_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using namespace qmx;

namespace {

// Every command runs from a copy of the program alone in a folder of its own: it needs no
// file beside it and no library of the project's.
const QString &qmx5()
{
    static const QTemporaryDir lone;
    static const QString path = [] {
        const QString copy = lone.filePath(QStringLiteral("qmx5"));
        return QFile::copy(QStringLiteral(QMX5_PATH), copy) ? copy : QString();
    }();
    return path;
}
const QString kSim = QStringLiteral(QMX5_SIM_PATH);
const QString kTestData = QStringLiteral(QMX_TESTDATA_DIR);

struct Run : qmx::testing::ProgramRun
{
    QList<QByteArray> outLines() const
    {
        QList<QByteArray> lines = out.split('\n');
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }
};

Run runQmx5(const QStringList &args, const QByteArray &input = {})
{
    return Run{qmx::testing::runProgram(qmx5(), args, input)};
}

// What the board sends for a held button: pulse lines, then the "Ave." line.
std::vector<std::string> pressLines(const char *protocol, std::vector<uint8_t> data, int holdMs,
                                    double jitter = 0.0)
{
    irgen::PressSpec request;
    request.protocol = protocol;
    request.data = std::move(data);
    request.holdMs = holdMs;
    request.jitterPercent = jitter;
    const irgen::RenderResult r = irgen::renderPress(request);
    if (!r.ok)
        return {};
    return irgen::reportLines(r.pairs, r.carrierTenthKHz);
}

QByteArray joined(const std::vector<std::string> &lines)
{
    QByteArray bytes;
    for (const std::string &line : lines)
        bytes += QByteArray::fromStdString(line) + "\r\n";
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject jsonObject(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

// Keys in the order they stand in the text (QJsonObject sorts them).
QStringList keysInOrder(const QByteArray &line)
{
    QStringList keys;
    static const QRegularExpression key(QStringLiteral("[{,]\"([A-Za-z]+)\":"));
    auto it = key.globalMatch(QString::fromUtf8(line));
    while (it.hasNext())
        keys << it.next().captured(1);
    return keys;
}

QList<int> ints(const QJsonValue &value)
{
    QList<int> out;
    for (const QJsonValue &v : value.toArray())
        out << v.toInt();
    return out;
}

template <size_t N> QList<int> ints(const std::array<int32_t, N> &values)
{
    return QList<int>(values.begin(), values.end());
}

QString symbolDigitsOf(const LearnEntry &e)
{
    QString digits;
    for (int i = 0; i < e.dataCount; ++i)
        digits += QString::number(e.symbols[static_cast<size_t>(i)], 16).toUpper();
    return digits;
}

// The tool's intake on the same lines with "Cursor Auto" on: one result per "Ave." line. One
// session for all, since a capture may read what earlier ones left in the buffer.
struct Expected
{
    LearnOutcome outcome;
    LearnResult result;
    LearnRow row;
    int symbolCount = 0;
    std::optional<irdecode::Decoded> decoded;
};

std::vector<Expected> learnAllInProcess(const std::vector<std::string> &lines,
                                        JudgeRates rates = {})
{
    LearnSession session;
    session.setJudgeRates(rates);
    std::vector<Expected> all;
    for (const std::string &line : lines) {
        if (line.starts_with("[")) {
            session.TakeWaveReport(line);
        } else if (line.starts_with("Ave.")) {
            LearnTable table;
            Expected e;
            e.outcome = session.TakeLearnReport(line, table, LearnContext{});
            e.result = session.learnResult();
            e.row = table.row(1);
            e.symbolCount = session.capture().symbolCount;
            const CarrierText carrier = parseCarrierText(line);
            e.decoded =
                irdecode::decodeCapture(session.capture(), carrier.ok ? carrier.carrier : 0);
            all.push_back(e);
            if (e.outcome.kind == LearnOutcome::Kind::Taken)
                session.AdvanceAfterLearn();
        }
    }
    return all;
}

Expected learnInProcess(const std::vector<std::string> &lines, JudgeRates rates = {})
{
    const std::vector<Expected> all = learnAllInProcess(lines, rates);
    return all.empty() ? Expected{} : all.back();
}

// The row as the table file gives it back: an odd symbol count brings its padding digit along
// into the place after the last symbol, so only the places in use are compared.
bool sameStoredRow(const LearnRow &stored, const LearnRow &learned)
{
    LearnRow a = stored;
    LearnRow b = learned;
    for (auto *row : {&a, &b})
        for (size_t i = static_cast<size_t>(row->entry.dataCount); i < row->entry.symbols.size();
             ++i)
            row->entry.symbols[i] = 0;
    return a == b;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const QStringList kTakenKeys{
    "line",        "refused", "carry", "carrier", "frames", "framesText", "dataSize", "repeatStart",
    "symbolCount", "format",  "data",  "result",  "hi",     "wi",         "symbols",  "feedback"};

// The decoder's key ends every record; an object brings its own keys along.
QStringList decodedKeys(const std::optional<irdecode::Decoded> &decoded)
{
    QStringList keys{"decoded"};
    if (decoded)
        keys << "protocol"
             << "device"
             << "subdevice"
             << "function";
    return keys;
}

void compareDecoded(const QJsonValue &value, const std::optional<irdecode::Decoded> &want)
{
    if (!want) {
        QVERIFY(value.isNull());
        return;
    }
    const QJsonObject o = value.toObject();
    QCOMPARE(o.value("protocol").toString(), QString::fromStdString(want->protocol));
    QCOMPARE(o.value("device").toInt(-2), want->device);
    QCOMPARE(o.value("subdevice").toInt(-2), want->subdevice);
    QCOMPARE(o.value("function").toInt(-2), want->function);
}

void compareTaken(const QByteArray &line, int lineNumber, const Expected &e)
{
    QCOMPARE(keysInOrder(line), kTakenKeys + decodedKeys(e.decoded));
    const QJsonObject o = jsonObject(line);
    QCOMPARE(o.value("line").toInt(), lineNumber);
    QCOMPARE(o.value("refused").toBool(true), false);
    QCOMPARE(o.value("carry").toString(), QString::fromStdString(e.row.carry));
    QCOMPARE(o.value("carrier").toInt(), e.row.entry.carrier);
    QCOMPARE(o.value("frames").toInt(), e.result.frames);
    QCOMPARE(o.value("framesText").toString(), QString::fromStdString(e.row.frames));
    QCOMPARE(o.value("dataSize").toInt(), e.result.dataSize);
    QCOMPARE(o.value("repeatStart").toInt(), e.result.repeatStart);
    QCOMPARE(o.value("symbolCount").toInt(), e.symbolCount);
    QCOMPARE(o.value("format").toString(), QString::fromStdString(e.outcome.id.name));
    QCOMPARE(o.value("result").toString(), QString::fromStdString(e.row.result));
    QCOMPARE(ints(o.value("hi")), ints(e.row.entry.hiWidth));
    QCOMPARE(ints(o.value("wi")), ints(e.row.entry.wiWidth));
    QCOMPARE(o.value("symbols").toString(), symbolDigitsOf(e.row.entry));
    compareDecoded(o.value("decoded"), e.decoded);
}

QString hexRecord(int type, int address, const QByteArray &data)
{
    QByteArray bytes;
    bytes += char(data.size());
    bytes += char((address >> 8) & 0xFF);
    bytes += char(address & 0xFF);
    bytes += char(type);
    bytes += data;
    int sum = 0;
    for (const char c : bytes)
        sum += static_cast<unsigned char>(c);
    bytes += char((0x100 - (sum & 0xFF)) & 0xFF);
    return QStringLiteral(":") + QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void analyzeGivesTheToolsLearnedCode_data();
    void analyzeGivesTheToolsLearnedCode();
    void analyzeUnknownCodeLearnedOnce();
    void analyzeReportsRefusedAndBrokenCodesAndGoesOn();
    void analyzeUsesTheJudgeRatesGiven();
    void analyzeWritesConsecutiveTableRows();
    void analyzeLeavesABrokenTableAlone();
    void analyzeAddsOnlyTheDecodedKey();
    void tableCheck_data();
    void tableCheck();
    void tableShowTextAndJson();
    void tableCopyNormalisesOnce();
    void hexscanSectorBounds_data();
    void hexscanSectorBounds();
    void hexscanMissingFile();
    void sendToSimulatedBoard();
    void sendWithoutBoardExits3();
    void sendExits3WhenTheBoardHangsUp();
    void sendPrintsALastLineWithoutLineEnd_data();
    void sendPrintsALastLineWithoutLineEnd();
    void registerWritesTheTableIntoTheBoard();
    void registerReportsASilentBoard_data();
    void registerReportsASilentBoard();
    void sendAndRegisterOverSerial();
    void registerOverSerialUnderEveryDelimiter_data();
    void registerOverSerialUnderEveryDelimiter();
    void tableCheckReadsValuesAtTheBoardsLimitsWhole();
    void badArgumentsExit2_data();
    void badArgumentsExit2();
    void helpForEveryCommand_data();
    void helpForEveryCommand();
    void summaryListsEveryOptionOfEveryCommand();

private:
    QTemporaryDir m_dir;
};

void TestCli::analyzeGivesTheToolsLearnedCode_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<QString>("carry");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("dataText");
    QTest::addColumn<QString>("framesText");
    QTest::addColumn<QString>("feedback");

    QTest::newRow("NEC with maker code")
        << "NEC32-R" << QByteArray::fromHex("40BF12ED") << 1000 << "38.0kHz"
        << "TOSHIBA"
        << "40BF 12ED"
        << "3"
        << "complete";
    QTest::newRow("SONY12") << "SONY12" << QByteArray::fromHex("1501") << 1000 << "40.0kHz"
                            << "SONY12"
                            << "01 15"
                            << "3"
                            << "complete";
    QTest::newRow("NEC tapped") << "NEC32-R" << QByteArray::fromHex("00FF45BA") << 0 << "38.0kHz"
                                << "NEC32-A"
                                << "00FF 45BA"
                                << "1"
                                << "weak";
}

void TestCli::analyzeGivesTheToolsLearnedCode()
{
    QFETCH(QString, protocol);
    QFETCH(QByteArray, data);
    QFETCH(int, holdMs);
    const std::vector<std::string> lines = pressLines(
        protocol.toLatin1().constData(), std::vector<uint8_t>(data.begin(), data.end()), holdMs);
    QVERIFY(lines.size() > 2);
    const QString file = m_dir.filePath(QStringLiteral("capture.txt"));
    writeFile(file, "noise before the capture\r\n" + joined(lines) + "Trans Mode\r\n");

    const Run run = runQmx5({"analyze", file});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> out = run.outLines();
    QCOMPARE(out.size(), 1);

    compareTaken(out[0], static_cast<int>(lines.size()) + 1, learnInProcess(lines));
    const QJsonObject o = jsonObject(out[0]);
    QTEST(o.value("format").toString(), "format");
    QTEST(o.value("data").toString(), "dataText");
    QTEST(o.value("framesText").toString(), "framesText");
    QTEST(o.value("feedback").toString(), "feedback");
    QTEST(o.value("carry").toString(), "carry");

    // Standard input gives the same line.
    const Run piped = runQmx5({"analyze", "-"}, readFile(file));
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.out, run.out);
}

void TestCli::analyzeUnknownCodeLearnedOnce()
{
    // Ten shapes that never repeat, 0.6 s in all: no format, no frame, but long enough to trust.
    std::vector<PulsePair> pairs;
    for (int k = 0; k < 10; ++k)
        pairs.push_back({500 + 300 * k, 60000});
    const std::vector<std::string> lines = irgen::reportLines(pairs, 400);

    const Run run = runQmx5({"analyze"}, joined(lines));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outLines().size(), 1);
    const Expected e = learnInProcess(lines);
    compareTaken(run.outLines()[0], 11, e);
    const QJsonObject o = jsonObject(run.outLines()[0]);
    QCOMPARE(o.value("format").toString(), QStringLiteral("Unknown"));
    QCOMPARE(o.value("data").toString(), QString());
    QVERIFY(o.value("result").toString().startsWith(QStringLiteral("Unknown (Frame size")));
    QCOMPARE(o.value("frames").toInt(), 1);
    QCOMPARE(o.value("feedback").toString(), QStringLiteral("complete-single-frame"));
    QCOMPARE(o.value("carry").toString(), QStringLiteral("40.0kHz"));
}

void TestCli::analyzeReportsRefusedAndBrokenCodesAndGoesOn()
{
    const std::vector<std::string> nec = pressLines("NEC32-R", {0x40, 0xBF, 0x12, 0xED}, 1000);
    QVERIFY(nec.size() > 2);
    std::vector<std::string> waves(nec.begin(), nec.end() - 1);

    QByteArray input;
    // A carrier that is not a number: nothing is taken, the capture stays ready for the next
    // "Ave." line, which is taken.
    input += joined(waves);
    input += "Ave. Freq: 3x.0kHz\r\n";
    const int errorLine = static_cast<int>(waves.size()) + 1;
    input += QByteArray::fromStdString(nec.back()) + "\r\n";
    // Seventeen shapes: refused.
    std::vector<PulsePair> shapes;
    // Each 30 % wider than the last, so no judge rate of 20 % joins two.
    for (int k = 0, hi = 300; k < 17; ++k, hi = hi * 13 / 10)
        shapes.push_back({hi, 2 * hi});
    input += joined(irgen::reportLines(shapes, 380));
    const int refusedLine = errorLine + 1 + 17 + 1;

    const Run run = runQmx5({"analyze"}, input);
    QCOMPARE(run.exitCode, 1);
    const QList<QByteArray> out = run.outLines();
    QCOMPARE(out.size(), 3);

    QCOMPARE(keysInOrder(out[0]),
             QStringList({"line", "error"}) + decodedKeys(irdecode::Decoded{"NEC", 64, -1, 18}));
    compareDecoded(jsonObject(out[0]).value("decoded"), irdecode::Decoded{"NEC", 64, -1, 18});
    QCOMPARE(jsonObject(out[0]).value("line").toInt(), errorLine);
    QVERIFY(jsonObject(out[0]).value("error").toString().contains(QStringLiteral("3x.0")));

    QCOMPARE(jsonObject(out[1]).value("format").toString(), QStringLiteral("TOSHIBA"));
    QCOMPARE(jsonObject(out[1]).value("line").toInt(), errorLine + 1);

    QCOMPARE(out[2], QByteArray("{\"line\":") + QByteArray::number(refusedLine) +
                         ",\"refused\":true,\"symbolCount\":17,\"decoded\":null}");
}

void TestCli::analyzeUsesTheJudgeRatesGiven()
{
    const std::vector<std::string> lines =
        pressLines("NEC32-R", {0x00, 0xFF, 0x45, 0xBA}, 1000, 4.0);
    QVERIFY(lines.size() > 2);
    const Run standard = runQmx5({"analyze"}, joined(lines));
    const Run narrow = runQmx5({"analyze", "--hi", "1", "--wi", "1"}, joined(lines));
    const int standardShapes = jsonObject(standard.out.trimmed()).value("symbolCount").toInt();
    const int narrowShapes = jsonObject(narrow.out.trimmed()).value("symbolCount").toInt();
    QCOMPARE(standardShapes, learnInProcess(lines).symbolCount);
    QCOMPARE(narrowShapes, learnInProcess(lines, JudgeRates{1, 1}).symbolCount);
    QVERIFY2(narrowShapes > standardShapes, standard.out + narrow.out);
}

void TestCli::analyzeWritesConsecutiveTableRows()
{
    const std::vector<std::string> toshiba = pressLines("NEC32-R", {0x40, 0xBF, 0x12, 0xED}, 1000);
    const std::vector<std::string> sony = pressLines("SONY12", {0x12, 0x01}, 1000);
    QVERIFY(toshiba.size() > 2 && sony.size() > 2);
    const QByteArray input = joined(toshiba) + joined(sony);

    // Into an existing table from row 5: rows 5 and 6 change, the rest stays.
    const QString table = m_dir.filePath(QStringLiteral("learned.Csv"));
    QFile::remove(table);
    QVERIFY(QFile::copy(kTestData + "/good.Csv", table));
    QFile::setPermissions(table, QFile::ReadOwner | QFile::WriteOwner);
    const Run run = runQmx5({"analyze", "--table", table, "--row", "5"}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outLines().size(), 2);

    const TableReadResult before = ReadTableFile((kTestData + "/good.Csv").toStdString(), false);
    const TableReadResult after = ReadTableFile(table.toStdString(), false);
    QVERIFY(before.loaded() && after.loaded());
    const std::vector<Expected> learned = learnAllInProcess(toshiba + sony);
    QCOMPARE(learned.size(), size_t(2));
    QVERIFY(sameStoredRow(after.table.row(5), learned[0].row));
    QVERIFY(sameStoredRow(after.table.row(6), learned[1].row));
    for (int r : {1, 4, 7, 8})
        QVERIFY(after.table.row(r) == before.table.row(r));

    // A new file, from row 249: the cursor stops at 250, so the third code replaces the second
    // there, and the user is told.
    const QString fresh = m_dir.filePath(QStringLiteral("fresh.Csv"));
    QFile::remove(fresh);
    const Run last =
        runQmx5({"analyze", "--table", fresh, "--row", "249"}, input + joined(toshiba));
    QCOMPARE(last.exitCode, 0);
    QVERIFY2(last.err.contains("row 250"), last.err);
    const TableReadResult made = ReadTableFile(fresh.toStdString(), false);
    QVERIFY(made.loaded());
    QCOMPARE(made.table.filledRowCount(), 2);
    const std::vector<Expected> three = learnAllInProcess(toshiba + sony + toshiba);
    QCOMPARE(three.size(), size_t(3));
    QVERIFY(sameStoredRow(made.table.row(249), three[0].row));
    QVERIFY(sameStoredRow(made.table.row(250), three[2].row));
}

void TestCli::analyzeLeavesABrokenTableAlone()
{
    const QString table = m_dir.filePath(QStringLiteral("broken.Csv"));
    QFile::remove(table);
    QVERIFY(QFile::copy(kTestData + "/bad_twp.Csv", table));
    QFile::setPermissions(table, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray original = readFile(table);

    const Run run =
        runQmx5({"analyze", "--table", table}, joined(pressLines("SONY12", {0x12, 0x01}, 1000)));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("line 3, Twp"), run.err);
    QCOMPARE(readFile(table), original);
}

// Every capture of the analyze tests above, and a press of each family the decoder knows, with
// what qmx5 printed for them before the decoder's key was added (NAME.old; NAME.args holds
// extra arguments, one a line): without that key each record is the same, byte for byte.
void TestCli::analyzeAddsOnlyTheDecodedKey()
{
    const QDir dir(kTestData + QStringLiteral("/analyze"));
    const QStringList inputs = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    QVERIFY(inputs.size() >= 9);
    static const QRegularExpression decodedKey(
        QStringLiteral(R"(,"decoded":(null|\{"protocol":"[A-Za-z0-9-]+","device":-?\d+,)"
                       R"("subdevice":-?\d+,"function":-?\d+\})\}$)"));
    QStringList familyNames;
    for (const QString &input : inputs) {
        const QString base = dir.filePath(input.chopped(4));
        QStringList args{QStringLiteral("analyze")};
        for (const QByteArray &arg : readFile(base + ".args").split('\n'))
            if (!arg.isEmpty())
                args << QString::fromUtf8(arg);
        args << dir.filePath(input);
        const Run run = runQmx5(args);
        QVERIFY2(run.finished, qPrintable(input));

        Run before;
        before.out = readFile(base + ".old");
        const QList<QByteArray> old = before.outLines();
        const QList<QByteArray> now = run.outLines();
        QVERIFY2(!old.isEmpty(), qPrintable(input));
        QCOMPARE(now.size(), old.size());
        for (qsizetype i = 0; i < now.size(); ++i) {
            QString line = QString::fromUtf8(now[i]);
            const QRegularExpressionMatch m = decodedKey.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(input + ": " + line));
            if (input == QStringLiteral("families.txt"))
                familyNames << (m.captured(1) == QStringLiteral("null")
                                    ? QStringLiteral("null")
                                    : jsonObject(now[i]).value("decoded")["protocol"].toString());
            line.replace(decodedKey, QStringLiteral("}"));
            QCOMPARE(line.toUtf8(), old[i]);
        }
    }
    // The analysis names few of these; the decoder names all but NEC's 48-bit form.
    QCOMPARE(
        familyNames,
        QStringList({"RC5",       "RC5X",   "RC6",  "RC6-6-20",   "RC6-6-32",  "MCE",   "Thomson",
                     "RECS80",    "RCA",    "Dish", "Proton",     "Samsung36", "NEC",   "Samsung32",
                     "Panasonic", "Sony20", "JVC",  "Mitsubishi", "Sharp",     "Denon", "null"}));
}

void TestCli::tableCheck_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("errPart");

    QTest::newRow("good") << QStringList{kTestData + "/good.Csv"} << 0
                          << QByteArray("ok: 2 filled rows\n") << QByteArray();
    QTest::newRow("bad pulse width") << QStringList{kTestData + "/bad_twp.Csv"} << 1 << QByteArray()
                                     << QByteArray("bad_twp.Csv: line 3, Twp: ");
    QTest::newRow("bad symbol digit") << QStringList{kTestData + "/bad_twd.Csv"} << 1
                                      << QByteArray() << QByteArray("bad_twd.Csv: line 8, Twd: ");
    QTest::newRow("no header") << QStringList{kTestData + "/no_header.Csv"} << 1 << QByteArray()
                               << QByteArray("Q-MX5 Table File");
    QTest::newRow("no header, forced") << QStringList{"--force", kTestData + "/no_header.Csv"} << 0
                                       << QByteArray("ok: 2 filled rows\n") << QByteArray();
    QTest::newRow("missing") << QStringList{kTestData + "/none.Csv"} << 1 << QByteArray()
                             << QByteArray("none.Csv");
}

void TestCli::tableCheck()
{
    QFETCH(QStringList, args);
    const Run run = runQmx5(QStringList{"table", "check"} + args);
    QTEST(run.exitCode, "exitCode");
    QTEST(run.out, "out");
    QFETCH(QByteArray, errPart);
    QVERIFY2(run.err.contains(errPart), run.err);
    QCOMPARE(run.err.isEmpty(), errPart.isEmpty());
}

void TestCli::tableShowTextAndJson()
{
    const Run text = runQmx5({"table", "show", kTestData + "/good.Csv"});
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(text.out, QByteArray("001\t38.0kHz\t3\tPower\tTm:NEC32-R     d:00FF 45BA\n"
                                  "007\t40.0kHz\t1\tVolume +\tTm:SONY12     d:01 12\n"));

    const Run json = runQmx5({"table", "show", "--json", kTestData + "/good.Csv"});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.outLines().size(), 2);
    QCOMPARE(keysInOrder(json.outLines()[0]),
             QStringList({"row", "carry", "frames", "comments", "result", "twf", "carrier",
                          "dataCount", "repeat", "hiWidth", "wiWidth", "symbols"}));
    const QJsonObject row1 = jsonObject(json.outLines()[0]);
    QCOMPARE(row1.value("row").toInt(), 1);
    QCOMPARE(row1.value("carrier").toInt(), 380);
    QCOMPARE(row1.value("dataCount").toInt(), 3);
    QCOMPARE(ints(row1.value("hiWidth")).mid(0, 3), QList<int>({9000, 560, 0}));
    QCOMPARE(ints(row1.value("wiWidth")).mid(0, 3), QList<int>({13500, 1125, 0}));
    // Three symbols: the padding digit of the file is not one of them.
    QCOMPARE(row1.value("symbols").toString(), QStringLiteral("011"));
    QCOMPARE(jsonObject(json.outLines()[1]).value("row").toInt(), 7);
}

void TestCli::tableCopyNormalisesOnce()
{
    const QString in = kTestData + "/hand_edited.Csv";
    const QString once = m_dir.filePath(QStringLiteral("once.Csv"));
    const QString twice = m_dir.filePath(QStringLiteral("twice.Csv"));
    QCOMPARE(runQmx5({"table", "copy", in, once}).exitCode, 0);
    QCOMPARE(runQmx5({"table", "copy", once, twice}).exitCode, 0);

    const QByteArray normalised = readFile(once);
    QCOMPARE(readFile(twice), normalised);
    QVERIFY(normalised != readFile(in));
    QCOMPARE(normalised.count("\r\n"), 251);
    QVERIFY(normalised.startsWith("Q-MX5 Table File\r\n[001],38.0kHz,3,"));

    // Texts are trimmed and stay code page 932 in the file, UTF-8 on the screen; the codes
    // themselves are untouched.
    const QList<QByteArray> inRows = runQmx5({"table", "show", "--json", in}).outLines();
    const QList<QByteArray> outRows = runQmx5({"table", "show", "--json", once}).outLines();
    QCOMPARE(outRows.size(), 3);
    QCOMPARE(inRows.size(), 3);
    const QJsonObject row1 = jsonObject(outRows[0]);
    QCOMPARE(row1.value("comments").toString(), QStringLiteral("テレビ 電源"));
    QCOMPARE(row1.value("result").toString(), QStringLiteral("Tm:NEC32-R     d:40BF 12ED"));
    QVERIFY(!normalised.contains(QStringLiteral("テレビ 電源").toUtf8()));
    for (int i = 0; i < 3; ++i)
        for (const char *key : {"carrier", "dataCount", "repeat", "hiWidth", "wiWidth", "symbols"})
            QCOMPARE(jsonObject(outRows[i]).value(key), jsonObject(inRows[i]).value(key));
    // The two-digit row form has no Result.
    QCOMPARE(jsonObject(outRows[1]).value("result").toString(), QString());
}

void TestCli::hexscanSectorBounds_data()
{
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::addColumn<QString>("status");

    QTest::newRow("below sector 3") << 0x0800 << 0xBFF0 << "LastAdrs[0x0800:BFF0] EraseSector:2";
    QTest::newRow("spilling into sector 3")
        << 0x0800 << 0xBFF8 << "LastAdrs[0x0800:BFF8] EraseSector:3";
    QTest::newRow("sector 3 start") << 0x0800 << 0xC000 << "LastAdrs[0x0800:C000] EraseSector:3";
    QTest::newRow("sector 4 end") << 0x0801 << 0xFFF0 << "LastAdrs[0x0801:FFF0] EraseSector:4";
    QTest::newRow("sector 5 start") << 0x0802 << 0x0000 << "LastAdrs[0x0802:0000] EraseSector:5";
    QTest::newRow("sector 7 start") << 0x0806 << 0x0000 << "LastAdrs[0x0806:0000] EraseSector:7";
    QTest::newRow("sector 7 end") << 0x0807 << 0xFFF0 << "LastAdrs[0x0807:FFF0] EraseSector:7";
    // Refused: the board has no flash there.
    QTest::newRow("negative address")
        << 0x8000 << 0x0000
        << "line 4: data at 0x80000000..0x8000000F lies outside the application flash "
           "(0x08008000..0x0807FFFF)";
}

void TestCli::hexscanSectorBounds()
{
    QFETCH(int, upper);
    QFETCH(int, lower);
    const QByteArray data(16, '\x5A');
    const QString image =
        hexRecord(4, 0, QByteArray::fromHex("0800")) + "\r\n" + hexRecord(0, 0x8000, data) +
        "\r\n" +
        hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0'))) +
        "\r\n" + hexRecord(0, lower, data) + "\r\n" + hexRecord(1, 0, QByteArray()) + "\r\n";
    const QString file = m_dir.filePath(QStringLiteral("image.hex"));
    writeFile(file, image.toLatin1());

    const Run run = runQmx5({"hexscan", file});
    QFETCH(QString, status);
    if (status.startsWith(QStringLiteral("line "))) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err, "qmx5: " + file.toUtf8() + ", " + status.toLatin1() + "\n");
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, status.toLatin1() + "\n");
}

void TestCli::hexscanMissingFile()
{
    const QString missing = m_dir.filePath(QStringLiteral("no such image.hex"));
    const Run run = runQmx5({"hexscan", missing});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.err, "qmx5: Can't open ... " + missing.toUtf8() + "\n");
}

void TestCli::sendToSimulatedBoard()
{
    QProcess sim;
    sim.start(kSim, {"--listen", "127.0.0.1:0"});
    QVERIFY(sim.waitForStarted(10000));
    QByteArray simOut;
    int port = 0;
    static const QRegularExpression listening(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)"));
    while (port == 0 && sim.waitForReadyRead(10000)) {
        simOut += sim.readAllStandardOutput();
        const auto m = listening.match(QString::fromLatin1(simOut));
        if (m.hasMatch())
            port = m.captured(1).toInt();
    }
    QVERIFY2(port > 0, simOut);

    // The tool's default framing: the command, CR LF. The waits are generous for a busy machine;
    // the board answers at once.
    const Run ver = runQmx5(
        {"send", "--host", "127.0.0.1", "--port", QString::number(port), "--wait", "1500", "Ver"});
    QCOMPARE(ver.exitCode, 0);
    QVERIFY2(ver.out.contains("Ver"), ver.out);

    // Framing from a settings file: STX before, ETX after; the port too comes from there.
    const QString ini = m_dir.filePath(QStringLiteral("QMX5E.ini"));
    writeFile(ini, "[TCP/IP]\r\nHost____=127.0.0.1\r\nPort____=" + QByteArray::number(port) +
                       "\r\nSendHead=STX\r\nSendDlmt=ETX\r\n");
    const Run mode = runQmx5({"send", "--settings", ini, "--wait", "1500", "Mode?", "T"});
    QCOMPARE(mode.exitCode, 0);
    QVERIFY2(mode.out.contains("Mode:Trans"), mode.out);
    QVERIFY2(mode.out.contains("Trans Mode"), mode.out);

    sim.write("quit\n");
    QVERIFY(sim.waitForFinished(10000));
    simOut += sim.readAllStandardOutput();
    QByteArrayList received;
    for (const QByteArray &line : simOut.split('\n'))
        if (line.startsWith("rx: "))
            received << line;
    // Exactly the commands given, in order: no greeting of its own.
    QCOMPARE(received, QByteArrayList({"rx: Ver<0D><0A>", "rx: <02>Mode?<03>", "rx: <02>T<03>"}));
}

void TestCli::sendWithoutBoardExits3()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();

    const Run run =
        runQmx5({"send", "--host", "127.0.0.1", "--port", QString::number(port), "Ver"});
    QCOMPARE(run.exitCode, 3);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("cannot connect to 127.0.0.1:" + QByteArray::number(port)), run.err);
}

void TestCli::sendExits3WhenTheBoardHangsUp()
{
    // The board answers the first command and then closes the connection, long before the
    // wait is over.
    testing::SimProcess sim({QStringLiteral("--drop-after"), QStringLiteral("1")});
    const quint16 port = sim.port();
    QVERIFY(port > 0);
    const Run run = runQmx5(
        {"send", "--host", "127.0.0.1", "--port", QString::number(port), "--wait", "10000", "Ver"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.out.contains("Mode:Trans"), run.out); // the answer before the hang-up
    QVERIFY2(run.err.contains("closed the connection"), run.err);
    QVERIFY(sim.waitForLine([](const QString &line) { return line.startsWith(u"drop: "); }) >= 0);
}

void TestCli::sendPrintsALastLineWithoutLineEnd_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("printed");
    // The simulator ends every answer with CR LF; this board is played here to cut one short.
    // The unfinished line is rendered as every other ("<STX>").
    QTest::newRow("hangs up after half a line") << QByteArray("Ver 1.00\r\n\x02Mode:Tr") << true
                                                << 3 << QByteArray("Ver 1.00\n<STX>Mode:Tr\n");
    QTest::newRow("half a line when the wait ends")
        << QByteArray("Ver 1.00\r\nMode:Tr") << false << 0 << QByteArray("Ver 1.00\nMode:Tr\n");
    QTest::newRow("hangs up after whole lines") << QByteArray("Ver 1.00\r\nMode:Trans\r\n") << true
                                                << 3 << QByteArray("Ver 1.00\nMode:Trans\n");
}

void TestCli::sendPrintsALastLineWithoutLineEnd()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, hangUp);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, printed);

    QTcpServer board;
    QVERIFY(board.listen(QHostAddress::LocalHost));
    QProcess send;
    send.start(qmx5(), {"send", "--host", "127.0.0.1", "--port",
                        QString::number(board.serverPort()), "--wait", "2000", "Ver"});
    QVERIFY(send.waitForStarted(10000));
    QVERIFY(board.waitForNewConnection(10000));
    QTcpSocket *connection = board.nextPendingConnection();
    // The command first, so that the answer follows it as a board's would.
    while (!connection->canReadLine())
        QVERIFY(connection->waitForReadyRead(10000));
    QCOMPARE(connection->readLine(), QByteArray("Ver\r\n"));
    connection->write(answer);
    QVERIFY(connection->waitForBytesWritten(10000));
    if (hangUp)
        connection->disconnectFromHost();

    QVERIFY(send.waitForFinished(30000));
    QCOMPARE(send.exitCode(), exitCode);
    QCOMPARE(send.readAllStandardOutput(), printed);
}

void TestCli::registerWritesTheTableIntoTheBoard()
{
    const QString flash = m_dir.filePath(QStringLiteral("flash.Csv"));
    QFile::remove(flash);
    testing::SimProcess sim({"--erase-ms", "20", "--flash-out", flash});
    const QString port = QString::number(sim.port());
    const QString table = kTestData + "/good.Csv";

    const Run all = runQmx5({"register", "--host", "127.0.0.1", "--port", port, table});
    QCOMPARE(all.exitCode, 0);
    QCOMPARE(all.outLines(), (QList<QByteArray>{"stored 001", "stored 007", "completed: 2 rows"}));
    QVERIFY(sim.waitForCommand(QStringLiteral("KZN:off")));
    QStringList stores = sim.commands().filter(QRegularExpression(QStringLiteral("^Tws:")));
    QCOMPARE(stores, (QStringList{"Tws:001", "Tws:007"}));

    // The board's flash now holds the table's codes, row for row.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flash), 10000);
    const TableReadResult mine = ReadTableFile(table.toStdString(), false);
    const TableReadResult board = ReadTableFile(flash.toStdString(), false);
    QVERIFY(mine.loaded() && board.loaded());
    for (int r = 1; r <= LearnTable::kRows; ++r) {
        const LearnEntry &a = mine.table.row(r).entry;
        const LearnEntry &b = board.table.row(r).entry;
        QCOMPARE(board.table.row(r).isBlank(), mine.table.row(r).isBlank());
        QCOMPARE(b.carrier, a.carrier);
        QCOMPARE(b.dataCount, a.dataCount);
        QVERIFY(a.hiWidth == b.hiWidth && a.wiWidth == b.wiWidth);
        QVERIFY(std::equal(a.symbols.begin(), a.symbols.begin() + a.dataCount, b.symbols.begin()));
    }

    // One row alone; a blank one is refused before anything is sent.
    const qsizetype mark = sim.lines().size();
    const Run one =
        runQmx5({"register", "--host", "127.0.0.1", "--port", port, "--row", "7", table});
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(one.outLines(), (QList<QByteArray>{"stored 007", "completed: 1 rows"}));
    const Run blank =
        runQmx5({"register", "--host", "127.0.0.1", "--port", port, "--row", "2", table});
    QCOMPARE(blank.exitCode, 1);
    QVERIFY2(blank.err.contains("blank"), blank.err);
    QVERIFY(sim.waitForCommand(QStringLiteral("KZN:off"), mark));
    stores = sim.commands(mark).filter(QRegularExpression(QStringLiteral("^Tws:")));
    QCOMPARE(stores, QStringList{"Tws:007"});
}

void TestCli::registerReportsASilentBoard_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutText");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("silent at KZN:on") << QStringList{"--ignore", "KZN:on"} << 1 << QByteArray()
                                      << QByteArray("no answer to 'KZN:on'");
    QTest::newRow("silent at one row")
        << QStringList{"--ignore", "Tws:007"} << 1 << QByteArray("stored 001\n")
        << QByteArray("no answer to 'Tws:007'");
    QTest::newRow("hangs up") << QStringList{"--drop-after", "3"} << 3 << QByteArray()
                              << QByteArray("was lost");
}

void TestCli::registerReportsASilentBoard()
{
    QFETCH(QStringList, simArgs);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutText);
    QFETCH(QByteArray, reason);
    testing::SimProcess sim(simArgs + QStringList{"--erase-ms", "20"});
    const Run run = runQmx5({"register", "--host", "127.0.0.1", "--port",
                             QString::number(sim.port()), kTestData + "/good.Csv"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, stdoutText);
    QVERIFY2(run.err.contains(reason), run.err);
}

void TestCli::sendAndRegisterOverSerial()
{
    const QString flash = m_dir.filePath(QStringLiteral("serial-flash.Csv"));
    const QString device = m_dir.filePath(QStringLiteral("ttyQMX"));
    QFile::remove(flash);
    testing::SimProcess sim({"--serial-link", device, "--erase-ms", "20", "--flash-out", flash});
    QVERIFY(sim.serialPath().startsWith(QStringLiteral("/dev/")));
    using Channel = testing::SimProcess::Channel;

    const Run ver =
        runQmx5({"send", "--serial", device, "--baud", "115200", "--wait", "1500", "Ver"});
    QCOMPARE(ver.exitCode, 0);
    QCOMPARE(ver.outLines(),
             (QList<QByteArray>{"Q-MX5-Ether Ver 1.00 (simulated board)", "Mode:Trans"}));
    // Serial framing from the settings file, the device from the command line.
    const QString ini = m_dir.filePath(QStringLiteral("serial.ini"));
    writeFile(ini, "[COMPORT]\r\nPortName=COM7\r\nSendHead=STX\r\nSendDlmt=ETX\r\n");
    const Run mode =
        runQmx5({"send", "--serial", device, "--settings", ini, "--wait", "1500", "Mode?"});
    QCOMPARE(mode.exitCode, 0);
    QCOMPARE(mode.outLines(), QList<QByteArray>{"Mode:Trans"});
    QVERIFY(sim.waitForCommand(QStringLiteral("Mode?"), 0, testing::kSimWaitMs, Channel::Serial));
    QVERIFY(sim.lines().contains(QStringLiteral("rx/serial: <02>Mode?<03>")));
    QCOMPARE(sim.commands(0, Channel::Serial), (QStringList{"Ver", "Mode?"}));

    const qsizetype mark = sim.lines().size();
    const Run all = runQmx5({"register", "--serial", device, kTestData + "/good.Csv"});
    QCOMPARE(all.exitCode, 0);
    QCOMPARE(all.outLines(), (QList<QByteArray>{"stored 001", "stored 007", "completed: 2 rows"}));
    QVERIFY(
        sim.waitForCommand(QStringLiteral("KZN:off"), mark, testing::kSimWaitMs, Channel::Serial));
    const QStringList sent = sim.commands(mark, Channel::Serial);
    QCOMPARE(sent.mid(0, 3), (QStringList{"T", "KZN:on", "Fe:7"}));
    QCOMPARE(sent.filter(QRegularExpression(QStringLiteral("^Tws:"))),
             (QStringList{"Tws:001", "Tws:007"}));
    QVERIFY(sim.commands(0, Channel::Tcp).isEmpty());

    const Run missing = runQmx5({"send", "--serial", "COM9", "Ver"});
    QCOMPARE(missing.exitCode, 3);
    QVERIFY2(missing.err.contains("cannot open the serial COM9 (/dev/COM9)"), missing.err);
}

namespace {

// A table whose codes stretch what the board's commands carry: a six-digit mark, a
// seven-digit period, 1000 symbols, an odd count; rows far apart.
LearnTable widestTable()
{
    LearnTable table;
    auto fill = [&table](int r, int carrier, int count) -> LearnEntry & {
        LearnRow &row = table.row(r);
        row.carry = "38.0kHz";
        row.frames = "3";
        row.comments = "row " + std::to_string(r);
        LearnEntry &e = row.entry;
        e.carrier = carrier;
        e.dataCount = count;
        e.repeat = 1;
        e.hiWidth = {9000, 560, 560};
        e.wiWidth = {13500, 1125, 2250};
        for (int i = 0; i < count; ++i)
            e.symbols[static_cast<size_t>(i)] = static_cast<uint8_t>(i == 0 ? 0 : 1 + i % 2);
        return e;
    };
    LearnEntry &wide = fill(1, 380, 5);
    wide.hiWidth[3] = 123456;
    wide.wiWidth[3] = 1234567;
    wide.symbols[4] = 3;
    LearnEntry &full = fill(2, 400, LearnEntry::kMaxSymbols);
    for (size_t k = 3; k < LearnEntry::kPairs; ++k) {
        full.hiWidth[k] = static_cast<int32_t>(100 * k);
        full.wiWidth[k] = 9999999;
        full.symbols[k] = static_cast<uint8_t>(k);
    }
    fill(250, 367, 33);
    return table;
}

} // namespace

void TestCli::registerOverSerialUnderEveryDelimiter_data()
{
    QTest::addColumn<QByteArray>("recvDlmt");
    QTest::addColumn<QString>("boardLineEnd");
    // The delimiters the serial dialog offers, in the settings file's code page ("無し").
    const QList<QByteArray> delimiters = {"CRLF", "LF", "CR", "ETX", "\x96\xB3\x82\xB5"};
    const QStringList names = {"CRLF", "LF", "CR", "ETX", "none"};
    for (const QString &end : {QStringLiteral("crlf"), QStringLiteral("cr")})
        for (qsizetype i = 0; i < delimiters.size(); ++i)
            QTest::addRow("%s, board %s", qPrintable(names[i]), qPrintable(end))
                << delimiters[i] << end;
}

void TestCli::registerOverSerialUnderEveryDelimiter()
{
    QFETCH(QByteArray, recvDlmt);
    QFETCH(QString, boardLineEnd);
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag())
            .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
    const QString flash = m_dir.filePath(QStringLiteral("flash-%1.Csv").arg(tag));
    const QString device = m_dir.filePath(QStringLiteral("tty-%1").arg(tag));
    const QString ini = m_dir.filePath(QStringLiteral("serial-%1.ini").arg(tag));
    const QString tablePath = m_dir.filePath(QStringLiteral("widest.Csv"));
    const LearnTable table = widestTable();
    QVERIFY(WriteTableFile(table, tablePath.toStdString()));
    writeFile(ini, "[COMPORT]\r\nRecvDlmt=" + recvDlmt + "\r\nRecvTout=100\r\n");

    testing::SimProcess sim({"--serial-link", device, "--erase-ms", "20", "--flash-out", flash,
                             "--serial-line-end", boardLineEnd});
    QVERIFY(sim.serialPath().startsWith(QStringLiteral("/dev/")));
    const Run run = runQmx5({"register", "--serial", device, "--settings", ini, tablePath});
    QVERIFY2(run.exitCode == 0, run.err);
    QCOMPARE(run.outLines(),
             (QList<QByteArray>{"stored 001", "stored 002", "stored 250", "completed: 3 rows"}));
    QVERIFY(sim.waitForLine([&](const QString &line) {
        return line == QStringLiteral("flash-out: ") + flash;
    }) >= 0);

    const TableReadResult stored = ReadTableFile(flash.toStdString(), false);
    QVERIFY2(stored.loaded(), stored.message.c_str());
    for (int r = 1; r <= LearnTable::kRows; ++r)
        QVERIFY2(table.row(r).isBlank() == stored.table.row(r).isBlank(),
                 qPrintable(QString::number(r)));
    // A row's detail line holds every word the board stores, the symbols up to the count.
    auto details = [](const LearnTable &t) {
        QStringList lines;
        for (const std::string &line : tableDetailLines(t))
            lines << QString::fromStdString(line);
        return lines;
    };
    QCOMPARE(details(stored.table), details(table));
}

void TestCli::tableCheckReadsValuesAtTheBoardsLimitsWhole()
{
    const QString path = m_dir.filePath(QStringLiteral("limits.Csv"));
    QVERIFY(WriteTableFile(widestTable(), path.toStdString()));
    const Run check = runQmx5({"table", "check", path});
    QCOMPARE(check.exitCode, 0);
    QCOMPARE(check.outLines(), QList<QByteArray>{"ok: 3 filled rows"});
    // A copy is the file read and written again: read whole, it is the same file.
    const QString copy = m_dir.filePath(QStringLiteral("limits-copy.Csv"));
    const Run copied = runQmx5({"table", "copy", path, copy});
    QVERIFY2(copied.exitCode == 0, copied.err);
    QFile a(path);
    QFile b(copy);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll() == b.readAll());
}

void TestCli::badArgumentsExit2_data()
{
    QTest::addColumn<QStringList>("args");
    const QString good = kTestData + "/good.Csv";
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"learn"};
    QTest::newRow("unknown option") << QStringList{"analyze", "--fast"};
    QTest::newRow("judge rate not a number") << QStringList{"analyze", "--hi", "twenty"};
    QTest::newRow("judge rate too big") << QStringList{"analyze", "--wi", "101"};
    QTest::newRow("row without table") << QStringList{"analyze", "--row", "3"};
    QTest::newRow("row past 250") << QStringList{"analyze", "--table", good, "--row", "251"};
    QTest::newRow("two inputs") << QStringList{"analyze", "a", "b"};
    QTest::newRow("table alone") << QStringList{"table"};
    QTest::newRow("table unknown") << QStringList{"table", "merge", good};
    QTest::newRow("check without file") << QStringList{"table", "check"};
    QTest::newRow("copy without out") << QStringList{"table", "copy", good};
    QTest::newRow("hexscan without file") << QStringList{"hexscan"};
    QTest::newRow("send without command") << QStringList{"send", "--port", "60000"};
    QTest::newRow("send serial and host")
        << QStringList{"send", "--serial", "/dev/ttyUSB0", "--host", "127.0.0.1", "Ver"};
    QTest::newRow("send baud without serial") << QStringList{"send", "--baud", "9600", "Ver"};
    QTest::newRow("send baud not offered")
        << QStringList{"send", "--serial", "/dev/ttyUSB0", "--baud", "300", "Ver"};
    QTest::newRow("send baud not a number")
        << QStringList{"send", "--serial", "/dev/ttyUSB0", "--baud", "fast", "Ver"};
    QTest::newRow("send port 0") << QStringList{"send", "--port", "0", "Ver"};
    QTest::newRow("send port too big") << QStringList{"send", "--port", "65536", "Ver"};
    QTest::newRow("send negative wait") << QStringList{"send", "--wait", "-5", "Ver"};
    QTest::newRow("send missing settings")
        << QStringList{"send", "--settings", kTestData + "/none.ini", "Ver"};
    QTest::newRow("option without value") << QStringList{"send", "Ver", "--host"};
    QTest::newRow("register without table") << QStringList{"register", "--port", "60000"};
    QTest::newRow("register row 0") << QStringList{"register", "--row", "0", good};
    QTest::newRow("register serial and port")
        << QStringList{"register", "--serial", "/dev/ttyUSB0", "--port", "60000", good};
}

void TestCli::badArgumentsExit2()
{
    QFETCH(QStringList, args);
    const Run run = runQmx5(args);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("qmx5: "), run.err);
}

void TestCli::helpForEveryCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("usage");
    QTest::newRow("qmx5") << QStringList{"--help"} << QByteArray("Usage: qmx5 COMMAND");
    QTest::newRow("analyze") << QStringList{"analyze", "--help"}
                             << QByteArray("Usage: qmx5 analyze [options] [FILE|-]");
    QTest::newRow("table") << QStringList{"table", "--help"}
                           << QByteArray("Usage: qmx5 table check");
    QTest::newRow("table check") << QStringList{"table", "check", "-h"}
                                 << QByteArray("Usage: qmx5 table check [options] FILE");
    QTest::newRow("table show") << QStringList{"table", "show", "--help"}
                                << QByteArray("Usage: qmx5 table show [options] FILE");
    QTest::newRow("table copy") << QStringList{"table", "copy", "--help"}
                                << QByteArray("Usage: qmx5 table copy [options] IN OUT");
    QTest::newRow("hexscan") << QStringList{"hexscan", "--help"}
                             << QByteArray("Usage: qmx5 hexscan [options] FILE");
    QTest::newRow("send") << QStringList{"send", "--help"}
                          << QByteArray("Usage: qmx5 send [options] COMMAND...");
    QTest::newRow("register") << QStringList{"register", "--help"}
                              << QByteArray("Usage: qmx5 register [options] TABLE");
}

void TestCli::helpForEveryCommand()
{
    QFETCH(QStringList, args);
    const Run run = runQmx5(args);
    QCOMPARE(run.exitCode, 0);
    QFETCH(QByteArray, usage);
    QVERIFY2(run.out.startsWith(usage), run.out);
    QVERIFY(run.err.isEmpty());
}

// The command summary of "qmx5 --help" is written by hand; each command's own --help comes
// from its options. Every option a command takes must be in that command's summary entries.
void TestCli::summaryListsEveryOptionOfEveryCommand()
{
    const Run summary = runQmx5({"--help"});
    QCOMPARE(summary.exitCode, 0);
    const QStringList lines = QString::fromUtf8(summary.out).split('\n');
    // The entries of a command: its lines at two blanks' indent and what follows deeper.
    const auto entriesOf = [&lines](const QString &command) {
        QString text;
        bool in = false;
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
                in = line.mid(2).startsWith(command + ' ');
            else if (!line.startsWith(QStringLiteral("   ")))
                in = false;
            if (in)
                text += line + '\n';
        }
        return text;
    };
    const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?(--[a-z-]+)"));
    int checked = 0;
    for (const QString &command :
         {QStringLiteral("analyze"), QStringLiteral("table check"), QStringLiteral("table show"),
          QStringLiteral("table copy"), QStringLiteral("import"), QStringLiteral("export"),
          QStringLiteral("protocols"), QStringLiteral("hexscan"), QStringLiteral("send"),
          QStringLiteral("register"), QStringLiteral("firmware")}) {
        const QString entries = entriesOf(command);
        QVERIFY2(!entries.isEmpty(), qPrintable(command));
        QStringList args = command.split(' ');
        args << QStringLiteral("--help");
        const Run help = runQmx5(args);
        QCOMPARE(help.exitCode, 0);
        for (const QString &line : QString::fromUtf8(help.out).split('\n')) {
            const QRegularExpressionMatch m = option.match(line);
            if (!m.hasMatch() || m.captured(1) == QStringLiteral("--help"))
                continue;
            ++checked;
            QVERIFY2(entries.contains(m.captured(1)),
                     qPrintable(command + " lacks " + m.captured(1) + " in:\n" + entries));
        }
    }
    QVERIFY(checked > 20); // the options were found at all
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
