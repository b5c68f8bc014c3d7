#include "hex_record.h"

#include <gtest/gtest.h>

using qmx::firmware::parseHexRecord;

TEST(HexRecord, ParsesDataRecordAndTheOtherTypes)
{
    const auto r = parseHexRecord(":10010000214601360121470136007EFE09D2190140\r\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.byteCount, 16);
    EXPECT_EQ(r.address, 0x0100);
    EXPECT_EQ(r.recordType, 0);
    ASSERT_EQ(r.data.size(), 16u);
    EXPECT_EQ(r.data.front(), 0x21);
    EXPECT_EQ(r.data.back(), 0x01);

    const auto eof = parseHexRecord(":00000001FF");
    ASSERT_TRUE(eof.ok) << eof.error;
    EXPECT_EQ(eof.recordType, 1);
    EXPECT_TRUE(eof.data.empty());

    const auto ela = parseHexRecord(":020000040800f2");
    ASSERT_TRUE(ela.ok) << ela.error;
    EXPECT_EQ(ela.recordType, 4);
    EXPECT_EQ(ela.data, (std::vector<uint8_t>{0x08, 0x00}));
}

TEST(HexRecord, RefusesMalformedRecords)
{
    const char *const bad[] = {
        "",
        "10010000214601360121470136007EFE09D2190140",  // no colon
        ":10010000214601360121470136007EFE09D2190141", // checksum off by one
        ":11010000214601360121470136007EFE09D2190130", // count says 17, 16 present
        ":0F010000214601360121470136007EFE09D2190142", // count says 15, 16 present
        ":1001000021460136012147013600GEFE09D2190140", // not hex
        ":10010000214601360121470136007EFE09D219014",  // odd digit count
        ":00000001",                                   // no checksum
        " :00000001FF",                                // leading blank
        ":00000001FF x",                               // trailing text
    };
    for (const char *line : bad) {
        const auto r = parseHexRecord(line);
        EXPECT_FALSE(r.ok) << '"' << line << '"';
        EXPECT_FALSE(r.error.empty()) << line;
    }
}
