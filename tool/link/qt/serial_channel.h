#pragma once

#include "serial_line_cutter.h"
#include "settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <string>

namespace qmx {

// The serial line to the board: the port with its line settings, and the cutting of what
// arrives into lines.
//
// Reading follows the port's readyRead; a line that lacks its delimiter is handed on by a
// single-shot timer once RecvTout ms have passed without a byte, restarted by every arrival.
// An idle port therefore costs no processor time at all. Everything runs on the GUI thread.
class SerialChannel : public QObject
{
    Q_OBJECT

public:
    explicit SerialChannel(QObject *parent = nullptr);
    ~SerialChannel() override;

    // Opens the device named by `settings.PortName` for this program alone (another program,
    // or a second open here, is refused) with the line settings, flow control off and DTR and
    // RTS low. The receive delimiter and time-out are fixed until the next open. false when
    // the device cannot be opened; `openError` says why.
    bool open(const RS232CSettings &settings);
    // Waits until the bytes written have left the device, then drops DTR and RTS and closes
    // the port; a partial line is dropped. Emits nothing. The input that waited before an open
    // is discarded by the open.
    void close();
    bool isOpen() const { return m_port->isOpen(); }

    // Hands the whole frame to the port without blocking and pushes as much of it to the
    // device as it takes now. Returns the number of bytes accepted, -1 when not open.
    qint64 write(const std::string &frame);

    // Why the last open failed, for messages beyond the tool's fixed box.
    const QString &openError() const { return m_openError; }
    // The device the last open used, after the port name was mapped.
    const QString &devicePath() const { return m_devicePath; }
    // Bytes of the line being received.
    std::string pendingLine() const;

signals:
    // One complete line, raw bytes after the delimiter handling, ready for RenderComLine.
    void lineCut(const std::string &bytes);
    // The device went away under an open port (adapter pulled out, port closed from the other
    // end). The port is already closed when this is emitted, once per open.
    void lost();

private:
    void onReadyRead();
    void onSilence();
    void onError(QSerialPort::SerialPortError error);
    void finishLost();
    void takeBytes(const QByteArray &bytes);
    // Blocks until every byte written has been transmitted (or the device takes nothing for
    // kDrainWaitMs).
    void drain();
    static constexpr int kDrainWaitMs = 2000;
    // Milliseconds on a wrapping tick counter, as the line cutter counts them.
    uint32_t nowMs() const;

    QSerialPort *m_port = nullptr;
    QTimer m_silence;
    QElapsedTimer m_clock;
    std::optional<SerialLineCutter> m_cutter;
    int32_t m_recvToutMs = 100;
    uint32_t m_lastBytesMs = 0;
    // The device was lost and its close is queued; every further error is the same loss.
    bool m_lost = false;
    QString m_openError;
    QString m_devicePath;
};

// The port names the serial dialog offers: "COM1" to "COM8", then the serial devices this
// system has, by their bare names.
QStringList serialPortChoices();

} // namespace qmx
