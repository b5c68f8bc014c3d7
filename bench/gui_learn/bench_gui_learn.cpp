// One capture at the board's limit (999 pulse lines and the "Ave." line), timed from its first
// byte to the filled table row:
// - Window: the bytes go over a loopback TCP connection into the window's link, which cuts and
//   routes them; the window takes them in with the waveform panel attached as the capture's
//   observer, fills the row through the grid's model, chimes (counted) and re-arms. With
//   paint=1 the time runs on until the pending repaints of the picture and grid are done.
// - Core: the same lines into `LearnSession` directly (with and without cutting the bytes).

#include "Q_main.h"
#include "board_link.h"
#include "dialogs/message_box.h"
#include "ir_generator.h"
#include "learn_intake.h"
#include "learn_table_model.h"
#include "tcp_lines.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

/// An NEC press held long enough for the board to report its limit of 999 pulses.
std::vector<std::string> captureLines()
{
    qmx::irgen::PressSpec request;
    request.protocol = "NEC32-A";
    request.data = {0x00, 0xFF, 0x12, 0xED};
    request.holdMs = 5000;
    const qmx::irgen::RenderResult render = qmx::irgen::renderPress(request);
    return qmx::irgen::reportLines(render.pairs, render.carrierTenthKHz);
}

QByteArray captureBytes(const std::vector<std::string> &lines)
{
    QByteArray bytes;
    for (const std::string &line : lines)
        bytes += QByteArray::fromStdString(line) + "\r\n";
    return bytes;
}

void BM_CoreLines(benchmark::State &state)
{
    const std::vector<std::string> lines = captureLines();
    auto table = std::make_unique<qmx::LearnTable>();
    for (auto _ : state) {
        qmx::LearnSession session;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            session.TakeWaveReport(lines[i]);
        qmx::LearnOutcome out = session.TakeLearnReport(lines.back(), *table, {1, true, false});
        benchmark::DoNotOptimize(out);
    }
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_CoreLines)->Unit(benchmark::kMicrosecond);

void BM_CoreBytes(benchmark::State &state)
{
    const QByteArray bytes = captureBytes(captureLines());
    auto table = std::make_unique<qmx::LearnTable>();
    for (auto _ : state) {
        qmx::TcpLineAssembler assembler;
        qmx::LearnSession session;
        for (const std::string &line : assembler.feed(
                 std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) {
            if (line.starts_with('['))
                session.TakeWaveReport(line);
            else if (line.starts_with("Ave."))
                benchmark::DoNotOptimize(session.TakeLearnReport(line, *table, {1, true, false}));
        }
    }
}
BENCHMARK(BM_CoreBytes)->Unit(benchmark::kMicrosecond);

/// The window connected to a loopback server that plays the board.
class WindowRig
{
public:
    WindowRig()
    {
        qmx::ui::setMessageAnswerer(
            [](const qmx::ui::MessageRequest &) { return QMessageBox::Ok; });
        m_server.listen(QHostAddress::LocalHost, 0);
        m_window = std::make_unique<qmx::TfrmMain>(m_dir.filePath(QStringLiteral("bench.ini")));
        m_window->setChimeHook([] {});
        m_window->findChild<QCheckBox *>(QStringLiteral("ckLearningMsg"))->setChecked(false);
        m_window->resize(1000, 700);
        m_window->show();
        m_window->settings().tcp.Host = "127.0.0.1";
        m_window->settings().tcp.Port = m_server.serverPort();
        m_window->link()->SetTcpConnection(true);
        while (!m_board || !m_window->link()->TcpConnected()) {
            if (!m_board && m_server.waitForNewConnection(5000))
                m_board = m_server.nextPendingConnection();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // The board's analyse mode, as "Analyze Mode" would set it: rows fill only then.
        m_window->SetLearningMode(true);
        settle();
    }
    ~WindowRig() { qmx::ui::setMessageAnswerer({}); }

    qmx::TfrmMain &window() { return *m_window; }

    /// Row 1 blank and under the cursor, nothing pending anywhere.
    void prepare()
    {
        m_window->tableModel()->ClearLearnRow(1);
        m_window->setCursor(1);
        settle();
    }

    /// Seconds from the first byte written to the filled row (and, with `paint`, until the
    /// repaints it caused are done).
    double learn(const QByteArray &bytes, bool paint)
    {
        Clock::time_point filled{};
        QEventLoop loop;
        const auto connection =
            QObject::connect(m_window->tableModel(), &QAbstractItemModel::dataChanged, &loop, [&] {
                if (filled == Clock::time_point{} &&
                    !m_window->tableModel()->row(1).carry.empty()) {
                    filled = Clock::now();
                    loop.quit();
                }
            });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        const Clock::time_point start = Clock::now();
        m_board->write(bytes);
        m_board->flush();
        loop.exec();
        QObject::disconnect(connection);
        if (filled == Clock::time_point{})
            return -1;
        if (paint) {
            QCoreApplication::processEvents();
            filled = Clock::now();
        }
        return std::chrono::duration<double>(filled - start).count();
    }

private:
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (m_board)
            m_board->readAll(); // the greeting and the re-arm commands
    }

    QTemporaryDir m_dir;
    QTcpServer m_server;
    QTcpSocket *m_board = nullptr;
    std::unique_ptr<qmx::TfrmMain> m_window;
};

void BM_Window(benchmark::State &state)
{
    const bool paint = state.range(0) != 0;
    const QByteArray bytes = captureBytes(captureLines());
    WindowRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.prepare();
        state.ResumeTiming();
        const double seconds = rig.learn(bytes, paint);
        if (seconds < 0) {
            state.SkipWithError("the row was not filled");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Window)->ArgName("paint")->Arg(0)->Arg(1)->UseManualTime()->Unit(
    benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
