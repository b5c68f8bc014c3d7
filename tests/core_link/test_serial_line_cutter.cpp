#include "serial_line_cutter.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(SerialLineCutter, DelimiterCodes)
{
    EXPECT_EQ(qmx::recvDelimiterCode("ETX"), 1);
    EXPECT_EQ(qmx::recvDelimiterCode("CR"), 2);
    EXPECT_EQ(qmx::recvDelimiterCode("LF"), 3);
    EXPECT_EQ(qmx::recvDelimiterCode("CRLF"), 4);
    EXPECT_EQ(qmx::recvDelimiterCode("無し"), 0);
    EXPECT_EQ(qmx::recvDelimiterCode("crlf"), 0);
}

TEST(SerialLineCutter, CutsAtDelimiter)
{
    struct Case
    {
        int code;
        std::string bytes;
        Lines lines;
        std::string pending;
    };
    const Case cases[] = {
        {4, "OK\r\n", {"OK"}, ""},
        {4, "\r\n", {" "}, ""},
        {4, "A\nB\r\n", {"A\nB"}, ""},
        {4, "\n", {}, "\n"},
        {2, "OK\r\n", {"OK\r"}, "\n"},
        {3, "OK\r\n", {"OK\r\n"}, ""},
        {1, "\x02Ver\x03Z", {"\x02Ver\x03"}, "Z"},
        {0, "OK\r\n", {}, "OK\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        qmx::SerialLineCutter cutter(c.code, 100);
        EXPECT_EQ(cutter.step(c.bytes, 1000), c.lines);
        EXPECT_EQ(cutter.pending(), c.pending);
    }
}

TEST(SerialLineCutter, PartialLineIsFlushedOnlyAfterTheTimeOut)
{
    qmx::SerialLineCutter cutter(2, 100);
    EXPECT_EQ(cutter.step("OK\r\n", 1000), Lines{"OK\r"});
    EXPECT_EQ(cutter.step("", 1100), Lines{}); // exactly the time-out: not yet
    EXPECT_EQ(cutter.step("", 1101), Lines{"\n"});
    EXPECT_EQ(cutter.step("", 5000), Lines{});
}

TEST(SerialLineCutter, TimeOutAcrossTickWrapAround)
{
    qmx::SerialLineCutter cutter(0, 100);
    EXPECT_EQ(cutter.step("AB", 0xFFFFFFF0u), Lines{});
    EXPECT_EQ(cutter.step("", 0x00000050u), Lines{});     // 96 ms later
    EXPECT_EQ(cutter.step("", 0x00000060u), Lines{"AB"}); // 112 ms later
}

TEST(SerialLineCutter, FiveThousandBytesWithoutDelimiter)
{
    qmx::SerialLineCutter cutter(0, 100);
    const std::string burst(5000, 'x');
    const Lines first = cutter.step(burst, 10);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), 4097u);
    EXPECT_EQ(cutter.step("", 50), Lines{});
    const Lines rest = cutter.step("", 111);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], std::string(903, 'x'));
}

TEST(SerialLineCutter, NewBytesRestartTheTimeOut)
{
    qmx::SerialLineCutter cutter(0, 100);
    cutter.step("A", 0);
    cutter.step("B", 90);
    EXPECT_EQ(cutter.step("", 150), Lines{});
    EXPECT_EQ(cutter.step("", 191), Lines{"AB"});
}

} // namespace
