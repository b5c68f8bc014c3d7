#pragma once

#include "menu_config.h"

#include <QString>
#include <QWidget>

#include <array>

class QGroupBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace qmx::setupmenu {

class PictureBox;

/// The program's title, shown in the window.
inline constexpr char kMenuTitle[] = "VELMOR Application Install Menu";

/// The install menu: one borderless window with the driver, application and documents
/// sections, filled from the settings file when it is first shown. A double-click on the status
/// bar switches configuration mode, in which the driver and application buttons pick files
/// instead of starting them.
class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 693;  ///< pixels
    static constexpr int kPanelHeight = 341; ///< pixels
    static constexpr int kStatusPath = 1;    ///< status panel showing paths picked

    /// `iniPath` is the settings file; its folder is the top of the medium, which relative
    /// paths (and the default application installer) are taken from.
    explicit TfrmMain(const QString &iniPath, QWidget *parent = nullptr);
    ~TfrmMain() override;

    const MenuConfig &config() const { return m_config; }
    /// Configuration mode is on while the name box is shown.
    bool configMode() const;
    /// A started program is being waited for.
    bool waiting() const { return m_waiting; }
    QString statusText(int panel) const;

    void FormShow();
    void ApplyMenuConfig();
    void ApplyUsbSection();
    void btnUSBClick();
    void btnAppClick();
    void btnDocClick();
    void btnCloseClick();
    void memoUSBClick();
    void sBarDblClick();
    void edtAppNameKeyPress();

    /// Starts the program and waits for its end with the menu disabled; a program that cannot
    /// be started is reported in a box.
    void StartAndWait(const QString &program, const QStringList &arguments = {});

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTitle();
    void buildUsbSection();
    void buildAppSection();
    void buildDocSection();
    void buildStatusBar();
    void setStatusText(int panel, const QString &text);
    void setAppCaption(const QString &caption);
    // Reports a picture or comment file that could not be loaded; the caller goes on.
    void showLoadError(const QString &error);
    bool loadPicture(PictureBox *box, const std::string &path);
    QString chooseFile(const std::string &current);

    QString m_iniPath;
    QString m_settingsDir;
    MenuConfig m_config;
    bool m_shown = false;
    bool m_waiting = false;
    bool m_pressed = false;  // the left button went down on the background
    bool m_dragging = false; // ... and has moved far enough to move the window
    QPoint m_pressPos;       // global pixels
    QPoint m_dragOffset;     // from the window's top left to the pointer, global pixels

    QFrame *pnlBase = nullptr;
    QLabel *lblTitle = nullptr;
    PictureBox *imgLogo = nullptr;
    QGroupBox *gboxUSB = nullptr;
    QPlainTextEdit *memoUSB = nullptr;
    QPushButton *btnUSB = nullptr;
    QRadioButton *rb32 = nullptr;
    QRadioButton *rb64 = nullptr;
    QGroupBox *gboxApp = nullptr;
    QLabel *pnlTJ = nullptr;
    PictureBox *imgApp = nullptr;
    QFrame *pnlApp = nullptr;
    QLabel *lblApp = nullptr;
    QLineEdit *edtAppName = nullptr;
    QPushButton *btnApp = nullptr;
    QFrame *pnlDoc = nullptr;
    QLabel *lblDoc = nullptr;
    QPushButton *btnDoc = nullptr;
    QPushButton *btnClose = nullptr;
    QStatusBar *sBar = nullptr;
    std::array<QLabel *, 2> sBarPanels{};
};

} // namespace qmx::setupmenu
