#include "menu_app.h"

#include "K_main.h"
#include "dialogs/message_box.h"
#include "i18n/ui_translation.h"
#include "ini_file.h"

#include <QApplication>
#include <QIcon>

#include <exception>

namespace qmx::setupmenu {

namespace {

void showEscapedError(const char *what)
{
    ui::showMessage(nullptr, QString::fromLocal8Bit(what), QString::fromLatin1(kMenuTitle),
                    QMessageBox::Critical);
}

class MenuApplication : public QApplication
{
public:
    MenuApplication(int &argc, char **argv) : QApplication(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override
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
};

} // namespace

int runSetupMenu(int argc, char **argv)
{
    MenuApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kznSetupMenu"));
    ui::installUiTranslation(app);
    // Every window of the menu, its boxes too, shows the built-in icon.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/setupmenu/kznsetupmenu.png")));
    try {
        const QString program = QCoreApplication::applicationFilePath();
        const QString iniPath = QString::fromStdString(settingsPathFor(program.toStdString()));
        TfrmMain window(iniPath);
        window.show();
        return app.exec();
    } catch (const std::exception &error) {
        showEscapedError(error.what());
    }
    return 1;
}

} // namespace qmx::setupmenu
