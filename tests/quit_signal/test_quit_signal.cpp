// A quit signal (the end of a session, a script stopping the tool) closes the main window
// without a question and keeps the settings; the next one ends the process.

#include "Q_main.h"
#include "dialogs/message_box.h"
#include "quit_signals.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace qmx;

class TestQuitSignal : public QObject
{
    Q_OBJECT

private slots:
    void closesWithoutAskingAndKeepsTheSettings()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("QMX5E.ini"));
        QStringList boxes;
        ui::setMessageAnswerer([&boxes](const ui::MessageRequest &request) {
            boxes << request.text;
            return QMessageBox::Cancel;
        });
        catchQuitSignals();
        auto *window = new TfrmMain(ini);
        window->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<TfrmMain> alive(window);
        closeOnQuitSignals(window);
        window->show();
        // Learned rows that were never saved would make the close button ask.
        window->SetTableModified(true);

        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY(alive.isNull());
        ui::setMessageAnswerer({});
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
        QVERIFY(QFile::exists(ini));

        // Taken over once: the next SIGTERM would end the process as it always did.
        struct sigaction now = {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_DFL);
    }
};

QTEST_MAIN(TestQuitSignal)
#include "test_quit_signal.moc"
