#include "learn_table_model.h"
#include "table_document.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace qmx;

namespace {

const QString kTestData = QStringLiteral(QMX_TESTDATA_DIR);

LearnRow filledRow(const std::string &comments)
{
    LearnRow row;
    row.carry = "36.0kHz";
    row.frames = "1";
    row.comments = comments;
    row.result = "NEC32";
    row.entry.carrier = 360;
    row.entry.dataCount = 2;
    row.entry.hiWidth[0] = 560;
    row.entry.wiWidth[0] = 1690;
    return row;
}

// A document whose model is checked against the item model contract at every change.
class CheckedDocument : public TableDocument
{
public:
    CheckedDocument()
    {
        new QAbstractItemModelTester(
            model(), QAbstractItemModelTester::FailureReportingMode::QtTest, model());
    }
};

} // namespace

class TableDocumentTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString pathFor(const QString &name)
    {
        if (name == QLatin1String("missing"))
            return m_dir.filePath(QStringLiteral("missing.Csv"));
        if (name == QLatin1String("pipe")) {
            const QString path = m_dir.filePath(QStringLiteral("pipe.Csv"));
            if (!QFile::exists(path))
                ::mkfifo(QFile::encodeName(path).constData(), 0600);
            return path;
        }
        return kTestData + QLatin1Char('/') + name;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each file is loaded into a document that already holds an edited table from
    // "/previous.Csv": a failed load must leave all of that as it was.
    void loadLeavesTheDocumentAsTheResultSays_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("errorPart");
        QTest::addColumn<bool>("startPathKept");
        QTest::addColumn<bool>("startPathForgotten");

        using S = TableLoadResult::Status;
        // file, force, status, replaced, a part of the error, the next start keeps its path /
        // forgets it (when the failed file was the one it named)
        QTest::newRow("missing") << "missing" << false << int(S::CannotOpen) << false
                                 << "missing.Csv" << true << false;
        QTest::newRow("declined header")
            << "no_header.Csv" << false << int(S::NoHeader) << false << "" << false << true;
        QTest::newRow("forced header")
            << "no_header.Csv" << true << int(S::Loaded) << true << "" << false << false;
        QTest::newRow("bad field")
            << "bad_field.Csv" << false << int(S::Refused) << false << "Twp" << false << true;
        QTest::newRow("pipe") << "pipe" << false << int(S::Refused) << false << "pipe.Csv" << false
                              << true;
        QTest::newRow("good") << "two_rows.Csv" << false << int(S::Loaded) << true << "" << false
                              << false;
    }

    void loadLeavesTheDocumentAsTheResultSays()
    {
        QFETCH(QString, file);
        QFETCH(bool, force);
        QFETCH(int, status);
        QFETCH(bool, replaced);
        QFETCH(QString, errorPart);
        QFETCH(bool, startPathKept);
        QFETCH(bool, startPathForgotten);

        CheckedDocument document;
        QVERIFY(document.save(m_dir.filePath(QStringLiteral("previous.Csv"))).ok);
        const QString previous = document.filePath();
        document.model()->setRow(5, filledRow("keep me"));
        document.setModified(true);
        const LearnTable before = document.table();
        QSignalSpy replacedSpy(&document, &TableDocument::replaced);
        QSignalSpy modifiedSpy(&document, &TableDocument::modifiedChanged);

        const QString path = pathFor(file);
        const TableLoadResult result = document.load(path, force);

        QCOMPARE(int(result.status), status);
        QCOMPARE(result.ok(), replaced);
        QCOMPARE(replacedSpy.size(), replaced ? 1 : 0);
        if (errorPart.isEmpty())
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        else
            QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
        if (replaced) {
            QCOMPARE(document.filePath(), path);
            QVERIFY(!document.modified());
            QCOMPARE(modifiedSpy.size(), 1);
            QCOMPARE(document.table().row(1).comments, std::string("Power"));
            QVERIFY(document.table().row(5).isBlank());
        } else {
            QCOMPARE(document.filePath(), previous);
            QVERIFY(document.modified());
            QCOMPARE(modifiedSpy.size(), 0);
            QVERIFY(document.table() == before);
        }

        // The path the next start opens, when it named this file and when it named another.
        const QString other = QStringLiteral("/elsewhere/t.Csv");
        const QString startPath = result.nextStartPath(path, path);
        if (replaced || startPathKept)
            QCOMPARE(startPath, path);
        if (startPathForgotten)
            QVERIFY(startPath.isEmpty());
        QCOMPARE(result.nextStartPath(path, other), replaced ? path : other);
    }

    void savesReportOkFailureAndChangedTexts()
    {
        CheckedDocument document;
        document.model()->setRow(2, filledRow("TV, power"));
        document.setModified(true);

        // Unwritable: nothing changes, the reason names the path.
        const QString bad = m_dir.filePath(QStringLiteral("no/such/folder/t.Csv"));
        TableSaveResult result = document.save(bad);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("no/such/folder")), qPrintable(result.error));
        QVERIFY(document.modified());
        QVERIFY(document.filePath().isEmpty());
        QCOMPARE(document.table().row(2).comments, std::string("TV, power"));

        // Written, with a text the file cannot hold as it is: the rows show what it holds.
        QSignalSpy replacedSpy(&document, &TableDocument::replaced);
        const QString good = m_dir.filePath(QStringLiteral("saved.Csv"));
        result = document.save(good);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.changes.size(), size_t(1));
        QCOMPARE(result.changes[0].row, 2);
        QCOMPARE(result.changes[0].stored, std::string("TV， power"));
        QCOMPARE(document.table().row(2).comments, std::string("TV， power"));
        QVERIFY(!document.modified());
        QCOMPARE(document.filePath(), good);
        QCOMPARE(replacedSpy.size(), 0);

        // Written as it is: no changes; the file reads back as the table.
        result = document.save(good);
        QVERIFY(result.ok);
        QVERIFY(result.changes.empty());
        CheckedDocument reread;
        QVERIFY(reread.load(good, false).ok());
        QVERIFY(reread.table() == document.table());
    }

    void clearGivesABlankUnmodifiedTableWithoutFile()
    {
        CheckedDocument document;
        QVERIFY(document.load(pathFor(QStringLiteral("two_rows.Csv")), false).ok());
        document.setModified(true);
        QSignalSpy replacedSpy(&document, &TableDocument::replaced);
        document.clear();
        QCOMPARE(replacedSpy.size(), 1);
        QVERIFY(document.table() == LearnTable{});
        QVERIFY(document.filePath().isEmpty());
        QVERIFY(!document.modified());
    }

    void anEditMarksTheDocumentModified()
    {
        CheckedDocument document;
        QSignalSpy modifiedSpy(&document, &TableDocument::modifiedChanged);
        document.model()->setData(
            document.model()->index(LearnTableModel::itemRow(3), LearnTableModel::CommentsColumn),
            QStringLiteral("Mute"));
        QVERIFY(document.modified());
        QCOMPARE(modifiedSpy.size(), 1);
        QCOMPARE(modifiedSpy.at(0).at(0).toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TableDocumentTest)
#include "test_table_document.moc"
