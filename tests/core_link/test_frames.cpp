#include "frames.h"

#include <gtest/gtest.h>

namespace {

struct FrameCase
{
    const char *head;
    const char *dlmt;
    std::string tcp;
    std::string serial;
};

TEST(Frames, HeaderAndDelimiterWordsOnBothChannels)
{
    const FrameCase cases[] = {
        {"STX", "ETX", "\x02Ver\x03", "\x02Ver\x03"},
        {"STX", "CRLF", "\x02Ver\r\n", "\x02Ver\r\n"},
        {"NONE", "CR", "Ver\r", "Ver\r"},
        {"無し", "LF", "Ver\r\n", "Ver\n"}, // TCP has no LF choice
        {"無し", "無し", "Ver\r\n", "Ver"},
        {"NONE", "CRLF", "Ver\r\n", "Ver\r\n"},
        {"stx", "etx", "Ver\r\n", "Ver"},  // words are case-sensitive
        {"STX ", "CR ", "Ver\r\n", "Ver"}, // and exact
        {"", "", "Ver\r\n", "Ver"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.head) + "/" + c.dlmt);
        EXPECT_EQ(qmx::tcpFrame("Ver", c.head, c.dlmt), c.tcp);
        EXPECT_EQ(qmx::serialFrame("Ver", c.head, c.dlmt), c.serial);
    }
}

TEST(Frames, CommandGoesOutAsCodePage932AndMayBeEmpty)
{
    EXPECT_EQ(qmx::tcpFrame("", "STX", "ETX"), "\x02\x03");
    EXPECT_EQ(qmx::serialFrame("", "無し", "無し"), "");
    // "ｱ" is the single byte 0xB1 in code page 932; "あ" is 0x82 0xA0.
    EXPECT_EQ(qmx::serialFrame("ｱあ", "無し", "CR"), "\xB1\x82\xA0\r");
    EXPECT_EQ(qmx::tcpFrame("ｱあ", "NONE", "CRLF"), "\xB1\x82\xA0\r\n");
}

} // namespace
