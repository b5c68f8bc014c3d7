#include "board_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Commands = std::vector<std::string>;

qmx::LearnEntry entryWithPairs(int usedPairs)
{
    qmx::LearnEntry entry;
    entry.twf = 7; // never sent as such
    entry.carrier = 380;
    entry.dataCount = 68;
    entry.repeat = 0;
    for (int k = 0; k < usedPairs; ++k) {
        entry.hiWidth[static_cast<size_t>(k)] = 560 + k;
        entry.wiWidth[static_cast<size_t>(k)] = 1120 + k;
    }
    return entry;
}

TEST(BoardCommands, RawLoadWithEndMark)
{
    qmx::LearnEntry entry = entryWithPairs(5);
    entry.dataCount = 3;
    entry.symbols[0] = 1;
    entry.symbols[1] = 0x0F;
    entry.symbols[2] = 4;
    const Commands expected = {
        "Twf:000",
        "Twc:380",
        "Twb:003",
        "Twr:000",
        "Twp:0:00560,001120",
        "Twp:1:00561,001121",
        "Twp:2:00562,001122",
        "Twp:3:00563,001123",
        "Twp:4:00564,001124",
        "Twp:5:00000,000000",
        "Twd:1F44",
    };
    EXPECT_EQ(qmx::rawLoadCommands(entry), expected);
}

TEST(BoardCommands, PairCountAndSymbolDigits)
{
    struct Case
    {
        int usedPairs;
        int dataCount;
        size_t pairCommands;
        const char *lastPair;
        size_t digits;
    };
    const Case cases[] = {
        {16, 0, 16, "Twp:F:00575,001135", 0}, // no end mark after pair 15
        {0, 35, 1, "Twp:0:00000,000000", 36}, // odd count: last digit twice
        {15, 1000, 16, "Twp:F:00000,000000", 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.usedPairs);
        qmx::LearnEntry entry = entryWithPairs(c.usedPairs);
        entry.dataCount = c.dataCount;
        for (size_t i = 0; i < entry.symbols.size(); ++i)
            entry.symbols[i] = static_cast<uint8_t>(i % 16);
        const Commands commands = qmx::rawLoadCommands(entry);
        ASSERT_EQ(commands.size(), 4 + c.pairCommands + 1);
        EXPECT_EQ(commands[4 + c.pairCommands - 1], c.lastPair);
        const std::string &twd = commands.back();
        ASSERT_TRUE(twd.starts_with("Twd:"));
        EXPECT_EQ(twd.size() - 4, c.digits);
        if (c.dataCount % 2 == 1) {
            EXPECT_EQ(twd[twd.size() - 1], twd[twd.size() - 2]);
        }
    }
    qmx::LearnEntry empty;
    EXPECT_EQ(qmx::rawLoadCommands(empty).back(), "Twd:");
}

TEST(BoardCommands, SymbolSixteenIsWrittenInFull)
{
    // 16 is the symbol of a pulse that fitted none: its two digits, not the masked "0".
    struct Case
    {
        std::vector<uint8_t> symbols;
        const char *twd;
    };
    const Case cases[] = {
        {{0, 16, 1, 2}, "Twd:01012"},
        {{16}, "Twd:100"}, // odd count: the last digit again
        {{0, 1, 16}, "Twd:01100"},
        {{15, 0xAB}, "Twd:FAB"},
    };
    for (const auto &c : cases) {
        qmx::LearnEntry entry = entryWithPairs(2);
        entry.dataCount = static_cast<int32_t>(c.symbols.size());
        std::copy(c.symbols.begin(), c.symbols.end(), entry.symbols.begin());
        EXPECT_EQ(qmx::rawLoadCommands(entry).back(), c.twd);
    }
}

