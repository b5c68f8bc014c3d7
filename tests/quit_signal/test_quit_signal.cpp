// A quit signal (the end of a session, a script stopping the tool) closes the main window
// without a question and keeps the settings; an unsaved table is written to a new file first,
// and the next start names that file once. Each signal is taken over once per process, so
// each of SIGTERM, SIGHUP and SIGINT drives one case.

#include "Q_main.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "learn_table_model.h"
#include "quit_signals.h"
#include "table_file.h"
#include "table_recovery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace qmx;

namespace {

LearnTable sampleTable()
{
    LearnTable table;
    for (int number : {1, 250}) {
        LearnRow &row = table.row(number);
        row.carry = "38.0kHz";
        row.frames = "3";
        row.comments = number == 1 ? "テレビ 電源" : "last";
        row.result = "NEC";
        row.entry.carrier = 380;
        row.entry.dataCount = 4;
        row.entry.hiWidth[0] = 560;
        row.entry.wiWidth[0] = 1120;
        row.entry.hiWidth[1] = 560;
        row.entry.wiWidth[1] = 2250;
        row.entry.symbols = {0, 1, 1, 0};
    }
    return table;
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

QString logText(TfrmMain *window)
{
    return window->findChild<QPlainTextEdit *>(QStringLiteral("memoRecv"))->toPlainText();
}

} // namespace

class TestQuitSignal : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dataHome;
    QStringList m_boxes;

    QString dataFolder() const { return m_dataHome.filePath(QStringLiteral("qmx5e")); }

    /// A shown main window whose table was saved to `tableFile` (none when empty), then
    /// changed to `table` unless that is null.
    TfrmMain *openWindow(const QString &folder, const QString &tableFile, const LearnTable *table)
    {
        auto *window = new TfrmMain(QDir(folder).filePath(QStringLiteral("QMX5E.ini")));
        window->setAttribute(Qt::WA_DeleteOnClose);
        closeOnQuitSignals(window);
        window->show();
        if (!tableFile.isEmpty()) {
            ui::setFileChooser([tableFile](const ui::FileRequest &) {
                return ui::FileChoice{tableFile, 0};
            });
            window->mmFileSaveClick();
            ui::setFileChooser({});
        }
        if (table) {
            window->tableModel()->setTable(*table);
            window->SetTableModified(true);
        }
        return window;
    }

