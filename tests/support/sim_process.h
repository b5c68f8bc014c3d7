#pragma once

// qmx5-sim as a process on a free loopback port: its printed lines, its control input, and the
// commands it received, decoded from its "rx:" log.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>

#include <functional>

namespace qmx::testing {

inline constexpr int kSimWaitMs = 10000;

class SimProcess
{
public:
    /// Where the simulator received a command: "rx:" lines or "rx/serial:" lines.
    enum class Channel { Tcp, Serial };

    explicit SimProcess(const QStringList &extraArguments = {})
    {
        m_process.setProgram(QStringLiteral(QMX_SIM_EXE));
        m_process.setArguments(
            QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
            extraArguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~SimProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(kSimWaitMs))
                m_process.kill();
        }
    }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    /// The bound port, 0 when the simulator did not start.
    quint16 port()
    {
        if (m_port == 0) {
            waitForLine([](const QString &line) { return line.startsWith(u"listening "); });
            for (const QString &line : lines()) {
                const auto match =
                    QRegularExpression(QStringLiteral("^listening 127\\.0\\.0\\.1:(\\d+)$"))
                        .match(line);
                if (match.hasMatch())
                    m_port = static_cast<quint16>(match.captured(1).toUInt());
            }
        }
        return m_port;
    }

    /// The serial device the simulator serves ("serial PATH"), empty without --serial.
    QString serialPath()
    {
        const qsizetype at =
            waitForLine([](const QString &line) { return line.startsWith(u"serial /"); });
        return at < 0 ? QString() : lines().at(at).mid(7);
    }

    void control(const QByteArray &line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(kSimWaitMs);
    }

    /// Every line printed so far.
    QStringList lines()
    {
        collect();
        return m_lines;
    }

    /// Waits until some printed line at index `from` or later satisfies `match`; returns its
    /// index, or -1 after `ms`.
    qsizetype waitForLine(const std::function<bool(const QString &)> &match, qsizetype from = 0,
                          int ms = kSimWaitMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            collect();
            for (qsizetype i = from; i < m_lines.size(); ++i)
                if (match(m_lines.at(i)))
                    return i;
            const qint64 left = ms - clock.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return -1;
            QSignalSpy spy(&m_process, &QProcess::readyReadStandardOutput);
            spy.wait(static_cast<int>(std::min<qint64>(left, 200)));
        }
    }

    /// The commands received over TCP (or on the serial line) from printed line `from` on,
    /// without frame header and delimiter: "rx: <02>Twf:000<0D><0A>" gives "Twf:000".
    QStringList commands(qsizetype from = 0, Channel channel = Channel::Tcp)
    {
        const QString prefix =
            channel == Channel::Tcp ? QStringLiteral("rx: ") : QStringLiteral("rx/serial: ");
        QStringList out;
        const QStringList all = lines();
        for (qsizetype i = from; i < all.size(); ++i) {
            if (!all.at(i).startsWith(prefix))
                continue;
            QString text = all.at(i).mid(prefix.size());
            if (text.startsWith(u"<02>"))
                text.remove(0, 4);
            for (const auto *end : {u"<0D><0A>", u"<0D>", u"<0A>", u"<03>"})
                if (text.endsWith(QStringView(end))) {
                    text.chop(QStringView(end).size());
                    break;
                }
            // A CR LF cut between two reads leaves a line of its own.
            if (!text.isEmpty())
                out << text.replace(QStringLiteral("<3C>"), QStringLiteral("<"));
        }
        return out;
    }

    /// Waits until the command `command` has been received at line `from` or later.
    bool waitForCommand(const QString &command, qsizetype from = 0, int ms = kSimWaitMs,
                        Channel channel = Channel::Tcp)
    {
        QElapsedTimer clock;
        clock.start();
        while (!commands(from, channel).contains(command)) {
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                return false;
            waitForLine([](const QString &) { return true; }, lines().size(),
                        static_cast<int>(std::min<qint64>(left, 200)));
        }
        return true;
    }

private:
    void collect()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    quint16 m_port = 0;
};

} // namespace qmx::testing
