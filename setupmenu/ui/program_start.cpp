#include "program_start.h"

#include "menu_rules.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <string>
#include <vector>

namespace qmx::setupmenu {
namespace {

// Enough of the file for its "#!" line.
constexpr qint64 kHeadBytes = 256;

// One try: false when the process never started, true once it has started and ended.
bool tryLaunch(const Launch &launch)
{
    QProcess process;
    process.setProgram(QString::fromStdString(launch.program));
    QStringList arguments;
    for (const std::string &argument : launch.arguments)
        arguments.append(QString::fromStdString(argument));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    bool started = false;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::started, &loop, [&started] { started = true; });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop,
                     [&loop](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             loop.quit();
                     });
    process.start();
    // A failure found inside start() has already been signalled, before the loop could run.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return started;
}

} // namespace

bool runAndWait(const QString &program, const QStringList &arguments)
{
    const QFileInfo file(program);
    if (program.isEmpty() || !file.isFile())
        return false;
    const QString path = file.absoluteFilePath();
    QByteArray head;
    QFile reader(path);
    if (reader.open(QIODevice::ReadOnly))
        head = reader.read(kHeadBytes);

    std::vector<std::string> args;
    for (const QString &argument : arguments)
        args.push_back(argument.toStdString());
    const std::vector<Launch> launches =
        launchesFor(path.toStdString(), args, file.isExecutable(),
                    std::string_view(head.constData(), static_cast<size_t>(head.size())));
    for (const Launch &launch : launches) {
        if (tryLaunch(launch))
            return true;
    }
    return false;
}

} // namespace qmx::setupmenu
