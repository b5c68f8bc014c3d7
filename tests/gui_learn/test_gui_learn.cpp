// Learning and test transmission in the main window against qmx5-sim, offscreen: the simulated
// board sends real captures over TCP and logs every command it receives. Boxes are answered
// here and chimes counted instead of played.

#include "Q_main.h"
#include "board_link.h"
#include "chime.h"
#include "dialogs/message_box.h"
#include "fake_board.h"
#include "learn_rows.h"
#include "learn_table_model.h"
#include "sim_process.h"
#include "wave_panel.h"
#include "window_probe.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace qmx;
using qmx::testing::SimProcess;

namespace {

// Drives the main window offscreen through learning and test transmission against a simulator
// process and, in one case, a scripted FakeBoard, checking both what the window shows and which
// commands the board logs; it also exercises Chime's sound lookup and the WavePanel progress bar
// directly. Each window test gets a fresh simulator and window from init, with boxes recorded in
// m_boxes and answered Yes when Yes is offered, otherwise Ok, and chimes counted in m_chimes. The
// helpers connectToSim, learningOn and pressAndWait build on each other and are called in that
// order. Before an action a test notes the current size of the simulator's line log as a mark, so
// only commands sent afterwards are compared. Every wait on the board is bounded by kLearnWaitMs.
constexpr int kLearnWaitMs = 15000;

const QString kConnectFirst = QStringLiteral("Q-MX5-Etherに接続して下さい");
const QString kNotConfirmed = QStringLiteral("前回の学習結果が未確定です");

// Builds a row that holds a code ready for test firing, from the shared unknown-code helper with
// the given carrier text and comment; twf is set to 7 so testFireRaw can see a test fire send
// Twf:000 and store 0 back into the entry.
LearnRow codeRow(const std::string &carry, const std::string &comment)
{
    LearnRow row = qmx::testing::unknownCodeRow(comment, carry);
    row.entry.twf = 7;
    return row;
}

// Scans every row but only the leftmost 800 columns for a pixel whose RGB matches, masking both
// sides with 0xFFFFFF so alpha is ignored; an empty image gives false.
bool hasColour(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < std::min(image.width(), 800); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

} // namespace

// QTest runs each private slot as a test, calling init before and cleanup after each one, so every
// window test starts with a fresh window, simulator and box list.
class TestGuiLearn : public QObject
{
    Q_OBJECT

private:
    // Created once with the test object, so every window across all tests is given its ini path
    // inside this same directory.
    QTemporaryDir m_dir;
    // Replaced in init; tests that need simulator options assign a new SimProcess before
    // connecting, which destroys the default one.
    std::unique_ptr<SimProcess> m_sim;
    // closeDuringTestTransmissionWaitsForTheRun releases this pointer so the window can delete
    // itself; cleanup's reset then finds it empty.
    std::unique_ptr<TfrmMain> m_window;
    // Every request the answerer saw, in order; pressAndWait counts these together with m_chimes
    // to notice that a learn has been handled.
    QList<ui::MessageRequest> m_boxes;
    int m_chimes = 0;

    TfrmMain &window() { return *m_window; }
    LearnTableModel &model() { return *m_window->tableModel(); }
    SimProcess &sim() { return *m_sim; }
    // findChild returns nullptr when no child of type T has that object name, and the callers
    // dereference the result directly, so the names used must exist in the window.
    template <typename T> T *child(const char *name)
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    // The analyze panel is a QLabel; QTest clicks the centre of the widget, which toggles learning
    // on or off.
    void clickPanel() { QTest::mouseClick(child<QLabel>("pnlAnalyze"), Qt::LeftButton); }
    void clickTest() { QTest::mouseClick(child<QPushButton>("btnTest"), Qt::LeftButton); }
    QStringList boxTexts() const { return qmx::testing::boxTexts(m_boxes); }
    QStringList logLines() { return qmx::testing::logLines(*m_window); }
    // Each box maps to one output; testFireRaw shows the resulting selection, for example IR1 and
    // IR3 ticked gives "Tp:1010", and nothing ticked sends no Tp line at all.
    void setOutputs(bool ir1, bool ir2, bool ir3, bool ir4)
    {
        child<QCheckBox>("ckTp1")->setChecked(ir1);
        child<QCheckBox>("ckTp2")->setChecked(ir2);
        child<QCheckBox>("ckTp3")->setChecked(ir3);
        child<QCheckBox>("ckTp4")->setChecked(ir4);
    }

