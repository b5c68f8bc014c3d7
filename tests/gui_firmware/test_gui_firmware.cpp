// The firmware update driven from the main window as a user would, offscreen, against qmx5-sim:
// its loader checks every record and writes the image it received (--firmware-out), and it logs
// every frame it receives. The firmware window runs modally, so the test acts from inside it
// through timers and the exchange's signals; boxes and file dialogs are answered here.

#include "Q_download.h"
#include "Q_main.h"
#include "board_link.h"
#include "dialogs/file_dialog.h"
#include "dialogs/message_box.h"
#include "download_exchange.h"
#include "hex_record_text.h"
#include "sim_process.h"
#include "tool_app.h"
#include "window_probe.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace qmx;
using qmx::testing::SimProcess;
using Outcome = DownloadExchange::Outcome;

namespace {

constexpr int kWaitMs = 30000;
// The most records of 16 data bytes (43 characters and the framing) that may be on their way
// unacknowledged.
constexpr qsizetype kRecordsAhead = DownloadExchange::kSendAheadBytes / 43 + 1;

using qmx::testing::RecordSpreadImage;
using qmx::testing::recordSpreadImages;

using Image = qmx::testing::HexImage;

Image makeImage(int records)
{
    return qmx::testing::hexImage(records);
}

// Index of the first line that contains `text`, -1 when none does.
qsizetype firstContaining(const QStringList &lines, const QString &text)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

} // namespace

