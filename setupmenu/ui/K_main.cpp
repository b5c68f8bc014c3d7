#include "K_main.h"

#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "menu_rules.h"
#include "picture_box.h"
#include "program_start.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QWindow>

namespace qmx::setupmenu {

namespace {

const QColor kFrameBlue(0, 0, 255);
const QColor kCaptionRed(255, 0, 0);

// The window's texts are Japanese; the Japanese proportional face at the size they were laid
// out for.
QFont menuFont(bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

QFont titleFont()
{
    // Impact is rarely installed here; a heavy condensed sans keeps the look and the width.
    QFont font;
    font.setFamilies({QStringLiteral("Impact"), QStringLiteral("DejaVu Sans Condensed")});
    font.setPixelSize(32);
    font.setBold(true);
    return font;
}

// Room a push button's frame and margins take from its caption, pixels.
constexpr int kButtonPadding = 16;
// Room a group box's title leaves on its left and right, pixels.
constexpr int kGroupTitlePadding = 24;
// Below this a caption would no longer be readable; it is clipped instead.
constexpr int kSmallestPixelSize = 9;

// Which face the window gets depends on the fonts installed (with only the packaged Japanese
// font, the title is drawn in it, wider than the face it was laid out for); a caption that
// does not fit its control in the designed size is drawn smaller rather than clipped.
void fitCaption(QWidget *widget, const QString &text, int room)
{
    QFont font = widget->font();
    if (font.pixelSize() <= 0)
        return;
    while (font.pixelSize() > kSmallestPixelSize &&
           QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    widget->setFont(font);
}

void fitButtonCaption(QPushButton *button)
{
    fitCaption(button, button->text(), button->width() - kButtonPadding);
}

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QFrame *panel(QWidget *parent, const char *name, QFrame::Shadow shadow, int lineWidth = 1)
{
    auto *frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(shadow);
    frame->setLineWidth(lineWidth);
    return frame;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *b = named(new QPushButton(caption, parent), name);
    b->setGeometry(geometry);
    return b;
}

QLabel *wrappedLabel(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *label = named(new QLabel(caption, parent), name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(geometry);
    return label;
}

// A group box's title colour and weight are inherited by what it holds; the contents keep the
// window's own.
void plainContents(QWidget *widget)
{
    QPalette palette = widget->palette();
    const QPalette normal = QApplication::palette();
    palette.setColor(QPalette::WindowText, normal.color(QPalette::WindowText));
    palette.setColor(QPalette::Text, normal.color(QPalette::Text));
    widget->setPalette(palette);
    widget->setFont(menuFont());
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

TfrmMain::TfrmMain(const QString &iniPath, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_iniPath(iniPath),
      m_settingsDir(QFileInfo(iniPath).absolutePath())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(kMenuTitle));
    setWindowIcon(QIcon(QStringLiteral(":/setupmenu/kznsetupmenu.png")));
    setFont(menuFont());
    QPalette blue = palette();
    blue.setColor(QPalette::Window, kFrameBlue);
    setPalette(blue);
    setAutoFillBackground(true);

    pnlBase = panel(this, "pnlBase", QFrame::Raised, 4);
    QPalette face = pnlBase->palette();
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    pnlBase->setPalette(face);
    pnlBase->setAutoFillBackground(true);
    // A 2-pixel blue frame around the panel.
    pnlBase->setGeometry(2, 2, kPanelWidth, kPanelHeight);
    setFixedSize(kPanelWidth + 4, kPanelHeight + 4);

    buildTitle();
    buildUsbSection();
    buildAppSection();
    buildDocSection();
    btnClose = button(pnlBase, "btnClose", tr("閉じる"), QRect(549, 266, 136, 45));
    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    buildStatusBar();
    for (QPushButton *b : {btnUSB, btnApp, btnDoc, btnClose})
        fitButtonCaption(b);

    // The background takes drags that move the window (see eventFilter).
    for (QWidget *background : std::initializer_list<QWidget *>{
             pnlBase, lblTitle, imgLogo, gboxUSB, gboxApp, pnlTJ, imgApp, pnlApp, lblApp, pnlDoc,
             lblDoc, sBar, sBarPanels[0], sBarPanels[1]})
        background->installEventFilter(this);

    edtAppName->hide();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildTitle()
{
    lblTitle = named(new QLabel(QString::fromLatin1(kMenuTitle), pnlBase), "lblTitle");
    lblTitle->setFont(titleFont());
    QPalette palette = lblTitle->palette();
    palette.setColor(QPalette::WindowText, kFrameBlue);
    lblTitle->setPalette(palette);
    // From the panel's left edge up to the logo.
    lblTitle->setGeometry(12, 6, 586, 40);
    fitCaption(lblTitle, lblTitle->text(), lblTitle->width());

    imgLogo = named(new PictureBox(pnlBase), "imgLogo");
    imgLogo->setGeometry(604, 12, 77, 17);
    imgLogo->setAccessibleName(QStringLiteral("Logo"));
    imgLogo->setImage(QImage(QStringLiteral(":/setupmenu/logo.png")));
}

void TfrmMain::buildUsbSection()
{
    gboxUSB = named(new QGroupBox(QStringLiteral(" USB Driver "), pnlBase), "gboxUSB");
    gboxUSB->setFont(menuFont(true));
    gboxUSB->setGeometry(8, 46, 677, 80);

    memoUSB =
        named(new QPlainTextEdit(QStringLiteral("USB_Driver_Comment.Txt"), gboxUSB), "memoUSB");
    plainContents(memoUSB);
    memoUSB->setReadOnly(true);
    memoUSB->setFrameShape(QFrame::NoFrame);
    memoUSB->setFocusPolicy(Qt::NoFocus);
    QPalette face = memoUSB->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    memoUSB->setPalette(face);
    memoUSB->setGeometry(10, 20, 505, 54);
    memoUSB->setAccessibleName(QStringLiteral("About the USB driver"));
    memoUSB->viewport()->installEventFilter(this);

    rb32 = named(new QRadioButton(QStringLiteral("32bit"), gboxUSB), "rb32");
    rb64 = named(new QRadioButton(QStringLiteral("64bit"), gboxUSB), "rb64");
    for (QRadioButton *rb : {rb32, rb64})
        plainContents(rb);
    rb32->setGeometry(531, 14, 64, 20);
    rb64->setGeometry(601, 14, 64, 20);
    rb32->setChecked(true);

    btnUSB = button(gboxUSB, "btnUSB", QStringLiteral("Driver Install"),
                    QRect(531, 34, 136, kUsbButtonHeightAlone));
    plainContents(btnUSB);
    connect(btnUSB, &QPushButton::clicked, this, &TfrmMain::btnUSBClick);
}

void TfrmMain::buildAppSection()
{
    gboxApp = named(new QGroupBox(QStringLiteral(" Application "), pnlBase), "gboxApp");
    gboxApp->setFont(menuFont(true));
    QPalette red = gboxApp->palette();
    red.setColor(QPalette::WindowText, kCaptionRed);
    red.setColor(QPalette::Text, kCaptionRed);
    gboxApp->setPalette(red);
    gboxApp->setGeometry(8, 128, 677, 132);

    pnlTJ = named(new QLabel(QStringLiteral("None Image"), gboxApp), "pnlTJ");
    plainContents(pnlTJ);
    pnlTJ->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlTJ->setAlignment(Qt::AlignCenter);
    pnlTJ->setGeometry(10, 18, 143, 109);
    imgApp = named(new PictureBox(pnlTJ), "imgApp");
    imgApp->setGeometry(2, 2, 139, 105);
    imgApp->setAccessibleName(QStringLiteral("Application picture"));

    pnlApp = panel(gboxApp, "pnlApp", QFrame::Sunken);
    plainContents(pnlApp);
    pnlApp->setGeometry(160, 18, 507, 109);
    lblApp = wrappedLabel(pnlApp, "lblApp",
                          tr("本アプリケーションのインストールを実行します。  "
                             "既にインストールされている場合は、コントロールパネルから"
                             "プログラムのアンインストールを実行して下さい。"),
                          QRect(8, 6, 345, 97));
    edtAppName = named(new QLineEdit(pnlApp), "edtAppName");
    edtAppName->setGeometry(363, 6, 136, 22);
    edtAppName->setAccessibleName(QStringLiteral("Application name"));
    edtAppName->setAccessibleDescription(
        QStringLiteral("Enter sets the caption of the application section and picks its picture"));
    connect(edtAppName, &QLineEdit::returnPressed, this, &TfrmMain::edtAppNameKeyPress);
    btnApp = button(pnlApp, "btnApp", QStringLiteral("App. Install"), QRect(363, 32, 136, 45));
    connect(btnApp, &QPushButton::clicked, this, &TfrmMain::btnAppClick);
}

void TfrmMain::buildDocSection()
{
    pnlDoc = panel(pnlBase, "pnlDoc", QFrame::Sunken);
    pnlDoc->setGeometry(8, 262, 533, 53);
    lblDoc = wrappedLabel(pnlDoc, "lblDoc",
                          tr("本アプリケーションのドキュメントファイル（PDF）が"
                             "収納されているフォルダーを表示します。"),
                          QRect(8, 4, 373, 45));
    btnDoc = button(pnlDoc, "btnDoc", QStringLiteral("Documents"), QRect(389, 4, 136, 45));
    connect(btnDoc, &QPushButton::clicked, this, &TfrmMain::btnDocClick);
}

void TfrmMain::buildStatusBar()
{
    sBar = named(new QStatusBar(pnlBase), "sBar");
    sBar->setSizeGripEnabled(false);
    sBar->setGeometry(4, kPanelHeight - 4 - 20, kPanelWidth - 8, 20);
    sBar->setAccessibleName(QStringLiteral("Status bar"));
    sBar->setAccessibleDescription(QStringLiteral("Double-click to switch configuration mode"));
    for (size_t i = 0; i < sBarPanels.size(); ++i) {
        auto *label = new QLabel(sBar);
        label->setObjectName(QStringLiteral("sBarPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(50);
        // The last panel holds a path and takes the rest of the bar.
        const bool last = i + 1 == sBarPanels.size();
        if (!last)
            label->setFixedWidth(50);
        sBar->addWidget(label, last ? 1 : 0);
        // The first panel is never written; the second shows the file picked last.
        label->setAccessibleName(last ? QStringLiteral("Picked file") : QStringLiteral("Status"));
        sBarPanels[i] = label;
    }
}

bool TfrmMain::configMode() const
{
    return !edtAppName->isHidden();
}

QString TfrmMain::statusText(int panel) const
{
    return sBarPanels.at(static_cast<size_t>(panel))->text();
}

void TfrmMain::setStatusText(int panel, const QString &text)
{
    QLabel *label = sBarPanels.at(static_cast<size_t>(panel));
    label->setText(text);
    // Read out as what the panel is and what it shows.
    const QString name =
        panel == kStatusPath ? QStringLiteral("Picked file") : QStringLiteral("Status");
    label->setAccessibleName(text.isEmpty() ? name : name + QStringLiteral(": ") + text);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    m_config = ReadMenuConfig(m_iniPath.toStdString());
    ApplyMenuConfig();
}

void TfrmMain::showLoadError(const QString &error)
{
    ui::showMessage(this, error, QString::fromLatin1(kMenuTitle), QMessageBox::Critical);
}

bool TfrmMain::loadPicture(PictureBox *box, const std::string &path)
{
    QString error;
    if (box->load(fromUtf8(path), &error))
        return true;
    showLoadError(error);
    return false;
}

void TfrmMain::ApplyMenuConfig()
{
    // A file that cannot be loaded is reported and the remaining sections are still set up,
    // so one bad picture does not leave the rest of the menu as designed.
    const MenuView view = menuViewFor(m_config, m_settingsDir.toStdString());
    if (view.logoFile)
        loadPicture(imgLogo, *view.logoFile);
    if (view.appCaption)
        setAppCaption(fromUtf8(*view.appCaption));
    if (view.appPicture)
        loadPicture(imgApp, *view.appPicture);
    else
        imgApp->hide();
    if (view.appComment)
        lblApp->setText(fromUtf8(*view.appComment));
    if (!view.docShown) {
        pnlDoc->hide();
    } else {
        if (view.docComment)
            lblDoc->setText(fromUtf8(*view.docComment));
        if (view.docButton) {
            btnDoc->setText(fromUtf8(*view.docButton));
            fitButtonCaption(btnDoc);
        }
    }
    if (view.usbShown)
        ApplyUsbSection();
    else
        gboxUSB->hide();
}

void TfrmMain::setAppCaption(const QString &caption)
{
    gboxApp->setTitle(caption);
    gboxApp->setFont(menuFont(true));
    fitCaption(gboxApp, caption, gboxApp->width() - kGroupTitlePadding);
}

void TfrmMain::ApplyUsbSection()
{
    const UsbView view = usbViewFor(m_config, m_settingsDir.toStdString());
    rb32->setVisible(view.bitChoice);
    rb64->setVisible(view.bitChoice);
    btnUSB->resize(btnUSB->width(), view.buttonHeight);
    std::string text;
    std::string error;
    if (readCommentFile(view.commentFile, &text, &error))
        memoUSB->setPlainText(fromUtf8(text));
    else
        showLoadError(fromUtf8(error));
}

QString TfrmMain::chooseFile(const std::string &current)
{
    // The dialog opens where the current file is, with it selected; without one (or when its
    // folder is gone) at the top of the medium.
    const QString path = fromUtf8(current);
    const bool hasFolder = !path.isEmpty() && QFileInfo(path).absoluteDir().exists();
    ui::FileRequest request;
    request.parent = this;
    request.filters = {QStringLiteral("All File (*.*)")};
    request.directory = hasFolder ? path : m_settingsDir + QLatin1Char('/');
    return ui::chooseFile(request).path;
}

void TfrmMain::btnUSBClick()
{
    const bool use64 = !rb32->isChecked();
    if (configMode()) {
        const std::string settingsDir = m_settingsDir.toStdString();
        const QString chosen = chooseFile(
            m_config.USB_PATH.empty() ? std::string() : usbInstaller(m_config, use64, settingsDir));
        if (chosen.isEmpty())
            return;
        setStatusText(kStatusPath, fromUtf8(pickUsbInstaller(m_config, chosen.toStdString(), use64,
                                                             settingsDir)));
        WriteMenuConfig(m_config, m_iniPath.toStdString());
        if (!m_config.USB_PATH.empty())
            ApplyUsbSection();
        return;
    }
    btnUSB->setEnabled(false);
    StartAndWait(fromUtf8(usbInstaller(m_config, use64, m_settingsDir.toStdString())));
    btnUSB->setEnabled(true);
}

void TfrmMain::btnAppClick()
{
    if (configMode()) {
        const std::string settingsDir = m_settingsDir.toStdString();
        const QString chosen = chooseFile(appInstaller(m_config, settingsDir));
        if (chosen.isEmpty())
            return;
        // Kept in memory only: the file gets it with the next write of the settings.
        pickAppInstaller(m_config, chosen.toStdString(), settingsDir);
        setStatusText(kStatusPath, chosen);
        return;
    }
    btnApp->setEnabled(false);
    StartAndWait(fromUtf8(appInstaller(m_config, m_settingsDir.toStdString())));
    btnApp->setEnabled(true);
}

void TfrmMain::btnDocClick()
{
    // The desktop's file manager opens the folder on its own; there is nothing to wait for.
    const QString folder =
        QFileInfo(fromUtf8(documentsFolder(m_config, m_settingsDir.toStdString())))
            .absoluteFilePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ui::showMessage(this, QStringLiteral("Can't Process Start!"), QStringLiteral("Warnning"),
                        QMessageBox::Warning);
}

void TfrmMain::btnCloseClick()
{
    close();
}

void TfrmMain::memoUSBClick()
{
    btnUSB->setFocus();
}

void TfrmMain::sBarDblClick()
{
    if (edtAppName->isHidden()) {
        edtAppName->setText(fromUtf8(m_config.APP_NAME));
        edtAppName->show();
        edtAppName->setFocus();
    } else {
        edtAppName->hide();
    }
}

void TfrmMain::edtAppNameKeyPress()
{
    setAppCaption(fromUtf8(nameApplication(m_config, edtAppName->text().toStdString())));
    const std::string settingsDir = m_settingsDir.toStdString();
    const QString chosen = chooseFile(
        m_config.APP_IMG_.empty() ? std::string() : picturePath(m_config.APP_IMG_, settingsDir));
    if (chosen.isEmpty())
        return;
    // Not written when the picture cannot be shown: the maker sees the box and picks again.
    if (!loadPicture(imgApp, pickAppPicture(m_config, chosen.toStdString(), settingsDir)))
        return;
    WriteMenuConfig(m_config, m_iniPath.toStdString());
}

void TfrmMain::StartAndWait(const QString &program, const QStringList &arguments)
{
    // The menu keeps repainting while it waits but takes no input, so nothing else can be
    // started (and the window not closed) until the program has ended.
    m_waiting = true;
    pnlBase->setEnabled(false);
    const bool started = runAndWait(program, arguments);
    pnlBase->setEnabled(true);
    m_waiting = false;
    if (!started)
        ui::showMessage(this, QStringLiteral("Can't Process Start!"), QStringLiteral("Warnning"),
                        QMessageBox::Warning);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_waiting) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (watched == sBar && !m_waiting) {
            sBarDblClick();
            return true;
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (watched == memoUSB->viewport()) {
            if (!m_waiting)
                memoUSBClick();
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_pressPos = mouse->globalPosition().toPoint();
            m_dragOffset = m_pressPos - pos();
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            break;
        // Without a frame the window manager offers no handle to move the window by: a drag
        // on the background does it. Only a real drag counts, so that clicks and the status
        // bar's double-click stay what they are.
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        if (!m_dragging) {
            if ((global - m_pressPos).manhattanLength() < QApplication::startDragDistance())
                return true;
            m_dragging = true;
            // The window system moves it where it can (under Wayland a window may not place
            // itself); elsewhere the window follows the pointer.
            if (windowHandle() && windowHandle()->startSystemMove()) {
                m_pressed = m_dragging = false;
                return true;
            }
        }
        move(global - m_dragOffset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_pressed) {
            m_pressed = m_dragging = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qmx::setupmenu
