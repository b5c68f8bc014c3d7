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
    using WriteFn = std::function<void(const QByteArray &)>;
    using CloseFn = std::function<void()>;

    OutputQueue(WriteFn write, CloseFn close, QObject *parent = nullptr);

    /// Cuts every later write into pieces of 1..12 bytes at random places, 1..3 ms apart, so
    /// the peer receives them in separate segments. Null turns it off. The generator must
    /// outlive the queue.
    void setSplit(std::mt19937 *random) { m_split = random; }

    void send(const QByteArray &bytes);
    void pause(int ms);
    void close();
    /// Forgets everything not yet written (the connection is gone).
    void clear();
    bool idle() const { return m_items.empty(); }

private:
    struct Item
    {
        QByteArray bytes;
        int pauseMs = 0; ///< wait before writing `bytes`
        bool close = false;
    };
    void push(Item item);
    void pump();

    WriteFn m_write;
    CloseFn m_close;
    std::mt19937 *m_split = nullptr;
    std::deque<Item> m_items;
    QTimer m_timer;
};

} // namespace qmx::sim