    /// Connects to the simulator and waits until the greeting ("Ver", "T") has gone out.
    void connectToSim()
    {
        // A port of 0 would mean the simulator never reported a listening socket, so there is
        // nothing to connect to.
        const quint16 port = sim().port();
        QVERIFY(port != 0);
        window().settings().tcp.Host = "127.0.0.1";
        window().settings().tcp.Port = port;
        // The board answers the greeting's "T" with "Trans Mode"; once that is taken, later
        // mode lines can only be answers to this test's commands.
        QSignalSpy modes(window().link(), &BoardLink::learningModeRequested);
        // The spy is created before connecting so the answer to the greeting cannot arrive before
        // it is watched.
        window().link()->SetTcpConnection(true);
        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kLearnWaitMs);
        QVERIFY(sim().waitForCommand(QStringLiteral("T")));
        // Requiring exactly one mode signal consumes the greeting's answer, so spies created later
        // by a test see only answers to its own commands.
        QTRY_VERIFY_WITH_TIMEOUT(modes.size() == 1, kLearnWaitMs);
    }
    /// Switches learning on with the panel and waits for the board to receive "A".
    void learningOn()
    {
        // The mark makes waitForCommand look only at lines after the click, so an "A" sent earlier
        // cannot satisfy it.
        const qsizetype mark = sim().lines().size();
        clickPanel();
        // The window reports learning on right after the click, before the board answers;
        // switching off behaves differently, as learningOffWaitsForTransMode shows.
        QVERIFY(window().learningOn());
        QVERIFY(sim().waitForCommand(QStringLiteral("A"), mark));
    }
    /// Presses a remote button at the simulator and waits until the window has taken the
    /// learned-code report (a box was answered, or a chime sounded).
    void pressAndWait(const QByteArray &press)
    {
        // Boxes and chimes are summed because a learn can end with a completion box plus a chime
        // or with a warning box alone, as in the short-capture and seventeen-shape tests.
        const int before = static_cast<int>(m_boxes.size()) + m_chimes;
        sim().control(press);
        QTRY_VERIFY_WITH_TIMEOUT(static_cast<int>(m_boxes.size()) + m_chimes > before,
                                 kLearnWaitMs);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_boxes.clear();
        m_chimes = 0;
        // Answering Yes whenever it is offered accepts any question, so a test that expects no
        // question checks m_boxes rather than relying on a refusal.
        ui::setMessageAnswerer([this](const ui::MessageRequest &request) {
            m_boxes.append(request);
            return request.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        m_sim = std::make_unique<SimProcess>();
        // The window is built after the simulator, with its settings file inside the shared
        // temporary directory.
        m_window = std::make_unique<TfrmMain>(m_dir.filePath(QStringLiteral("QMX5E.ini")));
        m_window->setChimeHook([this] { ++m_chimes; });
        m_window->show();
    }
    void cleanup()
    {
        // The window goes first, so its connection is torn down while the simulator process still
        // runs.
        m_window.reset();
        m_sim.reset();
        // An empty answerer is installed so no lambda capturing this test object outlives the
        // test.
        ui::setMessageAnswerer({});
    }

    // soundFile is empty while no chimes.wav lies in the program directory and names the file once
    // it exists; both plays reach the hook, and the chime is not silenced.
    void chimePrefersTheFileBesideTheProgram()
    {
        QTemporaryDir programDir;
        Chime chime(programDir.path());
        QVERIFY(chime.soundFile().isEmpty()); // the theme's sound
        QFile file(programDir.filePath(QStringLiteral("chimes.wav")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The Chime was constructed before the file existed, so soundFile looks the file up when
        // it is called rather than once at construction.
        QCOMPARE(chime.soundFile(), file.fileName());
        int played = 0;
        chime.setHook([&] { ++played; });
        chime.play();
        chime.play();
        QCOMPARE(played, 2);
        QVERIFY(!chime.silenced());
    }

    // Each row lists files created under a temporary root and environment variables; for example
    // ALSA control and timer nodes alone do not count as an outlet while a PCM node does, and a
    // pulse socket counts only under the XDG_RUNTIME_DIR that is given.
    void soundOutletIsFound_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<bool>("present");
        QTest::newRow("nothing") << QStringList() << QStringList() << false;
        QTest::newRow("card control only")
            << QStringList{"/dev/snd/controlC0", "/dev/snd/timer"} << QStringList() << false;
        QTest::newRow("card PCM") << QStringList{"/dev/snd/pcmC0D0p"} << QStringList() << true;
        QTest::newRow("OSS") << QStringList{"/dev/dsp"} << QStringList() << true;
        QTest::newRow("pulse in the runtime folder")
            << QStringList{"/xdg/pulse/native"} << QStringList{"XDG_RUNTIME_DIR=/xdg"} << true;
        QTest::newRow("pulse socket of another runtime folder")
            << QStringList{"/other/pulse/native"} << QStringList{"XDG_RUNTIME_DIR=/xdg"} << false;
        QTest::newRow("pipewire") << QStringList{"/xdg/pipewire-0"}
                                  << QStringList{"XDG_RUNTIME_DIR=/xdg"} << true;
        QTest::newRow("system-wide pulse")
            << QStringList{"/run/pulse/native"} << QStringList() << true;
        QTest::newRow("server named")
            << QStringList() << QStringList{"PULSE_SERVER=tcp:host"} << true;
        QTest::newRow("driver chosen")
            << QStringList() << QStringList{"CANBERRA_DRIVER=alsa"} << true;
        QTest::newRow("user's ALSA configuration")
            << QStringList{"/home/u/.asoundrc"} << QStringList{"HOME=/home/u"} << true;
    }
    void soundOutletIsFound()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, env);
        QFETCH(bool, present);
        QTemporaryDir root;
        for (const QString &file : files) {
            // The listed paths are absolute, so "/dev/dsp" becomes root/dev/dsp; the root is
            // passed to soundOutletPresent as the prefix it checks under.
            const QString path = root.path() + file;
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            // Opening for writing creates an empty file, which is all the check needs; the
            // temporary QFile closes it again at the end of the statement.
            QFile(path).open(QIODevice::WriteOnly);
        }
        // The environment starts empty rather than from the running process, so the machine's own
        // variables cannot change the outcome.
        QProcessEnvironment environment;
        for (const QString &pair : env)
            environment.insert(pair.section(QLatin1Char('='), 0, 0),
                               pair.section(QLatin1Char('='), 1));
        QCOMPARE(Chime::soundOutletPresent(environment, root.path()), present);
    }

    // With a probe that reports no outlet, the first play probes once and silences the chime; the
    // second play does not probe again, leaving the count at 1.
    void chimeWithoutOutletStaysSilentAndLooksOnce()
    {
        QTemporaryDir programDir;
        Chime chime(programDir.path());
        int probes = 0;
        chime.setOutletProbe([&] {
            ++probes;
            return false;
        });
        QCOMPARE(probes, 0); // nothing is looked at before the first chime
        chime.play();
        QVERIFY(chime.silenced());
        chime.play();
        QCOMPARE(probes, 1);
    }

    // The panel is fed 600 pulses of 560/1120 but the expected pen position counts only 512 of
    // them: 10 plus 512 steps of 1120 divided by the view's scale, capped at 4000; the bar
    // likewise ends at 512.
    void progressBarTakesTheCountOncePerPass()
    {
        WaveCapture capture;
        LearnResult result;
        WavePanel panel;
        panel.setSource(&capture, &result);
        panel.show();
        panel.captureStarted();
        QVERIFY(panel.progressBar()->isVisibleTo(&panel));
        for (int i = 0; i < 600; ++i) {
            capture.pulses[static_cast<size_t>(i)] = {560, 1120};
            panel.pulseTaken(capture, i);
        }
        // The picture followed every pulse; the bar waits for the event loop.
        QCOMPARE(panel.view().penX, std::min(10 + 512 * 1120 / panel.view().scale, 4000));
        // Right after the loop the bar still reads 0 because its update is deferred; QTRY_COMPARE
        // spins the event loop until the value of 512 is applied.
        QCOMPARE(panel.progressBar()->value(), 0);
        QTRY_COMPARE(panel.progressBar()->value(), 512);
        panel.setSource(nullptr, nullptr);
    }

    // With no connection, both the panel click and the test click raise the same connect-first
    // warning, and learning stays off.
    void withoutLinkNothingIsSent()
    {
        clickPanel();
        clickTest();
        QCOMPARE(boxTexts(), (QStringList{kConnectFirst, kConnectFirst}));
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("確認"));
        QCOMPARE(m_boxes.at(0).icon, QMessageBox::Warning);
        QVERIFY(!window().learningOn());
        QCOMPARE(window().learningCaption(), QStringLiteral("学習 Off"));
    }

