// Codes from Pronto Hex, LIRC and ".ir" files through the learned-code intake.

#include "code_import.h"
#include "import_helpers.h"

#include <gtest/gtest.h>

using namespace qmx;
using namespace qmx::codes;
using qmx::testing::expectSameCode;
using qmx::testing::learnedPress;

namespace {

// An NEC remote, custom code 04 FB, command 08 F7, as remote databases publish it: 38 kHz,
// the frame once, then the repeat code.
constexpr const char *kNecPronto =
    "0000 006D 0022 0002 0156 00AB 0015 0015 0015 0015 0015 0040 0015 0015 0015 0015 0015 0015 "
    "0015 0015 0015 0015 0015 0040 0015 0040 0015 0015 0015 0040 0015 0040 0015 0040 0015 0040 "
    "0015 0040 0015 0015 0015 0015 0015 0015 0015 0040 0015 0015 0015 0015 0015 0015 0015 0015 "
    "0015 0040 0015 0040 0015 0040 0015 0015 0015 0040 0015 0040 0015 0040 0015 0040 0015 05EF "
    "0156 0056 0015 0E4A";

// One Pronto unit at 38 kHz is 26.3 µs; a width is a mark plus a space, each rounded, and the
// intake keeps multiples of 10 µs.
constexpr int kProntoWidthUs = 40;

// The pulse pairs of kNecPronto after its four header words.
std::string necPairs()
{
    std::string_view s = kNecPronto;
    for (int i = 0; i < 4; ++i)
        s.remove_prefix(s.find(' ') + 1);
    return " " + std::string(s);
}

ParsedCodes parsed(std::string_view text, CodeFormat format)
{
    ParsedCodes p = parseCodes(text, format);
    EXPECT_TRUE(p.ok) << p.error;
    return p;
}

LearnRow learnOne(std::string_view text, CodeFormat format, size_t index = 0)
{
    const ParsedCodes p = parsed(text, format);
    EXPECT_GT(p.buttons.size(), index);
    if (p.buttons.size() <= index)
        return {};
    const LearnedCode learned = learnSignal(p.buttons[index]);
    EXPECT_TRUE(learned.taken) << learned.reason;
    return learned.row;
}

} // namespace

TEST(ProntoImport, KnownNecButtonLearnsAsTheSamePressFromTheBoard)
{
    const LearnRow imported = learnOne(kNecPronto, CodeFormat::Pronto);
    const LearnRow learned = learnedPress("NEC32-R", {0x04, 0xFB, 0x08, 0xF7});
    EXPECT_EQ(imported.result, "Tm:NEC-SAM-R  d:04FB 08F7");
    EXPECT_EQ(imported.carry, learned.carry);
    expectSameCode(imported, learned, kProntoWidthUs);
    EXPECT_EQ(imported.entry.carrier, 380);
    EXPECT_EQ(imported.frames, "3");
}

TEST(ProntoImport, OnceAndRepeatPartsOfAHeldButton)
{
    // Repeat part alone: a whole-frame remote; once part alone: sent once, one frame.
    std::string frame = necPairs();
    frame.resize(frame.size() - 4 * 5); // without the repeat code's two pairs
    const std::string repeatOnly = "0000 006D 0000 0022" + frame;
    const ParsedCodes p = parsed(repeatOnly, CodeFormat::Pronto);
    ASSERT_EQ(p.buttons.size(), 1u);
    EXPECT_TRUE(p.buttons[0].once.empty());
    const std::vector<PulsePair> pairs = pressPairs(p.buttons[0]);
    // A 108 ms frame held for one second: ten frames of 34 pulses.
    EXPECT_EQ(pairs.size(), 340u);
    EXPECT_EQ(pairs.back().wi, pairs.back().hi + kBoardEndWaitUs);
    const LearnedCode learned = learnSignal(p.buttons[0]);
    ASSERT_TRUE(learned.taken) << learned.reason;
    EXPECT_EQ(learned.row.result, "Tm:NEC-SAM-A  d:04FB 08F7");

    const std::string onceOnly = "0000 006D 0022 0000" + frame;
    const LearnRow single = learnOne(onceOnly, CodeFormat::Pronto);
    EXPECT_EQ(single.frames, "1");
    EXPECT_EQ(single.entry.dataCount, 34);
}

