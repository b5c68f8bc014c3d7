#include "test_transmission.h"
#include "board_link.h"
#include "fake_board.h"
#include "fire_steps.h"
#include "run_gate.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qmx;

namespace {

LearnRow filledRow()
{
    LearnRow row;
    row.carry = "38.0kHz";
    row.frames = "1";
    row.result = "NEC32";
    row.entry.carrier = 380;
    row.entry.dataCount = 2;
    row.entry.hiWidth[0] = 560;
    row.entry.wiWidth[0] = 1690;
    return row;
}

} // namespace

// The run as the window starts it: what goes out, and what it reports when it cannot start.
class TestTransmissionRun : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_board = std::make_unique<FakeBoard>();
        QVERIFY(m_board->listening());
        m_settings.tcp.Host = "127.0.0.1";
        m_settings.tcp.Port = m_board->port();
        m_link = std::make_unique<BoardLink>(m_settings);
    }
    void cleanup()
    {
        m_link.reset();
        m_board.reset();
    }

    void firesTheRowsStepsInOrder()
    {
        connect();
        QSignalSpy sent(m_link.get(), &BoardLink::commandSent);
        TestTransmission run(*m_link);
        const std::array<bool, 4> outputs = {true, false, true, false};
        const TransmissionOutcome outcome = run.run(filledRow(), false, outputs);

        const std::vector<FireStep> steps = testFireSteps(filledRow(), false, outputs);
        QCOMPARE(outcome.result, TransmissionOutcome::Result::Fired);
        QCOMPARE(outcome.commandsSent, int(steps.size()));
        QCOMPARE(sent.size(), qsizetype(steps.size()));
        for (size_t i = 0; i < steps.size(); ++i)
            QCOMPARE(sent.at(qsizetype(i)).at(0).toString(),
                     QString::fromStdString(steps[i].command));
        QVERIFY(!m_link->runGate().busy());
    }

    void sendsNothingWhenItCannotStart()
    {
        TestTransmission run(*m_link);
        const std::array<bool, 4> outputs = {true, true, true, true};
        QCOMPARE(run.run(filledRow(), false, outputs).result,
                 TransmissionOutcome::Result::NotConnected);

        connect();
        QSignalSpy sent(m_link.get(), &BoardLink::commandSent);
        QCOMPARE(run.run(LearnRow{}, false, outputs).result,
                 TransmissionOutcome::Result::NothingToFire);
        {
            RunScope other(m_link->runGate());
            QVERIFY(other.entered());
            QCOMPARE(run.run(filledRow(), false, outputs).result,
                     TransmissionOutcome::Result::Busy);
        }
        QCOMPARE(sent.size(), 0);
    }

private:
    void connect()
    {
        QVERIFY(m_link->SetTcpConnection(true));
        QVERIFY(m_board->waitForClient());
        QTRY_VERIFY(m_link->TcpConnected());
    }

    Settings m_settings;
    std::unique_ptr<FakeBoard> m_board;
    std::unique_ptr<BoardLink> m_link;
};

QTEST_GUILESS_MAIN(TestTransmissionRun)
#include "test_transmission.moc"
