// The windows under English: the translation is found beside the program and installed only when
// the environment asks for English, and then no text a user meets in the dialogs holds Japanese.
#include "K_main.h"
#include "Q_com.h"
#include "Q_tcp.h"
#include "Q_tws.h"
#include "board_link.h"
#include "i18n/ui_translation.h"
#include "settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace qmx;

namespace {

bool isJapanese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// Every text of `window` and its children that a user reads or a screen reader speaks, each
// with where it is.
QStringList textsOf(QWidget *window)
{
    QStringList texts;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        const QString where = w->objectName().isEmpty()
                                  ? QString::fromLatin1(w->metaObject()->className())
                                  : w->objectName();
        const auto add = [&](const char *what, const QString &text) {
            texts << where + QLatin1Char('.') + QLatin1String(what) + QStringLiteral(": ") + text;
        };
        add("windowTitle", w->windowTitle());
        add("toolTip", w->toolTip());
        add("statusTip", w->statusTip());
        add("whatsThis", w->whatsThis());
        add("accessibleName", w->accessibleName());
        add("accessibleDescription", w->accessibleDescription());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add("text", button->text());
        if (auto *label = qobject_cast<QLabel *>(w))
            add("text", label->text());
        if (auto *group = qobject_cast<QGroupBox *>(w))
            add("title", group->title());
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            add("placeholder", edit->placeholderText());
        if (auto *box = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < box->count(); ++i)
                add("item", box->itemText(i));
        for (const QAction *action : w->actions()) {
            add("action", action->text());
            add("action.toolTip", action->toolTip());
        }
    }
    return texts;
}

QStringList japaneseTexts(QWidget *window)
{
    QStringList found;
    for (const QString &text : textsOf(window))
        if (std::any_of(text.begin(), text.end(), isJapanese))
            found << text;
    return found;
}

// The controls of `window` whose English caption does not fit: a button, radio or check box, a
// group's title or a label that needs more room than it has, or a label running into the
// control it names.
QStringList clippedCaptions(QWidget *window)
{
    QStringList clipped;
    const auto check = [&](QWidget *w, const QString &text, int room) {
        QString plain = text;
        plain.remove(QLatin1Char('&'));
        for (const QString &line : plain.split(QLatin1Char('\n'))) {
            const int needed = w->fontMetrics().horizontalAdvance(line);
            if (needed > room)
                clipped << QStringLiteral("%1: \"%2\" needs %3 px of %4")
                               .arg(w->objectName(), line)
                               .arg(needed)
                               .arg(room);
        }
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto *button = qobject_cast<QPushButton *>(w))
            check(w, button->text(), button->width() - 8);
        else if (auto *box = qobject_cast<QAbstractButton *>(w))
            check(w, box->text(), box->width() - 20);
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            check(w, group->title(), group->width() - 16);
        else if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    clipped << label->objectName() + QStringLiteral(": wrapped text too high");
            } else if (label->pixmap().isNull()) {
                check(w, label->text(), label->width());
            }
            const QWidget *buddy = label->buddy();
            if (buddy && buddy->parentWidget() == label->parentWidget() &&
                buddy->x() > label->x() && label->geometry().right() >= buddy->x())
                clipped << QStringLiteral("\"%1\" runs into %2")
                               .arg(label->text(), buddy->objectName());
        }
    }
    return clipped;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class EnglishWindows : public QObject
{
    Q_OBJECT

private slots:
    void translationFollowsTheEnvironment()
    {
        // Nothing else in this test installs one: the first call decides.
        qputenv("QMX5E_LANG", "ja");
        qputenv("LANG", "en_US.UTF-8");
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            qunsetenv(name);
        QVERIFY(!ui::installUiTranslation(*QCoreApplication::instance()));
        QCOMPARE(QCoreApplication::translate("qmx::TfrmCom", "接続"), QStringLiteral("接続"));

        qunsetenv("QMX5E_LANG");
        QVERIFY(ui::installUiTranslation(*QCoreApplication::instance()));
        QCOMPARE(QCoreApplication::translate("qmx::TfrmCom", "接続"), QStringLiteral("Connect"));
        // The core's texts are translated where the window shows them.
        QCOMPARE(QCoreApplication::translate("LearnIntake", "学習出来ません。"),
                 QStringLiteral("Cannot learn."));
    }

    void serialSettingsKeepTheirOwnWordForNone()
    {
        Settings settings;
        settings.com.SendHead = "無し";
        settings.com.SendDlmt = "CR";
        settings.com.RecvDlmt = "無し";
        BoardLink link(settings);
        TfrmCom dialog(link);
        dialog.show();
        auto *head = dialog.findChild<QComboBox *>(QStringLiteral("cmbSendHead"));
        auto *recv = dialog.findChild<QComboBox *>(QStringLiteral("cmbRecvDlmt"));
        QVERIFY(head && recv);
        QCOMPARE(head->currentText(), QStringLiteral("None"));
        QCOMPARE(recv->currentText(), QStringLiteral("None"));
        dialog.btnOnClick();
        QCOMPARE(dialog.choice(), TfrmCom::Choice::Connect);
        QCOMPARE(settings.com.SendHead, std::string("無し"));
        QCOMPARE(settings.com.SendDlmt, std::string("CR"));
        QCOMPARE(settings.com.RecvDlmt, std::string("無し"));
    }

    void dialogsHoldNoJapaneseAndFitTheirCaptions()
    {
        Settings settings;
        BoardLink link(settings);
        std::vector<std::unique_ptr<QWidget>> windows;
        windows.emplace_back(std::make_unique<TfrmCom>(link));
        windows.emplace_back(std::make_unique<TfrmTcp>(link));
        windows.emplace_back(std::make_unique<TfrmTws>());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The menu with every section shown: a driver folder with its note, a documents folder.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("STM32")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("docs")));
        writeFile(dir.filePath(QStringLiteral("STM32/c.txt")), "driver note");
        const QString ini = dir.filePath(QStringLiteral("kznSetupMenu.ini"));
        writeFile(ini, "[FILE]\r\nDOC_PATH=docs/\r\nUSB_PATH=" +
                           dir.filePath(QStringLiteral("STM32/")).toUtf8() +
                           "\r\nUSB_CMT_=c.txt\r\n");
        windows.emplace_back(std::make_unique<setupmenu::TfrmMain>(ini));
        for (const auto &window : windows) {
            window->show(); // some texts are set when shown
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            const QStringList found = japaneseTexts(window.get());
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
            QVERIFY(textsOf(window.get()).size() > 10); // the walk did see the controls
            const QStringList clipped = clippedCaptions(window.get());
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
            // A look at them: QMX_SCREENSHOT_DIR=<folder> keeps a picture of each.
            const QString shots = qEnvironmentVariable("QMX_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                QVERIFY(window->grab().save(shots + QLatin1Char('/') + window->objectName() +
                                            QStringLiteral("_en.png")));
            window->hide();
        }
    }
};

QTEST_MAIN(EnglishWindows)
#include "test_english_windows.moc"
