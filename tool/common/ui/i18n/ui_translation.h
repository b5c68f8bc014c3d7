#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace qmx::ui {

/// The compiled English texts' file name.
inline constexpr char kEnglishTranslationFile[] = "qmx5e_en.qm";

/// Where the program in `programDir` looks for its translations, first found first: the
/// "translations" folder beside it (a build, a copy on a medium), then the installed data
/// folder (`<prefix>/bin` -> `<prefix>/share/qmx5e/translations`).
QStringList translationFolders(const QString &programDir);

/// Installs the English texts into `app` when the environment chooses English (QMX5E_LANG,
/// then the locale variables); under C, POSIX or a Japanese locale nothing is installed and
/// the windows keep the texts of the sources. Call it before the first window is made. Returns
/// whether English was installed; a missing translation file is reported on stderr and leaves
/// the Japanese texts.
bool installUiTranslation(QCoreApplication &app);

} // namespace qmx::ui
