#include "ui_translation.h"

#include "ui_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

namespace qmx::ui {

namespace {

std::string environmentValue(const char *name)
{
    return qEnvironmentVariable(name).toStdString();
}

} // namespace

QStringList translationFolders(const QString &programDir)
{
    const QDir dir(programDir);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("translations"))),
            QDir::cleanPath(dir.filePath(QStringLiteral("../share/qmx5e/translations")))};
}

bool installUiTranslation(QCoreApplication &app)
{
    const LanguageEnvironment env{environmentValue("QMX5E_LANG"), environmentValue("LANGUAGE"),
                                  environmentValue("LC_ALL"), environmentValue("LC_MESSAGES"),
                                  environmentValue("LANG")};
    if (chooseUiLanguage(env) != UiLanguage::English)
        return false;
    const QString file = QString::fromLatin1(kEnglishTranslationFile);
    for (const QString &folder : translationFolders(QCoreApplication::applicationDirPath())) {
        auto *translator = new QTranslator(&app);
        if (translator->load(file, folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    qWarning("%s: no %s beside the program nor installed; the texts stay Japanese",
             qPrintable(QCoreApplication::applicationName()), kEnglishTranslationFile);
    return false;
}

} // namespace qmx::ui
