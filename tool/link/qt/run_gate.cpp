#include "run_gate.h"

namespace qmx {

RunGate::RunGate(QObject *parent) : QObject(parent) {}

void RunGate::requestStop()
{
    if (!m_busy || m_stopRequested)
        return;
    m_stopRequested = true;
    emit stopRequestedNow();
}

bool RunGate::tryBegin()
{
    if (m_busy)
        return false;
    m_busy = true;
    m_stopRequested = false;
    emit busyChanged(true);
    return true;
}

void RunGate::end()
{
    m_busy = false;
    m_stopRequested = false;
    emit busyChanged(false);
}

RunScope::RunScope(RunGate &gate) : m_gate(gate), m_entered(gate.tryBegin()) {}

RunScope::~RunScope()
{
    if (m_entered)
        m_gate.end();
}

} // namespace qmx
