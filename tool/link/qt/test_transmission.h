#pragma once

#include "learn_table.h"

#include <QObject>

#include <array>

namespace qmx {

class BoardLink;

/// How a test transmission ended.
struct TransmissionOutcome
{
    enum class Result {
        Fired,         ///< every command went out (replies are not examined)
        Stopped,       ///< stopped on request between two commands
        NothingToFire, ///< a blank row: nothing was sent
        NotConnected,  ///< no channel to the board: nothing was sent
        Busy,          ///< another run was waiting: nothing was sent
    };
    Result result = Result::NotConnected;
    int commandsSent = 0;
};

/// Fires one row on the board: its commands (`testFireSteps`) one after another, each
/// followed by its wait for the reply. Like `RegisterTable` it holds the link's run gate for
/// the whole run, so a close or another run waits for it, and it only reports.
class TestTransmission : public QObject
{
    Q_OBJECT

public:
    explicit TestTransmission(BoardLink &link, QObject *parent = nullptr);

    /// Fires `row` on the ticked outputs IR1..IR4, by its format when `byFormat`.
    TransmissionOutcome run(const LearnRow &row, bool byFormat, const std::array<bool, 4> &outputs);

private:
    BoardLink &m_link;
};

} // namespace qmx
