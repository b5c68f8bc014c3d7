// qmx5-sim as a process, driven the way the tool drives a board: a scripted TCP client (and a
// serial client on the pseudo-terminal) against a simulator on a free loopback port.

#include "board_commands.h"
#include "frames.h"
#include "hex_record.h"
#include "sim_process.h"
#include "table_file.h"
#include "tcp_lines.h"
#include "wave_capture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = 5000;

/// The simulator process, read as a stream: each wait takes the lines after the one the previous
/// wait returned, so a test can follow the order of events.
class Simulator
{
public:
    explicit Simulator(const QStringList &arguments) : m_sim(arguments) {}

    /// Waits for a line for which `match` holds, among the lines not yet taken by an earlier
    /// wait; returns it, or an empty string after `ms`.
    QString waitFor(const std::function<bool(const QString &)> &match, int ms = kWaitMs)
    {
        const qsizetype found = m_sim.waitForLine(match, m_next, ms);
        if (found < 0) {
            m_next = m_sim.lines().size();
            return {};
        }
        m_next = found + 1;
        return m_sim.lines().at(found);
    }
    QString waitForPrefix(const QString &prefix, int ms = kWaitMs)
    {
        return waitFor([&](const QString &line) { return line.startsWith(prefix); }, ms);
    }
    /// Every line printed so far.
    QStringList lines() { return m_sim.lines(); }
    quint16 port() { return m_sim.port(); }
    void control(const QByteArray &line) { m_sim.control(line); }

private:
    qmx::testing::SimProcess m_sim;
    qsizetype m_next = 0;
};

/// A TCP client that cuts what it receives into lines exactly as the tool does.
class Client
{
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(kWaitMs);
    }
    void send(const std::string &command)
    {
        m_socket.write(QByteArray::fromStdString(qmx::tcpFrame(command, "NONE", "CRLF")));
        m_socket.flush();
    }
    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    /// The next whole line, or an empty string after `ms`.
    QString line(int ms = kWaitMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_lines.isEmpty()) {
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                return {};
            QSignalSpy spy(&m_socket, &QTcpSocket::readyRead);
            if (m_socket.bytesAvailable() == 0 && !spy.wait(static_cast<int>(left)))
                return {};
            const QByteArray bytes = m_socket.readAll();
            ++m_reads;
            for (const auto &text : m_assembler.feed(
                     std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
                m_lines << QString::fromStdString(text);
        }
        return m_lines.takeFirst();
    }
    /// The next reply as the firmware window cuts it: text up to CR, colour escapes (ESC and
    /// six characters) removed; `escaped` tells whether one was there.
    QString loaderLine(bool *escaped = nullptr, int ms = kWaitMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_raw.contains('\r')) {
            const qint64 left = ms - clock.elapsed();
            QSignalSpy spy(&m_socket, &QTcpSocket::readyRead);
            if (left <= 0 || (m_socket.bytesAvailable() == 0 && !spy.wait(static_cast<int>(left))))
                return {};
            m_raw += m_socket.readAll();
        }
        const qsizetype cr = m_raw.indexOf('\r');
        QByteArray line = m_raw.left(cr);
        m_raw.remove(0, cr + 1);
        if (m_raw.startsWith('\n'))
            m_raw.remove(0, 1);
        if (escaped)
            *escaped = line.contains('\x1b');
        qsizetype esc = 0;
        while ((esc = line.indexOf('\x1b')) >= 0)
            line.remove(esc, 7);
        return QString::fromLatin1(line);
    }
    bool waitDisconnected()
    {
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        QSignalSpy spy(&m_socket, &QTcpSocket::disconnected);
        return spy.wait(kWaitMs);
    }
    int reads() const { return m_reads; }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    qmx::TcpLineAssembler m_assembler;
    QStringList m_lines;
    QByteArray m_raw; ///< loader replies not yet cut
    int m_reads = 0;
};

