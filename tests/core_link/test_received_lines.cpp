#include "com_lines.h"
#include "memo_log.h"
#include "tcp_lines.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using qmx::LineAction;
using qmx::LineRoute;
using Lines = std::vector<std::string>;

TEST(TcpLines, AssemblesPerByteRules)
{
    struct Case
    {
        const char *name;
        std::string bytes;
        Lines lines;
        std::string pending;
    };
    const Case cases[] = {
        {"OK CR LF", "OK\r\n", {"OK"}, ""},
        {"CR LF alone is one space", "\r\n", {" "}, ""},
        {"lone LF after a line does nothing", "OK\r\n\n", {"OK"}, ""},
        {"STX/ETX", "\x02Ver 1.0\x03", {"<STX>Ver 1.0<ETX>"}, ""},
        {"control byte ends the line", "ABC\x06", {"ABC 06h"}, ""},
        {"high byte ends the line", std::string("A\x82\xA0"), {"A 82h", " A0h"}, ""},
        {"0x7F is a character", "A\x7F\r\n", {"A\x7F"}, ""},
        {"CR on text waits for LF", "AB\rCD\n", {"ABCD"}, ""},
        {"unfinished text is kept", "OK\r\nVer", {"OK"}, "Ver"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qmx::TcpLineAssembler assembler;
        EXPECT_EQ(assembler.feed(c.bytes), c.lines);
        EXPECT_EQ(assembler.pending(), c.pending);
    }
}

TEST(TcpLines, LongLineIsCutAt256Characters)
{
    qmx::TcpLineAssembler assembler;
    const std::string text(300, 'x');
    const Lines lines = assembler.feed(text + "\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(256, 'x'));
    EXPECT_EQ(lines[1], std::string(44, 'x'));

    // STX noise counts too: its text form may pass 256 by at most its own length.
    const Lines stx = assembler.feed(std::string(100, '\x02'));
    ASSERT_EQ(stx.size(), 1u);
    EXPECT_EQ(stx[0].size(), 260u);
    EXPECT_EQ(assembler.pending().size(), 48u * 5);
}

TEST(TcpLines, LineSplitAcrossReadsIsContinued)
{
    qmx::TcpLineAssembler assembler;
    EXPECT_EQ(assembler.feed("Ave.Carrier=3"), Lines{});
    EXPECT_EQ(assembler.feed("80\r"), Lines{});
    EXPECT_EQ(assembler.feed("\nTrans"), Lines{"Ave.Carrier=380"});
    EXPECT_EQ(assembler.feed(" Mode\r\n"), Lines{"Trans Mode"});
    assembler.feed("half");
    assembler.reset();
    EXPECT_EQ(assembler.feed("\r\n"), Lines{" "});
}

TEST(TcpLines, RoutingByRegistrationState)
{
    struct Case
    {
        const char *line;
        int state;
        LineRoute route;
    };
    const Case cases[] = {
        {"OK", 0, {true, LineAction::LogWithLimit}},
        {"[0001] 00560 001120", 0, {true, LineAction::WaveReport}},
        {"Ave.Carrier", 0, {true, LineAction::LearnReport}},
        {"Trans Mode", 0, {true, LineAction::LearningOff}},
        {"Trans Mode and more", 0, {true, LineAction::LearningOff}},
        {"Analyze Mode", 0, {true, LineAction::LearningOn}},
        {"<STX>Ave.Carrier<ETX>", 0, {true, LineAction::LogWithLimit}},
        {"[0001] 00560 001120", 1, {false, LineAction::LogWithoutLimit}},
        {"Trans Mode", 1, {false, LineAction::LogWithoutLimit}},
        {">KZN:on", 1, {true, LineAction::LogWithoutLimit}},
        {"FLASH Sector:7 ... Erased", 1, {true, LineAction::LogWithoutLimit}},
        {"-- Flash Erase Complete --", 1, {true, LineAction::LogWithoutLimit}},
        {"Tws:001", 1, {false, LineAction::LogWithoutLimit}},
        {"Tws:001 OK", 2, {true, LineAction::LogWithoutLimit}},
        {"Twl:01", 2, {true, LineAction::LogWithoutLimit}},
        {"Twx:01", 2, {false, LineAction::LogWithoutLimit}},
        {" Tws:001", 2, {false, LineAction::LogWithoutLimit}},
        {"KZN:on", 2, {false, LineAction::LogWithoutLimit}},
        {"Ave.Carrier", 2, {false, LineAction::LogWithoutLimit}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.line) + " state " + std::to_string(c.state));
        EXPECT_EQ(qmx::RouteTcpLine(c.line, c.state), c.route);
    }
}

TEST(ComLines, RendersControlRunsAndCodePage932)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"\x02"
         "AB\x03",
         " 02h AB 03h"},
        {"OK\r\n", "OK 0Dh 0Ah"},
        {"\x7F\x01Z", " 7Fh 01h Z"},
        {"", ""},
        {"\xB1\x82\xA0", "ｱあ"},
        {"\x02\x82\xA0\x03", " 02h あ 03h"},
        {"Trans Mode\r", "Trans Mode 0Dh"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qmx::RenderComLine(c.bytes), c.text);
}

