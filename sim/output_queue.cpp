#include "output_queue.h"

namespace qmx::sim {

OutputQueue::OutputQueue(WriteFn write, CloseFn close, QObject *parent)
    : QObject(parent), m_write(std::move(write)), m_close(std::move(close))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OutputQueue::pump);
}

void OutputQueue::send(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!m_split) {
        push(Item{bytes, 0, false});
        return;
    }
    std::uniform_int_distribution<qsizetype> pieceBytes(1, 12);
    std::uniform_int_distribution<int> gapMs(1, 3);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype n = std::min(pieceBytes(*m_split), bytes.size() - at);
        push(Item{bytes.mid(at, n), at == 0 ? 0 : gapMs(*m_split), false});
        at += n;
    }
}

void OutputQueue::pause(int ms)
{
    if (ms > 0)
        push(Item{{}, ms, false});
}

void OutputQueue::close()
{
    push(Item{{}, 0, true});
}

void OutputQueue::clear()
{
    m_items.clear();
    m_timer.stop();
}

void OutputQueue::push(Item item)
{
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
        const QByteArray bytes = std::move(item.bytes);
        m_items.pop_front();
        m_write(bytes);
    }
}

} // namespace qmx::sim
