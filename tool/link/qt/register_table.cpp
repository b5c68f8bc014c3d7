#include "register_table.h"

#include "board_commands.h"
#include "board_link.h"
#include "line_route.h"
#include "run_gate.h"

#include <QElapsedTimer>

namespace qmx {

RegisterTable::RegisterTable(BoardLink &link, QObject *parent) : QObject(parent), m_link(link) {}

void RegisterTable::cancel()
{
    m_link.runGate().requestStop();
}

void RegisterTable::send(const QString &command)
{
    m_link.SendCommand(command);
    emit commandSent(command);
}

bool RegisterTable::exchange(const QString &command, unsigned waitMs)
{
    send(command);
    return m_link.WaitForReply(waitMs) && m_link.linkOpen();
}

QString RegisterTable::store(const QString &command)
{
    QString answer;
    const std::string key = command.toStdString();
    const QMetaObject::Connection watch = connect(
        &m_link, &BoardLink::lineReceived, this, [this, &answer, &key](const QString &line) {
            if (!answer.isEmpty())
                return;
            const std::string text = line.toStdString();
            if (const auto found = storeAnswer(text, key)) {
                answer = QString::fromStdString(std::string(*found));
                // On the serial line the answer may stand inside a line that no reply rule
                // recognises (after rendered control bytes): it ends the wait itself.
                m_link.setReplyFlag(true);
            }
        });
    QElapsedTimer clock;
    clock.start();
    send(command);
    while (answer.isEmpty() && m_link.linkOpen()) {
        const qint64 left = qint64{kStoreWaitMs} - clock.elapsed();
        if (left <= 0)
            break;
        // Any table-record line sets the flag; only the store's own answer ends the wait.
        if (m_link.WaitForReply(static_cast<unsigned>(left)))
            m_link.setReplyFlag(false);
    }
    disconnect(watch);
    return answer;
}

RegistrationOutcome RegisterTable::run(const LearnTable &table, int firstRow, bool onlyFirstRow)
{
    RegistrationOutcome outcome;
    if (!m_link.linkOpen())
        return outcome;
    RunScope scope(m_link.runGate());
    if (!scope.entered()) {
        outcome.result = RegistrationOutcome::Result::Busy;
        return outcome;
    }

    // A lost link is reported as such, whatever wait it interrupted.
    auto failed = [&](const QString &command) {
        outcome.result = m_link.linkOpen() ? RegistrationOutcome::Result::NoAnswer
                                           : RegistrationOutcome::Result::LinkLost;
        outcome.failedCommand = command;
    };

    m_link.setRegistrationState(kRegistrationOpening);
    if (!exchange(QStringLiteral("KZN:on"), kOpenWaitMs)) {
        // Nothing to close: the board never entered registration.
        failed(QStringLiteral("KZN:on"));
        m_link.setRegistrationState(kNoRegistration);
        return outcome;
    }
    bool ok = exchange(QStringLiteral("Fe:7"), kEraseWaitMs);
    if (!ok) {
        failed(QStringLiteral("Fe:7"));
    } else {
        m_link.setRegistrationState(kRegistrationWriting);
        emit writingStarted();
        outcome.result = RegistrationOutcome::Result::Completed;
        const int lastRow = onlyFirstRow ? firstRow : LearnTable::kRows;
        for (int row = std::max(firstRow, 1); row <= lastRow; ++row) {
            const LearnRow &current = table.row(row);
            if (current.isBlank())
                continue;
            if (m_link.runGate().stopRequested()) {
                outcome.result = RegistrationOutcome::Result::Cancelled;
                break;
            }
            if (!m_link.linkOpen()) {
                failed(QString::fromStdString(storeCommand(row)));
                break;
            }
            emit rowStarted(row);
            LearnEntry entry = current.entry;
            entry.twf = 0;
            // A row's commands go out back to back; only its store command is answered.
            for (const std::string &command : rawLoadCommands(entry))
                send(QString::fromStdString(command));
            const QString command = QString::fromStdString(storeCommand(row));
            const QString answer = store(command);
            if (answer.isEmpty()) {
                failed(command);
                break;
            }
            if (answer.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
                outcome.result = RegistrationOutcome::Result::Refused;
                outcome.failedCommand = command;
                outcome.boardAnswer = answer;
                break;
            }
            outcome.storedRows.append(row);
            emit rowStored(row);
        }
        if (outcome.result == RegistrationOutcome::Result::Completed &&
            m_link.runGate().stopRequested())
            outcome.result = RegistrationOutcome::Result::Cancelled;
    }
    m_link.setRegistrationState(kNoRegistration);
    // "KZN:on" was acknowledged: the board is in registration mode and must leave it.
    if (m_link.linkOpen()) {
        send(QStringLiteral("KZN:off"));
        outcome.modeClosed = true;
    }
    return outcome;
}

} // namespace qmx
