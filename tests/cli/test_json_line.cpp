#include "json_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using qmx::cli::JsonLine;
using qmx::cli::jsonString;

namespace {

struct EscapeCase
{
    const char *name;
    std::string in;
    std::string out;
};

TEST(JsonString, EscapesWhatJsonRequiresAndPassesUtf8)
{
    const EscapeCase cases[] = {
        {"plain", "Tm:NEC32-R    d:40BF 12ED", "\"Tm:NEC32-R    d:40BF 12ED\""},
        {"empty", "", "\"\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line end and tab", "a\r\n\tb", "\"a\\u000D\\u000A\\u0009b\""},
        {"nul and unit separator", std::string("\0\x1f", 2), "\"\\u0000\\u001F\""},
        {"delete", "\x7f", "\"\\u007F\""},
        {"japanese", "学習出来ません。", "\"学習出来ません。\""},
        {"four-byte", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"lone continuation byte", "a\x80z", "\"a\\uFFFDz\""},
        {"code page 932 bytes", "\x83\x65", "\"\\uFFFDe\""},
        {"cut sequence at the end", "\xE5\xAD", "\"\\uFFFD\\uFFFD\""},
        {"overlong slash", "\xC0\xAF", "\"\\uFFFD\\uFFFD\""},
        {"surrogate", "\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\uFFFD\\uFFFD\\uFFFD\\uFFFD\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jsonString(c.in), c.out) << c.name;
}

TEST(JsonLine, KeepsKeysInOrderAndWritesEachType)
{
    const std::array<int32_t, 3> widths{9000, -1, 0};
    JsonLine json;
    json.addInt("line", 42)
        .addBool("refused", false)
        .addText("carry", "38.0kHz")
        .addInts("hi", widths)
        .addInts("none", {})
        .addBool("yes", true)
        .addInt("big", -2147483648LL);
    EXPECT_EQ(json.str(), "{\"line\":42,\"refused\":false,\"carry\":\"38.0kHz\","
                          "\"hi\":[9000,-1,0],\"none\":[],\"yes\":true,\"big\":-2147483648}");
    EXPECT_EQ(JsonLine().str(), "{}");
}

TEST(JsonLine, NestsObjectsAndWritesNull)
{
    JsonLine inner;
    inner.addText("protocol", "RC5").addInt("subdevice", -1);
    JsonLine json;
    json.addInt("line", 3).addObject("decoded", inner).addNull("none").addObject("empty", {});
    EXPECT_EQ(json.str(), "{\"line\":3,\"decoded\":{\"protocol\":\"RC5\",\"subdevice\":-1},"
                          "\"none\":null,\"empty\":{}}");
}

} // namespace
