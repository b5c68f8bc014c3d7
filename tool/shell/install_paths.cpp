#include "install_paths.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace qmx {

Q_LOGGING_CATEGORY(lcFiles, "qmx.files", QtWarningMsg)

namespace {

// Trees that hold what a package manager installs; settings written there would outlive the
// package and be shared by every user.
bool inSystemTree(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    for (const char *tree : {"/usr", "/opt"}) {
        const QString root = QString::fromLatin1(tree);
        if (clean == root || clean.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

class FolderBeforeClose : public QObject
{
public:
    FolderBeforeClose(QObject *window, QString folder)
        : QObject(window), m_folder(std::move(folder))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && !QFileInfo::exists(m_folder))
            QDir().mkpath(m_folder);
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_folder;
};

} // namespace

QString shippedFilePath(const QString &programDir, const QString &fileName)
{
    const QDir beside(programDir);
    for (const QString &path :
         {beside.filePath(fileName),
          QDir::cleanPath(beside.filePath(QString::fromLatin1(kInstalledDataDir)) +
                          QLatin1Char('/') + fileName)}) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString defaultSettingsPath(const QString &programPath, const QString &configHome,
                            const FolderWritable &writable)
{
    const QFileInfo program(programPath);
    const QString fileName = program.completeBaseName() + QStringLiteral(".ini");
    const QString programDir = program.absolutePath();
    if (configHome.isEmpty() || (!inSystemTree(programDir) && writable(programDir)))
        return QDir(programDir).filePath(fileName);
    return QDir::cleanPath(configHome + QLatin1Char('/') + QString::fromLatin1(kConfigDirName) +
                           QLatin1Char('/') + fileName);
}

bool folderWritable(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString userConfigHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void createFolderBeforeClose(QObject *window, const QString &folder)
{
    window->installEventFilter(new FolderBeforeClose(window, folder));
}

} // namespace qmx
