#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

class QObject;

namespace qmx {

/// Where the tool reports the files it uses (`QT_LOGGING_RULES="qmx.files.info=true"`).
Q_DECLARE_LOGGING_CATEGORY(lcFiles)

/// The shipped files' folder of an installed copy, relative to the program's folder
/// (`<prefix>/bin` -> `<prefix>/share/qmx5e`).
inline constexpr char kInstalledDataDir[] = "../share/qmx5e";
/// The settings folder inside the user's configuration folder.
inline constexpr char kConfigDirName[] = "qmx5e";

/// A file shipped with the tool ("chimes.wav", the window icon): the one beside the program
/// (the build folder, a portable copy) when there is one, else the installed one; empty when
/// neither exists.
QString shippedFilePath(const QString &programDir, const QString &fileName);

/// Tells whether the program may create files in a folder.
using FolderWritable = std::function<bool(const QString &folder)>;

/// The settings file of the program at `programPath` when nothing names one: beside the
/// program (its path with ".ini") when `writable` says its folder takes new files, else
/// `<configHome>/qmx5e/<program name>.ini`, so that an installed copy works for every user.
/// A folder under /usr or /opt never takes it, even for root: those trees belong to the
/// package manager and may be mounted read-only. Without a `configHome` the file stays beside
/// the program.
QString defaultSettingsPath(const QString &programPath, const QString &configHome,
                            const FolderWritable &writable);

/// Whether this process may create files in `folder` (the permission check of the system).
bool folderWritable(const QString &folder);

/// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
QString userConfigHome();

/// Makes `folder` (with its parents) when `window` is about to close, that is just before the
/// window saves its settings there: the configuration folder gets the tool's folder only once
/// there is something to keep in it.
void createFolderBeforeClose(QObject *window, const QString &folder);

} // namespace qmx
