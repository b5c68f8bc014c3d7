#include "download_reply.h"
#include "hex_send.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qmx::firmware;

namespace {

using Lines = std::vector<std::string>;

struct CutCase
{
    const char *name;
    Lines arrivals;
    std::vector<Lines> linesAfterEach; ///< the lines complete after each arrival
    std::string left;                  ///< text waiting for the next arrival at the end
};

Lines takeAll(DownloadReplyBuffer &buffer)
{
    Lines lines;
    while (auto line = buffer.takeLine())
        lines.push_back(*line);
    return lines;
}

const std::string kLongTail(1000, 'x');

const CutCase kCutCases[] = {
    {"reply split over two arrivals acts once, at its CR",
     {"Please send [.h", "ex] file\r\n"},
     {{}, {"Please send [.hex] file"}},
     ""},
    {"CR ending one arrival and LF beginning the next",
     {"IP Config Saved\r", "\n.\r", "\n"},
     {{"IP Config Saved"}, {"."}, {}},
     ""},
    {"seven-character colour escapes around the loader's banner",
     {"\x1b[1;32mQ-MX5-Ether Loader Ver 1.00\x1b[0;39m\r\n"},
     {{"Q-MX5-Ether Loader Ver 1.00"}},
     ""},
    {"an escape split between arrivals is removed whole",
     {"\x1b[1;", "32mLoader\r\n"},
     {{}, {"Loader"}},
     ""},
    {"an escape swallows a CR within its six characters", {"ab\x1b\r\n1234cd\r\n"}, {{"abcd"}}, ""},
    {"an escape between a taken line's CR and its LF",
     {"Loader\r", "\x1b[0;39m\n.\r\n"},
     {{"Loader"}, {"."}},
     ""},
    {"a long remainder after a line end is kept whole",
     {"Reset\r\n" + kLongTail + "\r\nnext"},
     {{"Reset", kLongTail}},
     "next"},
    {"lone CR ends a line; LF elsewhere stays in it", {"a\rb\nc\r\r\n"}, {{"a", "b\nc", ""}}, ""},
    {"several replies in one arrival, the acknowledgements among them",
     {".\r\n.\r\nRecord error: checksum mismatch\r\n.\r"},
     {{".", ".", "Record error: checksum mismatch", "."}},
     ""},
};

} // namespace

TEST(DownloadReplyBuffer, CutsArrivalsIntoReplyLines)
{
    for (const CutCase &c : kCutCases) {
        SCOPED_TRACE(c.name);
        DownloadReplyBuffer buffer;
        for (size_t i = 0; i < c.arrivals.size(); ++i) {
            buffer.feed(c.arrivals[i]);
            EXPECT_EQ(takeAll(buffer), c.linesAfterEach[i]) << "after arrival " << i;
        }
        EXPECT_EQ(buffer.text(), c.left);
    }
}

TEST(DownloadReplyBuffer, ALineTakenWithWhatFollowedIt)
{
    // The window shows this when the loader announces itself.
    DownloadReplyBuffer buffer;
    buffer.feed(".\r\n\x1b[1;32mLoader Ver 1.00\x1b[0;39m\r\nFLASH");
    ASSERT_EQ(buffer.takeLine(), std::optional<std::string>("."));
    ASSERT_EQ(buffer.takeLine(), std::optional<std::string>("Loader Ver 1.00"));
    EXPECT_EQ(buffer.lastLineAndRest(), "Loader Ver 1.00\r\nFLASH");
    EXPECT_EQ(buffer.text(), "FLASH");
    EXPECT_EQ(buffer.takeLine(), std::nullopt);
    buffer.feed(" Sector:2 ... Erased\r");
    EXPECT_EQ(buffer.takeLine(), std::optional<std::string>("FLASH Sector:2 ... Erased"));
    EXPECT_EQ(buffer.lastLineAndRest(), "FLASH Sector:2 ... Erased\r");
}

TEST(DownloadReply, CommandTexts)
{
    EXPECT_EQ(etherDownloadCommand("192.168.0.100", 60000), "EtherDownload:192.168.0.100/60000");
    EXPECT_EQ(lastSectorCommand(4), "4:Last Sector to Erase");
    EXPECT_EQ(expectedEraseReply(4), "FLASH Sector:4 ... Erased");
}

