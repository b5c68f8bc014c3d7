#include "cp932.h"

#include <gtest/gtest.h>

using qmx::cp932ToUtf8;
using qmx::utf8ToCp932;

TEST(Cp932, RoundTripsTheTextsTheProgramStores)
{
    struct Case
    {
        const char *utf8;
        const char *cp932;
    };
    const Case cases[] = {
        {"無し", "\x96\xB3\x82\xB5"},
        {"ｶﾝﾏ形式", "\xB6\xDD\xCF\x8C\x60\x8E\xAE"},
        {"～①髙", "\x81\x60\x87\x40\xFB\xFC"}, // the vendor characters plain Shift_JIS lacks
        {"ASCII, 1,2", "ASCII, 1,2"},
        {"", ""},
    };
    for (const auto &c : cases) {
        bool lossy = true;
        EXPECT_EQ(utf8ToCp932(c.utf8, &lossy), c.cp932) << c.utf8;
        EXPECT_FALSE(lossy);
        EXPECT_EQ(cp932ToUtf8(c.cp932, &lossy), c.utf8) << c.utf8;
        EXPECT_FALSE(lossy);
    }
}

TEST(Cp932, UnconvertibleCharacterIsReplacedAndTheRestKept)
{
    bool lossy = false;
    EXPECT_EQ(utf8ToCp932("A€B😀C", &lossy), "A?B?C");
    EXPECT_TRUE(lossy);
    EXPECT_EQ(utf8ToCp932("A\xFF" "B", &lossy), "A?B"); // invalid UTF-8
    EXPECT_TRUE(lossy);
}

TEST(Cp932, InvalidBytesBecomeReplacementCharacterAndTheRestKept)
{
    bool lossy = false;
    EXPECT_EQ(cp932ToUtf8("A\x82" "", &lossy), "A\xEF\xBF\xBD"); // lead byte cut off at the end
    EXPECT_TRUE(lossy);
    EXPECT_EQ(cp932ToUtf8("A\xA0Z\x82\xA0", &lossy), "A\xEF\xBF\xBDZ\xE3\x81\x82");
    EXPECT_TRUE(lossy);
}