class TestGuiFirmware : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<TfrmMain> m_window;
    TfrmDownload *m_download = nullptr;
    QList<ui::MessageRequest> m_boxes;
    QString m_firmwareOut;
    int m_chimes = 0;
    bool m_timedOut = false;

    TfrmMain &window() { return *m_window; }
    DownloadExchange &exchange() { return *m_download->exchange(); }
    SimProcess &sim() { return *m_sim; }
    QPushButton *button(const char *name)
    {
        return m_download->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    void startSim(QStringList arguments = {})
    {
        m_firmwareOut = m_dir.filePath(QStringLiteral("firmware.bin"));
        QFile::remove(m_firmwareOut);
        arguments << QStringLiteral("--erase-ms") << QStringLiteral("0")
                  << QStringLiteral("--firmware-out") << m_firmwareOut;
        m_sim = std::make_unique<SimProcess>(arguments);
        const quint16 port = sim().port();
        QVERIFY(port != 0);
        window().settings().tcp.Host = "127.0.0.1";
        window().settings().tcp.Port = port;
    }
    QString writeImage(const QByteArray &text, const QString &name = QStringLiteral("fw.Hex"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        window().settings().HexFilePath = path.toStdString();
        return path;
    }
    // Opens the firmware window from the menu, runs `inside` once it is up and returns when it
    // has closed (after kWaitMs at the latest).
    void openWindow(const std::function<void()> &inside)
    {
        m_timedOut = false;
        QTimer::singleShot(0, m_download, inside);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, m_download, [this] {
            m_timedOut = true;
            m_download->close();
        });
        guard.start(kWaitMs);
        window().mmQMX5updateClick();
    }
    // Opens the window and presses Download; `during` runs inside for setting up more.
    void download(const std::function<void()> &during = {})
    {
        openWindow([this, during] {
            if (during)
                during();
            button("btnDownload")->click();
        });
        QVERIFY(!m_timedOut);
    }
    QString lastBox() const { return m_boxes.isEmpty() ? QString() : m_boxes.last().text; }
    QByteArray firmwareOut() const
    {
        QFile file(m_firmwareOut);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList logLines() const
    {
        return m_download->logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // What the board received after the loader asked for the image.
    QStringList sentAfterReady()
    {
        const QStringList all = sim().commands();
        const qsizetype ready = all.lastIndexOf(QStringLiteral("Download Ready ?"));
        return ready < 0 ? QStringList() : all.mid(ready + 1);
    }
    // The exchange ended with "Reset" after the loader asked for the image.
    bool finalResetArrived()
    {
        const QStringList sent = sentAfterReady();
        return !sent.isEmpty() && sent.last() == QStringLiteral("Reset");
    }
    // Runs `action` once, queued, when the exchange first reports progress.
    void onFirstProgress(const std::function<void()> &action)
    {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(&exchange(), &DownloadExchange::progress, this, [once, action] {
            QObject::disconnect(*once);
            QTimer::singleShot(0, action);
        });
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_chimes = 0;
        qmx::testing::recordBoxes(m_boxes);
        // A closed main window saves its settings; every case starts from none.
        const QString ini = m_dir.filePath(QStringLiteral("Q.ini"));
        QFile::remove(ini);
        const ToolWindows windows = createToolWindows(ini);
        windows.main->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window.reset(windows.main);
        m_download = windows.frmDownload;
        m_window->setChimeHook([this] { ++m_chimes; });
        m_window->show();
    }
    void cleanup()
    {
        m_window.reset();
        m_sim.reset();
        ui::setMessageAnswerer({});
        ui::setFileChooser({});
    }

    void fullExchangeWritesTheImage_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<bool>("blankLine");
        QTest::addColumn<bool>("finalLineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n") << false << true;
        QTest::newRow("LF only") << QByteArray("\n") << false << true;
        QTest::newRow("blank line") << QByteArray("\r\n") << true << true;
        QTest::newRow("no line end after the last record") << QByteArray("\r\n") << false << false;
    }
    void fullExchangeWritesTheImage()
    {
        QFETCH(QByteArray, lineEnd);
        QFETCH(bool, blankLine);
        QFETCH(bool, finalLineEnd);
        startSim();
        // 4200 records cross from 0x0800 into 0x0801: sector 4 is the last to erase.
        Image image = makeImage(4200);
        if (blankLine)
            image.lines.insert(3, QByteArray());
        QByteArray text = image.text(lineEnd);
        if (!finalLineEnd)
            text.chop(lineEnd.size());
        writeImage(text);

        download();

        QCOMPARE(lastBox(), QStringLiteral("Completed"));
        QCOMPARE(m_boxes.last().caption, QStringLiteral("Information"));
        QCOMPARE(m_boxes.last().icon, QMessageBox::Warning);
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(!m_download->isVisible()); // closes itself with the log folded
        QCOMPARE(m_download->statusText(3), QStringLiteral("Completed"));
        QCOMPARE(m_download->statusText(2), QStringLiteral("0x0801:8670")); // the last record
        QCOMPARE(m_chimes, 2); // before the reconnection and before the image
        QCOMPARE(exchange().phase(), DownloadExchange::DownloadPhase::Idle);
        QVERIFY(!button("btnDownload")->isChecked());

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_firmwareOut), kWaitMs);
        QCOMPARE(firmwareOut(), image.data);
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        const QString port = QString::number(window().settings().tcp.Port);
        const QStringList sent = sim().commands();
        QCOMPARE(sent.mid(0, 5), (QStringList{QStringLiteral("EtherDownload:127.0.0.1/") + port,
                                              QStringLiteral("Reset"), QStringLiteral("Ver"),
                                              QStringLiteral("4:Last Sector to Erase"),
                                              QStringLiteral("Download Ready ?")}));
        QStringList records;
        for (const QByteArray &line : std::as_const(image.lines))
            if (!line.isEmpty())
                records << QString::fromLatin1(line);
        QCOMPARE(sentAfterReady(), records + QStringList{QStringLiteral("Reset")});
        if (blankLine) // the framing alone
            QCOMPARE(
                sim().lines().filter(QRegularExpression(QStringLiteral("^rx: <0D><0A>$"))).size(),
                1);

        // The log: the start command, every record, the board's lines but no acknowledgement.
        const QStringList log = logLines();
        QCOMPARE(log.first(), sent.first());
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^:"))), records);
        QVERIFY(log.contains(QStringLiteral("IP Config Saved")));
        QVERIFY(log.contains(QStringLiteral("Please send [.hex] file")));
        QVERIFY(!log.contains(QStringLiteral(".")));
    }

    void boardErrorEndsInFailureRightAfterIt()
    {
        // The loader finds record 40 damaged on the way.
        startSim({QStringLiteral("--damaged-record"), QStringLiteral("40")});
        Image image = makeImage(20000);
        writeImage(image.text());

        download();

        QCOMPARE(lastBox(), QStringLiteral("Failure\nrecord 40: the board answered \"Record "
                                           "error: checksum mismatch\" (39 of %1 records "
                                           "acknowledged)")
                                .arg(image.lines.size()));
        // Not one record went out after the board's error was read; the reason follows it in the
        // log.
        const QStringList log = logLines();
        const qsizetype error = firstContaining(log, QStringLiteral("error"));
        QVERIFY(error > 0);
        QVERIFY(log.at(error - 1).startsWith(u':'));
        QVERIFY2(log.mid(error).filter(QRegularExpression(QStringLiteral("^:"))).isEmpty(),
                 qPrintable(log.mid(error, 3).join(u'|')));
        QVERIFY(firstContaining(log, QStringLiteral("Failure: record 40: ")) > error);
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        const QStringList sent = sentAfterReady();
        QCOMPARE(sent.last(), QStringLiteral("Reset"));
        // What was on its way when the error came: no more than the unacknowledged bytes allow.
        const qsizetype afterError = sent.size() - 1 - 40;
        QVERIFY2(afterError <= kRecordsAhead, qPrintable(QString::number(afterError)));
        QVERIFY(!QFile::exists(m_firmwareOut));
    }

    void cancelWhileRecordsGoOut()
    {
        startSim();
        const Image image = makeImage(20000);
        writeImage(image.text());
        int acknowledgedAtCancel = -1;

        download([&] {
            // Well into the image, once the loader has acknowledged a thousand records.
            connect(&exchange(), &DownloadExchange::progress, m_download, [&] {
                if (acknowledgedAtCancel < 0 && exchange().recordsAcknowledged() >= 1000) {
                    acknowledgedAtCancel = exchange().recordsAcknowledged();
                    button("btnDownload")->click();
                }
            });
        });

        QCOMPARE(lastBox(), QStringLiteral("Cancel"));
        QCOMPARE(m_boxes.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        const QStringList sent = sentAfterReady();
        QCOMPARE(sent.last(), QStringLiteral("Reset"));
        const qsizetype afterCancel = sent.size() - 1 - acknowledgedAtCancel;
        QVERIFY2(afterCancel >= 0 && afterCancel <= kRecordsAhead,
                 qPrintable(QString::number(afterCancel)));
        QVERIFY(!QFile::exists(m_firmwareOut));
        QVERIFY(!window().link()->TcpConnected());
    }

    void closingTheWindowStopsTheSendingOrThePause_data()
    {
        QTest::addColumn<bool>("inPause");
        QTest::newRow("while records go out") << false;
        QTest::newRow("in the pause before the image") << true;
    }
    void closingTheWindowStopsTheSendingOrThePause()
    {
        QFETCH(bool, inPause);
        startSim();
        const Image image = makeImage(20000);
        writeImage(image.text());

        download([this, inPause] {
            if (!inPause) {
                onFirstProgress([this] { m_download->close(); });
                return;
            }
            // The second pause leads to the image.
            window().setChimeHook([this] {
                if (++m_chimes == 2)
                    QTimer::singleShot(0, m_download, &QWidget::close);
            });
        });

        // The outcome comes once the window has gone.
        QTRY_COMPARE_WITH_TIMEOUT(lastBox(), QStringLiteral("Cancel"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        const QStringList sent = sentAfterReady();
        QCOMPARE(sent.last(), QStringLiteral("Reset"));
        if (inPause)
            QCOMPARE(sent, QStringList{QStringLiteral("Reset")});
        else
            QVERIFY(sent.size() < image.lines.size() / 4);
        QVERIFY(!QFile::exists(m_firmwareOut));
    }

    // The image is read once, at the press: a file replaced (or taken away) while the board
    // restarts into its loader changes nothing, and File cannot pick another one meanwhile.
    void imageReplacedDuringTheHandshake()
    {
        startSim();
        const Image first = makeImage(3000);
        const QString path = writeImage(first.text());
        Image second = makeImage(10);
        second.lines[1].replace(9, 2, "FF"); // other data, and a checksum the loader refuses
        bool fileEnabled = true;

        download([&] {
            // The first chime: the board restarts into its loader.
            window().setChimeHook([&] {
                if (++m_chimes != 1)
                    return;
                fileEnabled = button("btnFile")->isEnabled();
                QFile file(path);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(second.text());
            });
        });

        QCOMPARE(lastBox(), QStringLiteral("Completed"));
        QVERIFY(!fileEnabled);
        QVERIFY(button("btnFile")->isEnabled());
        QCOMPARE(firmwareOut(), first.data);
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
        QStringList records;
        for (const QByteArray &line : std::as_const(first.lines))
            records << QString::fromLatin1(line);
        QCOMPARE(sentAfterReady(), records + QStringList{QStringLiteral("Reset")});
    }

    // Every image the check refuses: "Failure" with the file, line and reason in the box and the
    // log, and nothing for the board, not even a connection.
    void refusedImageSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        const Image good = makeImage(4);
        QList<QByteArray> badChecksum = good.lines;
        badChecksum[2].chop(2);
        badChecksum[2] += good.lines[2].endsWith("00") ? "01" : "00";
        QTest::newRow("a comment line containing :00")
            << "; made 12:00\r\n" + good.text()
            << QStringLiteral("line 1: record does not begin with ':'");
        QTest::newRow("no end-of-file record")
            << good.lines.mid(0, 5).join("\r\n")
            << QStringLiteral("line 5: no end-of-file record (:00000001FF)");
        QTest::newRow("a bad checksum in the middle")
            << badChecksum.join("\n") + "\n"
            << QStringLiteral("line 3: checksum mismatch");
        QTest::newRow("a record after the end-of-file record")
            << good.text() + good.lines[1] + "\r\n"
            << QStringLiteral("line 7: text after the end-of-file record");
    }
    void refusedImageSendsNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        startSim();
        const QString path = writeImage(text);
        bool openAfter = false;

        openWindow([&] {
            button("btnDownload")->click();
            openAfter = m_download->isVisible();
            m_download->close();
        });

        QVERIFY(!m_timedOut);
        const QString message = path + QStringLiteral(", ") + reason;
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(lastBox(), QStringLiteral("Failure\n") + message);
        QVERIFY(openAfter); // the user may pick another file
        QCOMPARE(m_download->statusText(3), QStringLiteral("Failure"));
        QCOMPARE(logLines(), QStringList{QStringLiteral("Failure: ") + message});
        QVERIFY(!button("btnDownload")->isChecked());
        QVERIFY(button("btnFile")->isEnabled());
        QCOMPARE(window().link()->socket()->state(), QAbstractSocket::UnconnectedState);
        sim().control("ping");
        QVERIFY(sim().waitForLine([](const QString &line) { return line.contains(u"ping"); }) >= 0);
        QVERIFY2(
            sim().lines().filter(QRegularExpression(QStringLiteral("^(connect|rx)"))).isEmpty(),
            qPrintable(sim().lines().join(u'|')));
    }

    // Images whose highest byte is not the start of their last record: the loader erases what
    // the records reach and writes them all.
    void imageWrittenAsItsRecordsSay_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("written"); // from the lowest address to the highest
        QTest::addColumn<int>("sector");
        for (const RecordSpreadImage &image : recordSpreadImages())
            QTest::newRow(image.name) << image.lines << image.written << image.lastSector;
    }
    void imageWrittenAsItsRecordsSay()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, written);
        QFETCH(int, sector);
        startSim();
        writeImage(lines.join("\r\n") + "\r\n");

        download();

        QCOMPARE(lastBox(), QStringLiteral("Completed"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_firmwareOut), kWaitMs);
        QCOMPARE(firmwareOut(), written);
        QVERIFY(sim().commands().contains(QStringLiteral("%1:Last Sector to Erase").arg(sector)));
    }

    void droppedConnectionEndsInFailure()
    {
        // The loader's connection answers "Ver", the erase, "Download Ready ?" and 37 records,
        // then the board hangs up.
        startSim({QStringLiteral("--drop-after"), QStringLiteral("40")});
        writeImage(makeImage(2000).text());

        download();

        QVERIFY2(lastBox().startsWith(QStringLiteral("Failure\nthe connection dropped after ")),
                 qPrintable(lastBox()));
        QVERIFY(!exchange().autoStartPending()); // no reconnection to go on with the rest
        QVERIFY(!window().link()->TcpConnected());
        QVERIFY(!QFile::exists(m_firmwareOut));
    }

    void cancelDuringTheHandshake()
    {
        // The loader never answers "Download Ready ?": the handshake waits for the user.
        startSim({QStringLiteral("--ignore"), QStringLiteral("Download Ready ?")});
        writeImage(makeImage(100).text());
        bool buttonUp = false;
        DownloadExchange::DownloadPhase afterSecondPress{};

        openWindow([&] {
            connect(&exchange(), &DownloadExchange::replyLine, m_download,
                    [&](const QString &line) {
                        if (line != QStringLiteral("FLASH Sector:2 ... Erased"))
                            return;
                        QTimer::singleShot(0, m_download, [&] {
                            button("btnDownload")->click(); // cancel
                            buttonUp = !button("btnDownload")->isChecked();
                            button("btnDownload")->click(); // repeats the cancel
                            afterSecondPress = exchange().phase();
                            QTimer::singleShot(300, m_download, &QWidget::close);
                        });
                    });
            button("btnDownload")->click();
        });

        QVERIFY(!m_timedOut);
        QVERIFY(buttonUp);
        QCOMPARE(afterSecondPress, DownloadExchange::DownloadPhase::CancelRequested);
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(sentAfterReady(), QStringList()); // neither records nor "Reset"
        QVERIFY(!window().link()->runGate().busy());

        // Opened again, Download starts anew.
        const qsizetype mark = sim().lines().size();
        openWindow([&] {
            QCOMPARE(exchange().phase(), DownloadExchange::DownloadPhase::Idle);
            button("btnDownload")->click();
            QCOMPARE(exchange().phase(), DownloadExchange::DownloadPhase::Handshake);
            m_download->close();
        });
        QVERIFY(sim().waitForCommand(
            QStringLiteral("EtherDownload:127.0.0.1/%1").arg(window().settings().tcp.Port), mark));
    }

    void unfoldedLogKeepsTheWindowOpen()
    {
        startSim();
        writeImage(makeImage(50).text());
        bool openAfterOutcome = false;
        int unfoldedHeight = 0;

        download([&] {
            m_download->sBarDblClick();
            unfoldedHeight = m_download->height();
            connect(&exchange(), &DownloadExchange::finished, m_download, [&] {
                QTimer::singleShot(0, m_download, [&] {
                    openAfterOutcome = m_download->isVisible();
                    m_download->close();
                });
            });
        });

        QCOMPARE(lastBox(), QStringLiteral("Completed"));
        QVERIFY(openAfterOutcome);
        QCOMPARE(unfoldedHeight, 400);
        QVERIFY(logLines().contains(QStringLiteral("Please send [.hex] file")));
        m_download->btnClearClick();
        QCOMPARE(m_download->logText(), QString());

        // The next opening starts folded again.
        openWindow([&] {
            QVERIFY(!m_download->logUnfolded());
            m_download->close();
        });
    }

    void closingTheMainWindowDuringSendingCancelsFirst()
    {
        startSim();
        writeImage(makeImage(20000).text());
        TfrmMain *w = m_window.release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TfrmMain> alive(w);
        bool closedAtOnce = true;

        QTimer::singleShot(0, m_download, [&] {
            onFirstProgress([&] { closedAtOnce = w->close(); });
            button("btnDownload")->click();
        });
        w->mmQMX5updateClick();

        QVERIFY(!closedAtOnce);
        QTRY_COMPARE_WITH_TIMEOUT(lastBox(), QStringLiteral("Cancel"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(finalResetArrived(), kWaitMs);
    }

    void fileButtonAndAnUnreadableImage()
    {
        startSim();
        const QString missing = m_dir.filePath(QStringLiteral("missing.Hex"));
        QList<ui::FileRequest> requests;
        ui::setFileChooser([&](const ui::FileRequest &request) {
            requests << request;
            return ui::FileChoice{missing, 0};
        });
        bool modal = false;
        QString shownPath = QStringLiteral("?");
        QString shownStatus = QStringLiteral("?");
        QString pickedStatus;
        bool routedHere = false;

        openWindow([&] {
            modal = m_download->isModal();
            shownPath = m_download->findChild<QLabel *>(QStringLiteral("pnlHex"))->text();
            shownStatus = m_download->statusText(3);
            routedHere = window().link()->downloadWindowShown();
            button("btnFile")->click();
            pickedStatus = m_download->statusText(3);
            button("btnDownload")->click();
            m_download->close();
        });

        QVERIFY(modal);
        QCOMPARE(shownPath, QString());
        QCOMPARE(shownStatus, QString());
        QVERIFY(routedHere);
        QVERIFY(!window().link()->downloadWindowShown());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].filters, (QStringList{QStringLiteral("Hexファイル (*.Hex)"),
                                                   QStringLiteral("全てのファイル (*.*)")}));
        QCOMPARE(requests[0].filterIndex, 0);
        QCOMPARE(QString::fromStdString(window().settings().HexFilePath), missing);
        QCOMPARE(pickedStatus, QStringLiteral("Can't open ... ") + missing);
        QCOMPARE(m_download->statusText(3), QStringLiteral("Failure"));
        QCOMPARE(lastBox(), QStringLiteral("Failure\nCan't open ... ") + missing);
        QCOMPARE(exchange().LastSector(), 0);
        // The download did not start: no connection, nothing sent.
        QVERIFY(!button("btnDownload")->isChecked());
        QCOMPARE(window().link()->socket()->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(sim().commands().isEmpty());
    }

    // Panel 3 and the blue message show their whole text, and a screen reader hears what the
    // panels show. The panels word each state of the exchange.
    void panelsShowTheirWholeText()
    {
        startSim();
        writeImage(makeImage(4200).text());
        QString pickedName;
        QString announcedStatus;
        QString sendingStatus;
        QString sendingAddress = QStringLiteral("not seen");
        bool wholeStatus = false;
        bool wholeMessage = false;
        QString finalName;

        download([&] {
            auto *panel = m_download->findChild<QLabel *>(QStringLiteral("sBarPanel3"));
            auto *message = m_download->findChild<QLabel *>(QStringLiteral("lblMsg"));
            m_download->exchange()->scan();
            pickedName = panel->accessibleName();
            connect(&exchange(), &DownloadExchange::startCommandSent, m_download,
                    [this, message, &wholeMessage] {
                        QTimer::singleShot(0, m_download, [this, message, &wholeMessage] {
                            wholeMessage =
                                message->isVisible() &&
                                message->width() >= message->sizeHint().width() &&
                                message->geometry().right() < button("btnFile")->geometry().left();
                        });
                    });
            connect(&exchange(), &DownloadExchange::loaderAnnounced, m_download,
                    [this, &announcedStatus] { announcedStatus = m_download->statusText(3); });
            connect(&exchange(), &DownloadExchange::sendingStarted, m_download, [&, panel] {
                wholeStatus = panel->width() >= panel->sizeHint().width() &&
                              panel->geometry().right() < m_download->width();
                sendingStatus = m_download->statusText(3);
                sendingAddress = m_download->statusText(2);
            });
            connect(&exchange(), &DownloadExchange::outcomeDecided, m_download,
                    [panel, &finalName] { finalName = panel->accessibleName(); });
        });

        QCOMPARE(pickedName, QStringLiteral("Status: LastAdrs[0x0801:8670] EraseSector:4"));
        QVERIFY2(announcedStatus.startsWith(QStringLiteral("Q-MX5-Ether Loader Ver 1.00")),
                 qPrintable(announcedStatus));
        QCOMPARE(sendingStatus, QStringLiteral("Now Downloading ..."));
        QCOMPARE(sendingAddress, QString());
        QVERIFY(wholeMessage);
        QVERIFY(wholeStatus);
        QCOMPARE(finalName, QStringLiteral("Status: Completed"));
        auto *address = m_download->findChild<QLabel *>(QStringLiteral("sBarPanel2"));
        QCOMPARE(address->accessibleName(), QStringLiteral("Record address: 0x0801:8670"));
    }

    // A path longer than its panel keeps its start and the file's name, the whole path stays
    // reachable, and what is sent is still the file at the whole path.
    void longImagePathShowsBothEnds()
    {
        startSim();
        const QString folder = QStringLiteral("a folder with a rather long name for a firmware ") +
                               QStringLiteral("image kept among many others");
        QVERIFY(QDir(m_dir.path()).mkpath(folder));
        const Image image = makeImage(40);
        const QString path = writeImage(image.text(), folder + QStringLiteral("/fw-v2.Hex"));
        QVERIFY(!path.isEmpty());
        QString shown;
        QString tip;
        bool fits = false;

        download([&] {
            auto *panel = m_download->findChild<QLabel *>(QStringLiteral("pnlHex"));
            shown = panel->text();
            tip = panel->toolTip();
            fits = panel->fontMetrics().horizontalAdvance(shown) <= panel->contentsRect().width();
        });

        QVERIFY2(shown != path && shown.startsWith(m_dir.path().left(4)) &&
                     shown.endsWith(QStringLiteral("fw-v2.Hex")),
                 qPrintable(shown));
        QVERIFY(fits);
        QCOMPARE(tip, path);
        QCOMPARE(lastBox(), QStringLiteral("Completed"));
        QCOMPARE(firmwareOut(), image.data);
    }
};

QTEST_MAIN(TestGuiFirmware)
#include "test_gui_firmware.moc"
