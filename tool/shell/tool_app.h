#pragma once

#include <QApplication>
#include <QString>

class QDialog;

namespace qmx {

class TfrmDownload;
class TfrmMain;
class TfrmTws;

/// The application title: what a second start looks for, and the start of the main caption.
inline constexpr char kAppTitle[] = "Q-MX5-Ether Tool";

/// The title followed by "  [ Ver.yyyymmdd ]" with the local date of the program file's last
/// change, or the title alone when that date cannot be read.
QString mainCaption(const QString &programPath);

/// The settings file: $QMX5E_INI when set, else `defaultSettingsPath` for this user: in the
/// user's configuration folder for an installed copy, else beside the program.
QString settingsPathFor(const QString &programPath);

/// One of the main window's dialogs, read as a pointer to it; the main window makes the
/// dialog at the first reading.
template <typename Window> class MainWindowDialog
{
public:
    using Maker = Window *(TfrmMain::*)();

    MainWindowDialog() = default;
    MainWindowDialog(TfrmMain *main, Maker maker) : m_main(main), m_maker(maker) {}

    Window *get() const { return m_main ? (m_main->*m_maker)() : nullptr; }
    operator Window *() const { return get(); }
    Window *operator->() const { return get(); }

private:
    TfrmMain *m_main = nullptr;
    Maker m_maker = nullptr;
};

/// The windows that live for the whole run; the main window owns the others, and makes each
/// when it is first shown or read here.
struct ToolWindows
{
    TfrmMain *main = nullptr;
    MainWindowDialog<QDialog> frmTcp;
    MainWindowDialog<TfrmTws> frmTws;
    MainWindowDialog<TfrmDownload> frmDownload;
};
ToolWindows createToolWindows(const QString &iniPath);

/// The application object: an error that escapes a handler is shown in an error box and the
/// program goes on.
class ToolApplication : public QApplication
{
public:
    ToolApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

/// The whole program: single-instance check, the windows, the event loop.
int runTool(int argc, char **argv);

} // namespace qmx
