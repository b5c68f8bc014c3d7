#include "serial_channel.h"

#include "serial_line_settings.h"

#include <QSerialPortInfo>

#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace qmx {

SerialChannel::SerialChannel(QObject *parent) : QObject(parent), m_port(new QSerialPort(this))
{
    m_clock.start();
    m_silence.setSingleShot(true);
    // Time-outs of a few milliseconds are allowed, and a coarse timer may fire early.
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, &SerialChannel::onSilence);
    connect(m_port, &QSerialPort::readyRead, this, &SerialChannel::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialChannel::onError);
}

SerialChannel::~SerialChannel()
{
    // Nothing may reach a half-destroyed owner while the port goes.
    m_port->disconnect(this);
    m_silence.stop();
    if (m_port->isOpen()) {
        if (!m_lost)
            drain();
        m_port->close();
    }
}

bool SerialChannel::open(const RS232CSettings &settings)
{
    close();
    m_openError.clear();
    m_devicePath = QString::fromStdString(serialDevicePath(settings.PortName));
    m_port->setPortName(m_devicePath);
    // QSerialPort opens only an existing device, takes it exclusively (TIOCEXCL and a lock
    // file) and puts it into raw mode; the kernel keeps its own input queue, and ours is
    // drained at every readyRead, so no queue sizes need asking for.
    if (!m_port->open(QIODevice::ReadWrite)) {
        // The reason was reported through errorOccurred; the port forgets it on return.
        if (m_openError.isEmpty())
            m_openError = m_port->errorString();
        m_port->clearError();
        return false;
    }

    const SerialLineSettings line = serialLineSettings(settings);
    // A driver may refuse one of these (a pseudo-terminal keeps 8 data bits and no parity, and
    // has no modem lines); what it refuses stays as it reported, and the errors are cleared.
    m_port->setBaudRate(line.baudRate);
    m_port->setDataBits(line.dataBits == 8 ? QSerialPort::Data8 : QSerialPort::Data7);
    m_port->setStopBits(line.stopBits == 1 ? QSerialPort::OneStop : QSerialPort::TwoStop);
    switch (line.parity) {
    case SerialLineSettings::Parity::Odd:
        m_port->setParity(QSerialPort::OddParity);
        break;
    case SerialLineSettings::Parity::Even:
        m_port->setParity(QSerialPort::EvenParity);
        break;
    case SerialLineSettings::Parity::None:
        m_port->setParity(QSerialPort::NoParity);
        break;
    }
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    // What waited in the input before this open (an answer to a command of an earlier run, a
    // board's report to nobody) must not pass for the answer to the first command now.
    m_port->clear(QSerialPort::Input);
    m_port->clearError();

    m_recvToutMs = settings.RecvTout;
    m_cutter.emplace(recvDelimiterCode(settings.RecvDlmt), settings.RecvTout);
    m_lost = false;
    return true;
}

void SerialChannel::close()
{
    m_silence.stop();
    m_cutter.reset();
    // A loss whose close is still queued is over with this close.
    m_lost = false;
    if (!m_port->isOpen())
        return;
    // The close puts back the line settings the port had before the open: bytes still on their
    // way would leave at another speed (a USB adapter keeps a queue of its own), and the
    // board would miss the last command, "KZN:off" among them.
    drain();
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->close();
    m_port->clearError();
}

void SerialChannel::drain()
{
    // First whatever the port still holds goes to the driver, then the driver's queue is
    // waited out. A device that takes nothing for a while ends the first wait; tcdrain
    // returns at once on a device that has gone.
    while (m_port->bytesToWrite() > 0 && m_port->waitForBytesWritten(kDrainWaitMs)) {
    }
    const auto fd = static_cast<int>(m_port->handle());
    while (::tcdrain(fd) != 0 && errno == EINTR) {
    }
}

qint64 SerialChannel::write(const std::string &frame)
{
    if (!m_port->isOpen() || m_lost)
        return -1;
    const qint64 accepted = m_port->write(frame.data(), static_cast<qint64>(frame.size()));
    // Out now, not at the next pass of the event loop: a close that follows at once must not
    // drop the command, and the bytes leave in the order the commands were given.
    m_port->flush();
    return accepted;
}

std::string SerialChannel::pendingLine() const
{
    return m_cutter ? m_cutter->pending() : std::string();
}

uint32_t SerialChannel::nowMs() const
{
    return static_cast<uint32_t>(m_clock.elapsed());
}

void SerialChannel::onReadyRead()
{
    if (!m_cutter || m_lost)
        return;
    takeBytes(m_port->readAll());
}

void SerialChannel::onSilence()
{
    if (!m_cutter)
        return;
    takeBytes(QByteArray());
}

void SerialChannel::takeBytes(const QByteArray &bytes)
{
    const uint32_t now = nowMs();
    const std::vector<std::string> lines =
        m_cutter->step(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), now);
    for (const std::string &line : lines)
        emit lineCut(line);
    if (!m_cutter || m_cutter->pending().empty()) {
        m_silence.stop();
        return;
    }
    // A line is handed on once more than RecvTout ms have passed since its last byte: the
    // timer runs from each arrival, or, when it fired a little early, for what is left.
    const int64_t waitedMs =
        bytes.isEmpty() ? int64_t{static_cast<uint32_t>(now - m_lastBytesMs)} : 0;
    if (!bytes.isEmpty())
        m_lastBytesMs = now;
    const int64_t leftMs = int64_t{m_recvToutMs} + 1 - waitedMs;
    m_silence.start(
        static_cast<int>(std::clamp<int64_t>(leftMs, 0, std::numeric_limits<int>::max())));
}

void SerialChannel::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    if (!m_port->isOpen()) {
        // An open that fails: the reason is wanted for messages.
        m_openError = m_port->errorString();
        return;
    }
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        // A device that went away keeps reporting this thousands of times a second until the
        // port is closed, and the port still counts as open. The first report closes it (from
        // a queued step: the port is in the middle of its own notification here); the rest
        // are the same loss.
        if (m_lost)
            return;
        m_lost = true;
        m_silence.stop();
        QMetaObject::invokeMethod(this, &SerialChannel::finishLost, Qt::QueuedConnection);
        return;
    default:
        // Line errors and requests a driver does not support change nothing for reading:
        // cleared without a word.
        m_port->clearError();
        return;
    }
}

void SerialChannel::finishLost()
{
    if (!m_lost || !m_port->isOpen())
        return;
    m_cutter.reset();
    // No modem lines to drop on a device that is gone.
    m_port->close();
    m_port->clearError();
    m_lost = false;
    emit lost();
}

QStringList serialPortChoices()
{
    std::vector<std::string> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        devices.push_back(info.portName().toStdString());
    QStringList choices;
    for (const std::string &name : qmx::serialPortChoices(devices))
        choices << QString::fromStdString(name);
    return choices;
}

} // namespace qmx
