// The install menu driven as a user would, offscreen; every box and file dialog is answered here
// and the programs it starts are small scripts.

#include "K_main.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "picture_box.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace qmx;
using namespace qmx::setupmenu;

namespace {

// 日本語 in code page 932, as comment files on older media are.
const QByteArray kNihongoCp932("\x93\xFA\x96\x7B\x8C\xEA");

void writeFile(const QString &path, const QByteArray &bytes,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A script that leaves `marker` behind, so the test sees that it ran.
QByteArray markerScript(const QString &marker)
{
    return "#!/bin/sh\necho ran > '" + marker.toUtf8() + "'\n";
}

QImage solidImage(const QColor &colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Releases a script blocked on opening the named pipe if the test never does, so that a menu
// that stopped running its event loop fails the test instead of hanging it.
class PipeRelease
{
public:
    explicit PipeRelease(QString path) : m_path(path.toStdString()), m_thread([this] { run(); }) {}
    ~PipeRelease()
    {
        m_stop = true;
        m_thread.join();
    }
    PipeRelease(const PipeRelease &) = delete;
    PipeRelease &operator=(const PipeRelease &) = delete;

private:
    void run()
    {
        for (int tenths = 0; tenths < 300 && !m_stop; ++tenths)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (!m_stop) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last, so that it starts after the members it uses
};

} // namespace

class TestMenuWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_medium;
    QString m_ini;
    std::unique_ptr<TfrmMain> m_window;
    QString m_startDir;

    QList<ui::MessageRequest> m_boxes;
    QList<ui::FileRequest> m_fileRequests;
    QStringList m_choices; // consumed in order; an empty one cancels
    QList<QUrl> m_openedUrls;

    QString medium(const QString &name) const { return m_medium->filePath(name); }
    void writeIni(const QByteArray &lines) { writeFile(m_ini, "[FILE]\r\n" + lines); }
    QByteArray iniText()
    {
        QFile file(m_ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TfrmMain &window()
    {
        if (!m_window) {
            m_window = std::make_unique<TfrmMain>(m_ini);
            m_window->show();
            if (!QTest::qWaitForWindowExposed(m_window.get()))
                qWarning("the menu was not exposed");
        }
        return *m_window;
    }
    template <typename T> T *child(const char *name)
    {
        return window().findChild<T *>(QString::fromLatin1(name));
    }
    bool shown(const char *name) { return child<QWidget>(name)->isVisibleTo(&window()); }
    QString boxTexts() const
    {
        QStringList texts;
        for (const ui::MessageRequest &box : m_boxes)
            texts.append(box.caption + QStringLiteral(": ") + box.text);
        return texts.join(QLatin1Char('\n'));
    }
    void verifyCantStartBox()
    {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("Can't Process Start!"));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Warnning"));
        QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
    }

public slots:
    // Stands for the desktop's file manager.
    void openUrl(const QUrl &url) { m_openedUrls.append(url); }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }

    void init()
    {
        m_medium = std::make_unique<QTemporaryDir>();
        QVERIFY(m_medium->isValid());
        m_ini = medium(QStringLiteral("kznSetupMenu.ini"));
        m_boxes.clear();
        m_fileRequests.clear();
        m_choices.clear();
        m_openedUrls.clear();
        ui::setMessageAnswerer([this](const ui::MessageRequest &request) {
            m_boxes.append(request);
            return QMessageBox::Ok;
        });
        ui::setFileChooser([this](const ui::FileRequest &request) {
            m_fileRequests.append(request);
            return ui::FileChoice{m_choices.isEmpty() ? QString() : m_choices.takeFirst(), 0};
        });
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    }

    void cleanup()
    {
        m_window.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ui::setMessageAnswerer({});
        ui::setFileChooser({});
        QDir::setCurrent(m_startDir);
        m_medium.reset();
    }

    void withoutSettingsTheDesignShowsAndOnlyTheApplicationSectionIsLeft()
    {
        TfrmMain &w = window();
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.size(), QSize(697, 345));
        QCOMPARE(child<QWidget>("pnlBase")->geometry(), QRect(2, 2, 693, 341));
        QCOMPARE(child<QLabel>("lblTitle")->text(),
                 QStringLiteral("VELMOR Application Install Menu"));
        QCOMPARE(child<PictureBox>("imgLogo")->image(),
                 QImage(QStringLiteral(":/setupmenu/logo.png")));
        QVERIFY(!child<PictureBox>("imgLogo")->image().isNull());

        QVERIFY(shown("gboxApp"));
        QCOMPARE(child<QGroupBox>("gboxApp")->title(), QStringLiteral(" Application "));
        QVERIFY(!shown("imgApp"));
        QVERIFY(shown("pnlTJ"));
        QCOMPARE(child<QLabel>("pnlTJ")->text(), QStringLiteral("None Image"));
        QVERIFY(child<QLabel>("lblApp")->text().startsWith(
            QStringLiteral("本アプリケーションのインストールを実行します。")));
        QCOMPARE(child<QPushButton>("btnApp")->text(), QStringLiteral("App. Install"));
        QVERIFY(!shown("pnlDoc"));
        QVERIFY(!shown("gboxUSB"));
        QCOMPARE(child<QPlainTextEdit>("memoUSB")->toPlainText(),
                 QStringLiteral("USB_Driver_Comment.Txt"));
        QVERIFY(!shown("edtAppName"));
        QVERIFY(!w.configMode());
        QCOMPARE(w.config(), MenuConfig());
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QVERIFY2(!QFile::exists(m_ini), "showing the menu writes nothing");
    }

    void appInstallRunsTheDefaultInstallerAndWaitsForIt()
    {
        // A shell script without execute permission, as on a medium mounted without it; the
        // menu runs it through /bin/sh. It blocks on the pipe until the test lets it go.
        const QString gate = medium(QStringLiteral("gate"));
        const QString started = medium(QStringLiteral("started"));
        const QString marker = medium(QStringLiteral("marker"));
        QCOMPARE(::mkfifo(gate.toLocal8Bit().constData(), 0600), 0);
        writeFile(medium(QStringLiteral("kznApp/Setup.exe")),
                  "#!/bin/sh\n: > '" + started.toUtf8() + "'\nread line < '" + gate.toUtf8() +
                      "'\necho \"$line\" > '" + marker.toUtf8() + "'\n");
        PipeRelease safety(gate);

        TfrmMain &w = window();
        auto *btnApp = child<QPushButton>("btnApp");
        auto *btnClose = child<QPushButton>("btnClose");
        // Paints of the disabled button prove that the menu repaints while it waits.
        int paintsWhileDisabled = 0;
        struct PaintCounter : QObject
        {
            int *count;
            QWidget *button;
            PaintCounter(int *c, QWidget *b) : count(c), button(b) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && !button->isEnabled())
                    ++*count;
                return false;
            }
        } counter(&paintsWhileDisabled, btnApp);
        btnApp->installEventFilter(&counter);

