// The serial dialog on its own, and the main window on the serial line of qmx5-sim (a
// pseudo-terminal behind --serial-link): the menu command, learning, test transmission, the
// command line, a pulled adapter and the close. Boxes are answered here and chimes counted.

#include "Q_com.h"
#include "Q_main.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "learn_rows.h"
#include "learn_table_model.h"
#include "run_gate.h"
#include "sim_process.h"
#include "window_probe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace qmx;
using qmx::testing::SimProcess;
using Channel = qmx::testing::SimProcess::Channel;

namespace {

// Upper bound in milliseconds for every wait on the simulator, the link and the log in this file.
constexpr int kWaitMs = 15000;

// Fixed part of the not-an-integer box; the box begins with the rejected text in quotes followed
// by this.
const QString kNotInteger = QStringLiteral("は整数ではありません");

// Finds a child by object name at any depth under parent; returns null when there is none.
template <typename T> T *childOf(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// Each test gets a fresh main window built on a Q ini file in the temporary directory; tests that
// need the board start the simulator on a pseudo-terminal at linkPath() and open it either
// directly or through the menu dialog.
class TestGuiSerial : public QObject
{
    Q_OBJECT

private:
    // Holds the ini file and the path where the simulator places its serial link.
    QTemporaryDir m_dir;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<TfrmMain> m_window;
    // Every box raised, in order, as recorded by the answerer set in init().
    QList<ui::MessageRequest> m_boxes;
    // Counts calls of the window's chime hook; learning success is detected by a chime or a box.
    int m_chimes = 0;

    TfrmMain &window() { return *m_window; }
    SimProcess &sim() { return *m_sim; }
    QString linkPath() const { return m_dir.filePath(QStringLiteral("ttyQMX")); }
    template <typename T> T *child(const char *name) { return childOf<T>(m_window.get(), name); }
    QStringList boxTexts() const { return qmx::testing::boxTexts(m_boxes); }
    QStringList logLines() { return qmx::testing::logLines(*m_window); }
    // Waits for the simulator's "ready" line, so the serial link exists before anything tries to
    // open it.
    void startSim(const QStringList &extra = {})
    {
        m_sim = std::make_unique<SimProcess>(QStringList{"--serial-link", linkPath()} + extra);
        QVERIFY(sim().waitForLine([](const QString &line) { return line == u"ready"; }) >= 0);
    }
    // Opens the port without the dialog, straight from the settings.
    void openSerial()
    {
        window().settings().com.PortName = linkPath().toStdString();
        window().link()->OpenSerialPort();
        QVERIFY(window().link()->ComOpen());
    }
    /// Runs the menu command; `drive` acts on the dialog while it is up and must close it.
    void throughComDialog(const std::function<void(TfrmCom &)> &drive)
    {
        bool driven = false;
        QTimer::singleShot(0, this, [&] {
            if (auto *dialog = window().findChild<TfrmCom *>()) {
                drive(*dialog);
                driven = true;
            }
        });
        // A dialog left open would hold the test for good.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [this] {
            if (auto *dialog = window().findChild<TfrmCom *>())
                dialog->reject();
        });
        guard.start(kWaitMs);
        window().mmFileComClick();
        QVERIFY(driven);
        // The dialog must be deleted once the menu command returns, not just hidden.
        QVERIFY(!window().findChild<TfrmCom *>()); // released after use
    }
    static void click(TfrmCom &dialog, const char *button)
    {
        QTest::mouseClick(childOf<QPushButton>(&dialog, button), Qt::LeftButton);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_boxes.clear();
        m_chimes = 0;
        // Records each box and answers Discard when that button is offered, otherwise Ok.
        ui::setMessageAnswerer([this](const ui::MessageRequest &request) {
            m_boxes.append(request);
            if (request.buttons.testFlag(QMessageBox::Discard))
                return QMessageBox::Discard;
            return QMessageBox::Ok;
        });
        m_window = std::make_unique<TfrmMain>(m_dir.filePath(QStringLiteral("QMX5E.ini")));
        // Counts chimes instead of sounding them.
        m_window->setChimeHook([this] { ++m_chimes; });
        m_window->show();
    }
    void cleanup()
    {
        // The window, with any open port, goes before the simulator behind it.
        m_window.reset();
        m_sim.reset();
        ui::setMessageAnswerer({});
    }

