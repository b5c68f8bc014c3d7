// The windows under English: the translation is found beside the program and installed only when
// the environment asks for English, and then no text a user meets in the windows holds Japanese.
#include "K_main.h"
#include "Q_com.h"
#include "Q_download.h"
#include "Q_main.h"
#include "Q_tcp.h"
#include "Q_tws.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "download_exchange.h"
#include "i18n/ui_translation.h"
#include "ir_generator.h"
#include "learn_rows.h"
#include "learn_table_model.h"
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
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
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
        if (auto *button = qobject_cast<QPushButton *>(w)) {
            check(w, button->text(), button->width() - 8);
        } else if (auto *tool = qobject_cast<QToolButton *>(w)) {
            // Sized by its style: narrower than the style asks for cuts the caption.
            if (tool->width() < tool->sizeHint().width())
                clipped << QStringLiteral("%1: \"%2\" needs %3 px of %4")
                               .arg(w->objectName(), tool->text())
                               .arg(tool->sizeHint().width())
                               .arg(tool->width());
        } else if (auto *box = qobject_cast<QAbstractButton *>(w))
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

// The Alt letter of a menu caption ("&&" is a plain ampersand), or a null QChar.
QChar altLetter(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toUpper();
        ++i;
    }
    return {};
}

// The menu items of `window` that lack an Alt letter or share theirs with another item of the
// same menu (the menu bar counts as one menu).
QStringList altLetterFaults(QWidget *window)
{
    QStringList faults;
    int menus = 0;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!qobject_cast<QMenu *>(w) && !qobject_cast<QMenuBar *>(w))
            continue;
        ++menus;
        QMap<QChar, QString> seen;
        for (const QAction *action : w->actions()) {
            if (action->isSeparator())
                continue;
            const QChar letter = altLetter(action->text());
            if (letter.isNull())
                faults << w->objectName() + QStringLiteral(": no Alt letter in ") + action->text();
            else if (seen.contains(letter))
                faults << w->objectName() + QStringLiteral(": ") + seen[letter] +
                              QStringLiteral(" and ") + action->text();
            else
                seen.insert(letter, action->text());
        }
    }
    if (menus < 4) // the bar, File, Option and the grid's popup menu
        faults << QStringLiteral("only %1 menus found").arg(menus);
    return faults;
}