TEST(ComLines, RoutingWholeLineMatchesAndReplyFlag)
{
    struct Case
    {
        const char *line;
        bool learningOn;
        bool cursorAuto;
        int state;
        LineRoute route;
    };
    const Case cases[] = {
        {"[0001] 00560 001120", false, false, 0, {true, LineAction::WaveReport}},
        {"Ave.Carrier", false, false, 0, {true, LineAction::LearnReport}},
        {"Trans Mode", true, true, 0, {true, LineAction::AdvanceAfterLearn}},
        {"Trans Mode", true, false, 0, {true, LineAction::LearningOff}},
        {"Trans Mode", false, true, 0, {true, LineAction::LearningOff}},
        {"Trans Mode and more", false, false, 0, {true, LineAction::LogWithLimit}},
        {"Trans Mode 0Dh", true, true, 0, {true, LineAction::LogWithLimit}},
        {"Analyze Mode", false, false, 0, {true, LineAction::LearningOn}},
        {"Analyze Mode!", false, false, 0, {true, LineAction::LogWithLimit}},
        {"KZN:on", false, false, 1, {true, LineAction::LogWithLimit}},
        {"Version 1.0", false, false, 1, {false, LineAction::LogWithLimit}},
        {"Tws:005", false, false, 2, {true, LineAction::LogWithLimit}},
        {"Flash Erase Complete", false, false, 2, {false, LineAction::LogWithLimit}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.line) + " state " + std::to_string(c.state));
        EXPECT_EQ(qmx::RouteComLine(c.line, c.learningOn, c.cursorAuto, c.state), c.route);
    }
}

TEST(StoreAnswer, FoundWhereverTheLineCutLeavesIt)
{
    struct Case
    {
        const char *name;
        std::string line;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {"TCP, or serial cut at CR LF", "Tws:001 Stored", "Tws:001 Stored"},
        {"serial cut at CR", " 0Ah Tws:001 Stored 0Dh", "Tws:001 Stored"},
        {"serial cut at LF", "Tws:001 Stored 0Dh 0Ah", "Tws:001 Stored"},
        {"a row's answers in one line",
         "Twf:000 0Dh 0Ah Twc:380 0Dh 0Ah Twd:0101 0Dh 0Ah Tws:001 Stored 0Dh 0Ah",
         "Tws:001 Stored"},
        {"board ending lines in CR alone", "Twd:0101 0Dh Tws:001 Stored 0Dh", "Tws:001 Stored"},
        {"its own error", "Twd:01 0Dh 0Ah Tws:001 error: no code loaded 0Dh",
         "Tws:001 error: no code loaded"},
        {"an earlier command's error is not its own",
         "Twp: error: expected K:HHHHH,WWWWWW 0Dh 0Ah Tws:001 Stored", "Tws:001 Stored"},
        {"only the row's load answers", "Twf:000 0Dh 0Ah Twc:380 0Dh 0Ah Twd:0101 0Dh 0Ah",
         std::nullopt},
        {"another row's answer", " 0Ah Tws:002 Stored 0Dh", std::nullopt},
        {"a longer number", "Tws:0012 Stored", std::nullopt},
        {"inside a word", "XTws:001 Stored", std::nullopt},
        {"the second of two", "Tws:0010 0Dh Tws:001 Stored", "Tws:001 Stored"},
        {"the command alone at the end", "Twd:00 0Dh 0Ah Tws:001", "Tws:001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = qmx::storeAnswer(c.line, "Tws:001");
        ASSERT_EQ(found.has_value(), c.answer.has_value());
        if (found) {
            EXPECT_EQ(*found, *c.answer);
        }
    }
}

TEST(MemoLog, EmptiesBeforeTheLineAfter1000)
{
    EXPECT_FALSE(qmx::logNeedsEmptying(1000));
    EXPECT_TRUE(qmx::logNeedsEmptying(1001));

    qmx::MemoLog log;
    for (int i = 0; i < 1001; ++i)
        log.appendWithLimit("line " + std::to_string(i));
    ASSERT_EQ(log.lines().size(), 1001u);
    log.appendWithoutLimit("no limit");
    EXPECT_EQ(log.lines().size(), 1002u);
    log.appendWithLimit("fresh");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"fresh"});
}

} // namespace
