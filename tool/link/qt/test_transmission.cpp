#include "test_transmission.h"

#include "board_link.h"
#include "fire_steps.h"
#include "run_gate.h"

namespace qmx {

TestTransmission::TestTransmission(BoardLink &link, QObject *parent) : QObject(parent), m_link(link)
{
}

TransmissionOutcome TestTransmission::run(const LearnRow &row, bool byFormat,
                                          const std::array<bool, 4> &outputs)
{
    TransmissionOutcome outcome;
    if (!m_link.linkOpen())
        return outcome;
    const std::vector<FireStep> steps = testFireSteps(row, byFormat, outputs);
    if (steps.empty()) {
        outcome.result = TransmissionOutcome::Result::NothingToFire;
        return outcome;
    }
    RunScope scope(m_link.runGate());
    if (!scope.entered()) {
        outcome.result = TransmissionOutcome::Result::Busy;
        return outcome;
    }
    outcome.result = TransmissionOutcome::Result::Fired;
    for (const FireStep &step : steps) {
        if (m_link.runGate().stopRequested()) {
            outcome.result = TransmissionOutcome::Result::Stopped;
            break;
        }
        m_link.SendCommand(QString::fromStdString(step.command));
        ++outcome.commandsSent;
        if (step.waitMs > 0)
            m_link.WaitForReply(step.waitMs);
    }
    return outcome;
}

} // namespace qmx
