// The window given the bad files a user meets, through File > Open, the table reopened at
// start, the firmware window's File button and the settings file: a clear message, the table
// on screen untouched, nothing written.

#include "Q_download.h"
#include "Q_main.h"
#include "bad_files.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "download_exchange.h"
#include "learn_table_model.h"
#include "tool_app.h"
#include "window_probe.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>

using namespace qmx;
using namespace qmx::testing;

namespace {

constexpr int kWaitMs = 10000;

// Bytes this process has read through read() and its kin so far; 0 where it cannot be told.
quint64 bytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    quint64 value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

LearnRow keptRow()
{
    LearnRow row;
    row.carry = "36.0kHz";
    row.frames = "1";
    row.comments = "keep me";
    row.result = "RC5";
    row.entry.carrier = 360;
    row.entry.dataCount = 2;
    row.entry.hiWidth[0] = 889;
    row.entry.wiWidth[0] = 1778;
    return row;
}

// Warnings the program itself prints; the offscreen platform's own are not its doing.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    if (type != QtDebugMsg && type != QtInfoMsg && !category.startsWith(QStringLiteral("qt.qpa")))
        g_warnings << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

class TestBadFilesWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_ini;
    std::unique_ptr<TfrmMain> m_window;
    TfrmDownload *m_download = nullptr;
    QList<ui::MessageRequest> m_boxes;
    QList<QMessageBox::StandardButton> m_answers; // consumed in order
    int m_unexpectedBoxes = 0;
    ui::FileChoice m_fileChoice;

