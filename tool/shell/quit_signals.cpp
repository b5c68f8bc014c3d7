#include "quit_signals.h"

#include "Q_main.h"
#include "log_memo.h"
#include "signal_pipe.h"
#include "table_recovery.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace qmx {

namespace {

// Where the quit signals arrive, once caught.
int g_quitReadEnd = -1;

void addLogLine(TfrmMain *window, const QString &line)
{
    if (auto *log = window->findChild<LogMemo *>(QStringLiteral("memoRecv")))
        log->appendLine(line, false);
}

void printLine(const QString &line)
{
    std::fprintf(stderr, "QMX5E: %s\n", QFile::encodeName(line).constData());
    std::fflush(stderr);
}

void reportRecovery(TfrmMain *window, const RecoverySave &save)
{
    if (!save.ok()) {
        printLine(QStringLiteral("the unsaved table could not be written, it is lost: ") +
                  save.error);
        addLogLine(window, QCoreApplication::translate("QuitSignals",
                                                       "未保存のテーブルを書き出せませんでした：") +
                               save.error);
        return;
    }
    QString line = QStringLiteral("the unsaved table was written to ") + save.path;
    if (save.changedTexts > 0)
        line +=
            QStringLiteral(" (%1 texts stored as the file can hold them)").arg(save.changedTexts);
    printLine(line);
    addLogLine(window, QCoreApplication::translate(
                           "QuitSignals", "終了シグナル：未保存のテーブルを書き出しました：") +
                           save.path);
}

} // namespace

void catchQuitSignals()
{
    if (g_quitReadEnd < 0)
        g_quitReadEnd = catchSignalsOnPipe({SIGTERM, SIGHUP, SIGINT}, true);
}

void closeOnQuitSignals(TfrmMain *window)
{
    if (g_quitReadEnd < 0)
        return;
    auto *notifier = new QSocketNotifier(g_quitReadEnd, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        if (takeCaughtSignal(g_quitReadEnd) == 0)
            return;
        // Nobody may be there to answer a question, and closing would drop the rows: they go to
        // a new file, and both the terminal and the log say where.
        if (const auto save = recoverUnsavedTable(*window->document(), recoveryDataFolder(),
                                                  QDateTime::currentDateTime()))
            reportRecovery(window, *save);
        window->close();
    });
    // Told once the window is up: the first show reads the last table file, which empties the
    // log.
    const QStringList recovered = takeUnreportedRecoveries(recoveryDataFolder());
    if (recovered.isEmpty())
        return;
    QTimer::singleShot(0, window, [window, recovered] {
        for (const QString &path : recovered)
            addLogLine(window, QCoreApplication::translate(
                                   "QuitSignals",
                                   "前回の終了シグナルで未保存のテーブルを書き出しました：") +
                                   path);
    });
}

} // namespace qmx