TEST(ProntoImport, MalformedLinesAreNamedAndOtherFormsSkipped)
{
    struct Case
    {
        std::string text;
        int line;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {"# header\n\n0000 006D 0001 0000 0015 0040\n0000 006D 0001", 4, "four words"},
        {"0000 006D 0002 0000 0015 0040", 1, "the line has 6 words"},
        {"0000 006D 0001 0000 0015 0040 0015", 1, "the line has 7 words"},
        {"0000 006D 0001 0000 0015 XYZ1", 1, "\"XYZ1\" is not a Pronto word"},
        {"0000 006D 0001 0000 15 0040", 1, "\"15\""},
        {"0000 0000 0001 0000 0015 0040", 1, "no frequency"},
        {"0000 006D 0000 0000", 1, "no pulse pairs"},
        {"0000 006D 0001 0000 0000 0040", 1, "mark of 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedCodes p = parseCodes(c.text, CodeFormat::Pronto);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.errorLine, c.line);
        EXPECT_NE(p.error.find("line " + std::to_string(c.line) + ": "), std::string::npos)
            << p.error;
        EXPECT_NE(p.error.find(c.fragment), std::string::npos) << p.error;
        EXPECT_TRUE(p.buttons.empty());
    }

    // RC5 and other predefined forms: read, but skipped with the reason.
    const ParsedCodes p =
        parsed("5000 0073 0000 0001 0000 0001\n" + std::string(kNecPronto), CodeFormat::Pronto);
    ASSERT_EQ(p.buttons.size(), 2u);
    LearnTable table;
    const ImportSummary s = importCodes(p, table, 1);
    EXPECT_EQ(s.rows, std::vector<int>{1});
    ASSERT_EQ(s.skipped.size(), 1u);
    EXPECT_EQ(s.skipped[0],
              "line 1: code: Pronto form 5000 is not supported (only learned codes, form 0000)");
}

TEST(LircImport, EncodedRemotesSendTheirTimings)
{
    // NEC written the way LIRC files carry it: most significant bit first, so the custom code
    // 04 FB (sent LSB first) reads 0x20DF.
    const std::string nec = R"(# a remote
begin remote
  name  tv
  bits           16
  flags SPACE_ENC|CONST_LENGTH
  eps            30
  aeps          100
  header       9000  4500
  one           563  1687
  zero          563   563
  ptrail        563
  repeat       9000  2250
  pre_data_bits   16
  pre_data       0x20DF
  gap          108000
  toggle_bit_mask 0x0
  frequency    38000
      begin codes
          KEY_POWER                0x10EF   # 08 F7
          KEY_MUTE                 0x906F
      end codes
end remote
begin remote
  name  whole
  bits  16
  pre_data_bits 32
  pre_data 0x20DF10EF
  flags SPACE_ENC|CONST_LENGTH
  header 9000 4500
  one    563 1687
  zero   563 563
  ptrail 563
  gap    108000
  begin codes
    KEY_1  0x48B7
  end codes
end remote
)";
    const ParsedCodes p = parsed(nec, CodeFormat::Lirc);
    ASSERT_EQ(p.buttons.size(), 3u);
    EXPECT_EQ(p.buttons[0].name, "KEY_POWER");
    EXPECT_EQ(p.buttons[0].line, 19);
    LearnTable table;
    const ImportSummary s = importCodes(p, table, 5);
    EXPECT_EQ(s.text(), "3 codes imported into rows 5-7");
    EXPECT_EQ(table.row(5).comments, "KEY_POWER");
    // LIRC's whole microseconds against the generator's 562.5 µs unit: the frame's length,
    // and with it the gap that fills its period, differs by a few µs.
    expectSameCode(table.row(5), learnedPress("NEC32-R", {0x04, 0xFB, 0x08, 0xF7}), 20);
    EXPECT_EQ(table.row(6).result, "Tm:NEC-SAM-R  d:04FB 09F6");
    EXPECT_EQ(table.row(7).comments, "KEY_1");
    // 48 bits with a 32-bit pre_data; no repeat code: the whole frame again. Its gap takes up
    // the microsecond each of the 24 zero bits is longer in the file.
    expectSameCode(table.row(7), learnedPress("NEC48-A", {0x04, 0xFB, 0x08, 0xF7, 0x12, 0xED}), 30);
}