// A look at them: QMX_SCREENSHOT_DIR=<folder> keeps a picture of each, named by its class
// (`name` when given).
void saveShot(QWidget *window, QString name = {})
{
    const QString shots = qEnvironmentVariable("QMX_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    if (name.isEmpty())
        name = QString::fromLatin1(window->metaObject()->className())
                   .replace(QStringLiteral("::"), QStringLiteral("_"));
    QVERIFY(window->grab().save(shots + QLatin1Char('/') + name + QStringLiteral("_en.png")));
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
        qputenv("LANG", "C");
        QVERIFY(!ui::installUiTranslation(*QCoreApplication::instance()));
        {
            // Without the translation the main window shows the texts as written.
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            TfrmMain window(dir.filePath(QStringLiteral("QMX5E.ini")));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("btnTest"))->text(),
                     QStringLiteral("テスト発射"));
            QCOMPARE(window.findChild<QMenu *>(QStringLiteral("mmFile"))->title(),
                     QStringLiteral("ﾌｧｲﾙ (&File)"));
            QCOMPARE(window.learningCaption(), QStringLiteral("学習 Off"));
            // The status word's panel is widened for a longer translation only.
            QCOMPARE(window.findChild<QLabel *>(QStringLiteral("sBarPanel1"))->width(), 50);
            window.ppCopyClick();
            QCOMPARE(window.findChild<QAction *>(QStringLiteral("ppCopy"))->text(),
                     QStringLiteral("コピー (&Copy) ：[ 001 ]"));
            const QStringList faults = altLetterFaults(&window);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        }

        qputenv("LANG", "en_US.UTF-8");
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
        windows.emplace_back(std::make_unique<TfrmDownload>(link));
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
            // The firmware window's note while the board prepares the transfer.
            if (auto *download = qobject_cast<TfrmDownload *>(window.get()))
                emit download->exchange()->preparingShown(true);
            const QStringList found = japaneseTexts(window.get());
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
            QVERIFY(textsOf(window.get()).size() > 10); // the walk did see the controls
            const QStringList clipped = clippedCaptions(window.get());
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
            saveShot(window.get());
            window->hide();
        }
    }

    void mainWindowHoldsNoJapaneseAndFitsItsCaptions()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QList<ui::MessageRequest> boxes;
        ui::setMessageAnswerer([&](const ui::MessageRequest &request) {
            boxes << request;
            return QMessageBox::No;
        });
        const auto reset = qScopeGuard([] { ui::setMessageAnswerer({}); });
        TfrmMain window(dir.filePath(QStringLiteral("QMX5E.ini")));
        LearnTableModel &model = *window.tableModel();
        for (int row = 1; row <= 3; ++row)
            model.setRow(row, testing::unknownCodeRow("Power"));
        window.SetTableModified(true); // the status bar's word for it
        window.setCursor(2);
        window.ppCopyClick(); // the copy command names its row
        QCOMPARE(window.findChild<QAction *>(QStringLiteral("ppCopy"))->text(),
                 QStringLiteral("&Copy: [ 002 ]"));
        QCOMPARE(window.statusText(TfrmMain::kStatusModified), QStringLiteral("Modified"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (bool on : {true, false}) {
            window.SetLearningMode(on); // the wider of the switch's two captions must fit too
            const QStringList clipped = clippedCaptions(&window);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
        }
        // The menus, the popup menu's items and every control of the window.
        const QStringList found = japaneseTexts(&window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        QVERIFY(textsOf(&window).size() > 50);
        const QStringList faults = altLetterFaults(&window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        saveShot(&window);
        for (const char *name : {"mmFile", "ppMenu"}) {
            auto *menu = window.findChild<QMenu *>(QString::fromLatin1(name));
            menu->adjustSize();
            saveShot(menu, QStringLiteral("qmx_TfrmMain_") + menu->objectName());
        }

        // Boxes of the window and of the owners it hands commands to.
        window.pnlAnalyzeClick(); // no link: asks for one
        window.ppDeleteClick();   // the row commands confirm
        window.mmCleateClick();   // an unsaved table is not dropped silently
        // A capture of 17 pulse shapes cannot be learned: the intake's words, translated here.
        window.SetLearningMode(true);
        std::vector<PulsePair> shapes;
        for (int k = 0; k < 17; ++k) {
            // Marks 30 % apart (beyond the widest judge rate), periods doubled after twelve.
            const auto hi = static_cast<int32_t>(std::lround(250.0 * std::pow(1.3, k % 12)));
            shapes.push_back(PulsePair{hi, hi * (2 + 2 * (k / 12))});
        }
        const std::vector<std::string> lines = irgen::reportLines(shapes, 380);
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            window.TakeWaveReport(QString::fromStdString(lines[i]));
        window.TakeLearnReport(QString::fromStdString(lines.back()));
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes.at(3).text, QStringLiteral("Cannot learn."));
        QCOMPARE(boxes.at(3).caption, QStringLiteral("Warning"));
        for (const ui::MessageRequest &box : boxes) {
            const QString shown = box.caption + QStringLiteral(": ") + box.text;
            QVERIFY2(!box.caption.isEmpty() && !box.text.isEmpty(), qPrintable(shown));
            QVERIFY2(std::none_of(shown.begin(), shown.end(), isJapanese), qPrintable(shown));
        }
        QCOMPARE(boxes.at(0).text, QStringLiteral("Please connect to Q-MX5-Ether."));
    }
};

QTEST_MAIN(EnglishWindows)
#include "test_english_windows.moc"
