// File > Import... and Export... in the main window, offscreen; boxes and file dialogs are
// answered here.

#include "Q_main.h"
#include "board_link.h"
#include "code_transfer.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "ir_decoder.h"
#include "learn_table_model.h"
#include "run_gate.h"
#include "window_probe.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace qmx;

namespace {

const QByteArray kIrFile = "Filetype: IR signals file\n"
                           "Version: 1\n"
                           "#\n"
                           "name: Power\n"
                           "type: parsed\n"
                           "protocol: NEC\n"
                           "address: 04 00 00 00\n"
                           "command: 08 00 00 00\n"
                           "#\n"
                           "name: Other\n"
                           "type: parsed\n"
                           "protocol: NEC42\n"
                           "address: 04 00 00 00\n"
                           "command: 08 00 00 00\n"
                           "#\n"
                           "name: Vol_up\n"
                           "type: parsed\n"
                           "protocol: SIRC\n"
                           "address: 01 00 00 00\n"
                           "command: 12 00 00 00\n";

} // namespace

// Each test gets a fresh main window, created on first use with its ini file in a temporary
// folder. Message boxes and file dialogs never show; init installs recorders that log each request
// and answer file dialogs with m_fileChoice.
class TestGuiImport : public QObject
{
    Q_OBJECT

private:
    // One folder serves every test of the object, so files written by earlier tests stay in it.
    QTemporaryDir m_dir;
    // Built lazily by window() and destroyed in cleanup, so no table or modified flag leaks
    // between tests.
    std::unique_ptr<TfrmMain> m_window;
    QList<ui::MessageRequest> m_boxes;
    QList<ui::FileRequest> m_fileRequests;
    // The answer the recorder gives to the next file dialog: the chosen path and a number the test
    // sets per file kind.
    ui::FileChoice m_fileChoice;

    TfrmMain &window()
    {
        if (!m_window)
            m_window = std::make_unique<TfrmMain>(m_dir.filePath(QStringLiteral("QMX5E.ini")));
        return *m_window;
    }
    QAction *action(const char *name)
    {
        // Looks the action up by object name; a missing name gives null and the dereference in the
        // test crashes.
        return window().findChild<QAction *>(QString::fromLatin1(name));
    }
    LearnTableModel &model() { return *window().tableModel(); }
    QString writeFile(const char *name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        // An empty path is returned on a failed open or short write, and that empty path then
        // becomes the dialog answer.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }
    // A filled row with distinctive fields. Tests compare it with == to prove that import and the
    // code dialog never overwrite it.
    LearnRow keptRow()
    {
        LearnRow row;
        row.carry = "40.0kHz";
        row.frames = "3";
        row.comments = "learned here";
        row.entry.carrier = 400;
        row.entry.dataCount = 1;
        return row;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Clears any answer left by the previous test before the recorders are reinstalled.
        m_fileChoice = {};
        qmx::testing::recordBoxes(m_boxes);
        qmx::testing::recordFileRequests(m_fileRequests, m_fileChoice);
    }

    void cleanup()
    {
        m_window.reset();
        // Removes the test hooks so the next test starts from the defaults and installs its own.
        ui::setMessageAnswerer({});
        ui::setFileChooser({});
        setCodeAsker({});
    }

    void menuItems()
    {
        QCOMPARE(action("mmFileImport")->text(), QStringLiteral("ｺｰﾄﾞの取込み (I&mport...)"));
        QCOMPARE(action("mmFileExport")->text(), QStringLiteral("ｺｰﾄﾞの書出し (E&xport...)"));
    }

    // Cursor 2 with row 3 kept: Power fills row 2, occupied row 3 is passed over, and Vol_up lands
    // in row 4. Other is skipped, row 1 above the cursor stays blank, and the cursor ends on row
    // 4.
    void importFillsBlankRowsFromTheCursor()
    {
        TfrmMain &w = window();
        model().setRow(3, keptRow());
        w.setCursor(2);
        m_fileChoice = {writeFile("remote.ir", kIrFile), 3};
        action("mmFileImport")->trigger();

        QCOMPARE(m_fileRequests.size(), 1);
        QCOMPARE(m_fileRequests[0].mode, ui::FileRequest::Mode::Open);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("2 codes imported into rows 2, 4, 1 skipped: "
                                                 "line 10: Other: protocol NEC42 is not "
                                                 "supported"));
        QCOMPARE(model().row(2).comments, std::string("Power"));
        // The same result text is expected from the database file and the code dialog for the same
        // NEC values.
        QCOMPARE(model().row(2).result, std::string("Tm:NEC-SAM-R  d:04FB 08F7"));
        QCOMPARE(model().row(3), keptRow());
        QCOMPARE(model().row(4).comments, std::string("Vol_up"));
        QVERIFY(model().row(1).isBlank());
        QVERIFY(w.tableModified());
        QCOMPARE(w.statusText(1), QStringLiteral("変更"));
        QCOMPARE(w.cursorRow(), 4);
    }