    void dialogShowsTheSettings()
    {
        RS232CSettings &com = window().settings().com;
        com.PortName = "ttyUSB3";
        // 56000 is not one of the rate items, so the dialog must show it as edit text; findText
        // returning -1 below confirms it is not an item.
        com.BaudRate = 56000; // kept in the file, not in the list
        com.Parity = "MARK";
        com.SendHead = "STX";
        com.SendDlmt = "LF";
        com.RecvDlmt = "無し";
        com.RecvTout = 250;
        window().move(120, 90);
        throughComDialog([&](TfrmCom &dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("通信ﾊﾟﾗﾒｰﾀ設定"));
            // The dialog opens 8 pixels right of and below the main window's position.
            QCOMPARE(dialog.pos(), window().pos() + QPoint(8, 8));
            auto *bps = childOf<QComboBox>(&dialog, "cmbBps");
            QCOMPARE(bps->currentText(), QStringLiteral("56000"));
            QCOMPARE(bps->findText(QStringLiteral("56000")), -1);
            QCOMPARE(childOf<QComboBox>(&dialog, "cmbPort")->currentText(),
                     QStringLiteral("ttyUSB3"));
            QCOMPARE(childOf<QComboBox>(&dialog, "cmbDataBit")->currentText(), QStringLiteral("8"));
            QCOMPARE(childOf<QComboBox>(&dialog, "cmbStopBit")->currentText(), QStringLiteral("1"));
            QCOMPARE(childOf<QComboBox>(&dialog, "cmbParity")->currentText(),
                     QStringLiteral("MARK"));
            // Header and delimiters are shown by index in their lists: STX is item 1, LF item 3
            // and the empty choice item 0.
            QCOMPARE(childOf<QComboBox>(&dialog, "cmbSendHead")->currentIndex(), 1);
            QCOMPARE(childOf<QComboBox>(&dialog, "cmbSendDlmt")->currentIndex(), 3);
            QCOMPARE(childOf<QComboBox>(&dialog, "cmbRecvDlmt")->currentIndex(), 0);
            QCOMPARE(childOf<QLineEdit>(&dialog, "edtRecvTout")->text(), QStringLiteral("250"));
            QCOMPARE(dialog.choice(), TfrmCom::Choice::None);

            // Every list is editable and holds the items offered.
            const auto items = [&](const char *name) {
                auto *box = childOf<QComboBox>(&dialog, name);
                QStringList texts;
                for (int i = 0; i < box->count(); ++i)
                    texts << box->itemText(i);
                return box->isEditable() ? texts : QStringList{"not editable"};
            };
            // Only the first eight port items are checked.
            QCOMPARE(items("cmbPort").mid(0, 8),
                     (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
            QCOMPARE(items("cmbBps"), (QStringList{"1200", "2400", "4800", "9600", "19200", "38400",
                                                   "57600", "76800", "115200"}));
            QCOMPARE(items("cmbDataBit"), (QStringList{"7", "8"}));
            QCOMPARE(items("cmbParity"), (QStringList{"NONE", "ODD", "EVEN"}));
            QCOMPARE(items("cmbStopBit"), (QStringList{"1", "2"}));
            QCOMPARE(items("cmbSendHead"), (QStringList{"無し", "STX"}));
            const QStringList delimiters{"無し", "ETX", "CR", "LF", "CRLF"};
            QCOMPARE(items("cmbSendDlmt"), delimiters);
            QCOMPARE(items("cmbRecvDlmt"), delimiters);

            // Both lists are sorted, so label order does not matter but every label must be
            // present the right number of times.
            QStringList labels;
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                labels << label->text();
            labels.sort();
            QStringList expected{"接続ﾎﾟｰﾄ", "ﾎﾞｰﾚｰﾄ", "ﾃﾞｰﾀﾋﾞｯﾄ", "ﾊﾟﾘﾃｨﾁｪｯｸ", "ｽﾄｯﾌﾟﾋﾞｯﾄ",
                                 "ﾍｯﾀﾞｰ",    "ﾃﾞﾘﾐﾀ",  "ﾃﾞﾘﾐﾀ",    "ﾀｲﾑｱｳﾄ",    "Hex",
                                 "Hex",      "Hex",    "mSec"};
            expected.sort();
            QCOMPARE(labels, expected);
            QCOMPARE(childOf<QPushButton>(&dialog, "btnOn")->text(), QStringLiteral("接続"));
            QCOMPARE(childOf<QPushButton>(&dialog, "btnOff")->text(), QStringLiteral("切断"));
            QCOMPARE(childOf<QPushButton>(&dialog, "btnCancel")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
            // Cancel must leave the settings as they were and raise no box.
            click(dialog, "btnCancel");
        });
        QCOMPARE(window().settings().com.BaudRate, 56000);
        QVERIFY(m_boxes.isEmpty());
    }

    void connectTakesEveryField()
    {
        BoardLink &link = *window().link();
        // Built directly and shown without a modal loop, so its fields can be set and its result
        // read after the click.
        TfrmCom dialog(link, m_window.get());
        dialog.show();
        childOf<QComboBox>(&dialog, "cmbPort")->setEditText(QStringLiteral("/dev/ttyACM7"));
        childOf<QComboBox>(&dialog, "cmbBps")->setEditText(QStringLiteral("19200"));
        // Index 0 of the data-bit list is 7, and index 1 of the stop-bit list is 2, as the
        // expected settings below show.
        childOf<QComboBox>(&dialog, "cmbDataBit")->setCurrentIndex(0);
        childOf<QComboBox>(&dialog, "cmbParity")->setEditText(QStringLiteral("SPACE"));
        childOf<QComboBox>(&dialog, "cmbStopBit")->setCurrentIndex(1);
        childOf<QComboBox>(&dialog, "cmbSendHead")->setCurrentIndex(1);
        childOf<QComboBox>(&dialog, "cmbSendDlmt")->setCurrentIndex(1);
        childOf<QComboBox>(&dialog, "cmbRecvDlmt")->setCurrentIndex(2);
        // A non-integer timeout raises no box; the connect takes 100 for it instead.
        childOf<QLineEdit>(&dialog, "edtRecvTout")->setText(QStringLiteral("soon"));
        click(dialog, "btnOn");
        // Connect both accepts the dialog and stores every field into the window's settings.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.choice(), TfrmCom::Choice::Connect);
        RS232CSettings expected;
        expected.PortName = "/dev/ttyACM7";
        expected.BaudRate = 19200;
        expected.ByteSize = 7;
        expected.Parity = "SPACE";
        expected.StopBits = 2;
        expected.SendHead = "STX";
        expected.SendDlmt = "ETX";
        expected.RecvDlmt = "CR";
        expected.RecvTout = 100; // no integer
        QCOMPARE(window().settings().com, expected);
        QVERIFY(m_boxes.isEmpty());
    }

    void notAnIntegerKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("label");
        // Fields are taken in the order speed, data bits, stop bits, so taken counts those before
        // the failing one.
        QTest::addColumn<int>("taken"); // how many of speed, data bits, stop bits were taken
        QTest::newRow("speed") << QByteArray("cmbBps") << "ﾎﾞｰﾚｰﾄ" << 0;
        QTest::newRow("data bits") << QByteArray("cmbDataBit") << "ﾃﾞｰﾀﾋﾞｯﾄ" << 1;
        QTest::newRow("stop bits") << QByteArray("cmbStopBit") << "ｽﾄｯﾌﾟﾋﾞｯﾄ" << 2;
    }
    void notAnIntegerKeepsTheDialogOpen()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, label);
        QFETCH(int, taken);
        const RS232CSettings before = window().settings().com;
        TfrmCom dialog(*window().link(), m_window.get());
        dialog.show();
        childOf<QComboBox>(&dialog, "cmbPort")->setEditText(QStringLiteral("ttyUSB1"));
        childOf<QComboBox>(&dialog, "cmbBps")->setEditText(QStringLiteral("9600"));
        childOf<QComboBox>(&dialog, "cmbDataBit")->setEditText(QStringLiteral("7"));
        childOf<QComboBox>(&dialog, "cmbStopBit")->setEditText(QStringLiteral("2"));
        childOf<QComboBox>(&dialog, "cmbParity")->setEditText(QStringLiteral("ODD"));
        // The field under test gets a value with a space in it, which is not an integer.
        childOf<QComboBox>(&dialog, field.constData())->setEditText(QStringLiteral("9 6"));
        click(dialog, "btnOn");

