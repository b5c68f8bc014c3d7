#include "fault_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using qmx::sim::Action;
using qmx::sim::Actions;
using qmx::sim::FaultOptions;
using qmx::sim::FaultPlan;

Action send(std::string text)
{
    return Action{Action::Kind::Send, std::move(text), 0};
}

std::string sent(const Actions &actions)
{
    std::string bytes;
    for (const Action &action : actions)
        if (action.kind == Action::Kind::Send)
            bytes += action.text;
    return bytes;
}

bool closes(const Actions &actions)
{
    return std::any_of(actions.begin(), actions.end(),
                       [](const Action &a) { return a.kind == Action::Kind::Close; });
}

// A cut answer keeps the first half of its bytes (at least one) and its pauses, drops the
// board's own close, and adds one only for a hang-up; other commands pass untouched.
TEST(FaultPlan, CutAnswersKeepTheFirstHalfAndHangUpOnlyWhenTold)
{
    FaultOptions options;
    options.cutReplyPrefixes = {"Ver"};
    options.cutHangUpPrefixes = {"Tr"};
    const FaultPlan plan(options);
    const Actions answer{send("abcd\r\n"), Action{Action::Kind::Pause, {}, 5}, send("efgh\r\n"),
                         Action{Action::Kind::Close, {}, 0}};
    std::string report;

    const Actions cut = plan.reshapeAnswer("Ver", answer, &report);
    EXPECT_EQ(sent(cut), "abcd\r\n");
    EXPECT_EQ(cut.size(), 2u) << "the send and the pause before the cut";
    EXPECT_FALSE(closes(cut));
    EXPECT_EQ(report, "fault: answer to Ver cut after 6 of 12 bytes");

    const Actions hungUp = plan.reshapeAnswer("Tr:1", {send("x")}, &report);
    EXPECT_EQ(sent(hungUp), "x");
    EXPECT_TRUE(closes(hungUp));
    EXPECT_EQ(report, "fault: answer to Tr:1 cut after 1 of 1 bytes, then the connection is "
                      "closed");

    EXPECT_EQ(sent(plan.reshapeAnswer("Mode?", answer, &report)), "abcd\r\nefgh\r\n");
    EXPECT_TRUE(report.empty());
}

TEST(FaultPlan, LongAnswerIsOneRunWithoutLineEnd)
{
    FaultOptions options;
    options.longAnswerPrefixes = {"Ver"};
    const FaultPlan plan(options);
    std::string report;
    const Actions out = plan.reshapeAnswer("Ver", {send("a\r\n"), send("b\r\n")}, &report);
    const std::string bytes = sent(out);
    EXPECT_EQ(bytes.size(), size_t(FaultPlan::kLongAnswerChars));
    EXPECT_EQ(bytes.substr(0, 12), "00000.00006.");
    EXPECT_EQ(bytes.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(report, "fault: answer to Ver is 10000 characters without line end");
}

TEST(FaultPlan, IgnoredPrefixesAddUpAndAnEmptyOneClearsThem)
{
    FaultPlan plan(FaultOptions{});
    EXPECT_FALSE(plan.ignores("Ver"));
    plan.ignore("Ve");
    plan.ignore("Tw");
    EXPECT_TRUE(plan.ignores("Ver"));
    EXPECT_TRUE(plan.ignores("Twf:001"));
    EXPECT_FALSE(plan.ignores("Mode?"));
    plan.ignore("");
    EXPECT_FALSE(plan.ignores("Ver"));
}

TEST(FaultPlan, DropsCountCommandsAndNeverWithoutACount)
{
    EXPECT_FALSE(FaultPlan(FaultOptions{}).dropsAfter(1));
    FaultOptions options;
    options.dropAfter = 3;
    const FaultPlan plan(options);
    EXPECT_FALSE(plan.dropsAfter(2));
    EXPECT_TRUE(plan.dropsAfter(3));
}

// A burst is a line of its own: no CR or LF inside, CR LF at its end, nothing a board line
// begins with; the same seed gives the same bursts, and no noise gives none.
TEST(FaultPlan, NoiseBurstsAreSeededLinesOfTheirOwn)
{
    EXPECT_TRUE(FaultPlan(FaultOptions{}).noiseBurst().empty());
    FaultOptions options;
    options.noise = true;
    options.noiseSeed = 7;
    FaultPlan first(options);
    FaultPlan second(options);
    for (int i = 0; i < 200; ++i) {
        const std::string burst = first.noiseBurst();
        ASSERT_EQ(burst, second.noiseBurst());
        ASSERT_GE(burst.size(), 3u);
        ASSERT_LE(burst.size(), 18u);
        ASSERT_EQ(burst.substr(burst.size() - 2), "\r\n");
        const std::string body = burst.substr(0, burst.size() - 2);
        ASSERT_EQ(body.find_first_of("\r\n"), std::string::npos) << body;
        ASSERT_FALSE(body[0] == '[' || (body[0] >= 'A' && body[0] <= 'Z')) << body;
    }
}

} // namespace
