#include "hex_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qmx::firmware::checkHexImage;

// One record with its checksum, without line end.
std::string record(int type, unsigned address, const std::vector<int> &data)
{
    std::vector<int> bytes = {static_cast<int>(data.size()), static_cast<int>(address >> 8 & 0xFF),
                              static_cast<int>(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    int sum = 0;
    for (int b : bytes)
        sum += b;
    bytes.push_back((0x100 - (sum & 0xFF)) & 0xFF);
    std::string text = ":";
    char pair[3];
    for (int b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}
std::string ela(unsigned upper)
{
    return record(4, 0, {static_cast<int>(upper >> 8), static_cast<int>(upper & 0xFF)});
}
std::string esa(unsigned segment)
{
    return record(2, 0, {static_cast<int>(segment >> 8), static_cast<int>(segment & 0xFF)});
}
std::string data(unsigned lower, int bytes = 16)
{
    return record(0, lower, std::vector<int>(static_cast<size_t>(bytes), 0x5A));
}
const std::string kEof = ":00000001FF";

std::string lines(std::initializer_list<std::string> records, const std::string &end = "\r\n")
{
    std::string text;
    for (const auto &r : records)
        text += r + end;
    return text;
}

TEST(HexImageCheck, SectorTableBounds)
{
    struct Case
    {
        uint32_t lastAddress;
        int sector;
    };
    const Case cases[] = {
        {0x00000000, 2}, {0x0800BFF0, 2}, {0x0800BFFF, 2}, {0x0800C000, 3},
        {0x0800FFFF, 3}, {0x08010000, 4}, {0x0801FFF0, 4}, {0x08020000, 5},
        {0x0803FFFF, 5}, {0x08040000, 6}, {0x0805FFFF, 6}, {0x08060000, 7},
        {0x0807FFF0, 7}, {0x7FFFFFFF, 7}, {0x80000000, 2}, // negative as a signed number
        {0xFFFFFFFF, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qmx::firmware::eraseSectorFor(c.lastAddress), c.sector)
            << std::hex << c.lastAddress;
}

TEST(HexImageCheck, GoodImages)
{
    struct Case
    {
        const char *name;
        std::string text;
        const char *status;
        uint32_t highest;
        int records;
    };
    const std::string plain = lines({ela(0x0801), data(0xF3C0), kEof});
    const Case cases[] = {
        {"CR LF", plain, "LastAdrs[0x0801:F3C0] EraseSector:4", 0x0801F3CF, 3},
        {"LF", lines({ela(0x0801), data(0xF3C0), kEof}, "\n"),
         "LastAdrs[0x0801:F3C0] EraseSector:4", 0x0801F3CF, 3},
        {"lone CR", lines({ela(0x0801), data(0xF3C0), kEof}, "\r"),
         "LastAdrs[0x0801:F3C0] EraseSector:4", 0x0801F3CF, 3},
        {"no final line end", ela(0x0801) + "\r\n" + data(0xF3C0) + "\r\n" + kEof,
         "LastAdrs[0x0801:F3C0] EraseSector:4", 0x0801F3CF, 3},
        {"blank lines, and Ctrl-Z after the end",
         "\r\n" + ela(0x0801) + "\r\n \t\r\n" + data(0xF3C0) + "\r\n" + kEof + "\r\n\r\n\x1A",
         "LastAdrs[0x0801:F3C0] EraseSector:4", 0x0801F3CF, 3},
        // 0x0800BFF8 + 16 bytes ends at 0x0800C007: the start alone would say sector 2.
        {"a record that spills from sector 2 into sector 3",
         lines({ela(0x0800), data(0x8000), data(0xBFF8), kEof}),
         "LastAdrs[0x0800:BFF8] EraseSector:3", 0x0800C007, 4},
        {"the highest record first",
         lines({ela(0x0801), data(0xF000), ela(0x0800), data(0x8000), kEof}),
         "LastAdrs[0x0800:8000] EraseSector:4", 0x0801F00F, 5},
        // Kept as the board's tools erased: the sector of the start of the last data record as
        // they read it never drops, even where the highest byte would allow less.
        {"an extended address after the last data record still counts",
         lines({ela(0x0800), data(0xC000), ela(0x0806), kEof}),
         "LastAdrs[0x0806:C000] EraseSector:7", 0x0800C00F, 4},
        {"extended linear address replaces a segment address",
         lines({esa(0x1000), ela(0x0804), data(0x0000), kEof}),
         "LastAdrs[0x0804:0000] EraseSector:6", 0x0804000F, 4},
        {"start addresses change nothing",
         lines({ela(0x0801), data(0x0000), record(5, 0, {8, 0, 1, 0xC1}),
                record(3, 0, {0, 0, 1, 0}), kEof}),
         "LastAdrs[0x0801:0000] EraseSector:4", 0x0801000F, 5},
        {"lower-case hex", lines({":020000040801f1", ":04fff0000102030403", kEof}),
         "LastAdrs[0x0801:FFF0] EraseSector:4", 0x0801FFF3, 3},
        {"the last byte of flash", lines({ela(0x0807), data(0xFFF0), kEof}),
         "LastAdrs[0x0807:FFF0] EraseSector:7", 0x0807FFFF, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = checkHexImage(c.text);
        ASSERT_TRUE(check.ok) << "line " << check.line << ": " << check.reason;
        char status[64];
        std::snprintf(status, sizeof status, "LastAdrs[0x%04X:%04X] EraseSector:%d",
                      unsigned{check.upperAddress}, unsigned{check.lowerAddress}, check.lastSector);
        EXPECT_EQ(std::string(status), c.status);
        EXPECT_EQ(check.highestAddress, c.highest);
        EXPECT_EQ(check.records, c.records);
        // Sending ends with the end-of-file record's line.
        const std::string_view sent = std::string_view(c.text).substr(0, check.sendEnd);
        EXPECT_NE(sent.find(kEof), std::string_view::npos);
        EXPECT_EQ(sent.find_last_of(':'), sent.rfind(kEof));
    }
}

TEST(HexImageCheck, RefusedImages)
{
    struct Case
    {
        const char *name;
        std::string text;
        int line;
        const char *reason;
    };
    std::string badChecksum = data(0x8010);
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    const Case cases[] = {
        {"a comment line containing \":00\"",
         "; built 2024-01-01 12:00\r\n" + lines({ela(0x0800), data(0x8000), kEof}), 1,
         "record does not begin with ':'"},
        {"a text file", "Release notes\nversion 1:00\n", 1, "record does not begin with ':'"},
        {"an empty file", "", 1, "no Intel HEX records"},
        {"blank lines only", "\r\n  \r\n", 2, "no Intel HEX records"},
        {"only an end-of-file record", lines({kEof}), 1, "end-of-file record before any data"},
        {"no end-of-file record", lines({ela(0x0800), data(0x8000), data(0x8010)}), 3,
         "no end-of-file record (:00000001FF)"},
        {"a record after the end-of-file record",
         lines({ela(0x0800), data(0x8000), kEof, "", data(0x8010)}), 5,
         "text after the end-of-file record"},
        {"two end-of-file records", lines({ela(0x0800), data(0x8000), kEof, kEof}), 4,
         "text after the end-of-file record"},
        {"a bad checksum in the middle",
         lines({ela(0x0800), data(0x8000), badChecksum, data(0x8020), kEof}), 3,
         "checksum mismatch"},
        {"a byte count the record does not have",
         lines({ela(0x0800), ":11800000" + std::string(32, '0') + "6F", kEof}), 2,
         "byte count does not match the record length"},
        {"a character that is not a hex digit", lines({ela(0x0800), ":0G800000", kEof}), 2,
         "record holds a character that is not a hex digit"},
        {"text around a record", lines({" " + ela(0x0800), data(0x8000), kEof}), 1,
         "record does not begin with ':'"},
        {"an unknown record type", lines({ela(0x0800), data(0x8000), record(6, 0, {}), kEof}), 3,
         "record type 06 is no Intel HEX type"},
        {"an extended address of three bytes", lines({record(4, 0, {8, 0, 0}), data(0x8000), kEof}),
         1, "a type 04 record holds 2 data bytes, not 3"},
        {"an end-of-file record with data", lines({ela(0x0800), data(0x8000), record(1, 0, {1})}),
         3, "a type 01 record holds 0 data bytes, not 1"},
        // The segment is applied: 0x1000 * 16 + 0x8000 is far below the flash.
        {"an extended segment address", lines({esa(0x1000), data(0x8000), kEof}), 2,
         "data at 0x00018000..0x0001800F lies outside the application flash "
         "(0x08008000..0x0807FFFF)"},
        {"data in the loader's sectors", lines({ela(0x0800), data(0x7FF8), kEof}), 2,
         "data at 0x08007FF8..0x08008007 lies outside the application flash "
         "(0x08008000..0x0807FFFF)"},
        {"data past the end of flash", lines({ela(0x0807), data(0xFFF8), kEof}), 2,
         "data at 0x0807FFF8..0x08080007 lies outside the application flash "
         "(0x08008000..0x0807FFFF)"},
        {"data running past the extended address", lines({ela(0xFFFF), data(0xFFF8), kEof}), 2,
         "data at 0xFFFFFFF8..0x100000007 lies outside the application flash "
         "(0x08008000..0x0807FFFF)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = checkHexImage(c.text);
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.line, c.line);
        EXPECT_EQ(check.reason, c.reason);
        EXPECT_EQ(check.lastSector, 0);
    }
}

TEST(HexImageCheck, RecordCutShortAtTheEndReadsNothingPastTheText)
{
    const std::string image = lines({ela(0x0801), data(0xF3C0)});
    const std::string trailing = kEof;
    // Every cut of the end-of-file record; the text is copied into a buffer of exactly its size
    // so that a read past the end would show under the address sanitizer.
    for (size_t cut = 1; cut < trailing.size(); ++cut) {
        const std::string text = image + trailing.substr(0, cut);
        const std::unique_ptr<char[]> exact(new char[text.size()]);
        std::copy(text.begin(), text.end(), exact.get());
        const auto check = checkHexImage(std::string_view(exact.get(), text.size()));
        EXPECT_FALSE(check.ok) << cut;
        EXPECT_EQ(check.line, 3) << cut;
    }
}

class HexImageFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("hex-image-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(HexImageFile, ReadsAndChecksAFile)
{
    const std::string text = lines({ela(0x0800), data(0xC000), kEof}) + "\r\n";
    const std::string path = write("image.hex", text);
    const auto image = qmx::firmware::loadHexImage(path);
    ASSERT_TRUE(image.ok()) << image.statusText;
    EXPECT_EQ(image.text, text);
    EXPECT_EQ(image.statusText, "LastAdrs[0x0800:C000] EraseSector:3");
    EXPECT_EQ(image.check.sendEnd, text.size() - 2);
    const auto scan = qmx::firmware::ScanHexImage(path);
    EXPECT_EQ(scan.lastSector, 3);
    EXPECT_EQ(scan.statusText, image.statusText);

    const std::string bad = write("bad.hex", lines({ela(0x0800), data(0x8000)}));
    const auto refused = qmx::firmware::ScanHexImage(bad);
    EXPECT_EQ(refused.lastSector, 0);
    EXPECT_EQ(refused.statusText, bad + ", line 2: no end-of-file record (:00000001FF)");
}

TEST_F(HexImageFile, RefusesWhatIsNoFileBeforeReadingIt)
{
    const std::string missing = (m_dir / "no such image.hex").string();
    EXPECT_EQ(qmx::firmware::ScanHexImage(missing).statusText, "Can't open ... " + missing);

    const std::string folder = m_dir.string();
    EXPECT_EQ(qmx::firmware::ScanHexImage(folder).statusText,
              "Can't open ... " + folder + ": it is a folder, not a file");

    // A pipe nobody writes to: reading it would wait for ever.
    const std::string pipe = (m_dir / "pipe.hex").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(qmx::firmware::ScanHexImage(pipe).statusText,
              "Can't open ... " + pipe + ": it is a named pipe, not a file");

    EXPECT_EQ(qmx::firmware::ScanHexImage("/dev/zero").statusText,
              "Can't open ... /dev/zero: it is a device, not a file");

    // Sparse: nothing of it is read.
    const std::string large = write("large.hex", "");
    std::filesystem::resize_file(large, qmx::firmware::kMaxImageFileBytes + 1);
    const auto tooLarge = qmx::firmware::loadHexImage(large);
    EXPECT_FALSE(tooLarge.read);
    EXPECT_TRUE(tooLarge.text.empty());
    EXPECT_EQ(tooLarge.statusText.rfind("Can't open ... " + large + ": the file is too large", 0),
              0u)
        << tooLarge.statusText;
}

} // namespace