    /// Raises `signalNumber` and waits until the window has closed and gone.
    bool quitBy(int signalNumber, TfrmMain *window)
    {
        const QPointer<TfrmMain> alive(window);
        if (::raise(signalNumber) != 0)
            return false;
        return QTest::qWaitFor([&] { return alive.isNull(); }, 5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        QCOMPARE(recoveryDataFolder(), dataFolder());
        ui::setMessageAnswerer([this](const ui::MessageRequest &request) {
            m_boxes << request.text;
            return QMessageBox::Cancel;
        });
        catchQuitSignals();
    }

    void cleanupTestCase() { ui::setMessageAnswerer({}); }

    void init() { m_boxes.clear(); }

    // A failed case may leave its window open, and an open window would take the next case's
    // signal.
    void cleanup()
    {
        QList<QPointer<TfrmMain>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<TfrmMain *>(widget))
                windows << window;
        }
        qDeleteAll(windows);
    }

    void modifiedTableIsWrittenBesideItsFileAndTheSettingsKept()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString own = dir.filePath(QStringLiteral("remote.Csv"));
        const LearnTable changed = sampleTable();
        TfrmMain *window = openWindow(dir.path(), own, &changed);
        QVERIFY(QFile::exists(own));

        QVERIFY(quitBy(SIGTERM, window));
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("QMX5E.ini"))));

        const QStringList recovered = filesIn(dir.path(), QStringLiteral("remote.recovered-*.Csv"));
        QCOMPARE(recovered.size(), 1);
        const TableReadResult read =
            ReadTableFile(dir.filePath(recovered.front()).toStdString(), false);
        QVERIFY2(read.loaded(), read.message.c_str());
        QVERIFY(read.table == changed);
        // The user's own file still holds what was saved to it: the blank table.
        const TableReadResult untouched = ReadTableFile(own.toStdString(), false);
        QVERIFY(untouched.loaded());
        QVERIFY(untouched.table == LearnTable());
        QVERIFY(filesIn(dataFolder(), QStringLiteral("table-recovered-*")).isEmpty());

        // Taken over once: the next SIGTERM would end the process as it always did.
        struct sigaction now = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_DFL);

        // The next start says where the table went, and only that start does.
        const QString path = dir.filePath(recovered.front());
        TfrmMain *next = openWindow(dir.path(), QString(), nullptr);
        QTRY_COMPARE(logText(next).count(path), 1);
        delete next;
        TfrmMain *later = openWindow(dir.path(), QString(), nullptr);
        QTest::qWait(100);
        QVERIFY(!logText(later).contains(path));
        delete later;
    }

    void unmodifiedTableWritesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TfrmMain *window =
            openWindow(dir.path(), dir.filePath(QStringLiteral("remote.Csv")), nullptr);
        QVERIFY(!window->tableModified());

        QVERIFY(quitBy(SIGHUP, window));
        QCOMPARE(filesIn(dir.path(), QStringLiteral("*")),
                 QStringList({QStringLiteral("QMX5E.ini"), QStringLiteral("remote.Csv")}));
        QVERIFY(filesIn(dataFolder(), QStringLiteral("table-recovered-*")).isEmpty());
        QVERIFY(takeUnreportedRecoveries(dataFolder()).isEmpty());
    }

    void folderGoneFallsBackToTheDataFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The table came from a stick that has been pulled since.
        const QString stick = dir.filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        const LearnTable changed = sampleTable();
        TfrmMain *window =
            openWindow(dir.path(), QDir(stick).filePath(QStringLiteral("remote.Csv")), &changed);
        QVERIFY(QDir(stick).removeRecursively());

        QVERIFY(quitBy(SIGINT, window));
        QVERIFY(m_boxes.isEmpty());
        const QStringList recovered =
            filesIn(dataFolder(), QStringLiteral("table-recovered-*.Csv"));
        QCOMPARE(recovered.size(), 1);
        const QString path = QDir(dataFolder()).filePath(recovered.front());
        const TableReadResult read = ReadTableFile(path.toStdString(), false);
        QVERIFY2(read.loaded(), read.message.c_str());
        QVERIFY(read.table == changed);
        QCOMPARE(takeUnreportedRecoveries(dataFolder()), QStringList{path});
        QVERIFY(QFile::remove(path));
    }

    void recoveryNeverReplacesAFile_data()
    {
        QTest::addColumn<QString>("tableFile"); // relative to the test folder; empty for none
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected"); // "data/..." for the data folder

        QTest::newRow("beside its file")
            << "remote.Csv" << QStringList{} << "remote.recovered-20261216-174512.Csv";
        QTest::newRow("an earlier recovery of the same second")
            << "remote.Csv"
            << QStringList{"remote.recovered-20261216-174512.Csv",
                           "remote.recovered-20261216-174512-2.Csv"}
            << "remote.recovered-20261216-174512-3.Csv";
        QTest::newRow("the user's own file has the name")
            << "remote.recovered-20261216-174512.Csv" << QStringList{}
            << "remote.recovered-20261216-174512.recovered-20261216-174512.Csv";
        QTest::newRow("kept suffix, dots in the name")
            << "tv.living.tbl" << QStringList{} << "tv.living.recovered-20261216-174512.tbl";
        QTest::newRow("no suffix")
            << "remote" << QStringList{} << "remote.recovered-20261216-174512.Csv";
        QTest::newRow("no file of its own")
            << "" << QStringList{"data/table-recovered-20261216-174512.Csv"}
            << "data/table-recovered-20261216-174512-2.Csv";
    }

    void recoveryNeverReplacesAFile()
    {
        QFETCH(QString, tableFile);
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        QStringList names = present;
        if (!tableFile.isEmpty())
            names << tableFile;
        for (const QString &name : names) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept: " + name.toUtf8());
        }

        const LearnTable table = sampleTable();
        const QDateTime when(QDate(2026, 12, 16), QTime(17, 45, 12));
        const RecoverySave save = saveRecoveryTable(
            table, tableFile.isEmpty() ? QString() : dir.filePath(tableFile), data, when);
        QVERIFY2(save.ok(), qPrintable(save.error));
        QCOMPARE(save.path, dir.filePath(expected));
        const TableReadResult read = ReadTableFile(save.path.toStdString(), false);
        QVERIFY(read.loaded());
        QVERIFY(read.table == table);
        for (const QString &name : names) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), "kept: " + name.toUtf8());
        }
        QCOMPARE(takeUnreportedRecoveries(data), QStringList{save.path});
    }

    void nowhereToWriteIsAnError()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A data "folder" that is a file cannot be made, and the table's folder is gone.
        const QString notAFolder = dir.filePath(QStringLiteral("file"));
        QFile blocker(notAFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const RecoverySave save =
            saveRecoveryTable(sampleTable(), dir.filePath(QStringLiteral("gone/remote.Csv")),
                              notAFolder + QStringLiteral("/qmx5e"), QDateTime::currentDateTime());
        QVERIFY(!save.ok());
        QVERIFY2(save.error.contains(QStringLiteral("gone")), qPrintable(save.error));
        QVERIFY2(save.error.contains(notAFolder), qPrintable(save.error));
    }
};

QTEST_MAIN(TestQuitSignal)
#include "test_quit_signal.moc"
