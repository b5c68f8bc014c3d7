#pragma once

#include "learn_table.h"

#include <QList>
#include <QObject>
#include <QString>

namespace qmx {

class BoardLink;

// How a registration ended.
struct RegistrationOutcome
{
    enum class Result {
        Completed,    // every filled row was acknowledged
        Cancelled,    // stopped on request after a row (rows so far are stored)
        NoAnswer,     // `failedCommand` got no answer in time
        Refused,      // the board answered `failedCommand` with an error (`boardAnswer`)
        LinkLost,     // the connection dropped during the run
        NotConnected, // no channel to the board: nothing was sent
        Busy,         // another run was waiting: nothing was sent
    };
    Result result = Result::NotConnected;
    QString failedCommand;   // "KZN:on", "Fe:7" or "Tws:NNN" for NoAnswer and Refused
    QString boardAnswer;     // the board's error line for Refused
    QList<int> storedRows;   // acknowledged rows, in order
    bool modeClosed = false; // "KZN:off" went out at the end

    bool succeeded() const { return result == Result::Completed; }
};

// Writes the learned table into the board's flash, row by row: "KZN:on" (waits 2 s), "Fe:7"
// (the flash erase, waits 7 s), then for each filled row its load commands back to back and
// "Tws:NNN" (waits 2 s), and "KZN:off" at the end of every run that got past "KZN:on".
//
// The window and the command-line companion both drive this one object; it only reports
// (signals) and never shows anything. It holds the link's run gate for its whole run, so a
// close of the window or a cancel stops it after the current row. It speaks through
// `SendCommand` and `WaitForReply` only, so it works on whichever channel the link has open.
class RegisterTable : public QObject
{
    Q_OBJECT

public:
    explicit RegisterTable(BoardLink &link, QObject *parent = nullptr);

    // Registers the filled rows from `firstRow` up to 250, or `firstRow` alone when
    // `onlyFirstRow`. Blank rows (no "Carry" text) are skipped without a word to the board.
    RegistrationOutcome run(const LearnTable &table, int firstRow = 1, bool onlyFirstRow = false);

    // Stops the run after its current row (its "Tws" answer is still awaited).
    void cancel();

    // Longest waits for the answers, ms.
    static constexpr unsigned kOpenWaitMs = 2000;
    static constexpr unsigned kEraseWaitMs = 7000;
    static constexpr unsigned kStoreWaitMs = 2000;

signals:
    // The opening exchange is done and rows go out now.
    void writingStarted();
    // Row `row`'s commands are about to go out (the window puts its cursor there).
    void rowStarted(int row);
    // A command went out; "Tws:NNN" is what the dialog's status panel shows.
    void commandSent(const QString &command);
    // The board acknowledged row `row`.
    void rowStored(int row);

private:
    // Sends and waits; false when no answer came (or the link is gone).
    bool exchange(const QString &command, unsigned waitMs);
    // Sends a store command and waits for its own answer (`storeAnswer`), wherever it stands
    // in a received line: answers to the row's earlier commands may still be arriving and must
    // not count. The answer is returned, empty when none came.
    QString store(const QString &command);
    void send(const QString &command);

    BoardLink &m_link;
};

} // namespace qmx
