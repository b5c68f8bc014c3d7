// The chime's reaction to failures of the sound system, through an outlet that fails on cue.
#include "chime.h"

#include <QTemporaryDir>

#include <canberra.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

using qmx::Chime;
using Status = Chime::SoundStatus;

namespace {

/// What the fake outlet answers, call by call (Ok once the list is used up), and what it saw.
struct Script
{
    std::deque<Status> opens;
    std::deque<Status> plays;
    int opened = 0;
    int played = 0;
    int closed = 0;
};

class ScriptedOutlet : public Chime::Outlet
{
public:
    explicit ScriptedOutlet(Script &script) : m_script(script) {}
    Status open() override
    {
        ++m_script.opened;
        return next(m_script.opens);
    }
    Status play(const QString &) override
    {
        ++m_script.played;
        return next(m_script.plays);
    }
    void close() override { ++m_script.closed; }

private:
    static Status next(std::deque<Status> &answers)
    {
        if (answers.empty())
            return Status::Ok;
        const Status s = answers.front();
        answers.pop_front();
        return s;
    }
    Script &m_script;
};

} // namespace

TEST(Chime, OnlyTheLackOfADeviceSilencesLaterChimes)
{
    struct Case
    {
        const char *what;
        std::deque<Status> opens;
        std::deque<Status> plays;
        int opened, played, closed;
        bool silenced;
    };
    // Three chimes each.
    const Case cases[] = {
        {"all good", {}, {}, 1, 3, 0, false},
        {"one play fails", {}, {Status::Failed}, 1, 3, 0, false},
        {"every play fails", {}, {Status::Failed, Status::Failed, Status::Failed}, 1, 3, 0, false},
        {"connection lost", {}, {Status::Lost}, 2, 3, 1, false},
        {"opening fails once", {Status::Failed}, {}, 2, 2, 0, false},
        {"no device when opening", {Status::NoDevice}, {}, 1, 0, 0, true},
        {"no device when playing", {}, {Status::NoDevice}, 1, 1, 1, true},
        {"no device after a reconnection",
         {Status::Ok, Status::NoDevice},
         {Status::Lost},
         2,
         1,
         1,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script script{c.opens, c.plays};
        QTemporaryDir programDir;
        Chime chime(programDir.path());
        chime.setOutletProbe([] { return true; });
        chime.setOutlet(std::make_unique<ScriptedOutlet>(script));
        for (int i = 0; i < 3; ++i)
            chime.play();
        EXPECT_EQ(script.opened, c.opened);
        EXPECT_EQ(script.played, c.played);
        EXPECT_EQ(script.closed, c.closed);
        EXPECT_EQ(chime.silenced(), c.silenced);
    }
}

TEST(Chime, NoSoundOutletMeansNothingIsOpened)
{
    Script script;
    QTemporaryDir programDir;
    Chime chime(programDir.path());
    int probes = 0;
    chime.setOutletProbe([&probes] {
        ++probes;
        return false;
    });
    chime.setOutlet(std::make_unique<ScriptedOutlet>(script));
    chime.play();
    chime.play();
    EXPECT_TRUE(chime.silenced());
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(script.opened, 0);
    EXPECT_EQ(script.played, 0);
}

TEST(Chime, SoundLibraryStatusesThatSilenceAndThatReconnect)
{
    struct Case
    {
        int code;
        Status status;
    };
    const Case cases[] = {
        {CA_SUCCESS, Status::Ok},
        {CA_ERROR_NODRIVER, Status::NoDevice},
        {CA_ERROR_NOTFOUND, Status::Failed}, // no such file or theme sound
        {CA_ERROR_CORRUPT, Status::Failed},  // a damaged chimes.wav
        {CA_ERROR_IO, Status::Failed},
        {CA_ERROR_DISABLED, Status::Failed},   // sounds switched off for now
        {CA_ERROR_NOTAVAILABLE, Status::Lost}, // device busy, server away
        {CA_ERROR_DISCONNECTED, Status::Lost},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Chime::statusOf(c.code), c.status) << c.code;
}
