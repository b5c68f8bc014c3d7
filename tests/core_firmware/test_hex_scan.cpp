#include "hex_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using qmx::firmware::scanHexText;

// An extended linear address record (type 04) and a data record (type 00) at a load address.
std::string ela(const char *upper)
{
    return std::string(":02000004") + upper + "F2\r\n";
}
std::string data(const char *lower)
{
    return std::string(":10") + lower + "00" + std::string(32, '0') + "00\r\n";
}
const std::string kEof = ":00000001FF\r\n";

TEST(HexScan, SectorTableBounds)
{
    struct Case
    {
        uint32_t lastAddress;
        int sector;
    };
    const Case cases[] = {
        {0x00000000, 2}, {0x0800BFF0, 2}, {0x0800BFF8, 2}, {0x0800C000, 3},
        {0x0800FFFF, 3}, {0x08010000, 4}, {0x0801FFF0, 4}, {0x08020000, 5},
        {0x0803FFFF, 5}, {0x08040000, 6}, {0x0805FFFF, 6}, {0x08060000, 7},
        {0x0807FFF0, 7}, {0x7FFFFFFF, 7}, {0x80000000, 2}, // negative as a signed number
        {0xFFFFFFFF, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qmx::firmware::eraseSectorFor(c.lastAddress), c.sector)
            << std::hex << c.lastAddress;
}

TEST(HexScan, LastValuesSeenDecide)
{
    struct Case
    {
        const char *name;
        std::string text;
        int sector;
        const char *status;
    };
    const Case cases[] = {
        {"plain image", ela("0801") + data("F3C0") + kEof, 4,
         "LastAdrs[0x0801:F3C0] EraseSector:4"},
        {"no records", "hello\r\n\r\n", 2, "LastAdrs[0x0000:0000] EraseSector:2"},
        {"negative last address", ela("8000") + data("0000") + kEof, 2,
         "LastAdrs[0x8000:0000] EraseSector:2"},
        {"upper address after the last data record still counts",
         ela("0800") + data("C000") + ela("0806") + kEof, 7, "LastAdrs[0x0806:C000] EraseSector:7"},
        {"type 05 changes nothing", ela("0801") + data("0000") + ":04000005080001C12D\r\n" + kEof,
         4, "LastAdrs[0x0801:0000] EraseSector:4"},
        {"byte count 00 ends the scan",
         ela("0800") + data("1000") + kEof + ela("0806") + data("FFF0"), 2,
         "LastAdrs[0x0800:1000] EraseSector:2"},
        {"any record with count 00 ends it", ela("0802") + ":00000000FF\r\n" + data("1000"), 5,
         "LastAdrs[0x0802:0000] EraseSector:5"},
        {"field that is not hex reads as 0", ela("08G1") + data("1000") + kEof, 2,
         "LastAdrs[0x0000:1000] EraseSector:2"},
        {"lower-case hex", ela("0801") + data("f3c0") + kEof, 4,
         "LastAdrs[0x0801:F3C0] EraseSector:4"},
        {"lines without line ends", ":020000040804F2:10FFF000" + std::string(34, '0'), 6,
         "LastAdrs[0x0804:FFF0] EraseSector:6"},
        // A record cut short so that the next ':' stands on position 12 (type 04) or 6
        // (type 00): the walk resumes on that position and sees the next record.
        {"walk resumes at position 12", ":02000004080" + data("C000") + kEof, 2,
         "LastAdrs[0x0000:C000] EraseSector:2"},
        {"walk resumes at position 6", ela("0801") + ":10000" + data("C000") + kEof, 4,
         "LastAdrs[0x0801:C000] EraseSector:4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = scanHexText(c.text);
        EXPECT_EQ(result.lastSector, c.sector);
        EXPECT_EQ(result.statusText, c.status);
    }
}

TEST(HexScan, RecordCutShortAtTheEndIsIgnored)
{
    const std::string image = ela("0801") + data("F3C0");
    // Every cut of a trailing record, from its ':' alone up to one character short of the
    // complete upper address; the earlier values stand. The text is copied into a buffer of
    // exactly its size so that a read past the end would show under the address sanitizer.
    const std::string trailing = ":020000040806F2";
    for (size_t cut = 1; cut < 13; ++cut) {
        const std::string text = image + trailing.substr(0, cut);
        const std::unique_ptr<char[]> exact(new char[text.size()]);
        std::copy(text.begin(), text.end(), exact.get());
        const auto result = scanHexText(std::string_view(exact.get(), text.size()));
        EXPECT_EQ(result.statusText, "LastAdrs[0x0801:F3C0] EraseSector:4") << cut;
    }
    EXPECT_EQ(scanHexText(image + trailing.substr(0, 13)).upperAddress, 0x0806);
    EXPECT_EQ(scanHexText(ela("0801") + ":10F3C").lowerAddress, 0);
}

TEST(HexScan, ReadsAFileAndReportsAMissingOne)
{
    const auto result = qmx::firmware::ScanHexImage(QMX_TESTDATA_DIR "/image_sector3.hex");
    EXPECT_EQ(result.lastSector, 3);
    EXPECT_EQ(result.statusText, "LastAdrs[0x0800:C010] EraseSector:3");

    const std::string missing = QMX_TESTDATA_DIR "/no such image.hex";
    const auto failed = qmx::firmware::ScanHexImage(missing);
    EXPECT_EQ(failed.lastSector, 0);
    EXPECT_EQ(failed.statusText, "Can't open ... " + missing);

    const auto folder = qmx::firmware::ScanHexImage(QMX_TESTDATA_DIR);
    EXPECT_EQ(folder.lastSector, 0);
    EXPECT_EQ(folder.statusText, std::string("Can't open ... ") + QMX_TESTDATA_DIR);
}

} // namespace