TEST(LircImport, RawCodesAndUnsupportedEncodings)
{
    const std::string text = R"(begin remote
  name  raw
  flags RAW_CODES
  frequency 40000
  gap 45000
  begin raw_codes
    name VOL+
      2400 600 1200 600 600 600 1200 600 600 600
      1200 600 600 600 600 600 600 600 1200 600 600 600 600 600 600
  end raw_codes
end remote
begin remote
  name  rc5
  bits  13
  flags RC5|CONST_LENGTH
  one 889 889
  zero 889 889
  begin codes
    KEY_OK 0x1035
  end codes
end remote
)";
    const ParsedCodes p = parsed(text, CodeFormat::Lirc);
    ASSERT_EQ(p.buttons.size(), 2u);
    EXPECT_EQ(p.buttons[0].carrierHz, 40000);
    EXPECT_EQ(p.buttons[0].once.size(), 25u);
    LearnTable table;
    const ImportSummary s = importCodes(p, table, 1);
    ASSERT_EQ(s.rows, std::vector<int>{1});
    EXPECT_EQ(table.row(1).comments, "VOL+");
    EXPECT_EQ(table.row(1).carry, "40.0kHz");
    // Sent once as recorded: one frame of 13 pulses.
    EXPECT_EQ(table.row(1).entry.dataCount, 13);
    EXPECT_EQ(table.row(1).frames, "1");
    EXPECT_EQ(s.skipped,
              std::vector<std::string>{"line 19: KEY_OK: LIRC encoding RC5 is not supported"});
}

