// The windows as a screen reader and a keyboard user meet them: every control named in the
// accessibility tree, Tab walking the main window in screen order, the learning panel and the
// menus usable from the keyboard.

#include "Q_main.h"
#include "Q_tws.h"
#include "dialogs/message_box.h"
#include "tool_app.h"
#include "window_probe.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMultiHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qmx;

namespace {

// Roles a person operates or reads; a container (a pane, a group) is named by what it holds.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::ProgressBar:
    case QAccessible::ScrollBar:
    case QAccessible::Slider:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Canvas:
    case QAccessible::StatusBar:
        return true;
    default:
        return false;
    }
}

// A widget that paints itself (the waveform) has no role of its own; without children it is
// one control and needs a name as well.
bool needsName(QAccessibleInterface *node)
{
    return needsName(node->role()) ||
           (node->role() == QAccessible::Client && node->childCount() == 0);
}

QString describe(QAccessibleInterface *node)
{
    QObject *object = node->object();
    QString path;
    for (QObject *o = object; o; o = o->parent())
        path.prepend(QLatin1Char('/') + (o->objectName().isEmpty()
                                             ? QString::fromLatin1(o->metaObject()->className())
                                             : o->objectName()));
    return QStringLiteral("%1 (role %2)").arg(path).arg(node->role());
}

// Walks the tree below `node`. A widget's own parts (a table's cells, a combo box's list) are
// its business; the walk stops at them. Qt's own helpers inside a widget ("qt_" names: a
// scroll area's bars) are named by the widget around them.
struct Walk
{
    QStringList seen;
    QStringList unnamed;
    /// What a screen reader says of each control: its name and description.
    QMultiHash<QString, QString> said;
};

void collectUnnamed(QAccessibleInterface *node, Walk *walk)
{
    QObject *object = node->object();
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || widget->objectName().startsWith(QLatin1String("qt_")))
        return;
    walk->seen.append(describe(node));
    if (needsName(node)) {
        const QString name = node->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            walk->unnamed.append(describe(node));
        else if (node->role() != QAccessible::StaticText) // a label says what its field is
            walk->said.insert(name + QStringLiteral(" / ") + node->text(QAccessible::Description),
                              describe(node));
    }
    if (node->role() == QAccessible::Table || node->role() == QAccessible::ComboBox ||
        node->role() == QAccessible::List)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *child = node->child(i))
            collectUnnamed(child, walk);
}

} // namespace

