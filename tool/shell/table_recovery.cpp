#include "table_recovery.h"

#include "table_document.h"
#include "table_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qmx {

namespace {

// Recovered files written and not yet reported at a start, one path a line.
constexpr char kNoteName[] = "unreported-recoveries";
// Names tried per folder before giving up on it; one a second is all a quit signal makes.
constexpr int kNameAttempts = 100;

enum class Created { Written, NameTaken, Failed };

// The file is created only if nothing of that name exists (not even a dangling link), so the
// write can never land on another file.
Created writeNewFile(const QString &path, const std::string &bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return Created::NameTaken;
        *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return Created::Failed;
    }
    size_t done = 0;
    int failure = 0;
    while (done < bytes.size() && failure == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            failure = errno;
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(name.constData());
        *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(failure));
        return Created::Failed;
    }
    return Created::Written;
}

// `stem` + stamp (+ "-n") + "." + `suffix` in `folder`, the first name that is free.
QString writeUnderFreeName(const QString &folder, const QString &stem, const QString &suffix,
                           const std::string &bytes, QString *error)
{
    for (int n = 1; n <= kNameAttempts; ++n) {
        const QString name =
            stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QLatin1Char('.') + suffix;
        const QString path = QDir(folder).filePath(name);
        switch (writeNewFile(path, bytes, error)) {
        case Created::Written:
            return path;
        case Created::NameTaken:
            continue;
        case Created::Failed:
            return QString();
        }
    }
    *error = QDir(folder).filePath(stem) + QStringLiteral(": no free name");
    return QString();
}

void noteRecovery(const QString &dataFolder, const QString &path)
{
    if (!QDir().mkpath(dataFolder))
        return;
    QFile note(QDir(dataFolder).filePath(QString::fromLatin1(kNoteName)));
    if (note.open(QIODevice::WriteOnly | QIODevice::Append))
        note.write(path.toUtf8() + '\n');
}

} // namespace

QString recoveryDataFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("qmx5e"));
}

RecoverySave saveRecoveryTable(const LearnTable &table, const QString &tableFile,
                               const QString &dataFolder, const QDateTime &when)
{
    std::vector<TableTextChange> changes;
    const std::string bytes = tableFileBytes(table, &changes);
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    RecoverySave save;
    save.changedTexts = static_cast<int>(changes.size());
    QString besideError;
    if (!tableFile.isEmpty()) {
        const QFileInfo own(tableFile);
        const QString suffix = own.suffix().isEmpty() ? QStringLiteral("Csv") : own.suffix();
        save.path = writeUnderFreeName(
            own.absolutePath(), own.completeBaseName() + QStringLiteral(".recovered-") + stamp,
            suffix, bytes, &besideError);
    }
    if (!save.ok()) {
        if (!QDir().mkpath(dataFolder))
            save.error = dataFolder + QStringLiteral(": cannot create the folder");
        else
            save.path = writeUnderFreeName(dataFolder, QStringLiteral("table-recovered-") + stamp,
                                           QStringLiteral("Csv"), bytes, &save.error);
        if (!save.ok() && !besideError.isEmpty())
            save.error = besideError + QStringLiteral("; ") + save.error;
    }
    if (save.ok())
        noteRecovery(dataFolder, save.path);
    return save;
}

std::optional<RecoverySave> recoverUnsavedTable(TableDocument &document, const QString &dataFolder,
                                                const QDateTime &when)
{
    std::optional<RecoverySave> save;
    if (document.modified())
        save = saveRecoveryTable(document.table(), document.filePath(), dataFolder, when);
    document.setModified(false);
    return save;
}

QStringList takeUnreportedRecoveries(const QString &dataFolder)
{
    QFile note(QDir(dataFolder).filePath(QString::fromLatin1(kNoteName)));
    if (!note.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = note.readAll();
    note.close();
    note.remove();
    QStringList paths;
    for (const QByteArray &line : text.split('\n')) {
        const QString path = QString::fromUtf8(line);
        if (!path.isEmpty() && !paths.contains(path) && QFileInfo::exists(path))
            paths << path;
    }
    return paths;
}

} // namespace qmx