    TfrmMain &window()
    {
        if (!m_window) {
            const ToolWindows windows = createToolWindows(m_ini);
            windows.main->setAttribute(Qt::WA_DeleteOnClose, false);
            m_window.reset(windows.main);
            m_download = windows.frmDownload;
        }
        return *m_window;
    }
    LearnTableModel &model() { return *window().tableModel(); }
    void answer(QMessageBox::StandardButton button) { m_answers.append(button); }
    QString boxTexts() const
    {
        return qmx::testing::boxTexts(m_boxes).join(QStringLiteral("\n---\n"));
    }
    // The last box names the file and says every one of `says`.
    void checkReport(const QString &path, const QStringList &says)
    {
        QVERIFY(!m_boxes.isEmpty());
        const ui::MessageRequest &report = m_boxes.constLast();
        QCOMPARE(report.icon, QMessageBox::Warning);
        QVERIFY2(report.text.contains(path), qPrintable(report.text));
        for (const QString &needle : says)
            QVERIFY2(report.text.contains(needle), qPrintable(needle + " not in: " + report.text));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        g_previousHandler = qInstallMessageHandler(collectWarnings);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void init()
    {
        m_ini = m_dir.filePath(QStringLiteral("QMX5E.ini"));
        QFile::remove(m_ini);
        m_answers.clear();
        m_fileChoice = {};
        g_warnings.clear();
        qmx::testing::answerBoxesInTurn(m_boxes, m_answers, m_unexpectedBoxes);
        ui::setFileChooser([this](const ui::FileRequest &) { return m_fileChoice; });
    }
    void cleanup()
    {
        m_window.reset();
        m_download = nullptr;
        ui::setMessageAnswerer({});
        ui::setFileChooser({});
        QVERIFY2(m_unexpectedBoxes == 0, qPrintable(boxTexts()));
        QVERIFY2(m_answers.isEmpty(), "a box the test expected was never shown");
    }

    void openBadTable_data()
    {
        QTest::addColumn<int>("index");
        const QList<BadTable> tables = badTables();
        for (int i = 0; i < tables.size(); ++i)
            QTest::newRow(qPrintable(tables[i].name)) << i;
    }
    void openBadTable()
    {
        QFETCH(int, index);
        const BadTable bad = badTables().at(index);
        const QString path = m_dir.filePath(bad.fileName);
        QVERIFY(bad.write(path));

        TfrmMain &w = window();
        model().setRow(5, keptRow());
        w.SetTableModified(true);
        const LearnTable before = model().table();
        w.settings().TableFilePath = "/previous.Csv";
        const QString fileStatus = w.statusText(TfrmMain::kStatusFile);
        const auto files = folderState(m_dir.path());

        m_fileChoice = {path, 1};
        answer(QMessageBox::Yes); // discard the unsaved table
        answer(QMessageBox::Ok);  // the report
        const quint64 readBefore = bytesReadByThisProcess();
        w.mmFileOpenClick();
        const quint64 read = bytesReadByThisProcess() - readBefore;

        QCOMPARE(m_boxes.size(), 2);
        checkReport(path, bad.says);
        // A file far larger than any table is refused by its size, not read.
        QVERIFY2(read < (quint64{4} << 20), qPrintable(QString::number(read)));
        QVERIFY(model().table() == before);
        QVERIFY(w.tableModified());
        QCOMPARE(w.statusText(TfrmMain::kStatusModified), QStringLiteral("変更"));
        QCOMPARE(w.statusText(TfrmMain::kStatusFile), fileStatus);
        QCOMPARE(w.settings().TableFilePath, std::string("/previous.Csv"));
        QCOMPARE(folderState(m_dir.path()), files);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
        QFile::remove(path);
    }

    void badTableReopenedAtStart_data() { openBadTable_data(); }
    void badTableReopenedAtStart()
    {
        QFETCH(int, index);
        const BadTable bad = badTables().at(index);
        const QString path = m_dir.filePath(bad.fileName);
        QVERIFY(bad.write(path));
        QVERIFY(writeBytes(m_ini, "[FILE]\r\nCsvFile_=" + path.toUtf8() + "\r\n"));
        const auto files = folderState(m_dir.path());

        answer(QMessageBox::Ok);
        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QCOMPARE(m_boxes.size(), 1);
        checkReport(path, bad.says);
        QVERIFY(model().table() == LearnTable{});
        QVERIFY(!w.tableModified());
        // Not tried again at the next start.
        QVERIFY(w.settings().TableFilePath.empty());
        QCOMPARE(folderState(m_dir.path()), files);
        QFile::remove(path);
    }

    void firmwareWindowScansABadImage_data()
    {
        QTest::addColumn<int>("index");
        const QList<BadHex> images = badHexImages();
        for (int i = 0; i < images.size(); ++i)
            QTest::newRow(qPrintable(images[i].name)) << i;
    }
    void firmwareWindowScansABadImage()
    {
        QFETCH(int, index);
        const BadHex bad = badHexImages().at(index);
        const QString path = m_dir.filePath(QStringLiteral("fw.Hex"));
        QVERIFY(writeBytes(path, bad.bytes));
        QTcpServer board;
        QVERIFY(board.listen(QHostAddress::LocalHost, 0));
        TfrmMain &w = window();
        w.settings().tcp.Host = "127.0.0.1";
        w.settings().tcp.Port = board.serverPort();
        w.show();
        const auto files = folderState(m_dir.path());

        QString status;
        bool armed = true;
        bool timedOut = false;
        QTimer::singleShot(0, m_download, [&] {
            m_fileChoice = {path, 0};
            m_download->findChild<QPushButton *>(QStringLiteral("btnFile"))->click();
            status = m_download->statusText(3);
            if (bad.refused()) {
                m_answers << QMessageBox::Ok; // the Failure box
                m_download->findChild<QPushButton *>(QStringLiteral("btnDownload"))->click();
                armed = m_download->exchange()->armed();
            }
            m_download->close();
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, m_download, [&] {
            timedOut = true;
            m_download->close();
        });
        guard.start(kWaitMs);
        w.mmQMX5updateClick();
        QVERIFY(!timedOut);

        if (!bad.refused()) {
            QCOMPARE(status, QString::fromLatin1(kGoodHexStatus));
            QVERIFY(m_boxes.isEmpty());
        } else {
            QCOMPARE(status, bad.status(path));
            // Download refuses it: no connection, so no erase of the board's flash.
            QVERIFY(!armed);
            QVERIFY(!board.waitForNewConnection(200));
            QCOMPARE(boxTexts(), QStringLiteral("Failure\n") + bad.status(path));
        }
        QCOMPARE(folderState(m_dir.path()), files);
        QFile::remove(path);
    }

    void settingsOutOfRangeStartQuietly()
    {
        QVERIFY(writeBytes(m_ini, outOfRangeSettings()));
        const auto files = folderState(m_dir.path());

        TfrmMain &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);

        // Nothing to answer, nothing printed: a missing table file is only said in the status.
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
        QCOMPARE(w.statusText(TfrmMain::kStatusFile),
                 QStringLiteral("見つかりません: /no/such/folder/t.Csv"));
        // The judge rates offered are the ones learning will use.
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("edtHiJudgeRate"))->text(),
                 QStringLiteral("100"));
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("edtWiJudgeRate"))->text(),
                 QStringLiteral("0"));
        QCOMPARE(folderState(m_dir.path()), files);
    }
};

QTEST_MAIN(TestBadFilesWindow)
#include "test_bad_files_window.moc"