        // A rejected value keeps the dialog open with no choice made and exactly one box.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.choice(), TfrmCom::Choice::None);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.at(0).text.startsWith(QStringLiteral("'9 6' ") + kNotInteger),
                 qPrintable(m_boxes.at(0).text));
        QVERIFY2(m_boxes.at(0).text.contains(label), qPrintable(m_boxes.at(0).text));
        // What came before the failing field is taken, the rest is as it was.
        const RS232CSettings &com = window().settings().com;
        // The port is taken in every row; stop bits and parity stay as they were in every row.
        QCOMPARE(com.PortName, std::string("ttyUSB1"));
        QCOMPARE(com.BaudRate, taken > 0 ? 9600 : before.BaudRate);
        QCOMPARE(com.ByteSize, taken > 1 ? 7 : before.ByteSize);
        QCOMPARE(com.StopBits, before.StopBits);
        QCOMPARE(com.Parity, before.Parity);
    }

    void menuOpensAndClosesTheSerialPort()
    {
        startSim();
        // A port name that is not the link, replaced in the dialog by the link's path.
        window().settings().com.PortName = "COM1";
        throughComDialog([&](TfrmCom &dialog) {
            childOf<QComboBox>(&dialog, "cmbPort")->setEditText(linkPath());
            click(dialog, "btnOn");
        });
        QVERIFY(window().link()->ComOpen());
        QCOMPARE(window().settings().com.PortName, linkPath().toStdString());
        // The status bar shows the open port's path.
        QCOMPARE(window().statusText(TfrmMain::kStatusLink), linkPath());
        // The board is asked who and how it is, and its answers reach the log.
        QVERIFY(sim().waitForCommand(QStringLiteral("Mode?"), 0, kWaitMs, Channel::Serial));
        // Opening sends exactly Version then Mode? over the serial line.
        QCOMPARE(sim().commands(0, Channel::Serial), (QStringList{"Version", "Mode?"}));
        // The mode reply must reach the log twice.
        QTRY_VERIFY_WITH_TIMEOUT(logLines().count(QStringLiteral("Mode:Trans")) == 2, kWaitMs);
        // Nothing is sent over TCP while only the serial port is in use.
        QVERIFY(sim().commands(0, Channel::Tcp).isEmpty());

        throughComDialog([&](TfrmCom &dialog) { click(dialog, "btnOff"); });
        QVERIFY(!window().link()->ComOpen());
        // Disconnect clears the link field of the status bar.
        QCOMPARE(window().statusText(TfrmMain::kStatusLink), QString());
        // The simulator's status line confirms its serial side is idle and nothing was stored.
        sim().control("status");
        QVERIFY(sim().waitForLine([](const QString &line) {
            return line.startsWith(u"status: ") && line.endsWith(u"serial=idle stored=0");
        }) >= 0);
        QVERIFY(m_boxes.isEmpty());
    }

    void missingDeviceFromTheMenu()
    {
        // No simulator runs, so the port named in the dialog cannot be opened.
        throughComDialog([&](TfrmCom &dialog) {
            childOf<QComboBox>(&dialog, "cmbPort")->setEditText(QStringLiteral("COM9"));
            click(dialog, "btnOn");
        });
        QVERIFY(!window().link()->ComOpen());
        // The open failure raises exactly one warning box with this text and caption, the status
        // bar shows COM:OFF and learning stays off.
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("INVALID HANDLE")});
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("Comm Open"));
        QCOMPARE(m_boxes.at(0).icon, QMessageBox::Warning);
        QCOMPARE(window().statusText(TfrmMain::kStatusLink), QStringLiteral("COM:OFF"));
        QVERIFY(!window().learningOn());
    }

    void menuIsRefusedWhileARunWaits()
    {
        // Holding the run gate stands for a registration waiting on the board.
        RunScope run(window().link()->runGate());
        QVERIFY(run.entered());
        // The menu item is disabled while the gate is held.
        QVERIFY(!child<QAction>("mmFileCom")->isEnabled());
        bool dialogShown = false;
        // Rejects a dialog if one appears, so a failing test does not hang in it.
        QTimer::singleShot(0, this, [&] {
            if (auto *dialog = window().findChild<TfrmCom *>()) {
                dialogShown = true;
                dialog->reject();
            }
        });
        // Even a direct call of the menu command must show no dialog while the gate is held.
        window().mmFileComClick();
        QVERIFY(!dialogShown);
    }

    void learnsOverSerial()
    {
        startSim();
        openSerial();
        window().setCursor(1);
        QSignalSpy modes(window().link(), &BoardLink::learningModeRequested);
        // Clicking the analyse panel turns learning on and sends A over the serial line.
        QTest::mouseClick(child<QLabel>("pnlAnalyze"), Qt::LeftButton);
        QVERIFY(window().learningOn());
        QVERIFY(sim().waitForCommand(QStringLiteral("A"), 0, kWaitMs, Channel::Serial));
        // The board's acceptance of the mode is reported through learningModeRequested with true.
        QTRY_VERIFY_WITH_TIMEOUT(modes.size() == 1, kWaitMs); // "Analyze Mode" taken
        QVERIFY(modes.at(0).at(0).toBool());

        const qsizetype mark = sim().lines().size();
        // Makes the simulator produce a capture; the learned result is awaited as either a chime
        // or a box.
        sim().control("press NEC32-R 00FF12ED 1000");
        QTRY_VERIFY_WITH_TIMEOUT(m_chimes + m_boxes.size() > 0, kWaitMs);
        // The capture fills the row under the cursor, row 1.
        const LearnRow &learned = window().tableModel()->row(1);
        QCOMPARE(learned.carry, std::string("38.0kHz"));
        QVERIFY2(learned.result.starts_with("Tm:NEC32-R "), learned.result.c_str());
        QVERIFY(learned.entry.dataCount > 0);
        // The only box is the learning-complete message.
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("学習完了しました。")});
        // Re-armed over the serial line, and on to the next row.
        QVERIFY(sim().waitForCommand(QStringLiteral("A"), mark, kWaitMs, Channel::Serial));
        QCOMPARE(window().cursorRow(), 2);
    }

    void testFireOverSerial()
    {
        startSim();
        // A code row for the test fire to upload.
        window().tableModel()->setRow(1, qmx::testing::unknownCodeRow());
        openSerial();
        window().setCursor(1);
        const qsizetype mark = sim().lines().size();
        QTest::mouseClick(child<QPushButton>("btnTest"), Qt::LeftButton);
        QVERIFY(sim().waitForCommand(QStringLiteral("Tf:003"), mark, kWaitMs, Channel::Serial));
        // The row is uploaded pair by pair, ending with an end-mark pair and the symbols, before
        // Tf:003 fires it.
        QCOMPARE(sim().commands(mark, Channel::Serial),
                 (QStringList{"Tp:1111", "Twf:000", "Twc:380", "Twb:003", "Twr:001",
                              "Twp:0:09000,013500", "Twp:1:00560,001120", "Twp:2:00560,002250",
                              "Twp:3:00000,000000", "Twd:0122", "Tf:003"}));
        // The simulator's fire line confirms the transmission with all four outputs and three
        // frames.
        QVERIFY(sim().waitForLine(
                    [](const QString &line) {
                        return line.startsWith(u"fire: outputs=IR1,IR2,IR3,IR4 frames=3");
                    },
                    mark) >= 0);
        // The cursor moves to the next row after the test fire, with no box.
        QCOMPARE(window().cursorRow(), 2);
        QVERIFY(m_boxes.isEmpty());
    }

    void sendButtonOverSerial()
    {
        startSim();
        openSerial();
        const qsizetype mark = sim().lines().size();
        // The edit text is sent as it stands over the open serial port.
        child<QComboBox>("cmbSendText")->setEditText(QStringLiteral("Mode?"));
        QTest::mouseClick(child<QPushButton>("btnSend"), Qt::LeftButton);
        QVERIFY(sim().waitForCommand(QStringLiteral("Mode?"), mark, kWaitMs, Channel::Serial));
        // The board's reply to Mode? reaches the log.
        QTRY_VERIFY_WITH_TIMEOUT(logLines().contains(QStringLiteral("Mode:Trans")), kWaitMs);
        // The sent text is kept once in the combo's history.
        QCOMPARE(child<QComboBox>("cmbSendText")->count(), 1);
        QVERIFY(m_boxes.isEmpty());
    }

    void pulledAdapterIsReportedOnce()
    {
        // The adapter goes while learning is on; the window opened the port before that.
        startSim({"--pull-after", "1500"});
        openSerial();
        QTest::mouseClick(child<QLabel>("pnlAnalyze"), Qt::LeftButton);
        QVERIFY(window().learningOn());
        // Waits for the first box, then for the simulator's own record of the pull.
        QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.isEmpty(), kWaitMs);
        QVERIFY(sim().waitForLine(
                    [](const QString &line) { return line == u"serial: adapter pulled"; }) >= 0);

        const QString name = linkPath();
        QCOMPARE(boxTexts(),
                 QStringList{name +
                             QStringLiteral(" が閉じられました。\n通信設定をやり直して下さい。")});
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("確認"));
        QCOMPARE(m_boxes.at(0).icon, QMessageBox::Warning);
        // The loss is logged once, the status bar shows COM:OFF, learning is off and the port is
        // closed.
        QCOMPARE(logLines().count(name + QStringLiteral(" : Close")), 1);
        QCOMPARE(window().statusText(TfrmMain::kStatusLink), QStringLiteral("COM:OFF"));
        QVERIFY(!window().learningOn());
        QVERIFY(!window().link()->ComOpen());
        // Whatever the vanished device still reports is the same loss.
        QTest::qWait(500);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(logLines().count(name + QStringLiteral(" : Close")), 1);
    }

    void closingWhileTheBoardStreams()
    {
        // In analyse mode the board presses a button every few milliseconds: captures stream.
        startSim({"--press-every", "5"});
        openSerial();
        // The learning message option is turned off for this streaming run.
        child<QCheckBox>("ckLearningMsg")->setChecked(false);
        QSignalSpy lines(window().link(), &BoardLink::lineReceived);
        QTest::mouseClick(child<QLabel>("pnlAnalyze"), Qt::LeftButton);
        // More than 300 received lines means captures are streaming in when the window is closed.
        QTRY_VERIFY_WITH_TIMEOUT(lines.size() > 300, kWaitMs);

        // The close succeeds while data is still arriving and closes the port.
        QVERIFY(window().close());
        QVERIFY(!window().link()->ComOpen());
        sim().control("status");
        // The simulator confirms its serial side has gone idle.
        QVERIFY(sim().waitForLine([](const QString &line) {
            return line.startsWith(u"status: ") && line.contains(u"serial=idle");
        }) >= 0);
    }
};

// Runs the test object's slots under a QApplication, as the widgets need one.
QTEST_MAIN(TestGuiSerial)
#include "test_gui_serial.moc"
