#include "command_line.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using qmx::pickLogReport;

TEST(CommandHistory, KeepsEachTextOnceComparedExactly)
{
    const std::vector<std::u16string> history = {u"Ver", u"Version"};
    EXPECT_FALSE(qmx::joinsHistory(history, u"Version"));
    // Case and a trailing blank make another command.
    EXPECT_TRUE(qmx::joinsHistory(history, u"version"));
    EXPECT_TRUE(qmx::joinsHistory(history, u"Version "));
    EXPECT_TRUE(qmx::joinsHistory({}, u"Mode?"));
}

struct PickCase
{
    const char *name;
    std::u16string line;
    size_t column;
    size_t start, end, markEnd;
};

void PrintTo(const PickCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogReportPick : public testing::TestWithParam<PickCase>
{
};

TEST_P(LogReportPick, FindsTheClickedWordWithinTheLine)
{
    const PickCase &c = GetParam();
    const qmx::LogReportPick pick = pickLogReport(c.line, c.column);
    EXPECT_EQ(pick.start, c.start);
    EXPECT_EQ(pick.end, c.end);
    EXPECT_EQ(pick.markEnd, c.markEnd);
}

const std::u16string kLong = u"x " + std::u16string(300, u'm');

INSTANTIATE_TEST_SUITE_P(
    Cases, LogReportPick,
    testing::Values(
        PickCase{"wholeLine", u"m:12,d:34,f:56,", 3, 0, 15, 10},
        PickCase{"atTheStart", u"m:12,d:34,f:56,", 0, 0, 15, 10},
        // Everything after the word's start belongs to the text, blanks included.
        PickCase{"secondWord", u"OK m:12 d:3", 5, 3, 11, 11},
        PickCase{"shortLine", u"m:1", 2, 0, 3, 3},
        PickCase{"tab", u"a\tm:12,d:34,f:56", 4, 2, 16, 12},
        // A Japanese line's blank is the ideographic space; a non-breaking space ends a word too.
        PickCase{"ideographicSpace", u"受信\u3000m:12,d:34,f:56", 5, 3, 17, 13},
        PickCase{"noBreakSpace", u"OK\u00a0m:1", 4, 3, 6, 6},
        // Commas, colons and Japanese letters are part of the word.
        PickCase{"noBlank", u"結果:m:1", 5, 0, 6, 6}, PickCase{"longLine", kLong, 10, 2, 202, 12},
        PickCase{"pastTheEnd", u"ab cd", 9, 3, 5, 5}, PickCase{"emptyLine", u"", 0, 0, 0, 0}),
    [](const testing::TestParamInfo<PickCase> &param) { return std::string(param.param.name); });

} // namespace
