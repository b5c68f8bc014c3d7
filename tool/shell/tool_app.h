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

/// The settings file: $QMX5E_INI when set, else `defaultSettingsPath` for this user: beside the
/// program when its folder is writable, else in the user's configuration folder.
QString settingsPathFor(const QString &programPath);

/// The windows that live for the whole run, created in this order; the main window owns the
/// others.
struct ToolWindows
{
    TfrmMain *main = nullptr;
    QDialog *frmTcp = nullptr;
    TfrmTws *frmTws = nullptr;
    TfrmDownload *frmDownload = nullptr;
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
