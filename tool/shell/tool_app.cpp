#include "tool_app.h"

#include "Q_main.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "i18n/ui_translation.h"
#include "install_paths.h"
#include "quit_signals.h"
#include "single_instance.h"
#include "startup_style.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <exception>

namespace qmx {

namespace {
void showEscapedError(const char *what)
{
    ui::showMessage(nullptr, QString::fromLocal8Bit(what), QString::fromLatin1(kAppTitle),
                    QMessageBox::Critical);
}
} // namespace

QString mainCaption(const QString &programPath)
{
    const QString title = QString::fromLatin1(kAppTitle);
    const QDateTime changed = QFileInfo(programPath).lastModified();
    if (!changed.isValid())
        return title;
    return title + QStringLiteral("  [ Ver.") + changed.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(" ]");
}

QString settingsPathFor(const QString &programPath)
{
    const QString overridden = qEnvironmentVariable("QMX5E_INI");
    if (!overridden.isEmpty())
        return overridden;
    return defaultSettingsPath(programPath, userConfigHome(),
                               isInstalledCopy(QFileInfo(programPath).absolutePath()));
}

ToolWindows createToolWindows(const QString &iniPath)
{
    ToolWindows windows;
    windows.main = new TfrmMain(iniPath);
    windows.main->setAttribute(Qt::WA_DeleteOnClose);
    windows.frmTcp = {windows.main, &TfrmMain::tcpWindow};
    windows.frmTws = {windows.main, &TfrmMain::twsWindow};
    windows.frmDownload = {windows.main, &TfrmMain::downloadWindow};
    return windows;
}

ToolApplication::ToolApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ToolApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showEscapedError(error.what());
    } catch (...) {
        showEscapedError("Unknown error");
    }
    return false;
}

// For the run script's headless screenshot: do what a user would do first, connect to the board
// and switch learning on, so the picture shows the tool at work.
static void startDemo(TfrmMain *window)
{
    // Without the confirmation box every press of the demo board lands in the next row.
    if (auto *confirm = window->findChild<QCheckBox *>(QStringLiteral("ckLearningMsg")))
        confirm->setChecked(false);
    QObject::connect(window->link(), &BoardLink::connectionChanged, window, [window](bool up) {
        if (up && !window->learningOn())
            QTimer::singleShot(300, window, &TfrmMain::pnlAnalyzeClick);
    });
    QTimer::singleShot(200, window, &TfrmMain::btnConnectClick);
}

int runTool(int argc, char **argv)
{
    ToolApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QMX5E"));
    ui::installUiTranslation(app);
    catchQuitSignals();
    // The desktop finds the menu entry, and with it the icon, of the windows by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QMX_APP_ID));
    const QString programDir = QCoreApplication::applicationDirPath();
    QApplication::setStyle(new StartupStyle);
    const QString icon = shippedFilePath(programDir, QStringLiteral("qmx5e.png"));
    const QString iniPath = settingsPathFor(QCoreApplication::applicationFilePath());
    qCInfo(lcFiles).noquote() << "settings:" << iniPath;
    qCInfo(lcFiles).noquote() << "chime:"
                              << shippedFilePath(programDir, QStringLiteral("chimes.wav"));
    qCInfo(lcFiles).noquote() << "icon:" << icon;

    SingleInstance instance(SingleInstance::serverNameFor(QString::fromLatin1(kAppTitle)));
    if (!instance.claim())
        return 0;

    try {
        const ToolWindows windows = createToolWindows(iniPath);
        if (qEnvironmentVariableIsEmpty("QMX5E_INI"))
            createFolderBeforeClose(windows.main, QFileInfo(iniPath).absolutePath());
        closeOnQuitSignals(windows.main);
        QObject::connect(&instance, &SingleInstance::raiseRequested, windows.main,
                         &TfrmMain::bringToFront);
        // Reading the picture starts the image-format plugins, which the first sight of the
        // window does not need: the icon follows it.
        if (!icon.isEmpty())
            afterFirstPaint(windows.main, [icon] { QApplication::setWindowIcon(QIcon(icon)); });
        windows.main->show();
        if (!qEnvironmentVariableIsEmpty("QMX5E_DEMO"))
            startDemo(windows.main);
        return app.exec();
    } catch (const std::exception &error) {
        showEscapedError(error.what());
    }
    return 1;
}

} // namespace qmx