TEST(LircImport, MalformedFilesNameTheLine)
{
    struct Case
    {
        std::string text;
        int line;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {"name x\n", 1, "expected \"begin remote\""},
        {"begin remote\n  name x\n", 1, "no \"end remote\""},
        {"begin remote\n bits 8\n one 1 2\n zero 1 1\n begin codes\n K 0xZZ\n end codes\nend "
         "remote\n",
         6, "button name and its code number"},
        {"begin remote\n bits 8\n one 560 x\n zero 1 1\n begin codes\n K 1\n end codes\nend "
         "remote\n",
         3, "\"x\" is not a number"},
        {"begin remote\n bits 8\n header 9000\n one 1 2\n zero 1 1\nend remote\n", 3,
         "header needs 2 numbers"},
        {"begin remote\n bits 8\n begin codes\n K 1\n end codes\nend remote\n", 1,
         "no \"one\" and \"zero\""},
        {"begin remote\n one 1 2\n zero 1 1\n begin codes\n K 1\n end codes\nend remote\n", 1,
         "\"bits\""},
        {"begin remote\n flags RAW_CODES\n begin raw_codes\n 100 200\n end raw_codes\nend "
         "remote\n",
         4, "before the first \"name\""},
        {"begin remote\n flags RAW_CODES\n begin raw_codes\n name A\n 100 -2\n end "
         "raw_codes\nend remote\n",
         5, "\"-2\" is not a duration"},
        {"begin remote\n flags RAW_CODES\n begin raw_codes\n name A\n end raw_codes\nend "
         "remote\n",
         4, "has no durations"},
        {"begin remote\n begin remote\n", 2, "unexpected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedCodes p = parseCodes(c.text, CodeFormat::Lirc);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.errorLine, c.line);
        EXPECT_NE(p.error.find("line " + std::to_string(c.line) + ": "), std::string::npos)
            << p.error;
        EXPECT_NE(p.error.find(c.fragment), std::string::npos) << p.error;
    }
}

TEST(FlipperImport, RawAndParsedSignals)
{
    const std::string text = R"(Filetype: IR signals file
Version: 1
#
name: Power
type: parsed
protocol: NEC
address: 04 00 00 00
command: 08 00 00 00
#
name: Home
type: parsed
protocol: NECext
address: EA C7 00 00
command: 03 FC 00 00
#
name: Vol_up
type: parsed
protocol: Samsung32
address: 07 00 00 00
command: 02 00 00 00
#
name: Tv
type: parsed
protocol: SIRC
address: 01 00 00 00
command: 15 00 00 00
#
name: Tv15
type: parsed
protocol: SIRC15
address: 1A 00 00 00
command: 2F 00 00 00
#
name: Tv20
type: parsed
protocol: SIRC20
address: 7A 0B 00 00
command: 15 00 00 00
#
name: Receiver
type: parsed
protocol: Kaseikyo
address: 10 54 32 00
command: A5 00 00 00
#
name: Ok
type: parsed
protocol: RC5
address: 05 00 00 00
command: 35 00 00 00
#
name: Power6
type: parsed
protocol: RC6
address: 00 00 00 00
command: 0C 00 00 00
#
name: Raw one
type: raw
frequency: 38000
duty_cycle: 0.330000
data: 9000 4500 563 563 563 1687 563 563
data: 563 563 563 1687
)";
    const ParsedCodes p = parsed(text, CodeFormat::Flipper);
    ASSERT_EQ(p.buttons.size(), 10u);
    struct Want
    {
        const char *protocol;
        std::vector<uint8_t> data;
    };
    const std::vector<Want> want = {
        {"NEC32-R", {0x04, 0xFB, 0x08, 0xF7}},
        {"NEC32-R", {0xEA, 0xC7, 0x03, 0xFC}},
        {"SAMSUNG32-R", {0x07, 0x07, 0x02, 0xFD}},
        {"SONY12", {0x15, 0x01}},
        {"SONY15", {0x2F, 0x1A}},
        {"SONY20", {0x15, 0x1A, 0x5B}},
        // Vendor 3254, genres 1 and 0, command 0A5: parity nibble 0, the last byte the XOR of
        // the three before.
        {"KASEIKYO", {0x54, 0x32, 0x10, 0x50, 0x0A, 0x4A}},
        {"RC5", {0x05, 0x35}},
        {"RC6", {0x00, 0x0C}},
    };
    LearnTable table;
    const ImportSummary s = importCodes(p, table, 1);
    EXPECT_EQ(s.text(), "10 codes imported into rows 1-10");
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].protocol);
        const int r = static_cast<int>(i) + 1;
        EXPECT_EQ(table.row(r), [&] {
            LearnRow expected = learnedPress(want[i].protocol, want[i].data);
            expected.comments = p.buttons[i].name;
            return expected;
        }());
    }
    EXPECT_EQ(table.row(4).result, "Tm:SONY12     d:01 15");
    EXPECT_EQ(table.row(7).result, "Tm:KASEIKYO   d:5432 1050 0A4A");
    EXPECT_EQ(table.row(10).comments, "Raw one");
    // Both data lines, sent once.
    EXPECT_EQ(table.row(10).entry.dataCount, 6);
}