    // A code database file is known by its header line; its names go to Comments.
    void importTakesADatabaseFile()
    {
        TfrmMain &w = window();
        // Two imported codes fill rows 1 and 2, so the message gives a range "1-2" rather than the
        // list "2, 4" seen when a row is passed over.
        w.setCursor(1);
        m_fileChoice = {writeFile("tv.csv", "functionname,protocol,device,subdevice,function\n"
                                            "Power,NEC1,4,-1,8\nMute,Sony12,1,-1,20\n"
                                            "Odd,Nope,1,-1,1\n"),
                        4};
        action("mmFileImport")->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("2 codes imported into rows 1-2, 1 skipped: line "
                                                 "4: Odd: protocol Nope is not in the protocol "
                                                 "table"));
        QCOMPARE(model().row(1).result, std::string("Tm:NEC-SAM-R  d:04FB 08F7"));
        QCOMPARE(model().row(2).comments, std::string("Mute"));
        QVERIFY(w.tableModified());
    }

    // The code dialog fills the cursor row, keeping its Comments; a code that does not fit its
    // protocol is named and changes nothing.
    void codeByHandFillsTheCursorRow()
    {
        TfrmMain &w = window();
        QCOMPARE(action("mmFileCodeByHand")->text(), QStringLiteral("ｺｰﾄﾞの入力 (&Protocol...)"));
        LearnRow named;
        named.comments = "TV power";
        model().setRow(5, named);
        w.setCursor(5);
        std::optional<CodeByHand> answer = CodeByHand{QStringLiteral("nec1"), 4, -1, 8};
        // The lambda captures answer by reference, so each reassignment below changes what the
        // next trigger receives.
        setCodeAsker([&answer](QWidget *) { return answer; });

        // A cancelled dialog changes nothing and shows no box.
        answer = std::nullopt; // cancelled
        action("mmFileCodeByHand")->trigger();
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(!w.tableModified());

        // A subdevice given for a protocol without one is rejected, and the named row is left
        // exactly as it was.
        answer = CodeByHand{QStringLiteral("Sony12"), 1, 2, 3};
        action("mmFileCodeByHand")->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].text.contains(QStringLiteral("Sony12 has no subdevice")),
                 qPrintable(m_boxes[0].text));
        QCOMPARE(model().row(5), named);
        QVERIFY(!w.tableModified());

        answer = CodeByHand{QStringLiteral("nec1"), 4, -1, 8};
        action("mmFileCodeByHand")->trigger();
        // Still one box: a successful entry adds no message. The code fills Result and Carry while
        // the row's Comments survive.
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(model().row(5).result, std::string("Tm:NEC-SAM-R  d:04FB 08F7"));
        QCOMPARE(model().row(5).comments, std::string("TV power"));
        QCOMPARE(model().row(5).carry, std::string("38.4kHz"));
        QVERIFY(w.tableModified());
    }

    // The dialog itself: protocol, device, subdevice and function, OK.
    void codeDialogAsksForTheFourValues()
    {
        TfrmMain &w = window();
        w.setCursor(2);
        bool seen = false;
        // Runs once the modal dialog's event loop starts. Any other modal window is rejected so
        // the test cannot hang, and seen stays false so the check below fails.
        QTimer::singleShot(0, [&seen]() {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->objectName() != QStringLiteral("dlgCodeByHand")) {
                if (dialog != nullptr)
                    dialog->reject();
                return;
            }
            seen = true;
            dialog->findChild<QComboBox *>()->setCurrentText(QStringLiteral("RC5"));
            const QList<QSpinBox *> spins = dialog->findChildren<QSpinBox *>();
            // Only the first and third spin boxes are set; the middle one keeps its default. With
            // a different count the dialog is accepted unchanged and the decode check fails.
            if (spins.size() == 3) {
                spins[0]->setValue(31);
                spins[2]->setValue(61);
            }
            dialog->accept();
        });
        action("mmFileCodeByHand")->trigger();
        QVERIFY(seen);
        // Decodes the stored entry instead of reading Result, so the values chosen in the dialog
        // reach the stored data.
        QCOMPARE(irdecode::describe(irdecode::decodeEntry(model().row(2).entry)),
                 std::string("RC5 device 31 function 61"));
    }

    void malformedFileLeavesTheTableAlone()
    {
        TfrmMain &w = window();
        model().setRow(1, keptRow());
        const LearnTable before = model().table();
        m_fileChoice = {writeFile("bad.ir", kIrFile + "#\nname: Raw\ntype: raw\ndata: 9000\n"), 3};
        action("mmFileImport")->trigger();

        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].text.contains(
                     QStringLiteral("line 22: raw button \"Raw\" has no frequency")),
                 qPrintable(m_boxes[0].text));
        QVERIFY(m_boxes[0].text.contains(QStringLiteral("Nothing was imported")));
        // One bad button rejects the whole file; the good buttons before it are not written
        // either.
        QCOMPARE(model().table(), before);
        QVERIFY(!w.tableModified());
    }

    void refusedWhileARunWaits()
    {
        TfrmMain &w = window();
        {
            // While the scope holds the gate, the menu action is disabled. Calling the slot
            // directly is refused before any file dialog opens.
            RunScope run(w.link()->runGate());
            QVERIFY(!action("mmFileImport")->isEnabled());
            m_fileChoice = {writeFile("remote.ir", kIrFile), 3};
            w.mmFileImportClick();
            QVERIFY(m_fileRequests.isEmpty());
            QVERIFY(model().row(1).isBlank());
        }
        // Leaving the scope releases the gate and re-enables the action.
        QVERIFY(action("mmFileImport")->isEnabled());
    }

    void exportWritesTheFilledRows()
    {
        TfrmMain &w = window();
        m_fileChoice = {writeFile("remote.ir", kIrFile), 3};
        w.mmFileImportClick();
        // Drops the import's message so the export's box is at index 0.
        m_boxes.clear();

        const QString out = m_dir.filePath(QStringLiteral("out.conf"));
        // Removed first so the checks below only see a file that the export itself created.
        QFile::remove(out);
        m_fileChoice = {out, 1};
        action("mmFileExport")->trigger();
        // The import's Open request plus the export's Save request.
        QCOMPARE(m_fileRequests.size(), 2);
        QCOMPARE(m_fileRequests[1].mode, ui::FileRequest::Mode::Save);
        QCOMPARE(m_boxes.size(), 1);
        // Two rows: Power and Vol_up from the import; the skipped Other never became a row.
        QCOMPARE(m_boxes[0].text, QStringLiteral("2 rows written to ") + out);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("begin raw_codes\n    name Power\n"));
        QVERIFY(text.contains("    name Vol_up\n"));
    }
};

QTEST_MAIN(TestGuiImport)
#include "test_gui_import.moc"