TEST(BoardCommands, NumbersWiderThanTheirFieldAreWrittenInFull)
{
    qmx::LearnEntry entry = entryWithPairs(1);
    entry.carrier = 4000;
    entry.hiWidth[0] = 123456;
    entry.wiWidth[0] = -5;
    const Commands commands = qmx::rawLoadCommands(entry);
    EXPECT_EQ(commands[1], "Twc:4000");
    EXPECT_EQ(commands[4], "Twp:0:123456,-00005");
    EXPECT_EQ(qmx::storeCommand(5), "Tws:005");
    EXPECT_EQ(qmx::storeCommand(250), "Tws:250");
}

TEST(BoardCommands, OutputSelection)
{
    EXPECT_EQ(qmx::outputSelectCommand({true, false, true, false}), "Tp:1010");
    EXPECT_EQ(qmx::outputSelectCommand({true, true, true, true}), "Tp:1111");
    EXPECT_EQ(qmx::outputSelectCommand({false, false, false, true}), "Tp:0001");
    EXPECT_EQ(qmx::outputSelectCommand({false, false, false, false}), std::nullopt);
}

TEST(BoardCommands, FireCommandFromFramesText)
{
    struct Case
    {
        const char *frames;
        std::optional<std::string> command;
    };
    const Case cases[] = {
        {"1", "Tf:001"},    {"3", "Tf:003"},  {"12", "Tf:012"},          {"1234", "Tf:1234"},
        {" 2", "Tf:002"},   {"+4", "Tf:004"}, {"-1", "Tf:-01"},          {"abc", "Tf:003"},
        {"2x", "Tf:003"},   {"2 ", "Tf:003"}, {"99999999999", "Tf:003"}, {" ", "Tf:003"},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qmx::fireCommand(c.frames), c.command) << '"' << c.frames << '"';
}

TEST(BoardCommands, SendByFormat)
{
    EXPECT_TRUE(qmx::isFormatResult("Tm:NEC32-R    d:40BF00FF"));
    EXPECT_FALSE(qmx::isFormatResult("Unknown"));
    EXPECT_EQ(qmx::sendByFormatCommand("Tm:NEC32-R    d:40BF00FF", "1"),
              "Tm:NEC32-R   ,d:40BF00FF,f:1");
    EXPECT_EQ(qmx::sendByFormatCommand("Tm:SONY12     d:0A1 d:2", "3"),
              "Tm:SONY12    ,d:0A1 d:2,f:3");
    EXPECT_EQ(qmx::sendByFormatCommand("Tm:NEC32-R", "1"), std::nullopt);
}

TEST(BoardCommands, FormatCommandFromLoggedLine)
{
    struct Case
    {
        std::string selection;
        std::optional<std::string> command;
    };
    const Case cases[] = {
        {"m:12,d:34,f:56,", "Tm:12,d:34,f:56"},
        {"m:12,d:34,f:56", "Tm:12,d:34,f:"},
        {"m:12,d:34,f:56\nm:1,", "Tm:12,d:34,f:56\nm:1"}, // the selection runs on
        {"m:NEC32-R,d:40BF,f:1,extra,", "Tm:NEC32-R,d:40BF,f:1"},
        {"m:,d:,f:,", "Tm:,d:,f:"},
        {"m:12", "Tm:,d:,f:"},
        {"m:あい,d:う,f:え,", "Tm:あい,d:う,f:え"},
        {"m:1,,,d:2,", "Tm:1,d:,f:"}, // commas within the skipped key end empty fields
        {"Tm:12,d:34,f:56,", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qmx::formatCommandFromLog(c.selection), c.command) << c.selection;
}

TEST(BoardCommands, FormatCommandScansOnlyUpToCharacter199)
{
    const std::string field1(150, 'a');
    const std::string field2(43, 'b'); // its comma is character 199
    EXPECT_EQ(qmx::formatCommandFromLog("m:" + field1 + ",d:" + field2 + ",f:9,"),
              "Tm:" + field1 + ",d:" + field2 + ",f:");
    const std::string longer(44, 'b'); // its comma would be character 200
    EXPECT_EQ(qmx::formatCommandFromLog("m:" + field1 + ",d:" + longer + ",f:9,"),
              "Tm:" + field1 + ",d:,f:");
}

} // namespace