qmx::LearnEntry sampleEntry(int salt)
{
    qmx::LearnEntry entry;
    entry.carrier = 380 + salt;
    entry.dataCount = 7;
    entry.repeat = 2;
    entry.hiWidth = {9000, 560, 560 + salt};
    entry.wiWidth = {13500, 1120, 2250};
    const uint8_t symbols[] = {0, 1, 2, 1, 2, 2, 1};
    for (size_t i = 0; i < 7; ++i)
        entry.symbols[i] = symbols[i];
    return entry;
}

QList<QByteArray> hexLines()
{
    QFile file(QStringLiteral(QMX_TESTDATA_DIR "/small.hex"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    for (auto &line : lines)
        line = line.trimmed();
    lines.removeAll(QByteArray());
    return lines;
}

/// Brings the board from the application into its loader, as the tool's download does.
bool enterLoader(Simulator &sim, std::unique_ptr<Client> &client)
{
    client = std::make_unique<Client>();
    if (!client->connectTo(sim.port()))
        return false;
    client->send("EtherDownload:127.0.0.1/60000");
    if (client->line() != QStringLiteral("IP Config Saved"))
        return false;
    client->send("Reset");
    if (!client->line().contains(QStringLiteral("Reset")) || !client->waitDisconnected())
        return false;
    client = std::make_unique<Client>();
    if (!client->connectTo(sim.port()))
        return false;
    client->send("Ver");
    bool escaped = false;
    const QString banner = client->loaderLine(&escaped);
    return escaped && banner.contains(QStringLiteral("Loader")) &&
           !banner.contains(QStringLiteral("Reset"));
}

} // namespace

class SimProcessTest : public QObject
{
    Q_OBJECT
private slots:
    void learnSendsWaveLinesThenAveLine();
    void registrationStoresTheTableSent();
    void firmwareImageEqualsTheRecordsSent();
    void badRecordIsAnsweredWithError();
    void splitRepliesArriveWholeAndInOrder();
    void faultsOnDemand();
    void serialLineOnThePseudoTerminal();
    void scriptWaitsForTheToolThenPresses();
};

void SimProcessTest::learnSendsWaveLinesThenAveLine()
{
    Simulator sim({});
    Client client;
    QVERIFY(client.connectTo(sim.port()));
    client.send("Ver");
    QVERIFY(client.line().startsWith(QStringLiteral("Q-MX5-Ether Ver")));
    QCOMPARE(client.line(), QStringLiteral("Mode:Trans"));
    client.send("A");
    QCOMPARE(client.line(), QStringLiteral("Analyze Mode"));
    QVERIFY(!sim.waitForPrefix(QStringLiteral("rx: A<0D><0A>")).isEmpty());

    sim.control("press NEC32-R 40BF12ED 600");
    qmx::WaveCapture capture;
    int expected = 0;
    QString line;
    while ((line = client.line()).startsWith(u'[')) {
        QVERIFY2(qmx::parseWaveReport(line.toStdString()).index == expected, qPrintable(line));
        QVERIFY(qmx::TakeWaveReport(capture, line.toStdString(), {}, 0));
        ++expected;
    }
    QVERIFY2(expected > 34, "an NEC frame and repeat codes");
    QVERIFY2(line.startsWith(QStringLiteral("Ave.")), qPrintable(line));
    QCOMPARE(line.mid(11, 7), QStringLiteral("38.0kHz"));
    QCOMPARE(capture.lastIndex, expected - 1);
    QVERIFY(capture.symbolCount <= 16);

    // In transmit mode a press reaches no client.
    client.send("T");
    QCOMPARE(client.line(), QStringLiteral("Trans Mode"));
    sim.control("press NEC32-R 40BF12ED 100");
    QVERIFY(!sim.waitForPrefix(QStringLiteral("press ignored")).isEmpty());

    // More shapes than the tool can group, on demand.
    client.send("A");
    QCOMPARE(client.line(), QStringLiteral("Analyze Mode"));
    sim.control("press-shapes 17");
    qmx::WaveCapture shapes;
    while ((line = client.line()).startsWith(u'['))
        qmx::TakeWaveReport(shapes, line.toStdString(), {}, 0);
    QVERIFY(line.startsWith(QStringLiteral("Ave.")));
    QCOMPARE(shapes.symbolCount, 17);
}

void SimProcessTest::registrationStoresTheTableSent()
{
    QTemporaryDir dir;
    const QString flash = dir.filePath(QStringLiteral("flash.csv"));
    Simulator sim({QStringLiteral("--flash-out"), flash, QStringLiteral("--erase-ms"),
                   QStringLiteral("100")});
    Client client;
    QVERIFY(client.connectTo(sim.port()));
    client.send("KZN:on");
    QVERIFY(client.line().contains(QStringLiteral("KZN:on")));
    client.send("Fe:7");
    QVERIFY(client.line().contains(QStringLiteral("FLASH Sector:7 ... Erased")));

    const int rows[] = {1, 5, 250};
    for (const int row : rows) {
        // The row's commands back to back, as the tool sends them; each is echoed by key.
        const auto commands = qmx::rawLoadCommands(sampleEntry(row));
        for (const auto &command : commands)
            client.send(command);
        client.send(qmx::storeCommand(row));
        for (const auto &command : commands)
            QCOMPARE(client.line(), QString::fromStdString(command));
        QVERIFY(client.line().startsWith(QString::fromStdString(qmx::storeCommand(row))));
    }
    client.send("KZN:off");
    QCOMPARE(client.line(), QStringLiteral("KZN:off"));
    QCOMPARE(sim.waitForPrefix(QStringLiteral("flash-out: ")),
             QStringLiteral("flash-out: ") + flash);

    const auto read = qmx::ReadTableFile(flash.toStdString(), false);
    QVERIFY2(read.loaded(), read.message.c_str());
    QCOMPARE(read.table.filledRowCount(), 3);
    for (const int row : rows) {
        QCOMPARE(read.table.row(row).carry, qmx::LearnRow{}.carry +
                                                std::to_string((380 + row) / 10) + "." +
                                                std::to_string((380 + row) % 10) + "kHz");
        // The file keeps the padding digit of an odd count after the last symbol.
        qmx::LearnEntry entry = read.table.row(row).entry;
        QCOMPARE(qmx::symbolDigits(entry), qmx::symbolDigits(sampleEntry(row)));
        entry.symbols[7] = 0;
        QVERIFY(entry == sampleEntry(row));
    }

    // The stored table outlives the connection and is there for the next one.
    client.socket().disconnectFromHost();
    Client again;
    QVERIFY(again.connectTo(sim.port()));
    again.send("Twl:05");
    QCOMPARE(again.line(), QStringLiteral("Twl:05"));
    QCOMPARE(again.line(), QStringLiteral("Twc:385"));
}

void SimProcessTest::firmwareImageEqualsTheRecordsSent()
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("image.bin"));
    Simulator sim({QStringLiteral("--firmware-out"), image, QStringLiteral("--erase-ms"),
                   QStringLiteral("20")});
    std::unique_ptr<Client> client;
    QVERIFY(enterLoader(sim, client));
    client->send("2:Last Sector to Erase");
    QCOMPARE(client->loaderLine(), QStringLiteral("FLASH Sector:2 ... Erased"));
    client->send("Download Ready ?");
    QCOMPARE(client->loaderLine(), QStringLiteral("Please send [.hex] file"));

    // Records back to back, without waiting for the acknowledgements, as the tool sends them.
    const QList<QByteArray> records = hexLines();
    QVERIFY(records.size() > 3);
    QByteArray expected;
    uint32_t base = 0;
    uint32_t upper = 0;
    for (const QByteArray &record : records) {
        client->send(record.toStdString());
        const auto parsed = qmx::firmware::parseHexRecord(record.toStdString());
        QVERIFY(parsed.ok);
        if (parsed.recordType == 4)
            upper = static_cast<uint32_t>(parsed.data[0] << 24 | parsed.data[1] << 16);
        if (parsed.recordType != 0)
            continue;
        const uint32_t address = upper + parsed.address;
        if (expected.isEmpty())
            base = address;
        const auto offset = static_cast<qsizetype>(address - base);
        if (expected.size() < offset)
            expected.append(QByteArray(offset - expected.size(), '\xFF'));
        expected.append(reinterpret_cast<const char *>(parsed.data.data()),
                        static_cast<qsizetype>(parsed.data.size()));
    }
    for (qsizetype i = 0; i < records.size(); ++i)
        QCOMPARE(client->loaderLine(), QStringLiteral("."));
    QVERIFY(!sim.waitForPrefix(QStringLiteral("firmware-out: ")).isEmpty());
    QFile written(image);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected);
    QCOMPARE(base, 0x08008000u);

    client->send("Reset");
    QVERIFY(client->loaderLine().contains(QStringLiteral("Reset")));
    QVERIFY(client->waitDisconnected());
    Client application;
    QVERIFY(application.connectTo(sim.port()));
    application.send("Ver");
    QVERIFY(application.line().startsWith(QStringLiteral("Q-MX5-Ether Ver")));
}