        bool sawRunning = false;
        bool disabledMeanwhile = false;
        bool closeRefused = false;
        bool markerEarly = true;
        bool repainted = false;
        QFileSystemWatcher watcher({m_medium->path()});
        connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [&] {
            if (sawRunning || !QFile::exists(started))
                return;
            sawRunning = true;
            disabledMeanwhile = !btnApp->isEnabled() && !btnClose->isEnabled() && w.waiting();
            markerEarly = QFile::exists(marker);
            repainted = QTest::qWaitFor([&] { return paintsWhileDisabled > 0; }, 5000);
            closeRefused = !w.close() && w.isVisible();
            QFile pipe(gate);
            if (pipe.open(QIODevice::WriteOnly))
                pipe.write("released\n");
        });

        QTest::mouseClick(btnApp, Qt::LeftButton);

        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QVERIFY(sawRunning);
        QVERIFY(disabledMeanwhile);
        QVERIFY(!markerEarly);
        QVERIFY(repainted);
        QVERIFY(closeRefused);
        QFile result(marker);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("released\n"));
        QVERIFY(btnApp->isEnabled());
        QVERIFY(btnClose->isEnabled());
        QVERIFY(!w.waiting());
    }

    void aProgramThatCannotStartIsReported_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::addColumn<bool>("executable");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("no execute permission, not a script") << QByteArray("MZ\x90") << false;
        QTest::newRow("executable but not a program") << QByteArray("garbage\n") << true;
    }

    void aProgramThatCannotStartIsReported()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, executable);
        const QString program = medium(QStringLiteral("kznApp/Setup.exe"));
        if (!contents.isEmpty())
            writeFile(program, contents,
                      executable ? kExecutable : QFile::ReadOwner | QFile::WriteOwner);
        window();
        QTest::mouseClick(child<QPushButton>("btnApp"), Qt::LeftButton);
        verifyCantStartBox();
        QVERIFY(child<QPushButton>("btnApp")->isEnabled());
        QVERIFY(child<QWidget>("pnlBase")->isEnabled());
    }

    void theDriverFolderDecidesTheChoiceAndTheButton_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("choice");
        QTest::addColumn<int>("height");
        QTest::newRow("STM32 driver") << "USB_Driver\\STM32_VCP_DriverInstaller\\" << true << 25;
        QTest::newRow("other driver") << "USB_Driver/FTDI/" << false << 41;
    }

    void theDriverFolderDecidesTheChoiceAndTheButton()
    {
        QFETCH(QString, folder);
        QFETCH(bool, choice);
        QFETCH(int, height);
        // Stored with "\" or "/", relative to the folder the menu runs in.
        QDir::setCurrent(m_medium->path());
        writeFile(medium(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')) +
                         QStringLiteral("USB_Driver_Comment.Txt")),
                  kNihongoCp932 + "\r\nline 2\r\n");
        writeIni("USB_PATH=" + folder.toUtf8() + "\r\nUSB_CMT_=USB_Driver_Comment.Txt\r\n");
        window();
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QVERIFY(shown("gboxUSB"));
        QCOMPARE(shown("rb32"), choice);
        QCOMPARE(shown("rb64"), choice);
        QVERIFY(child<QRadioButton>("rb32")->isChecked());
        QCOMPARE(child<QPushButton>("btnUSB")->height(), height);
        QCOMPARE(child<QPushButton>("btnUSB")->width(), 136);
        QCOMPARE(child<QPlainTextEdit>("memoUSB")->toPlainText(),
                 QStringLiteral("日本語\nline 2\n"));
    }

    void theRadioButtonsStartTheirInstaller()
    {
        const QString folder = medium(QStringLiteral("STM32_VCP/"));
        writeFile(folder + QStringLiteral("setup32"), markerScript(medium(QStringLiteral("ran32"))),
                  kExecutable);
        writeFile(folder + QStringLiteral("setup64"), markerScript(medium(QStringLiteral("ran64"))),
                  kExecutable);
        writeFile(folder + QStringLiteral("c.txt"), "comment");
        writeIni("USB_PATH=" + folder.toUtf8() +
                 "\r\nUSB_FILE32=setup32\r\nUSB_FILE64=setup64\r\nUSB_CMT_=c.txt\r\n");
        window();
        child<QRadioButton>("rb64")->setChecked(true);
        QTest::mouseClick(child<QPushButton>("btnUSB"), Qt::LeftButton);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QVERIFY(QFile::exists(medium(QStringLiteral("ran64"))));
        QVERIFY(!QFile::exists(medium(QStringLiteral("ran32"))));
        QVERIFY(child<QPushButton>("btnUSB")->isEnabled());

        child<QRadioButton>("rb32")->setChecked(true);
        QTest::mouseClick(child<QPushButton>("btnUSB"), Qt::LeftButton);
        QVERIFY(QFile::exists(medium(QStringLiteral("ran32"))));
    }

    void theDocumentsButtonOpensTheFolder()
    {
        writeIni("DOC_PATH=" + m_medium->path().toUtf8() + "\\kznDoc\\\r\nDOC_CMT_=PDF files\r\n");
        window();
        QVERIFY(shown("pnlDoc"));
        QCOMPARE(child<QLabel>("lblDoc")->text(), QStringLiteral("PDF files"));
        QCOMPARE(child<QPushButton>("btnDoc")->text(), QStringLiteral("Documents"));
        QTest::mouseClick(child<QPushButton>("btnDoc"), Qt::LeftButton);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QCOMPARE(m_openedUrls, QList<QUrl>{QUrl::fromLocalFile(medium(QStringLiteral("kznDoc/")))});
    }

    void aBadLogoIsReportedAndTheOtherSectionsAreStillSetUp()
    {
        writeFile(medium(QStringLiteral("broken.jpg")), "not a picture");
        writeFile(medium(QStringLiteral("drv/c.txt")), "driver text");
        writeIni("IMG_LOGO=broken.jpg\r\nAPP_NAME=Tool\r\nAPP_CMT_=about\r\nDOC_PATH=docs/\r\n"
                 "DOC_BTN_=Manuals\r\nUSB_PATH=" +
                 medium(QStringLiteral("drv/")).toUtf8() + "\r\nUSB_CMT_=c.txt\r\n");
        window();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].text.contains(medium(QStringLiteral("broken.jpg"))),
                 qPrintable(m_boxes[0].text));
        QCOMPARE(child<PictureBox>("imgLogo")->image(),
                 QImage(QStringLiteral(":/setupmenu/logo.png")));
        QCOMPARE(child<QGroupBox>("gboxApp")->title(), QStringLiteral("Tool"));
        QCOMPARE(child<QLabel>("lblApp")->text(), QStringLiteral("about"));
        QVERIFY(shown("pnlDoc"));
        QCOMPARE(child<QPushButton>("btnDoc")->text(), QStringLiteral("Manuals"));
        QVERIFY(shown("gboxUSB"));
        QCOMPARE(child<QPlainTextEdit>("memoUSB")->toPlainText(), QStringLiteral("driver text"));
    }

    void aDriverFolderWithoutCommentNameIsReportedAndKeepsTheDesignText()
    {
        const QString folder = medium(QStringLiteral("drv/"));
        QVERIFY(QDir().mkpath(folder));
        writeIni("USB_PATH=" + folder.toUtf8() + "\r\n");
        window();
        QVERIFY(shown("gboxUSB"));
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].text.contains(folder), qPrintable(m_boxes[0].text));
        QCOMPARE(child<QPlainTextEdit>("memoUSB")->toPlainText(),
                 QStringLiteral("USB_Driver_Comment.Txt"));
    }

    void picturesComeFromTheSettingsFolderWhateverTheCurrentFolder()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        QVERIFY(solidImage(Qt::red).save(medium(QStringLiteral("logo.png"))));
        QVERIFY(QDir().mkpath(medium(QStringLiteral("pics"))));
        QVERIFY(solidImage(Qt::green).save(medium(QStringLiteral("pics/app.png"))));
        writeIni("IMG_LOGO=logo.png\r\nAPP_IMG_=pics\\app.png\r\n");
        window();
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QCOMPARE(child<PictureBox>("imgLogo")->image().pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(shown("imgApp"));
        QCOMPARE(child<PictureBox>("imgApp")->image().pixelColor(0, 0), QColor(Qt::green));
    }

    void configurationModePicksInstallersAndAPictureAndWritesThem()
    {
        // Started from another folder; the picture sits beside the settings file.
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        QVERIFY(solidImage(Qt::blue).save(medium(QStringLiteral("product.png"))));
        const QString oldFolder = medium(QStringLiteral("drivers/"));
        const QString newFolder = medium(QStringLiteral("USB_Driver/STM32_VCP/"));
        writeFile(oldFolder + QStringLiteral("note.txt"), "old folder");
        writeFile(newFolder + QStringLiteral("USB_Driver_Comment.Txt"), "new folder");
        writeIni("APP_NAME=Tool\r\nAPP_IMG_=product.png\r\nUSB_PATH=" + oldFolder.toUtf8() +
                 "\r\nUSB_FILE32=old32.exe\r\nUSB_FILE64=old64.exe\r\nUSB_CMT_=note.txt\r\n");
        TfrmMain &w = window();
        QVERIFY(!shown("rb64"));

        QTest::mouseDClick(child<QStatusBar>("sBar"), Qt::LeftButton);
        QVERIFY(w.configMode());
        QVERIFY(shown("edtAppName"));
        QCOMPARE(child<QLineEdit>("edtAppName")->text(), QStringLiteral("Tool"));

        // The choice is hidden for this folder, so "32bit" stays selected.
        m_choices = {newFolder + QStringLiteral("drv32.exe")};
        QTest::mouseClick(child<QPushButton>("btnUSB"), Qt::LeftButton);
        QCOMPARE(m_fileRequests.size(), 1);
        QCOMPARE(m_fileRequests[0].filters, QStringList{QStringLiteral("All File (*.*)")});
        QCOMPARE(m_fileRequests[0].mode, ui::FileRequest::Mode::Open);
        QCOMPARE(m_fileRequests[0].directory, oldFolder + QStringLiteral("old32.exe"));
        QCOMPARE(w.statusText(TfrmMain::kStatusPath), newFolder + QStringLiteral("drv32.exe"));
        QVERIFY(shown("rb64"));
        QCOMPARE(child<QPushButton>("btnUSB")->height(), 25);
        QCOMPARE(child<QPlainTextEdit>("memoUSB")->toPlainText(), QStringLiteral("new folder"));
        QByteArray ini = iniText();
        // Inside the medium: relative to it, so that the medium works wherever it is mounted.
        QVERIFY2(ini.contains("USB_PATH=USB_Driver/STM32_VCP/\r\n"), ini);
        QVERIFY2(ini.contains("USB_FILE32=drv32.exe\r\nUSB_FILE64=old64.exe\r\n"
                              "USB_CMT_=USB_Driver_Comment.Txt\r\n"),
                 ini);

        // Now with "64bit": only the 64-bit name changes.
        child<QRadioButton>("rb64")->setChecked(true);
        m_choices = {newFolder + QStringLiteral("drv64.exe")};
        QTest::mouseClick(child<QPushButton>("btnUSB"), Qt::LeftButton);
        QCOMPARE(m_fileRequests.last().directory, newFolder + QStringLiteral("old64.exe"));
        ini = iniText();
        QVERIFY2(ini.contains("USB_FILE32=drv32.exe\r\nUSB_FILE64=drv64.exe\r\n"), ini);

        // The application installer is kept in memory until the next write.
        const QString installer = medium(QStringLiteral("kznApp/Install.sh"));
        m_choices = {installer};
        QTest::mouseClick(child<QPushButton>("btnApp"), Qt::LeftButton);
        // The default installer's folder does not exist: the dialog opens at the medium's top.
        QCOMPARE(m_fileRequests.last().directory, m_medium->path() + QLatin1Char('/'));
        QCOMPARE(w.statusText(TfrmMain::kStatusPath), installer);
        QVERIFY(!iniText().contains("Install.sh"));

        auto *name = child<QLineEdit>("edtAppName");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("My Tool"));
        // A picture from outside the medium is the one shown and stored.
        QTemporaryDir pictures;
        const QString outside = pictures.filePath(QStringLiteral("product.png"));
        QVERIFY(solidImage(Qt::yellow).save(outside));
        m_choices = {outside};
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(m_fileRequests.last().directory, medium(QStringLiteral("product.png")));
        QCOMPARE(child<QGroupBox>("gboxApp")->title(), QStringLiteral("My Tool"));
        QCOMPARE(child<PictureBox>("imgApp")->image().pixelColor(0, 0), QColor(Qt::yellow));
        ini = iniText();
        QVERIFY2(ini.contains("APP_NAME=My Tool\r\n"), ini);
        QVERIFY2(ini.contains("APP_FILE=kznApp/Install.sh\r\n"), ini);
        QVERIFY2(ini.contains("APP_IMG_=" + outside.toUtf8() + "\r\n"), ini);
        // Nothing was started: the picked installers do not exist, which would give a box.
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));

        QTest::mouseDClick(child<QStatusBar>("sBar"), Qt::LeftButton);
        QVERIFY(!w.configMode());
    }

    void anEmptyNameAndACancelledDialogChangeOnlyTheCaption()
    {
        writeIni("APP_NAME=Tool\r\n");
        const QByteArray before = iniText();
        TfrmMain &w = window();
        QTest::mouseDClick(child<QStatusBar>("sBar"), Qt::LeftButton);
        auto *name = child<QLineEdit>("edtAppName");
        name->clear();
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(m_fileRequests.size(), 1);
        QCOMPARE(child<QGroupBox>("gboxApp")->title(), QStringLiteral("Application"));
        QCOMPARE(w.config().APP_NAME, std::string());
        QCOMPARE(iniText(), before);
    }

    void aPictureThatCannotBeLoadedInConfigurationModeIsNotWritten()
    {
        writeIni("APP_NAME=Tool\r\n");
        const QByteArray before = iniText();
        window();
        QTest::mouseDClick(child<QStatusBar>("sBar"), Qt::LeftButton);
        QTemporaryDir other;
        const QString broken = other.filePath(QStringLiteral("broken.png"));
        writeFile(broken, "not a picture");
        m_choices = {broken};
        QTest::keyClick(child<QLineEdit>("edtAppName"), Qt::Key_Return);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].text.contains(broken), qPrintable(m_boxes[0].text));
        QCOMPARE(iniText(), before);
    }

    void theSettingsFileIsShownAndWrittenInItsOwnEncoding_data()
    {
        QTest::addColumn<QByteArray>("header"); // a byte-order mark or nothing
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QByteArray>("end");
        // アプリ, 説明です and 資料 in code page 932.
        QTest::newRow("code page 932") << QByteArray() << QByteArray("\x83\x41\x83\x76\x83\x8A")
                                       << QByteArray("\x90\xE0\x96\xBE\x82\xC5\x82\xB7")
                                       << QByteArray("\x8E\x91\x97\xBF") << QByteArray("\r\n");
        QTest::newRow("UTF-8") << QByteArray() << QByteArray("アプリ") << QByteArray("説明です")
                               << QByteArray("資料") << QByteArray("\n");
        QTest::newRow("UTF-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF") << QByteArray("アプリ") << QByteArray("説明です")
            << QByteArray("資料") << QByteArray("\r\n");
    }

    void theSettingsFileIsShownAndWrittenInItsOwnEncoding()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, comment);
        QFETCH(QByteArray, button);
        QFETCH(QByteArray, end);
        const QString folder = medium(QStringLiteral("drv/"));
        writeFile(folder + QStringLiteral("USB_Driver_Comment.Txt"), "text");
        const QByteArray kept = header + "; " + comment + end + "[FILE]" + end +
                                "APP_NAME = " + name + end + "APP_CMT_=" + comment + end +
                                "DOC_PATH=docs/" + end + "DOC_CMT_=" + comment + end +
                                "DOC_BTN_=" + button + end + "USB_PATH=drv/" + end;
        writeFile(m_ini, kept + "USB_FILE32=old.exe" + end + "USB_CMT_=USB_Driver_Comment.Txt" +
                             end + "[OTHER]" + end + "KEY=" + name + end);
        window();
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QCOMPARE(child<QGroupBox>("gboxApp")->title(), QStringLiteral("アプリ"));
        QCOMPARE(child<QLabel>("lblApp")->text(), QStringLiteral("説明です"));
        QCOMPARE(child<QLabel>("lblDoc")->text(), QStringLiteral("説明です"));
        QCOMPARE(child<QPushButton>("btnDoc")->text(), QStringLiteral("資料"));

        QTest::mouseDClick(child<QStatusBar>("sBar"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>("edtAppName")->text(), QStringLiteral("アプリ"));
        m_choices = {folder + QStringLiteral("new.exe")};
        QTest::mouseClick(child<QPushButton>("btnUSB"), Qt::LeftButton);
        const QByteArray ini = iniText();
        // Only the picked installer's line changed; the keys that were missing follow the
        // section's last key, with the file's own line ends, and the other section is as it was.
        QCOMPARE(ini, kept + "USB_FILE32=new.exe" + end + "USB_CMT_=USB_Driver_Comment.Txt" + end +
                          "IMG_LOGO=" + end + "APP_FILE=" + end + "APP_IMG_=" + end +
                          "USB_FILE64=" + end + "[OTHER]" + end + "KEY=" + name + end);

        // Read again by a new start, everything is as the maker wrote it.
        m_window.reset();
        window();
        QCOMPARE(child<QGroupBox>("gboxApp")->title(), QStringLiteral("アプリ"));
        QCOMPARE(child<QPushButton>("btnDoc")->text(), QStringLiteral("資料"));
        QCOMPARE(m_window->config().USB_FILE32, std::string("new.exe"));
    }

    void aMediumCopiedElsewhereWorksFromAnyFolder()
    {
        // A medium laid out as shipped, with relative paths only.
        const QString doneMarker = QStringLiteral("ran-installer");
        writeFile(medium(QStringLiteral("USB_Driver/STM32_VCP_DriverInstaller/setup64.sh")),
                  "echo driver > ran-driver64\n");
        writeFile(medium(QStringLiteral("USB_Driver/STM32_VCP_DriverInstaller/"
                                        "USB_Driver_Comment.Txt")),
                  kNihongoCp932 + "\r\n");
        // The installer leaves its marker in the folder it was started in and beside itself.
        writeFile(medium(QStringLiteral("kznApp/Setup.exe")),
                  "#!/bin/sh\n: > \"$(dirname \"$0\")/" + doneMarker.toUtf8() + "\"\n");
        QVERIFY(QDir().mkpath(medium(QStringLiteral("kznDoc"))));
        QVERIFY(QDir().mkpath(medium(QStringLiteral("pics"))));
        QVERIFY(solidImage(Qt::red).save(medium(QStringLiteral("logo.png"))));
        QVERIFY(solidImage(Qt::green).save(medium(QStringLiteral("pics/app.png"))));
        writeIni("IMG_LOGO=logo.png\r\nAPP_IMG_=pics\\app.png\r\n"
                 "USB_PATH=USB_Driver\\STM32_VCP_DriverInstaller\\\r\n"
                 "USB_FILE64=setup64.sh\r\nUSB_CMT_=USB_Driver_Comment.Txt\r\n"
                 "DOC_PATH=kznDoc\\\r\n");

        // Copied to another place and started from yet another folder.
        QTemporaryDir copyRoot;
        const QString copy = copyRoot.filePath(QStringLiteral("medium copy"));
        QVERIFY(QProcess::execute(QStringLiteral("cp"),
                                  {QStringLiteral("-r"), m_medium->path(), copy}) == 0);
        m_medium.reset();
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        m_window = std::make_unique<TfrmMain>(copy + QStringLiteral("/kznSetupMenu.ini"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const auto find = [this](const char *name) {
            return m_window->findChild<QWidget *>(QString::fromLatin1(name));
        };

        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QCOMPARE(static_cast<PictureBox *>(find("imgLogo"))->image().pixelColor(0, 0),
                 QColor(Qt::red));
        QCOMPARE(static_cast<PictureBox *>(find("imgApp"))->image().pixelColor(0, 0),
                 QColor(Qt::green));
        QCOMPARE(static_cast<QPlainTextEdit *>(find("memoUSB"))->toPlainText(),
                 QStringLiteral("日本語\n"));

        QTest::mouseClick(static_cast<QPushButton *>(find("btnApp")), Qt::LeftButton);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QVERIFY(QFile::exists(copy + QStringLiteral("/kznApp/") + doneMarker));

        static_cast<QRadioButton *>(find("rb64"))->setChecked(true);
        QTest::mouseClick(static_cast<QPushButton *>(find("btnUSB")), Qt::LeftButton);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        // Started with the menu's working folder, as the programs it starts always were.
        QVERIFY(QFile::exists(elsewhere.filePath(QStringLiteral("ran-driver64"))));

        QTest::mouseClick(static_cast<QPushButton *>(find("btnDoc")), Qt::LeftButton);
        QCOMPARE(m_openedUrls, QList<QUrl>{QUrl::fromLocalFile(copy + QStringLiteral("/kznDoc/"))});
        m_window.reset();
    }

    // Run a second time with only the fonts the package depends on (the test
    // test_setupmenu_window_package_fonts): whichever face is found, no caption is cut off.
    void everyCaptionFitsItsControl()
    {
        const QString folder = medium(QStringLiteral("STM32/"));
        writeFile(folder + QStringLiteral("c.txt"), "text");
        writeIni("APP_NAME=アプリケーション「赤外線学習リモコン設定ツール」の導入\r\n"
                 "DOC_PATH=docs/\r\nDOC_BTN_=ドキュメントフォルダーを開く\r\nUSB_PATH=" +
                 folder.toUtf8() + "\r\nUSB_CMT_=c.txt\r\n");
        window();
        qInfo("title drawn in %s, %d px",
              qPrintable(QFontInfo(child<QLabel>("lblTitle")->font()).family()),
              child<QLabel>("lblTitle")->font().pixelSize());
        const auto fits = [](QWidget *widget, const QString &text, int room) {
            const int needed = QFontMetrics(widget->font()).horizontalAdvance(text);
            if (needed > room)
                qWarning("%s: \"%s\" needs %d px of %d", qPrintable(widget->objectName()),
                         qPrintable(text), needed, room);
            return needed <= room;
        };
        auto *title = child<QLabel>("lblTitle");
        QVERIFY(fits(title, title->text(), title->width()));
        QVERIFY2(title->geometry().right() < child<QWidget>("imgLogo")->geometry().left(),
                 "the title runs into the logo");
        for (const char *name : {"btnUSB", "btnApp", "btnDoc", "btnClose"}) {
            auto *b = child<QPushButton>(name);
            QVERIFY(fits(b, b->text(), b->width() - 16));
        }
        for (const char *name : {"rb32", "rb64"}) {
            auto *rb = child<QRadioButton>(name);
            QVERIFY(fits(rb, rb->text(), rb->width() - 20));
        }
        for (const char *name : {"gboxUSB", "gboxApp"}) {
            auto *box = child<QGroupBox>(name);
            QVERIFY(fits(box, box->title(), box->width() - 24));
        }
        QVERIFY(fits(child<QLabel>("pnlTJ"), child<QLabel>("pnlTJ")->text(), 143));
        // The wrapped descriptions fit their height.
        for (const char *name : {"lblApp", "lblDoc"}) {
            auto *label = child<QLabel>(name);
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), name);
        }
    }

    void theWindowHasItsIconAndEveryControlANameForScreenReaders()
    {
        const QString folder = medium(QStringLiteral("STM32/"));
        writeFile(folder + QStringLiteral("c.txt"), "text");
        QVERIFY(solidImage(Qt::red).save(medium(QStringLiteral("app.png"))));
        writeIni("APP_IMG_=app.png\r\nDOC_PATH=docs/\r\nUSB_PATH=" + folder.toUtf8() +
                 "\r\nUSB_CMT_=c.txt\r\n");
        TfrmMain &w = window();
        QVERIFY(!w.windowIcon().isNull());
        QCOMPARE(w.windowIcon().pixmap(64, 64).size(), QSize(64, 64));
        QTest::mouseDClick(child<QStatusBar>("sBar"), Qt::LeftButton);
        QVERIFY(w.configMode());
        m_choices = {folder + QStringLiteral("setup.exe")};
        QTest::mouseClick(child<QPushButton>("btnUSB"), Qt::LeftButton);

        QStringList unnamed;
        QStringList names;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            // Qt's own parts of a widget (a text box's viewport) are named by the widget.
            if (!node || !node->isValid() ||
                (node->object() && node->object()->objectName().startsWith(QLatin1String("qt_"))))
                return;
            const QAccessible::Role role = node->role();
            const bool control =
                role == QAccessible::PushButton || role == QAccessible::RadioButton ||
                role == QAccessible::EditableText || role == QAccessible::StaticText ||
                role == QAccessible::Graphic || role == QAccessible::StatusBar ||
                (role == QAccessible::Client && node->childCount() == 0);
            const QString name = node->text(QAccessible::Name);
            QWidget *widget = qobject_cast<QWidget *>(node->object());
            if (control && widget && widget->isVisibleTo(&w) && name.trimmed().isEmpty())
                unnamed << (node->object() ? node->object()->objectName() : QString()) +
                               QStringLiteral(" role ") + QString::number(role);
            if (control && !name.isEmpty())
                names << name;
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(&w));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        for (const QString &expected :
             {QStringLiteral("Logo"), QStringLiteral("Application picture"),
              QStringLiteral("About the USB driver"), QStringLiteral("Application name"),
              QStringLiteral("Status bar"),
              QStringLiteral("Picked file: ") + folder + QStringLiteral("setup.exe")})
            QVERIFY2(names.contains(expected), qPrintable(names.join(QLatin1Char('\n'))));
    }

    void aWriteToAReadOnlySettingsFileIsSilent()
    {
        const QString folder = medium(QStringLiteral("drv/"));
        writeFile(folder + QStringLiteral("USB_Driver_Comment.Txt"), "text");
        writeIni("USB_PATH=" + folder.toUtf8() + "\r\nUSB_CMT_=USB_Driver_Comment.Txt\r\n");
        QVERIFY(QFile::setPermissions(m_ini, QFile::ReadOwner));
        const QByteArray before = iniText();
        TfrmMain &w = window();
        QTest::mouseDClick(child<QStatusBar>("sBar"), Qt::LeftButton);
        m_choices = {folder + QStringLiteral("setup.exe")};
        QTest::mouseClick(child<QPushButton>("btnUSB"), Qt::LeftButton);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QCOMPARE(iniText(), before);
        QCOMPARE(w.config().USB_FILE32, std::string("setup.exe"));
        QCOMPARE(child<QPlainTextEdit>("memoUSB")->toPlainText(), QStringLiteral("text"));
    }

    void aDragOnTheBackgroundMovesTheWindowAndTheCommentHandsFocusToItsButton()
    {
        const QString folder = medium(QStringLiteral("drv/"));
        writeFile(folder + QStringLiteral("c.txt"), "text");
        writeIni("USB_PATH=" + folder.toUtf8() + "\r\nUSB_CMT_=c.txt\r\n");
        TfrmMain &w = window();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        auto *base = child<QWidget>("pnlBase");
        const QPoint before = w.pos();
        const QPoint grip(300, 8);
        QTest::mousePress(base, Qt::LeftButton, {}, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(40, 25)),
                         QPointF(base->mapToGlobal(grip + QPoint(40, 25))), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(base, &move);
        QTest::mouseRelease(base, Qt::LeftButton, {}, grip + QPoint(40, 25));
        QCOMPARE(w.pos(), before + QPoint(40, 25));

        // A click without a drag moves nothing.
        QTest::mouseClick(base, Qt::LeftButton, {}, grip);
        QCOMPARE(w.pos(), before + QPoint(40, 25));

        auto *memo = child<QPlainTextEdit>("memoUSB");
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        QVERIFY(child<QPushButton>("btnUSB")->hasFocus());
    }
};

QTEST_MAIN(TestMenuWindow)
#include "test_menu_window.moc"
