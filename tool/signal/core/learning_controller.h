#pragma once

#include "learn_intake.h"

namespace qmx {

/// Whether learning is on, and the intake that learning feeds: the capture, the latest learn
/// and the judge rates. The window shows the state; the board's mode reports and the user's
/// switch change it.
class LearningController
{
public:
    bool learningOn() const { return m_on; }
    void setLearningOn(bool on) { m_on = on; }

    LearnSession &session() { return m_session; }
    const LearnSession &session() const { return m_session; }
    void setJudgeRates(JudgeRates rates) { m_session.setJudgeRates(rates); }

    /// What the board's "Trans Mode" on the serial line means: after a learn with "Cursor Auto"
    /// the board left analyse mode on its own and learning goes on at the next row; otherwise
    /// learning ends.
    enum class TransMode { AdvanceAfterLearn, LearningOff };
    TransMode transMode(bool cursorAuto) const
    {
        return m_on && cursorAuto ? TransMode::AdvanceAfterLearn : TransMode::LearningOff;
    }

    /// What becomes of a learned-code report: with learning off it is the board's business
    /// and goes to the log; while a result is pending (Cursor Auto off, or its box still up)
    /// it would store that old capture again under the new carrier, so it is ignored.
    enum class Intake { Log, Ignore, Take };
    Intake learnReportIntake(bool reportBeingTaken) const
    {
        if (!m_on)
            return Intake::Log;
        return reportBeingTaken || m_session.resultPending() ? Intake::Ignore : Intake::Take;
    }

private:
    bool m_on = false;
    LearnSession m_session;
};

} // namespace qmx