void SimProcessTest::badRecordIsAnsweredWithError()
{
    Simulator sim({QStringLiteral("--erase-ms"), QStringLiteral("0")});
    std::unique_ptr<Client> client;
    QVERIFY(enterLoader(sim, client));
    client->send("2:Last Sector to Erase");
    QCOMPARE(client->loaderLine(), QStringLiteral("FLASH Sector:2 ... Erased"));
    client->send("Download Ready ?");
    QCOMPARE(client->loaderLine(), QStringLiteral("Please send [.hex] file"));
    QList<QByteArray> records = hexLines();
    client->send(records[0].toStdString());
    QCOMPARE(client->loaderLine(), QStringLiteral("."));
    QByteArray damaged = records[1];
    damaged[12] = damaged[12] == '0' ? '1' : '0'; // a data digit: the checksum no longer fits
    client->send(damaged.toStdString());
    QVERIFY(client->loaderLine().contains(QStringLiteral("error")));
    QVERIFY(!sim.waitForPrefix(QStringLiteral("loader: bad record")).isEmpty());
    // The rest of the image is refused too; nothing is written.
    client->send(records[2].toStdString());
    QVERIFY(client->loaderLine().contains(QStringLiteral("error")));
}

void SimProcessTest::splitRepliesArriveWholeAndInOrder()
{
    Simulator sim({QStringLiteral("--split"), QStringLiteral("7")});
    Client client;
    QVERIFY(client.connectTo(sim.port()));
    client.send("Ver");
    client.send("A");
    QVERIFY(client.line().startsWith(QStringLiteral("Q-MX5-Ether Ver")));
    QCOMPARE(client.line(), QStringLiteral("Mode:Trans"));
    QCOMPARE(client.line(), QStringLiteral("Analyze Mode"));
    sim.control("press SONY12 15 01 200");
    int count = 0;
    QString line;
    while ((line = client.line()).startsWith(u'[')) {
        QCOMPARE(qmx::parseWaveReport(line.toStdString()).index, count);
        ++count;
    }
    QVERIFY(line.startsWith(QStringLiteral("Ave.")));
    QVERIFY(count > 20);
    // Pieces of at most 12 bytes: far more reads than lines.
    QVERIFY2(client.reads() > 2 * (count + 4), qPrintable(QString::number(client.reads())));
}

