#pragma once

#include <QObject>

namespace qmx {

// One run that waits for the board at a time (test transmission, registration, the firmware
// update), and a way to ask it to stop.
//
// A run waits with the event loop running, so anything can happen meanwhile: a click on
// another action, a close of the window. The gate lets the window refuse actions that would
// interleave commands, and defer its close: a close request asks the run to stop after its
// current step, and the window closes once the run has returned, so nothing the run uses is
// deleted under it.
class RunGate : public QObject
{
    Q_OBJECT

public:
    explicit RunGate(QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    bool stopRequested() const { return m_stopRequested; }

    // Asks the current run to stop after its current step (the step's wait included). Does
    // nothing while no run is under way.
    void requestStop();

signals:
    void busyChanged(bool busy);
    // A stop was asked for.
    void stopRequestedNow();

private:
    friend class RunScope;
    bool tryBegin();
    void end();

    bool m_busy = false;
    bool m_stopRequested = false;
};

// Holds the gate for one run. A run that finds the gate taken does not start.
class RunScope
{
public:
    explicit RunScope(RunGate &gate);
    ~RunScope();
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

    bool entered() const { return m_entered; }

private:
    RunGate &m_gate;
    bool m_entered = false;
};

} // namespace qmx
