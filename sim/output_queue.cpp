#include "output_queue.h"

#include <utility>

namespace qmx::sim {

OutputQueue::OutputQueue(WriteFn write, CloseFn close, QObject *parent)
    : QObject(parent), m_write(std::move(write)), m_close(std::move(close))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OutputQueue::pump);
}

void OutputQueue::send(const QByteArray &bytes, Kind kind)
{
    if (bytes.isEmpty())
        return;
    if (!m_split) {
        push(Item{bytes, 0, false, true, kind});
        return;
    }
    std::uniform_int_distribution<qsizetype> pieceBytes(1, 12);
    std::uniform_int_distribution<int> gapMs(1, 3);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype n = std::min(pieceBytes(*m_split), bytes.size() - at);
        push(Item{bytes.mid(at, n), at == 0 ? 0 : gapMs(*m_split), false, at + n == bytes.size(),
                  kind});
        at += n;
    }
}

void OutputQueue::pause(int ms)
{
    if (ms > 0)
        push(Item{{}, ms, false, false, Kind::Reply});
}

void OutputQueue::close()
{
    if (m_closing)
        return;
    m_closing = true;
    push(Item{{}, 0, true, false, Kind::Reply});
}

void OutputQueue::clear()
{
    m_items.clear();
    m_timer.stop();
    ++m_generation;
    // A send cut off between its pieces: the log says how much of it went out.
    if (!m_written.isEmpty() && m_sent)
        m_sent(m_writtenKind, m_written);
    m_written.clear();
}

void OutputQueue::push(Item item)
{
    if (m_closing && !item.close)
        return;
    m_items.push_back(std::move(item));
    if (!m_timer.isActive())
        pump();
}

void OutputQueue::pump()
{
    while (!m_items.empty()) {
        Item &item = m_items.front();
        if (item.pauseMs > 0) {
            m_timer.start(item.pauseMs);
            item.pauseMs = 0;
            return;
        }
        if (item.close) {
            m_items.clear();
            m_close();
            return;
        }
        const Item piece = std::move(item);
        m_items.pop_front();
        if (piece.bytes.isEmpty())
            continue; // a pause alone
        m_written += piece.bytes;
        m_writtenKind = piece.kind;
        const quint64 generation = m_generation;
        m_write(piece.bytes);
        if (generation != m_generation)
            return; // the write found the connection gone and cleared the queue
        if (piece.lastPiece) {
            const QByteArray whole = std::exchange(m_written, {});
            if (m_sent)
                m_sent(piece.kind, whole);
        }
    }
}

} // namespace qmx::sim
