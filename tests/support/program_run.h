#pragma once

// A program run to its end, as the command-line tests start qmx5.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace qmx::testing {

struct ProgramRun
{
    bool finished = false; ///< ended by itself within the time, not by a signal
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// Runs `program` with `input` on its standard input, waiting `ms` at most for its start and
/// again for its end; nothing is set when it did not start.
inline ProgramRun runProgram(const QString &program, const QStringList &args,
                             const QByteArray &input = {}, int ms = 30000)
{
    QProcess p;
    p.start(program, args);
    ProgramRun run;
    if (!p.waitForStarted(ms))
        return run;
    p.write(input);
    p.closeWriteChannel();
    run.finished = p.waitForFinished(ms) && p.exitStatus() == QProcess::NormalExit;
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

} // namespace qmx::testing
