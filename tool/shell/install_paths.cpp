#include "install_paths.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QStandardPaths>

namespace qmx {

Q_LOGGING_CATEGORY(lcFiles, "qmx.files", QtWarningMsg)

namespace {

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

bool isInstalledCopy(const QString &programDir)
{
    return QFileInfo(QDir(programDir)
                         .filePath(QString::fromLatin1(kInstalledDataDir) + QLatin1Char('/') +
                                   QString::fromLatin1(kInstallMarker)))
        .isFile();
}

QString defaultSettingsPath(const QString &programPath, const QString &configHome, bool installed)
{
    const QFileInfo program(programPath);
    const QString fileName = program.completeBaseName() + QStringLiteral(".ini");
    if (configHome.isEmpty() || !installed)
        return QDir(program.absolutePath()).filePath(fileName);
    return QDir::cleanPath(configHome + QLatin1Char('/') + QString::fromLatin1(kConfigDirName) +
                           QLatin1Char('/') + fileName);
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