class TestGuiAccess : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ToolWindows m_windows;
    std::unique_ptr<TfrmMain> m_owner;
    QList<ui::MessageRequest> m_boxes;

    QWidget *focused() { return QApplication::focusWidget(); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        qmx::testing::recordBoxes(m_boxes);
        m_windows = createToolWindows(m_dir.filePath(QStringLiteral("QMX5E.ini")));
        m_owner.reset(m_windows.main);
        m_windows.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_windows.main));
        QApplication::setActiveWindow(m_windows.main);
        QVERIFY(QTest::qWaitForWindowActive(m_windows.main));
    }

    void cleanup()
    {
        m_owner.reset();
        ui::setMessageAnswerer({});
    }

    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name : {"frmMain", "frmTcp", "frmTws"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyControlHasAName()
    {
        QFETCH(QString, window);
        QWidget *top = m_windows.main;
        if (window == QLatin1String("frmTcp"))
            top = m_windows.frmTcp;
        else if (window == QLatin1String("frmTws"))
            top = m_windows.frmTws;
        QVERIFY(top);
        QCOMPARE(top->objectName(), window);
        // As the user meets them: dialogs fill their texts when shown, and detail mode shows
        // the judge rates and the waveform grid. Hidden controls (the capture's progress bar)
        // are walked too.
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        m_windows.main->sBarDblClick();
        Walk walk;
        collectUnnamed(QAccessible::queryAccessibleInterface(top), &walk);
        QVERIFY2(walk.seen.size() > 5, qPrintable(walk.seen.join(QLatin1Char('\n'))));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(QStringLiteral("no accessible name:\n") +
                                                    walk.unnamed.join(QLatin1Char('\n'))));
        // Two controls that sound alike cannot be told apart by ear.
        for (const QString &said : walk.said.uniqueKeys())
            QVERIFY2(walk.said.count(said) == 1,
                     qPrintable(said + QStringLiteral(":\n") +
                                walk.said.values(said).join(QLatin1Char('\n'))));
    }

    // A status panel's name says what it is and what it shows now; its description says what
    // it can show, so that an empty panel or a bare "変更" means something when heard.
    void statusPanelsAreDescribed()
    {
        QStringList descriptions;
        for (int i = 0; i < 3; ++i) {
            auto *panel = m_windows.main->findChild<QLabel *>(QStringLiteral("sBarPanel%1").arg(i));
            QVERIFY(panel);
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(panel);
            QVERIFY(node);
            const QString description = node->text(QAccessible::Description);
            QVERIFY2(!description.trimmed().isEmpty(), qPrintable(panel->objectName()));
            QVERIFY2(!descriptions.contains(description), qPrintable(description));
            descriptions << description;
        }
        QVERIFY(descriptions.at(1).contains(QStringLiteral("変更")));
    }

    void tabFollowsTheScreen_data()
    {
        QTest::addColumn<bool>("detailMode");
        QTest::addColumn<QStringList>("order");
        const QStringList top = {"btnTest", "ckTp1",      "ckTp2",         "ckTp3",
                                 "ckTp4",   "ckCursor",   "btnTableWrite", "btnConnect",
                                 "sGrid",   "pnlAnalyze", "ckLearningMsg", "cmbZoom"};
        const QStringList bottom = {"scrBar", "btnSend", "cmbSendText", "btnRecvClear", "memoRecv"};
        QTest::newRow("normal") << false << top + QStringList{"btnWaveClear"} + bottom;
        QTest::newRow("detail mode")
            << true
            << top + QStringList{"edtHiJudgeRate", "edtWiJudgeRate", "btnWaveClear", "sGridWave"} +
                   bottom;
    }

    void tabFollowsTheScreen()
    {
        QFETCH(bool, detailMode);
        QFETCH(QStringList, order);
        if (detailMode)
            m_windows.main->sBarDblClick();
        QWidget *first = m_windows.main->findChild<QWidget *>(order.first());
        first->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int i = 0; i <= order.size(); ++i) {
            QWidget *widget = focused();
            QVERIFY(widget);
            // An editable combo box's own line edit holds the focus for it.
            if (widget->objectName().isEmpty() && widget->parentWidget())
                widget = widget->parentWidget();
            walked << widget->objectName();
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        // Once round, and back to the start.
        QVERIFY2(walked == order + QStringList{order.first()},
                 qPrintable(walked.join(QLatin1Char(' '))));
    }

    void learningPanelWorksFromTheKeyboard()
    {
        auto *panel = m_windows.main->findChild<QLabel *>(QStringLiteral("pnlAnalyze"));
        panel->setFocus(Qt::TabFocusReason);
        QCOMPARE(focused(), panel);
        QCOMPARE(panel->frameShape(), QFrame::Box);
        // Without a board the click asks to connect first: the key did click.
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            m_boxes.clear();
            QTest::keyClick(panel, key);
            QCOMPARE(m_boxes.size(), 1);
            QCOMPARE(m_boxes[0].text, QStringLiteral("Q-MX5-Etherに接続して下さい"));
        }
        QTest::keyClick(panel, Qt::Key_Tab);
        QCOMPARE(panel->frameShape(), QFrame::Panel);
    }

    void valuePanelsSayWhatTheyAreAndShow()
    {
        auto name = [this](const char *objectName) {
            QWidget *widget = m_windows.main->findChild<QWidget *>(QString::fromLatin1(objectName));
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        m_windows.main->SetTableModified(true);
        QCOMPARE(name("sBarPanel1"), QStringLiteral("Table state: 変更"));
        m_windows.main->SetTableModified(false);
        QCOMPARE(name("sBarPanel1"), QStringLiteral("Table state"));
        QCOMPARE(name("sBarPanel2"), QStringLiteral("Table file: ") + QDir::currentPath());
        QCOMPARE(name("pnlHost"), QStringLiteral("Board address: 192.168.0.100/60000"));
    }

    // Every menu and item keeps its Alt letter, and no two in one menu share a letter.
    void menusKeepTheirAccelerators()
    {
        QList<QStringList> groups;
        QStringList titles;
        for (QMenu *menu : m_windows.main->menuBar()->findChildren<QMenu *>()) {
            titles << menu->title();
            QStringList items;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    items << action->text();
            groups << items;
        }
        groups << titles;
        QVERIFY(titles.size() >= 2);
        for (const QStringList &group : groups) {
            QSet<QKeySequence> letters;
            for (const QString &text : group) {
                const QKeySequence letter = QKeySequence::mnemonic(text);
                QVERIFY2(!letter.isEmpty(), qPrintable(text));
                QVERIFY2(!letters.contains(letter), qPrintable(text));
                letters.insert(letter);
            }
        }
    }
};

QTEST_MAIN(TestGuiAccess)
#include "test_gui_access.moc"
