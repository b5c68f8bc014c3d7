#pragma once

#include <QLoggingCategory>
#include <QString>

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

/// The file the install writes into the shipped files' folder (`kInstalledDataDir`): a copy
/// with it beside its program was installed (`cmake --install`, the Debian package); a build
/// folder or a copy of the program alone was not.
inline constexpr char kInstallMarker[] = "installed";

/// Whether the program in `programDir` is an installed copy (`kInstallMarker`).
bool isInstalledCopy(const QString &programDir);

/// The settings file of the program at `programPath` when nothing names one: for an installed
/// copy `<configHome>/qmx5e/<program name>.ini` under any prefix, so that every user has their
/// own and nothing is written among the installed files; for a build or a portable copy beside
/// the program (its path with ".ini"), where it travels with it. Without a `configHome` the
/// file stays beside the program.
QString defaultSettingsPath(const QString &programPath, const QString &configHome, bool installed);

/// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
QString userConfigHome();

/// Makes `folder` (with its parents) when `window` is about to close, that is just before the
/// window saves its settings there: the configuration folder gets the tool's folder only once
/// there is something to keep in it.
void createFolderBeforeClose(QObject *window, const QString &folder);

} // namespace qmx