void SimProcessTest::faultsOnDemand()
{
    Simulator sim({QStringLiteral("--drop-after"), QStringLiteral("3"), QStringLiteral("--ignore"),
                   QStringLiteral("Tws:")});
    Client client;
    QVERIFY(client.connectTo(sim.port()));
    // One client at a time: a second one is turned away.
    QTcpSocket second;
    QSignalSpy secondState(&second, &QTcpSocket::stateChanged);
    second.connectToHost(QHostAddress::LocalHost, sim.port());
    while (second.state() != QAbstractSocket::UnconnectedState)
        QVERIFY(secondState.wait(kWaitMs));
    QVERIFY(!sim.waitForPrefix(QStringLiteral("busy: refused")).isEmpty());

    client.send("Nonsense");
    QCOMPARE(client.line(), QStringLiteral("Command error: Nonsense"));
    client.sendRaw(QByteArray("\x02Tws:001\x03", 9));
    QVERIFY(!sim.waitForPrefix(QStringLiteral("rx: <02>Tws:001<03>")).isEmpty());
    QVERIFY(!sim.waitForPrefix(QStringLiteral("ignored: Tws:001")).isEmpty());
    client.send("Mode?");
    QCOMPARE(client.line(), QStringLiteral("Mode:Trans")); // the ignored command had no answer
    QVERIFY(client.waitDisconnected());

    Client next;
    QVERIFY(next.connectTo(sim.port()));
    next.send("Ver");
    QVERIFY(next.line().startsWith(QStringLiteral("Q-MX5-Ether Ver")));
}

