#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <random>

namespace qmx::sim {

/// The ordered output of one connection: reply bytes, pauses between them and a final close.
/// Waits run on a timer, never by blocking, so the board keeps serving the other link and the
/// control input meanwhile.
class OutputQueue : public QObject
{
    Q_OBJECT
public:
    /// What one `send` carries, for the log of what went out.
    enum class Kind { Reply, Noise };

    using WriteFn = std::function<void(const QByteArray &)>;
    using CloseFn = std::function<void()>;
    /// Called once per `send` with the bytes of it that were written: all of them once its last
    /// piece has gone out, or the part written so far when the queue is cleared in the middle.
    using SentFn = std::function<void(Kind, const QByteArray &)>;

    OutputQueue(WriteFn write, CloseFn close, QObject *parent = nullptr);

    /// Cuts every later write into pieces of 1..12 bytes at random places, 1..3 ms apart, so
    /// the peer receives them in separate segments. Null turns it off. The generator must
    /// outlive the queue.
    void setSplit(std::mt19937 *random) { m_split = random; }
    void setSentLog(SentFn sent) { m_sent = std::move(sent); }

    void send(const QByteArray &bytes, Kind kind = Kind::Reply);
    void pause(int ms);
    void close();
    /// Forgets everything not yet written (the connection is gone).
    void clear();
    bool idle() const { return m_items.empty(); }
    /// A close was asked for: nothing sent after it goes out.
    bool closing() const { return m_closing; }

private:
    struct Item
    {
        QByteArray bytes;
        int pauseMs = 0; ///< wait before writing `bytes`
        bool close = false;
        bool lastPiece = false; ///< the end of one `send`
        Kind kind = Kind::Reply;
    };
    void push(Item item);
    void pump();

    WriteFn m_write;
    CloseFn m_close;
    SentFn m_sent;
    std::mt19937 *m_split = nullptr;
    std::deque<Item> m_items;
    QTimer m_timer;
    /// The pieces of the current `send` written so far.
    QByteArray m_written;
    Kind m_writtenKind = Kind::Reply;
    quint64 m_generation = 0; ///< counts the clears
    bool m_closing = false;
};

} // namespace qmx::sim