TEST(DownloadReply, TableOrderAndFirstMatch)
{
    const std::string erase4 = expectedEraseReply(4);
    struct Case
    {
        const char *line;
        bool armed;
        std::string expected;
        DownloadReply reply;
    };
    const Case cases[] = {
        {".", false, "", DownloadReply::Acknowledge},
        {".", true, erase4, DownloadReply::Acknowledge},
        {"\n.", true, "", DownloadReply::None}, // only an exact "." acknowledges
        {"Q-MX5-Ether Loader Ver 1.00", false, "", DownloadReply::None},
        {"Q-MX5-Ether Loader Ver 1.00", true, "", DownloadReply::LoaderAnnounced},
        {"Loader: Reset", true, "", DownloadReply::CloseConnection},
        {"Reset: starting the loader", true, "", DownloadReply::CloseConnection},
        {"IP Config Saved", true, "", DownloadReply::SendReset},
        {"IP Config Saved", false, "", DownloadReply::None},
        // A previous run's expected reply still counts until the loader announces itself.
        {"FLASH Sector:4 ... Erased", true, erase4, DownloadReply::EraseDone},
        {"FLASH Sector:3 ... Erased", true, erase4, DownloadReply::None},
        {"FLASH Sector:4 ... Erased", true, "", DownloadReply::None},
        {"Please send [.hex] file", true, erase4, DownloadReply::ReadyForImage},
        {"Please send [.hex] file (error free)", true, "", DownloadReply::ReadyForImage},
        {"Record error: checksum mismatch", true, erase4, DownloadReply::Error},
        {"Record error: checksum mismatch", false, erase4, DownloadReply::None},
        {"Record Error", true, "", DownloadReply::None}, // case-sensitive
        {"Loader error", true, "", DownloadReply::LoaderAnnounced},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classifyDownloadReply(c.line, c.armed, c.expected), c.reply)
            << c.line << " armed=" << c.armed << " expected='" << c.expected << "'";
}

TEST(HexSend, LinesOfEveryLineEndStyle)
{
    struct Case
    {
        const char *name;
        std::string image;
        Lines lines;
    };
    const Case cases[] = {
        {"CR LF", ":00000001FF\r\n", {":00000001FF"}},
        {"LF only", ":0400\n:0401\n", {":0400", ":0401"}},
        {"lone CR", ":0400\r:0401\r", {":0400", ":0401"}},
        {"blank CR LF line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"blank LF line", "a\n\nb\n", {"a", "", "b"}},
        {"text after the last line end", "a\r\nb", {"a", "b"}},
        {"no line end at all", "abc", {"abc"}},
        {"empty image", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines;
        size_t at = 0;
        while (auto line = nextHexLine(c.image, at)) {
            ASSERT_GT(line->next, at);
            ASSERT_LE(line->next, c.image.size());
            lines.emplace_back(line->text);
            at = line->next;
        }
        EXPECT_EQ(lines, c.lines);
    }

    // Progress stands on the line end.
    const std::string image = "ab\r\ncd";
    EXPECT_EQ(nextHexLine(image, 0)->end, 2u);
    EXPECT_EQ(nextHexLine(image, 4)->end, 6u);
}

TEST(HexSend, RecordAddress)
{
    RecordAddress address;
    EXPECT_TRUE(address.take(":10000000000102030405060708090A0B0C0D0E0F78"));
    EXPECT_EQ(address.text(), ":0000"); // no extended address sent yet
    EXPECT_FALSE(address.take(":020000040801F1"));
    EXPECT_EQ(address.text(), ":0000"); // shown with the next data record
    EXPECT_TRUE(address.take(":10F3C000000102030405060708090A0B0C0D0E0F8D"));
    EXPECT_EQ(address.text(), "0x0801:F3C0");
    EXPECT_FALSE(address.take(":04000005080081C1AD")); // type 05
    EXPECT_FALSE(address.take(":10F3C0"));             // too short for its type
    EXPECT_FALSE(address.take(""));
    EXPECT_EQ(address.text(), "0x0801:F3C0");
}