void SimProcessTest::serialLineOnThePseudoTerminal()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyQMX"));
    Simulator sim({QStringLiteral("--serial-link"), link});
    const QString serialLine = sim.waitForPrefix(QStringLiteral("serial /dev/"));
    QVERIFY(!serialLine.isEmpty());
    QVERIFY(!sim.waitForPrefix(QStringLiteral("ready")).isEmpty());
    QCOMPARE(QFileInfo(link).symLinkTarget(), serialLine.mid(7));

    QSerialPort port(link);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    port.setBaudRate(QSerialPort::Baud57600);
    port.write(QByteArray::fromStdString(qmx::serialFrame("Version", "STX", "ETX")));
    port.flush();
    QVERIFY(!sim.waitForPrefix(QStringLiteral("rx/serial: <02>Version<03>")).isEmpty());
    QByteArray received;
    while (!received.contains("Mode:Trans\r\n")) {
        QSignalSpy spy(&port, &QSerialPort::readyRead);
        QVERIFY(port.bytesAvailable() > 0 || spy.wait(kWaitMs));
        received += port.readAll();
    }
    QVERIFY(received.startsWith("Q-MX5-Ether Ver"));

    // A sender that frames without a delimiter ("無し") is understood after a pause.
    port.write(QByteArray::fromStdString(qmx::serialFrame("Mode?", "無し", "無し")));
    port.flush();
    QVERIFY(!sim.waitForPrefix(QStringLiteral("rx/serial: Mode?")).isEmpty());
    received.clear();
    while (!received.contains("Mode:Trans\r\n")) {
        QSignalSpy spy(&port, &QSerialPort::readyRead);
        QVERIFY(port.bytesAvailable() > 0 || spy.wait(kWaitMs));
        received += port.readAll();
    }

    // The adapter is pulled: the port reports an error the tool treats as "port lost".
    QSignalSpy errors(&port, &QSerialPort::errorOccurred);
    sim.control("pull");
    QVERIFY(!sim.waitForPrefix(QStringLiteral("serial: adapter pulled")).isEmpty());
    QVERIFY(errors.wait(kWaitMs) || !errors.isEmpty());
    const auto error = errors.first().first().value<QSerialPort::SerialPortError>();
    QVERIFY(error == QSerialPort::ReadError || error == QSerialPort::ResourceError);
    port.close();
    QVERIFY(!QFileInfo::exists(link));
}

void SimProcessTest::scriptWaitsForTheToolThenPresses()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("press.txt"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# learn one code once the tool is listening\nwait-client\nwait-analyze\n"
               "sleep 50\npress-raw 9000,13500 560,1120 560,2250\n");
    file.close();
    Simulator sim({QStringLiteral("--script"), script});
    Client client;
    QVERIFY(client.connectTo(sim.port()));
    client.send("A");
    QCOMPARE(client.line(), QStringLiteral("Analyze Mode"));
    QCOMPARE(client.line(), QStringLiteral("[000]: 9000, 13500"));
    QCOMPARE(client.line(), QStringLiteral("[001]:  560,  1120"));
    QCOMPARE(client.line(), QStringLiteral("[002]:  560,  2250"));
    QVERIFY(client.line().startsWith(QStringLiteral("Ave.")));
}

QTEST_GUILESS_MAIN(SimProcessTest)
#include "test_sim_process.moc"
