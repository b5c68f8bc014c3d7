#pragma once

// What qmx5-sim says it sent (its --verbose "tx:" and "noise:" log, written as the bytes go
// out), and the comparison of that with the lines a tool took in: every line the board sent
// must arrive once, in its place, however the stream was cut or soiled.

#include "learn_intake.h"
#include "sim_process.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace qmx::testing {

/// One write of the simulator: an answer line (or the part of it that went out) or a noise
/// burst.
struct SentRecord
{
    bool noise = false;
    QByteArray bytes;
};

/// The bytes of the log form: printable ASCII as it is, "<XX>" for every other byte and '<'.
inline QByteArray unrender(const QString &text)
{
    QByteArray out;
    const QByteArray latin = text.toLatin1();
    for (qsizetype i = 0; i < latin.size(); ++i) {
        if (latin.at(i) == '<' && i + 3 < latin.size() && latin.at(i + 3) == '>') {
            bool ok = false;
            const int byte = latin.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += static_cast<char>(byte);
                i += 3;
                continue;
            }
        }
        out += latin.at(i);
    }
    return out;
}

/// Waits until the simulator has printed everything it did before now: its answer to a
/// "status" asked for now comes after all of it.
inline bool settled(SimProcess &sim)
{
    const qsizetype mark = sim.lines().size();
    sim.control("status");
    return sim.waitForLine([](const QString &line) { return line.startsWith(u"status: "); },
                           mark) >= 0;
}

/// The simulator's writes on one channel, from its printed line `from` on.
inline QList<SentRecord> sentRecords(SimProcess &sim, qsizetype from = 0,
                                     SimProcess::Channel channel = SimProcess::Channel::Tcp)
{
    const bool tcp = channel == SimProcess::Channel::Tcp;
    const QString reply = tcp ? QStringLiteral("tx: ") : QStringLiteral("tx/serial: ");
    const QString noise = tcp ? QStringLiteral("noise: ") : QStringLiteral("noise/serial: ");
    QList<SentRecord> out;
    const QStringList lines = sim.lines();
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(reply))
            out.append({false, unrender(line.mid(reply.size()))});
        else if (line.startsWith(noise))
            out.append({true, unrender(line.mid(noise.size()))});
    }
    return out;
}

/// The whole answer lines among the records, without their CR LF; a record without line end
/// (a cut answer) is left out.
inline QStringList wholeLines(const QList<SentRecord> &records)
{
    QStringList out;
    for (const SentRecord &record : records)
        if (!record.noise && record.bytes.endsWith("\r\n"))
            out << QString::fromLatin1(record.bytes.chopped(2));
    return out;
}

inline qsizetype noiseBursts(const QList<SentRecord> &records)
{
    qsizetype n = 0;
    for (const SentRecord &record : records)
        n += record.noise ? 1 : 0;
    return n;
}

/// The received lines that are answer lines: without noise, all of them; with noise, those
/// equal to a line the board sent. Compared with `wholeLines`, a lost line is missing and a
/// doubled one shows twice.
inline QStringList answerLines(const QStringList &received, const QStringList &sent, bool noise)
{
    if (!noise)
        return received;
    QStringList out;
    for (const QString &line : received)
        if (sent.contains(line))
            out << line;
    return out;
}

/// The learned-code outcomes of these lines run through one learning session, as the tool
/// takes them with "Cursor Auto" on: one per "Ave." line, with the row it filled.
struct InProcessLearn
{
    LearnOutcome outcome;
    LearnRow row;
};
inline std::vector<InProcessLearn> learnInProcess(const QStringList &lines)
{
    LearnSession session;
    std::vector<InProcessLearn> all;
    for (const QString &text : lines) {
        const std::string line = text.toStdString();
        if (line.starts_with("[")) {
            session.TakeWaveReport(line);
        } else if (line.starts_with("Ave.")) {
            LearnTable table;
            InProcessLearn learn;
            learn.outcome = session.TakeLearnReport(line, table, LearnContext{});
            learn.row = table.row(1);
            all.push_back(learn);
            if (learn.outcome.kind == LearnOutcome::Kind::Taken)
                session.AdvanceAfterLearn();
        }
    }
    return all;
}

} // namespace qmx::testing