    // With Cursor Auto, a cursor on row 1 (which holds a code) moves to row 2, the first blank
    // row, when learning starts; after each learn it moves on, and row 3's code is overwritten
    // while its comment is kept and row 1 stays untouched.
    void learnsRowAfterRowWithCursorAuto()
    {
        model().setRow(1, codeRow("37.9kHz", "kept"));
        model().setRow(3, codeRow("40.0kHz", "power"));
        window().setCursor(1);
        connectToSim();
        learningOn();
        QCOMPARE(window().learningCaption(), QStringLiteral("学習 On"));
        QCOMPARE(window().cursorRow(), 2); // the next blank row

        // Marked before the press so the re-arming "A" found below is the one sent after the
        // learn, not the one from learningOn.
        qsizetype mark = sim().lines().size();
        pressAndWait("press NEC32-R 00FF12ED 1000");
        const LearnRow &learned = model().row(2);
        QCOMPARE(learned.carry, std::string("38.0kHz"));
        QCOMPARE(learned.frames, std::string("3"));
        QVERIFY2(learned.result.starts_with("Tm:NEC32-R "), learned.result.c_str());
        // The carrier is held in tenths of a kilohertz: the "38.0kHz" carry cell goes with 380,
        // which is also what test firing sends as Twc:380.
        QCOMPARE(learned.entry.carrier, 380);
        QVERIFY(learned.entry.dataCount > 0);
        QVERIFY(window().tableModified());
        // The status panel reports the table as modified once a learned code has been stored.
        QCOMPARE(window().statusText(TfrmMain::kStatusModified), QStringLiteral("変更"));
        QCOMPARE(m_chimes, 1);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("学習完了しました。")});
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("確認"));
        QVERIFY(logLines().contains(QStringLiteral("Learning Completed !")));
        QVERIFY(!window().wavePanel()->progressBar()->isVisible());
        // The panel drew the capture (green) and the label for the learned row (blue).
        const QImage picture = window().wavePanel()->image();
        QVERIFY(hasColour(picture, qRgb(0, 128, 0)));
        QVERIFY(hasColour(picture, qRgb(0, 0, 255)));
        // Re-armed, and the cursor went down past the learned row.
        QVERIFY(sim().waitForCommand(QStringLiteral("A"), mark));
        QCOMPARE(window().cursorRow(), 3);

        // Row 3 holds a code and is overwritten; only its comment stays.
        mark = sim().lines().size();
        pressAndWait("press NEC32-R 00FF807F 1000");
        QVERIFY2(model().row(3).result.starts_with("Tm:NEC32-R "), model().row(3).result.c_str());
        QVERIFY(model().row(3).result != learned.result);
        QCOMPARE(model().row(3).carry, std::string("38.0kHz"));
        QCOMPARE(model().row(3).comments, std::string("power"));
        QCOMPARE(model().row(1), codeRow("37.9kHz", "kept"));
        QVERIFY(sim().waitForCommand(QStringLiteral("A"), mark));
        QCOMPARE(window().cursorRow(), 4);
        QCOMPARE(m_chimes, 2);
    }

    // With Cursor Auto off, the cursor stays on row 5, the learn lands there, and that result must
    // be settled before another capture is accepted.
    void withoutCursorAutoTheResultStaysPending()
    {
        child<QCheckBox>("ckCursor")->setChecked(false);
        window().setCursor(5);
        connectToSim();
        learningOn();
        QCOMPARE(window().cursorRow(), 5);

        const qsizetype mark = sim().lines().size();
        pressAndWait("press NEC32-R 00FF12ED 1000");
        const LearnRow first = model().row(5);
        QVERIFY2(first.result.starts_with("Tm:NEC32-R "), first.result.c_str());
        // A copy is taken so the pulses can still be compared after the second press has arrived.
        const WaveCapture before = window().learnSession().capture();

        // The second capture is not taken: the row keeps the code the user pressed (not the
        // old capture under the new carrier), no completion is reported, and the log says why.
        const qsizetype boxes = m_boxes.size();
        const int chimes = m_chimes;
        sim().control("press NEC32-R 00FF807F 1000");
        QTRY_VERIFY_WITH_TIMEOUT(logLines().join(u'\n').contains(kNotConfirmed), kLearnWaitMs);
        QCOMPARE(m_boxes.size(), boxes);
        QCOMPARE(m_chimes, chimes);
        QCOMPARE(model().row(5), first);
        QVERIFY(window().learnSession().capture().pulses == before.pulses);
        QCOMPARE(window().cursorRow(), 5);
        // No re-arming "A" went out after the refused capture.
        QVERIFY(!sim().commands(mark).contains(QStringLiteral("A")));

        // New releases the intake: the next capture is taken.
        window().mmCleateClick();
        // After New, learning is no longer held back and the next capture is stored in row 1.
        QCOMPARE(window().learnSession().learnResult().dataSize, 0);
        QVERIFY(!window().tableModified());
        pressAndWait("press NEC32-R 00FF807F 1000");
        QVERIFY(model().row(1).result.starts_with("Tm:NEC32-R "));
        QVERIFY(model().row(1).result != first.result);
    }

    // A capture with 17 pulse shapes is refused with a critical box: row 1 stays a default
    // LearnRow, the cursor and the modified flag are unchanged, there is no chime and learning is
    // not re-armed.
    void seventeenShapesAreRefused()
    {
        connectToSim();
        learningOn();
        const qsizetype mark = sim().lines().size();
        pressAndWait("press-shapes 17");
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("学習出来ません。")});
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("警告"));
        QCOMPARE(m_boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(model().row(1), LearnRow{});
        QCOMPARE(window().cursorRow(), 1);
        QVERIFY(!window().tableModified());
        QCOMPARE(m_chimes, 0);
        QVERIFY(!sim().commands(mark).contains(QStringLiteral("A")));
    }

    // A capture with a single frame keeps its code and marks the table modified, but raises a
    // critical warning instead of a chime.
    void shortCaptureWarnsAndKeepsTheCode()
    {
        window().sBarDblClick(); // detail mode: the detail lines go to the log
        connectToSim();
        learningOn();
        pressAndWait("press-raw 9000,13500 560,1120 560,2250 560,1120 560,40000");
        QCOMPARE(boxTexts(),
                 QStringList{QStringLiteral(
                     "学習の信頼性が低いです。リモコンのボタンを１秒以上押して下さい。")});
        QCOMPARE(m_boxes.at(0).caption, QStringLiteral("警告"));
        QCOMPARE(m_boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(m_chimes, 0);
        QCOMPARE(model().row(1).carry, std::string("38.0kHz"));
        QCOMPARE(model().row(1).frames, std::string("1"));
        QVERIFY(window().tableModified());

        const QStringList log = logLines();
        // The detail lines follow "Learning Completed !": the carrier and data size, then one line
        // per pulse shape starting with W0, the first pair of the press.
        const qsizetype at = log.indexOf(QStringLiteral("Learning Completed !"));
        QVERIFY(at >= 0);
        QVERIFY2(log.value(at + 1).startsWith(QStringLiteral("Carry:38.0kHz, DataSize:")),
                 qPrintable(log.value(at + 1)));
        QCOMPARE(log.value(at + 2), QStringLiteral("W0: 9000  13500"));
        // The press uses the pulse pairs 9000/13500, 560/1120, 560/2250, 560/1120 and 560/40000;
        // numbering them by first appearance gives 0, 1, 2, 1 and 3, which is the "01213" line,
        // followed by the "-----" separator.
        QVERIFY(log.contains(QStringLiteral("Code: 01213")));
        QCOMPARE(log.value(log.indexOf(QStringLiteral("Code: 01213")) + 1),
                 QStringLiteral("-----"));
        // The cursor moves on only after the warning box has been answered, hence the timed wait.
        QTRY_COMPARE_WITH_TIMEOUT(window().cursorRow(), 2, kLearnWaitMs);
    }

    // The analysis has no name for RC5: its Result stays "Unknown", and the decoder's reading
    // stands beside it, as the detail view's last line and as the Result cell's tooltip.
    void decodedReadingBesideTheResult()
    {
        window().sBarDblClick();
        connectToSim();
        learningOn();
        pressAndWait("press RC5 1F3D 1000");
        const LearnRow &learned = model().row(1);
        QVERIFY2(learned.result.starts_with("Unknown (Frame size : "), learned.result.c_str());
        const QStringList log = logLines();
        // The decoder's line is expected right after the last separator, which is the end of the
        // detail block for this learn.
        const qsizetype end = log.lastIndexOf(QStringLiteral("-----"));
        QVERIFY(end > 0);
        QCOMPARE(log.value(end + 1), QStringLiteral("Decoded: RC5 device 31 function 61"));
        // Table rows are numbered from 1 in model().row() while model indexes start at 0, so index
        // row 0 is the row just learned and index row 1 is row 2.
        const QModelIndex result = model().index(0, LearnTableModel::ResultColumn);
        QCOMPARE(model().data(result).toString(), QString::fromStdString(learned.result));
        QCOMPARE(model().data(result, Qt::ToolTipRole).toString(),
                 QStringLiteral("Decoded: RC5 device 31 function 61"));
        QVERIFY(model()
                    .data(model().index(1, LearnTableModel::ResultColumn), Qt::ToolTipRole)
                    .isNull()); // a blank row
    }

    // Clicking the panel turns learning off in the window at once, but the caption reads On until
    // the board, after receiving "T", reports transmit mode; no box is raised.
    void learningOffWaitsForTransMode()
    {
        connectToSim();
        learningOn();
        const qsizetype mark = sim().lines().size();
        clickPanel();
        QVERIFY(!window().learningOn());
        QCOMPARE(window().learningCaption(), QStringLiteral("学習 On"));
        QVERIFY(sim().waitForCommand(QStringLiteral("T"), mark));
        QTRY_COMPARE_WITH_TIMEOUT(window().learningCaption(), QStringLiteral("学習 Off"),
                                  kLearnWaitMs);
        QVERIFY(m_boxes.isEmpty());
    }

    // Each row gives the ticked outputs, the column the cursor stands in, the expected output
    // selection command (empty when none is sent) and the start of the simulator's firing line;
    // the Result column still fires raw because codeRow's result carries no format name.
    void testFireRaw_data()
    {
        QTest::addColumn<QList<bool>>("outputs");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("fired");
        QTest::newRow("all outputs")
            << QList<bool>{true, true, true, true} << int(LearnTableModel::CarryColumn)
            << QStringLiteral("Tp:1111")
            << QStringLiteral("fire: outputs=IR1,IR2,IR3,IR4 frames=3");
        QTest::newRow("IR1 and IR3")
            << QList<bool>{true, false, true, false} << int(LearnTableModel::CarryColumn)
            << QStringLiteral("Tp:1010") << QStringLiteral("fire: outputs=IR1,IR3 frames=3");
        QTest::newRow("none ticked")
            << QList<bool>{false, false, false, false} << int(LearnTableModel::CarryColumn)
            << QString() << QStringLiteral("fire: outputs=");
        QTest::newRow("Result column, unnamed code")
            << QList<bool>{true, false, true, false} << int(LearnTableModel::ResultColumn)
            << QStringLiteral("Tp:1010") << QStringLiteral("fire: outputs=IR1,IR3 frames=3");
    }
    void testFireRaw()
    {
        QFETCH(QList<bool>, outputs);
        QFETCH(int, column);
        QFETCH(QString, select);
        QFETCH(QString, fired);
        // The row comes from codeRow, so its entry has twf 7, three data digits and carrier 380,
        // and the commands below follow from those values.
        model().setRow(1, codeRow("38.0kHz", "tv"));
        setOutputs(outputs[0], outputs[1], outputs[2], outputs[3]);
        connectToSim();
        window().setCursor(1, column);

        const qsizetype mark = sim().lines().size();
        clickTest();
        // Twb:003 declares three data digits, so Twd carries four: the digits "012" with the last
        // repeated to make an even count.
        QStringList expected = {
            QStringLiteral("Twf:000"),
            QStringLiteral("Twc:380"),
            QStringLiteral("Twb:003"),
            QStringLiteral("Twr:001"),
            QStringLiteral("Twp:0:09000,013500"),
            QStringLiteral("Twp:1:00560,001120"),
            QStringLiteral("Twp:2:00560,002250"),
            QStringLiteral("Twp:3:00000,000000"),
            QStringLiteral("Twd:0122"), // an odd count repeats the last digit
            QStringLiteral("Tf:003"),
        };
        // The selection command goes out only when at least one output is ticked.
        if (!select.isEmpty())
            expected.prepend(select);
        // Tf:003 is the last command of a firing, so once it has arrived the whole list can be
        // compared.
        QVERIFY(sim().waitForCommand(QStringLiteral("Tf:003"), mark));
        QCOMPARE(sim().commands(mark), expected);
        QVERIFY(sim().waitForLine([&](const QString &line) { return line.startsWith(fired); },
                                  mark) >= 0);
        // The test fire sends Twf:000 and stores 0 in the entry, replacing the 7 set by codeRow.
        QCOMPARE(model().row(1).entry.twf, 0);
        // Firing steps the cursor down to the next row.
        QCOMPARE(window().cursorRow(), 2);
        QVERIFY(m_boxes.isEmpty());
    }

    // A row whose result names a format is fired by format: only the output selection and one Tm
    // command are sent, with no Tw lines.
    void testFireByFormat()
    {
        LearnRow row = codeRow("38.0kHz", "tv");
        row.result = "Tm:NEC32-R    d:40BF12ED";
        model().setRow(1, row);
        setOutputs(true, false, true, false);
        connectToSim();
        QSignalSpy modes(window().link(), &BoardLink::learningModeRequested);
        learningOn();
        // The spy was created after connecting, so its single signal is the board's answer to
        // learning going on.
        QTRY_VERIFY_WITH_TIMEOUT(modes.size() == 1, kLearnWaitMs); // "Analyze Mode"
        window().setCursor(1, LearnTableModel::ResultColumn);

        // Learning goes off on the panel only: no "T" for the board.
        const qsizetype mark = sim().lines().size();
        clickTest();
        QVERIFY(!window().learningOn());
        QCOMPARE(window().learningCaption(), QStringLiteral("学習 Off"));
        // The command keeps the name field from the result, replaces the space before "d:" with a
        // comma and appends ",f:3" for three frames.
        const QString command = QStringLiteral("Tm:NEC32-R   ,d:40BF12ED,f:3");
        QVERIFY(sim().waitForCommand(command, mark));
        // Exactly two commands: learning went off in the window without a "T" reaching the board.
        QCOMPARE(sim().commands(mark), (QStringList{QStringLiteral("Tp:1010"), command}));
        QVERIFY(sim().waitForLine(
                    [](const QString &line) {
                        return line ==
                               u"fire: outputs=IR1,IR3 format=NEC32-R data=40BF12ED frames=3";
                    },
                    mark) >= 0);
        QCOMPARE(window().cursorRow(), 2);
    }

    // A freshly learned row is fired raw with its own data: Twb and Twr come from the entry, and
    // Twd carries the data count rounded up to even, for example 5 digits become 6.
    void testFireOfALearnedRow()
    {
        connectToSim();
        learningOn();
        pressAndWait("press NEC32-R 00FF12ED 1000");
        const LearnEntry entry = model().row(1).entry;
        QVERIFY(entry.dataCount > 0);
        // The re-arm reaches the board before the firing starts.
        QTRY_COMPARE_WITH_TIMEOUT(sim().commands().count(QStringLiteral("A")), 2, kLearnWaitMs);

        window().setCursor(1);
        const qsizetype mark = sim().lines().size();
        clickTest();
        QVERIFY(sim().waitForCommand(QStringLiteral("Tf:003"), mark));
        const QStringList sent = sim().commands(mark);
        QCOMPARE(sent.value(0), QStringLiteral("Tp:1111"));
        QCOMPARE(sent.value(1), QStringLiteral("Twf:000"));
        QCOMPARE(sent.value(2), QStringLiteral("Twc:380"));
        QCOMPARE(sent.value(3), QStringLiteral("Twb:%1").arg(entry.dataCount, 3, 10, QChar(u'0')));
        QCOMPARE(sent.value(4), QStringLiteral("Twr:%1").arg(entry.repeat, 3, 10, QChar(u'0')));
        // Twd is the next to last command, just before Tf:003.
        const QString digits = sent.value(sent.size() - 2);
        QVERIFY(digits.startsWith(QStringLiteral("Twd:")));
        QCOMPARE(digits.size() - 4, (entry.dataCount + 1) / 2 * 2);
        QCOMPARE(sent.last(), QStringLiteral("Tf:003"));
        QVERIFY(sim().waitForLine(
                    [](const QString &line) {
                        return line.startsWith(u"fire: outputs=IR1,IR2,IR3,IR4 frames=3 code=");
                    },
                    mark) >= 0);
    }

    // Each test click fires the cursor row and steps down; on row 3, which is blank, nothing is
    // sent and the cursor stays.
    void testFireStepsDownAndStopsAtABlankRow()
    {
        model().setRow(1, codeRow("38.0kHz", "one"));
        model().setRow(2, codeRow("38.0kHz", "two"));
        connectToSim();
        window().setCursor(1);
        clickTest();
        QCOMPARE(window().cursorRow(), 2);
        clickTest();
        QCOMPARE(window().cursorRow(), 3);
        // Both firings must have reached the board before the mark, or their commands would show
        // up after it.
        QTRY_COMPARE_WITH_TIMEOUT(sim().commands().count(QStringLiteral("Tf:003")), 2,
                                  kLearnWaitMs);
        const qsizetype mark = sim().lines().size();
        clickTest();
        QCOMPARE(window().cursorRow(), 3);
        // Nothing goes out for the blank row: the next command the board sees is this marker.
        window().link()->SendCommand(QStringLiteral("Mode?"));
        QVERIFY(sim().waitForCommand(QStringLiteral("Mode?"), mark));
        QCOMPARE(sim().commands(mark), QStringList{QStringLiteral("Mode?")});
    }

    // Each row names the command after which the window is closed and the commands expected at the
    // board from the mark on; for the firing step the list is empty and the final comparison is
    // skipped.
    void closeDuringTestTransmissionWaitsForTheRun_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("sent");
        // The board never answers "Tp:", so the first wait runs its full 400 ms.
        QTest::newRow("output selection")
            << QStringLiteral("Tp:1111") << QStringList{QStringLiteral("Tp:1111")};
        QTest::newRow("carrier") << QStringLiteral("Twc:380")
                                 << QStringList{QStringLiteral("Tp:1111"),
                                                QStringLiteral("Twf:000"),
                                                QStringLiteral("Twc:380")};
        QTest::newRow("fire") << QStringLiteral("Tf:003") << QStringList();
    }

    void closeDuringTestTransmissionWaitsForTheRun()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, sent);
        // This simulator ignores Tp: and Tw commands, so every wait after them runs to its timeout
        // and leaves room for the close to arrive mid-run.
        m_sim = std::make_unique<SimProcess>(
            QStringList{QStringLiteral("--ignore"), QStringLiteral("Tp:"),
                        QStringLiteral("--ignore"), QStringLiteral("Tw")});
        model().setRow(1, codeRow("38.0kHz", "tv"));
        connectToSim();
        window().setCursor(1);
        const QString ini = window().settingsPath();
        // The settings file is removed so that its reappearance shows the ordinary close sequence
        // ran.
        QFile::remove(ini);

        // As the program runs it: the window deletes itself once it has closed.
        TfrmMain *w = m_window.release();
        w->setAttribute(Qt::WA_DeleteOnClose);
        // The QPointer turns null once the window has been deleted.
        QPointer<TfrmMain> alive(w);
        bool closedAtOnce = true;
        bool busyAtClose = false;
        connect(w->link(), &BoardLink::commandSent, this, [&](const QString &command) {
            if (command != step)
                return;
            // Delivered inside the wait that follows the command.
            QTimer::singleShot(0, this, [&] {
                // Records that the run gate was held when the close came; close returning false
                // means it was deferred rather than carried out.
                busyAtClose = w->link()->runGate().busy();
                closedAtOnce = w->close();
            });
        });
        const qsizetype mark = sim().lines().size();
        // btnTestClick returns only after the run ends; the single-shot timer fires inside one of
        // its waits, so both flags are already set here.
        w->btnTestClick();

        // The handler ran to its end with its window alive; the close came afterwards.
        QVERIFY(busyAtClose);
        QVERIFY(!closedAtOnce);
        QVERIFY(alive);
        // The window remembers the deferred close and carries it out after the run, which is when
        // the QPointer goes null.
        QVERIFY(w->closePending());
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), kLearnWaitMs);
        QVERIFY(QFile::exists(ini)); // the ordinary close sequence ran
        // The run stopped after the step the close arrived in.
        if (!sent.isEmpty()) {
            QVERIFY(sim().waitForCommand(step, mark));
            // The short pause gives any further command time to arrive, so a run that went on past
            // the step would show extra lines.
            QTest::qWait(200);
            QCOMPARE(sim().commands(mark), sent);
        }
    }

    // Only Tp: is ignored, so the run sits in its first wait while the controls are inspected and
    // every action is tried.
    void actionsAreRefusedWhileARunWaits()
    {
        m_sim = std::make_unique<SimProcess>(
            QStringList{QStringLiteral("--ignore"), QStringLiteral("Tp:")});
        model().setRow(1, codeRow("38.0kHz", "tv"));
        model().setRow(2, codeRow("38.0kHz", "two"));
        connectToSim();
        window().setCursor(1);
        // With the table marked modified, New or a disconnect could ask a question; an empty box
        // list shows none was asked.
        window().SetTableModified(true);
        QStringList disabledDuringRun;
        connect(window().link(), &BoardLink::commandSent, this, [&](const QString &command) {
            if (command != QStringLiteral("Tp:1111"))
                return;
            QTimer::singleShot(0, this, [&] {
                for (const char *name :
                     {"pnlAnalyze", "btnConnect", "btnSend", "btnTest", "btnTableWrite", "sGrid"})
                    if (!child<QWidget>(name)->isEnabled())
                        disabledDuringRun << QString::fromLatin1(name);
                for (const char *name : {"mmCleate", "mmFileOpen", "mmFileTcp", "mmQMX5update"})
                    if (!child<QAction>(name)->isEnabled())
                        disabledDuringRun << QString::fromLatin1(name);
                // Handlers called anyway do nothing: no learning, no second run, no
                // disconnect, no question about the table, no row moved.
                window().pnlAnalyzeClick();
                window().btnTestClick();
                window().btnConnectClick();
                window().mmCleateClick();
                window().ppNewlineClick();
                window().btnSendClick();
            });
        });
        const qsizetype mark = sim().lines().size();
        window().btnTestClick();

        // Ten is all six widgets plus all four actions listed above.
        QCOMPARE(disabledDuringRun.size(), 10);
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(!window().learningOn());
        QVERIFY(window().link()->TcpConnected());
        // Row 2 still holds its own comment, so nothing shifted it during the run.
        QCOMPARE(model().row(2).comments, std::string("two"));
        QVERIFY(sim().waitForCommand(QStringLiteral("Tf:003"), mark));
        // A single output selection shows the second btnTestClick did not start another run.
        QCOMPARE(sim().commands(mark).count(QStringLiteral("Tp:1111")), 1);
        QVERIFY(!sim().commands(mark).contains(QStringLiteral("A")));
        // Everything is available again once the run is over.
        for (const char *name : {"pnlAnalyze", "btnConnect", "btnSend", "btnTest", "sGrid"})
            QVERIFY2(child<QWidget>(name)->isEnabled(), name);
        QVERIFY(child<QAction>("mmFileOpen")->isEnabled());
    }

    // The test fire turns learning off in the window without telling the board, so the board stays
    // in analyse mode and its next capture must not reach the table.
    void captureAfterTestFireSwitchedLearningOffIsNotStored()
    {
        model().setRow(1, codeRow("38.0kHz", "tv"));
        connectToSim();
        QSignalSpy modes(window().link(), &BoardLink::learningModeRequested);
        learningOn(); // Cursor Auto takes the cursor to row 2, the first blank one
        // The board's "Analyze Mode" answer is in before the test fire switches learning off.
        QTRY_VERIFY_WITH_TIMEOUT(modes.size() == 1, kLearnWaitMs);
        window().setCursor(1);
        const qsizetype mark = sim().lines().size();
        clickTest();
        QVERIFY(sim().waitForCommand(QStringLiteral("Tf:003"), mark));
        QVERIFY(!window().learningOn());
        // The fire started from row 1 and stepped down to row 2.
        QCOMPARE(window().cursorRow(), 2);

        // The board is still in analyse mode and reports a capture; with learning off it
        // goes to the log, not into the table.
        sim().control("press NEC32-R 00FF12ED 1000");
        // "Ave." in the log shows the capture report was received and handled.
        QTRY_VERIFY_WITH_TIMEOUT(logLines().join(u'\n').contains(QStringLiteral("Ave.")),
                                 kLearnWaitMs);
        QVERIFY(model().row(2).isBlank());
        QCOMPARE(window().cursorRow(), 2);
        QCOMPARE(m_chimes, 0);
        QVERIFY(m_boxes.isEmpty());
    }

    // The board's "Trans Mode" after a capture arrives in the same read as the "Ave." line:
    // it is routed while the learn's box is up, not held back until the box closes.
    void transModeInTheReadOfTheLearnIsRoutedWhileItsBoxIsUp()
    {
        // The fake board controls exactly what arrives in each read, which the simulator process
        // does not.
        FakeBoard board;
        QVERIFY(board.listening());
        window().settings().tcp.Host = "127.0.0.1";
        window().settings().tcp.Port = board.port();
        window().link()->SetTcpConnection(true);
        QVERIFY(board.waitForClient());
        QTRY_VERIFY_WITH_TIMEOUT(window().link()->TcpConnected(), kLearnWaitMs);
        clickPanel();
        QVERIFY(window().learningOn());
        QCOMPARE(window().learningCaption(), QStringLiteral("学習 On"));
        QSignalSpy waves(window().link(), &BoardLink::waveReport);
        // Five pulse lines, the same pulses as the short-capture test; waiting for all five wave
        // reports puts the capture in the window before the closing lines are sent.
        board.send("[000]:09000,013500\r\n[001]:00560,001120\r\n[002]:00560,002250\r\n"
                   "[003]:00560,001120\r\n[004]:00560,040000\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(waves.size(), 5, kLearnWaitMs);

        QString captionDuringBox;
        // This answerer keeps the box up for as long as 3 s, spinning the event loop until the
        // caption turns Off, then records the caption it saw.
        ui::setMessageAnswerer([&](const ui::MessageRequest &request) {
            m_boxes.append(request);
            (void)QTest::qWaitFor(
                [&] { return window().learningCaption() == QStringLiteral("学習 Off"); }, 3000);
            captionDuringBox = window().learningCaption();
            return QMessageBox::Ok;
        });
        // Both lines go out in one write, so they arrive in the same read.
        board.send("Ave. Freq: 38.0kHz\r\nTrans Mode\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, kLearnWaitMs);
        QCOMPARE(
            m_boxes.at(0).text,
            QStringLiteral("学習の信頼性が低いです。リモコンのボタンを１秒以上押して下さい。"));
        QCOMPARE(captionDuringBox, QStringLiteral("学習 Off"));
        // The capture is still stored despite the warning.
        QCOMPARE(model().row(1).carry, std::string("38.0kHz"));
    }

    // While the first learn's box is up, a second press arrives and the board is put into transmit
    // mode; the press must be refused because the first result is not settled, and the mode change
    // must still reach the window.
    void boxOfALearnHoldsBackNeitherTheLinkNorANewLearn()
    {
        connectToSim();
        learningOn();
        QString captionDuringBox;
        bool secondIgnored = false;
        ui::setMessageAnswerer([&](const ui::MessageRequest &request) {
            m_boxes.append(request);
            // Only the first box runs this sequence; any later box would just be answered Ok.
            if (m_boxes.size() == 1) {
                // While the completion box is up, a second press arrives and the board
                // switches to transmit mode.
                sim().control("press NEC32-R 40BF12ED 1000");
                secondIgnored = QTest::qWaitFor(
                    [&] { return logLines().join(u'\n').contains(kNotConfirmed); }, kLearnWaitMs);
                // Sending "T" over the link makes the board report transmit mode, which has to be
                // routed while the box is still waiting.
                window().link()->SendCommand(QStringLiteral("T"));
                (void)QTest::qWaitFor(
                    [&] { return window().learningCaption() == QStringLiteral("学習 Off"); },
                    kLearnWaitMs);
                captionDuringBox = window().learningCaption();
            }
            return QMessageBox::Ok;
        });
        pressAndWait("press NEC32-R 00FF12ED 1000");
        QVERIFY(secondIgnored);
        QCOMPARE(captionDuringBox, QStringLiteral("学習 Off"));
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(model().row(1).result.starts_with("Tm:NEC32-R "), model().row(1).result.c_str());
        // Row 2 stays blank: the second press was not stored after the box closed.
        QVERIFY(model().row(2).isBlank());
    }
};

// QTEST_MAIN creates the application and runs the test slots; the .moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestGuiLearn)
#include "test_gui_learn.moc"