TEST(FlipperImport, MalformedAndUnsupported)
{
    const std::string head = "Filetype: IR signals file\nVersion: 1\n#\n";
    struct Case
    {
        std::string text;
        int line;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {"Version: 1\n", 1, "does not begin with"},
        {"", 0, "empty file"},
        {head + "type: raw\n", 4, "before the first name"},
        {head + "name: A\ntype raw\n", 5, "expected \"key: value\""},
        {head + "name: A\ntype: raw\nfrequency: 38000\ndata: 100 x\n", 7,
         "\"x\" is not a duration"},
        {head + "name: A\ntype: raw\ndata: 100 200\n#\nname: B\n", 4, "has no frequency"},
        {head + "name: A\ntype: raw\nfrequency: 38000\n", 4, "has no data"},
        {head + "name: A\ntype: parsed\nprotocol: NEC\naddress: 04 00 00\ncommand: 08 00 00 00\n",
         7, "four hex bytes"},
        {head + "name: A\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n", 4,
         "needs protocol, address and command"},
        {head + "name: A\ntype: pulse\n", 4, "neither raw nor parsed"},
        {head + "name: A\ntype: raw\nfrequency: abc\n", 6, "frequency must be"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedCodes p = parseCodes(c.text, CodeFormat::Flipper);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.errorLine, c.line);
        EXPECT_NE(p.error.find(c.fragment), std::string::npos) << p.error;
        if (c.line > 0) {
            EXPECT_EQ(p.error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << p.error;
        }
    }

    // A library file holds its buttons the same way.
    const ParsedCodes library = parsed("Filetype: IR library file\nVersion: 1\n#\nname: "
                                       "POWER\ntype: raw\nfrequency: 38000\nduty_cycle: "
                                       "0.33\ndata: 9000 4500 560 560\n",
                                       CodeFormat::Flipper);
    ASSERT_EQ(library.buttons.size(), 1u);
    EXPECT_EQ(library.buttons[0].once, (std::vector<double>{9000, 4500, 560, 560}));

    const ParsedCodes p =
        parsed(head + "name: Ok\ntype: parsed\nprotocol: NEC42\naddress: 00 00 00 "
                      "00\ncommand: 05 00 00 00\n#\nname: Wide\ntype: "
                      "parsed\nprotocol: NEC\naddress: 04 01 00 00\ncommand: 08 00 "
                      "00 00\n",
               CodeFormat::Flipper);
    LearnTable table;
    const ImportSummary s = importCodes(p, table, 1);
    EXPECT_EQ(s.text(), "0 codes imported, 2 skipped: line 4: Ok: protocol NEC42 is not "
                        "supported; line 10: Wide: address 104 is too wide for NEC");
    EXPECT_EQ(table, LearnTable{});
}

TEST(ImportPlacement, BlankRowsFromTheChosenRowOn)
{
    LearnTable table;
    table.row(3).carry = "38.0kHz";
    table.row(3).comments = "kept";
    table.row(4).carry = "38.0kHz";
    const LearnTable before = table;
    const ParsedCodes p =
        parsed(std::string(kNecPronto) + "\n" + kNecPronto + "\n" + kNecPronto, CodeFormat::Pronto);
    ImportSummary s = importCodes(p, table, 2);
    EXPECT_EQ(s.rows, (std::vector<int>{2, 5, 6}));
    EXPECT_EQ(s.text(), "3 codes imported into rows 2, 5-6");
    EXPECT_EQ(table.row(3), before.row(3));
    EXPECT_EQ(table.row(4), before.row(4));

    // Past row 250 nothing is overwritten.
    s = importCodes(p, table, 249);
    EXPECT_EQ(s.rows, (std::vector<int>{249, 250}));
    ASSERT_EQ(s.skipped.size(), 1u);
    EXPECT_EQ(s.skipped[0], "line 3: code: no blank row left");
}

TEST(ImportFormat, DetectedFromNameOrContent)
{
    EXPECT_EQ(detectFormat("remote.IR", ""), CodeFormat::Flipper);
    EXPECT_EQ(detectFormat("lircd.conf", ""), CodeFormat::Lirc);
    EXPECT_EQ(detectFormat("codes.txt", "\n# x\n0000 006D 0001 0000 0015 0040\n"),
              CodeFormat::Pronto);
    EXPECT_EQ(detectFormat("codes.txt", "# x\nbegin remote\n"), CodeFormat::Lirc);
    EXPECT_EQ(detectFormat("x", "Filetype: IR signals file\n"), CodeFormat::Flipper);
    EXPECT_EQ(detectFormat("x", "hello world\n"), std::nullopt);
    EXPECT_EQ(formatFromName("LIRC"), CodeFormat::Lirc);
    EXPECT_EQ(formatFromName("csv"), std::nullopt);

    RowRange r;
    EXPECT_TRUE(parseRowRange("1-20", r));
    EXPECT_EQ(r.from, 1);
    EXPECT_EQ(r.to, 20);
    EXPECT_TRUE(parseRowRange("7-", r));
    EXPECT_EQ(r.to, 250);
    EXPECT_TRUE(parseRowRange("9", r));
    EXPECT_EQ(r.from, 9);
    EXPECT_EQ(r.to, 9);
    for (const char *bad : {"0-3", "5-2", "1-251", "a", "", "-4", "1--2"})
        EXPECT_FALSE(parseRowRange(bad, r)) << bad;
}
