#include "file_io.h"
#include "table_file.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using qmx::LearnEntry;
using qmx::LearnRow;
using qmx::LearnTable;
using qmx::TableReadResult;
using qmx::TableTextChange;
using Status = qmx::TableReadResult::Status;
using qmx::test::readAll;
using qmx::test::TempDir;

namespace fs = std::filesystem;

namespace {

const std::string kEmptyKeyed = "Twc:000,Twb:000,Twr:000,"
                                "Twp:0:00000 000000,Twp:1:00000 000000,Twp:2:00000 000000,"
                                "Twp:3:00000 000000,Twp:4:00000 000000,Twp:5:00000 000000,"
                                "Twp:6:00000 000000,Twp:7:00000 000000,Twp:8:00000 000000,"
                                "Twp:9:00000 000000,Twp:A:00000 000000,Twp:B:00000 000000,"
                                "Twp:C:00000 000000,Twp:D:00000 000000,Twp:E:00000 000000,"
                                "Twp:F:00000 000000,Twd:,";

// The keyed fields of a small two-pair code: carrier 380, 4 symbols 0101.
const std::string kCodeKeyed = "Twc:380,Twb:004,Twr:001,"
                               "Twp:0:00560 000560,Twp:1:00560 001690,Twp:2:00000 000000,"
                               "Twp:3:00000 000000,Twp:4:00000 000000,Twp:5:00000 000000,"
                               "Twp:6:00000 000000,Twp:7:00000 000000,Twp:8:00000 000000,"
                               "Twp:9:00000 000000,Twp:A:00000 000000,Twp:B:00000 000000,"
                               "Twp:C:00000 000000,Twp:D:00000 000000,Twp:E:00000 000000,"
                               "Twp:F:00000 000000,Twd:0101,";

LearnEntry codeEntry()
{
    LearnEntry e;
    e.carrier = 380;
    e.dataCount = 4;
    e.repeat = 1;
    e.hiWidth[0] = 560;
    e.wiWidth[0] = 560;
    e.hiWidth[1] = 560;
    e.wiWidth[1] = 1690;
    e.symbols[1] = 1;
    e.symbols[3] = 1;
    return e;
}

std::vector<std::string> splitCrLf(const std::string &bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t crlf; (crlf = bytes.find("\r\n", start)) != std::string::npos; start = crlf + 2)
        lines.push_back(bytes.substr(start, crlf - start));
    EXPECT_EQ(start, bytes.size()) << "bytes after the last CR LF";
    return lines;
}

std::string fileOf(const std::vector<std::string> &rowLines, bool header = true)
{
    std::string bytes = header ? "Q-MX5 Table File\r\n" : "";
    for (const auto &l : rowLines)
        bytes += l + "\r\n";
    return bytes;
}

} // namespace

TEST(TableFileWrite, EmptyTableLayout)
{
    const std::vector<std::string> lines = splitCrLf(qmx::tableFileBytes(LearnTable{}));
    ASSERT_EQ(lines.size(), 251u);
    EXPECT_EQ(lines[0], "Q-MX5 Table File");
    EXPECT_EQ(lines[1], "[001],,,,," + kEmptyKeyed);
    EXPECT_EQ(lines[250], "[250],,,,," + kEmptyKeyed);
}

TEST(TableFileWrite, RowLineFormats)
{
    LearnTable table;
    LearnRow &row = table.row(12);
    row.carry = "  38.0kHz\t";
    row.frames = "3";
    row.comments = " テレビ 電源～ ";
    row.result = "NEC32-R\r\n";
    row.entry = codeEntry();
    row.entry.twf = 9; // never written
    LearnRow &odd = table.row(13);
    odd.carry = "x";
    odd.entry.dataCount = 3;
    odd.entry.symbols[0] = 0xA;
    odd.entry.symbols[1] = 0xB;
    odd.entry.symbols[2] = 0xC;
    odd.entry.hiWidth[0] = 123456; // wider than five digits: written in full
    odd.entry.wiWidth[0] = -1;

    const std::vector<std::string> lines = splitCrLf(qmx::tableFileBytes(table));
    EXPECT_EQ(lines[12],
              "[012],38.0kHz,3,\x83\x65\x83\x8C\x83\x72 \x93\x64\x8C\xB9\x81\x60,NEC32-R," +
                  kCodeKeyed);
    EXPECT_NE(lines[13].find(",Twp:0:123456 -00001,"), std::string::npos);
    EXPECT_EQ(lines[13].substr(lines[13].size() - 10), ",Twd:ABCC,");
}

TEST(TableFileWrite, TextsThatCannotBeStoredStayOnOneLine)
{
    LearnTable table;
    table.row(1).comments = "a\nb\rc 😀";
    const std::vector<std::string> lines = splitCrLf(qmx::tableFileBytes(table));
    ASSERT_EQ(lines.size(), 251u);
    EXPECT_EQ(lines[1], "[001],,,a b c ?,," + kEmptyKeyed);
}

TEST(TableFile, SaveThenOpenRestoresEverythingButTwf)
{
    LearnTable table;
    for (int r : {1, 2, 77, 250}) {
        LearnRow &row = table.row(r);
        row.carry = " 38.0kHz ";
        row.frames = "1";
        row.comments = "  エアコン 冷房①  ";
        row.result = "SONY12 " + std::to_string(r);
        row.entry.twf = 1;
        row.entry.carrier = 400 + r;
        row.entry.dataCount = 2 * r;
        row.entry.repeat = r;
        for (int k = 0; k < LearnEntry::kPairs; ++k) {
            row.entry.hiWidth[static_cast<size_t>(k)] = 99999 - k * r;
            row.entry.wiWidth[static_cast<size_t>(k)] = 999999 - k;
        }
        for (int i = 0; i < row.entry.dataCount; ++i)
            row.entry.symbols[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7 + r) % 16);
    }
    LearnRow &odd = table.row(3);
    odd.carry = "36.7kHz";
    odd.entry.carrier = 367;
    odd.entry.dataCount = 3;
    odd.entry.symbols = {4, 5, 6};

    TempDir dir;
    const std::string path = (dir.path() / "table.Csv").string();
    std::string error;
    ASSERT_TRUE(qmx::WriteTableFile(table, path, &error)) << error;
    const TableReadResult read = qmx::ReadTableFile(path, false);
    ASSERT_EQ(read.status, Status::Loaded) << read.message;
    EXPECT_EQ(dir.entryCount(), 1u) << "a temporary file was left behind";

    LearnTable expected = table;
    for (int r = 1; r <= LearnTable::kRows; ++r) {
        LearnRow &row = expected.row(r);
        row.entry.twf = 0;
        if (!row.isBlank() && r != 3) {
            row.carry = "38.0kHz";
            row.comments = "エアコン 冷房①";
        }
    }
    // The padding digit of an odd count lands in the byte after the last symbol.
    expected.row(3).entry.symbols[3] = 6;
    EXPECT_EQ(read.table, expected);
    EXPECT_EQ(read.table.row(3).entry.dataCount, 3);
}

TEST(TableFile, OverwriteReplacesTheFileAndKeepsItsPermissions)
{
    TempDir dir;
    const fs::path path = dir.path() / "t.Csv";
    std::ofstream(path) << "old";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    LearnTable table;
    table.row(1).carry = "38.0kHz";
    std::string error;
    ASSERT_TRUE(qmx::WriteTableFile(table, path.string(), &error)) << error;
    EXPECT_EQ(readAll(path), qmx::tableFileBytes(table));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(TableFile, FailedSaveReportsAndKeepsThePreviousFile)
{
    TempDir dir;
    LearnTable table;
    table.row(1).carry = "38.0kHz";
    std::string error;

    const fs::path folder = dir.path() / "table.Csv";
    fs::create_directory(folder);
    EXPECT_FALSE(qmx::WriteTableFile(table, folder.string(), &error));
    EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(folder));

    const fs::path noFolder = dir.path() / "missing" / "t.Csv";
    error.clear();
    EXPECT_FALSE(qmx::WriteTableFile(table, noFolder.string(), &error));
    EXPECT_NE(error.find(noFolder.string()), std::string::npos) << error;
}

TEST(TableFile, WriteErrorMidwayKeepsThePreviousFileAndLeavesNoTemporary)
{
    TempDir dir;
    const fs::path previous = dir.path() / "t.Csv";
    std::ofstream(previous) << "previous";
    LearnTable table;

    // A file size limit makes the write fail part way, even for root; the signal it raises
    // is ignored so that write() reports EFBIG instead.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = qmx::WriteTableFile(table, previous.string(), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_NE(error.find(previous.string()), std::string::npos) << error;
    EXPECT_EQ(readAll(previous), "previous");
    EXPECT_EQ(dir.entryCount(), 1u) << "the temporary file was left behind";
}

TEST(TableFileRead, CommaInCommentsShiftsTheTextsButNotTheKeyedFields)
{
    const TableReadResult read =
        qmx::parseTableFile(fileOf({"[001],38.0kHz,1,TV,power,NEC32," + kCodeKeyed}), false);
    ASSERT_EQ(read.status, Status::Loaded) << read.message;
    EXPECT_EQ(read.table.row(1).comments, "TV");
    EXPECT_EQ(read.table.row(1).result, "power");
    EXPECT_EQ(read.table.row(1).entry, codeEntry());
}

TEST(TableFileRead, StopsAtRow250OrAtALineNotBeginningWithABracket)
{
    // The lines after the 250th are not read; their numbers stay within 1..250.
    std::vector<std::string> lines;
    for (int r = 1; r <= 300; ++r) {
        char number[8];
        std::snprintf(number, sizeof number, "[%03d],", (r - 1) % 250 + 1);
        lines.push_back(number + std::to_string(r) + "kHz,1,c,r," + kCodeKeyed);
    }
    TableReadResult read = qmx::parseTableFile(fileOf(lines), false);
    ASSERT_EQ(read.status, Status::Loaded) << read.message;
    EXPECT_EQ(read.table.filledRowCount(), 250);
    EXPECT_EQ(read.table.row(250).carry, "250kHz");

    lines.insert(lines.begin() + 10, "");
    read = qmx::parseTableFile(fileOf(lines), false);
    ASSERT_EQ(read.status, Status::Loaded);
    EXPECT_EQ(read.table.filledRowCount(), 10);
    EXPECT_EQ(read.table.row(10).carry, "10kHz");
    EXPECT_TRUE(read.table.row(11).isBlank());
}

TEST(TableFileRead, TheNthRowLineFillsRowNWhateverItsNumber)
{
    const TableReadResult read = qmx::parseTableFile(
        fileOf({"[009],a,1,,," + kEmptyKeyed, "[001],b,1,,," + kEmptyKeyed}), false);
    ASSERT_EQ(read.status, Status::Loaded);
    EXPECT_EQ(read.table.row(1).carry, "a");
    EXPECT_EQ(read.table.row(2).carry, "b");
}

TEST(TableFileRead, TwoDigitRowsHaveNoResult)
{
    const TableReadResult read =
        qmx::parseTableFile(fileOf({"[01],38.0kHz,3,old file," + kCodeKeyed}), false);
    ASSERT_EQ(read.status, Status::Loaded) << read.message;
    const LearnRow &row = read.table.row(1);
    EXPECT_EQ(row.carry, "38.0kHz");
    EXPECT_EQ(row.frames, "3");
    EXPECT_EQ(row.comments, "old file");
    EXPECT_EQ(row.result, "");
    EXPECT_EQ(row.entry, codeEntry());
}

TEST(TableFileRead, FieldRules)
{
    struct Case
    {
        const char *name;
        std::string line;
        LearnRow expected;
    };
    LearnRow untrimmed;
    untrimmed.carry = " 38.0kHz ";
    untrimmed.frames = "1 ";
    untrimmed.comments = " c";
    untrimmed.result = " r ";
    LearnRow unkeyed; // keys left out: the expected items are taken in order
    unkeyed.carry = "a";
    unkeyed.result = "r";
    unkeyed.entry.carrier = 380;
    unkeyed.entry.dataCount = 2;
    unkeyed.entry.repeat = 1;
    unkeyed.entry.hiWidth[0] = 12;
    unkeyed.entry.wiWidth[0] = 34;
    unkeyed.entry.symbols[0] = 0xF;
    unkeyed.entry.symbols[1] = 0xA;
    LearnRow lenient;
    lenient.carry = "a";
    lenient.entry.dataCount = 5;
    LearnRow lastLine;
    lastLine.carry = "a";
    lastLine.result = "res";
    lastLine.entry.dataCount = 1;
    lastLine.entry.symbols[0] = 0xC;
    lastLine.entry.symbols[1] = 0xC; // the padding digit
    LearnRow manySymbols;
    manySymbols.entry.symbols.fill(7);

    const Case cases[] = {
        {"texts untrimmed", "[001], 38.0kHz ,1 , c, r ,", untrimmed},
        {"unkeyed fields in order",
         "[001],a,,,r,....380,....2,....1,....0:00012 000034,"
         "Twp:F:00000 000000,....FA,ignored,",
         unkeyed},
        {"numbers that are not integers read 0", "[001],a,,,,Twc:38.0,Twb:5,Twr:x", lenient},
        // Complete up to its symbols: not cut off, though no line end follows.
        {"last line without comma or line end", "[001],a,,,res,Twb:1,Twd:CC", lastLine},
        {"more than 1000 symbols", "[001],,,,,Twd:" + std::string(1005, '7') + "X", manySymbols},
    };
    for (const auto &c : cases) {
        std::string bytes = "Q-MX5 Table File\r\n" + c.line;
        if (!std::string(c.name).starts_with("last line"))
            bytes += "\n"; // LF alone reads like CR LF
        const TableReadResult read = qmx::parseTableFile(bytes, false);
        ASSERT_EQ(read.status, Status::Loaded) << c.name << ": " << read.message;
        EXPECT_EQ(read.table.row(1), c.expected) << c.name;
    }
}

TEST(TableFileRead, UnreadableFieldFailsWithLineAndField)
{
    struct Case
    {
        std::string badField;
        const char *field;
    };
    const Case cases[] = {
        {"Twp:G:00560 000560", "Twp"},
        {"Twp:", "Twp"},
        {"Twp:1:005x0 000560", "Twp"},
        {"Twp:1:00560 0005.0", "Twp"},
        {"Twp:1:00560", "Twp"},
        {"Twd:01G1", "Twd"},
        // The line end stands for one more comma: the empty field it closes is read as the
        // next pulse pair, whose index is missing.
        {"Twp:1:00560 000560", "Twp"},
    };
    for (const auto &c : cases) {
        const std::string bytes =
            fileOf({"[001],a,,,," + kCodeKeyed, "[002],b,,,," + kCodeKeyed,
                    "[003],c,,,,Twc:380," + c.badField + ",", "[004],d,,,," + kCodeKeyed});
        const TableReadResult read = qmx::parseTableFile(bytes, false);
        EXPECT_EQ(read.status, Status::BadField) << c.badField;
        EXPECT_EQ(read.line, 4) << c.badField;
        EXPECT_EQ(read.field, c.field) << c.badField;
        EXPECT_NE(read.message.find("line 4"), std::string::npos) << read.message;
        EXPECT_EQ(read.table, LearnTable{}) << "a half-read table came back";
    }
}

TEST(TableFileRead, WhatTheFileCannotHoldIsRefusedWithItsLine)
{
    const std::string good = "[001],a,,,," + kCodeKeyed;
    const std::string full = fileOf({good, "[002],b,,,r," + kCodeKeyed});
    std::vector<std::string> rows250(250, good);
    struct Case
    {
        const char *name;
        std::string bytes;
        int line;
        const char *field;
        const char *says;
    };
    const Case cases[] = {
        {"UTF-8 text without a byte-order mark",
         fileOf({good, "[002],a,,\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88,," + kCodeKeyed}), 3,
         "Comments", "not valid code page 932"},
        {"byte code page 932 does not define", fileOf({"[001],x\xA0y,,,," + kCodeKeyed}), 2,
         "Carry", "code page 932"},
        {"double-byte character cut by a comma",
         fileOf({good, good, "[003],,,,\x82," + kCodeKeyed}), 4, "Result", "code page 932"},
        {"code page 932 after a byte-order mark",
         "\xEF\xBB\xBFQ-MX5 Table File\r\n[001],,\x83\x65\x83\x58,,," + kCodeKeyed + "\r\n", 2,
         "Frames", "not valid UTF-8"},
        {"row number beyond 250 after 250 rows",
         [&] {
             auto lines = rows250;
             lines.push_back("[251],late,,,," + kCodeKeyed);
             return fileOf(lines);
         }(),
         252, "row number", "251 is beyond 250"},
        {"four-digit row number", fileOf({good, "[1000],a,,,," + kCodeKeyed}), 3, "row number",
         "1000 is beyond 250"},
        {"zero byte in a row line", fileOf({good, std::string("[002],a\0b,,,,", 13) + kCodeKeyed}),
         3, "", "zero bytes"},
        {"cut in the texts", full.substr(0, full.size() - kCodeKeyed.size() - 4), 3, "", "cut off"},
        {"cut in a pulse pair", full.substr(0, full.find("Twp:1", full.find("[002]")) + 9), 3, "",
         "cut off"},
        {"cut before the last symbol digit", full.substr(0, full.size() - 4), 3, "", "cut off"},
    };
    for (const auto &c : cases) {
        const TableReadResult read = qmx::parseTableFile(c.bytes, false);
        EXPECT_EQ(read.status, Status::BadField) << c.name;
        EXPECT_EQ(read.line, c.line) << c.name;
        EXPECT_EQ(read.field, c.field) << c.name;
        EXPECT_NE(read.message.find("line " + std::to_string(c.line)), std::string::npos)
            << c.name << ": " << read.message;
        EXPECT_NE(read.message.find(c.says), std::string::npos) << c.name << ": " << read.message;
        EXPECT_EQ(read.table, LearnTable{}) << c.name;
    }

    // Cut exactly after the last digit, only the final comma and line end are missing.
    EXPECT_EQ(qmx::parseTableFile(full.substr(0, full.size() - 3), false).status, Status::Loaded);
    // UTF-8 after a byte-order mark is read as the texts it holds.
    const TableReadResult utf8 = qmx::parseTableFile(
        "\xEF\xBB\xBFQ-MX5 Table File\r\n[001],38.0kHz,1,\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88,"
        "\xE2\x91\xA0," +
            kCodeKeyed + "\r\n",
        false);
    ASSERT_EQ(utf8.status, Status::Loaded) << utf8.message;
    EXPECT_EQ(utf8.table.row(1).comments, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
    EXPECT_EQ(utf8.table.row(1).result, "\xE2\x91\xA0");
    EXPECT_EQ(utf8.table.row(1).entry, codeEntry());
}

TEST(TableFileRead, HeaderMissingNeedsConsentAndIsNeverARow)
{
    const std::string bytes = fileOf({"[001],first,,,,", "[002],second,,,,"}, false);
    EXPECT_EQ(qmx::parseTableFile(bytes, false).status, Status::NoHeader);
    EXPECT_EQ(qmx::parseTableFile("", false).status, Status::NoHeader);

    const TableReadResult read = qmx::parseTableFile(bytes, true);
    ASSERT_EQ(read.status, Status::Loaded);
    EXPECT_EQ(read.table.row(1).carry, "second");
    EXPECT_TRUE(read.table.row(2).isBlank());

    // The header may stand anywhere in the first line.
    EXPECT_EQ(qmx::parseTableFile("#Q-MX5 Table File v2\r\n", false).status, Status::Loaded);
}

TEST(TableDetailLines, OneLinePerRowWithACarrier)
{
    LearnTable table;
    table.row(4).entry = codeEntry();
    table.row(4).entry.dataCount = 3;
    table.row(9).carry = "text only";
    const std::vector<std::string> lines = qmx::tableDetailLines(table);
    ASSERT_EQ(lines.size(), 1u);
    std::string keyed = kCodeKeyed;
    keyed.replace(keyed.find("Twb:004"), 7, "Twb:003");
    keyed.replace(keyed.find("Twd:0101,"), 9, "Twd:0100");
    EXPECT_EQ(lines[0], "[004] " + keyed);
}

TEST(TableFile, TextsTheFileCannotHoldComeBackAsTextAndAreReported)
{
    struct Case
    {
        int column; // 1 Carry, 2 Frames, 3 Comments, 4 Result
        std::string text;
        std::string stored;
        bool reported;
    };
    // One row each, all with the same code, so that a text leaking into the keyed fields shows.
    const Case cases[] = {
        {3, "TV, power", "TV， power", true},
        {3, ",,,,", "，，，，", true}, // four commas used to make the file unreadable
        {4, "Twp:1:00560 001690", "Twp：1:00560 001690", true},
        {4, " Twd:0101", "Twd：0101", true}, // a key once the blank is trimmed
        {4, "NEC32,Twc:999", "NEC32，Twc:999", true},
        {4, "twc:1", "twc:1", false},     // keys are matched exactly
        {1, "Twp:1:x", "Twp:1:x", false}, // the first three texts are never read for keys
        {3, "  first\r\nsecond\n", "first  second", true},
        {3, "café crème", "caf? cr?me", true},
        {2, "™", "?", true},
        {4, "😀 ok", "? ok", true},
        {3, "波〜線", "波～線", true}, // U+301C is held only as its look-alike U+FF5E
        {3, "  テレビ 電源①\t", "テレビ 電源①", false}, // trimming alone is not a change
    };
    LearnTable table;
    std::vector<TableTextChange> expectedChanges;
    int r = 0;
    for (const Case &c : cases) {
        LearnRow &row = table.row(++r);
        std::string *cells[] = {&row.carry, &row.frames, &row.comments, &row.result};
        *cells[c.column - 1] = c.text;
        row.entry = codeEntry();
        if (c.reported)
            expectedChanges.push_back({r, c.column, c.text, c.stored});
    }

    TempDir dir;
    const std::string path = (dir.path() / "t.Csv").string();
    std::string error;
    std::vector<TableTextChange> changes{{9, 9, "stale", "stale"}};
    ASSERT_TRUE(qmx::WriteTableFile(table, path, &error, &changes)) << error;
    EXPECT_EQ(changes, expectedChanges);
    std::vector<TableTextChange> fromBytes;
    EXPECT_EQ(qmx::tableFileBytes(table, &fromBytes), readAll(path));
    EXPECT_EQ(fromBytes, expectedChanges);

    const TableReadResult read = qmx::ReadTableFile(path, false);
    ASSERT_EQ(read.status, Status::Loaded) << read.message;
    r = 0;
    for (const Case &c : cases) {
        const LearnRow &row = read.table.row(++r);
        const std::string *cells[] = {&row.carry, &row.frames, &row.comments, &row.result};
        for (int column = 1; column <= 4; ++column)
            EXPECT_EQ(*cells[column - 1], column == c.column ? c.stored : "")
                << c.text << " column " << column;
        EXPECT_EQ(row.entry, codeEntry()) << c.text;
    }
    EXPECT_TRUE(read.table.row(r + 1).isBlank());
}

TEST(TableFile, SevenDigitPeriodsRoundTrip)
{
    LearnTable table;
    LearnEntry &e = table.row(1).entry = codeEntry();
    e.wiWidth[1] = 9999999; // the longest period the board reports
    e.wiWidth[2] = 1000000;
    e.hiWidth[2] = 99999;
    e.wiWidth[3] = 999999;
    e.hiWidth[3] = 1;

    TempDir dir;
    const std::string path = (dir.path() / "t.Csv").string();
    ASSERT_TRUE(qmx::WriteTableFile(table, path));
    EXPECT_NE(readAll(path).find(",Twp:1:00560 9999999,Twp:2:99999 1000000,"), std::string::npos);
    const TableReadResult read = qmx::ReadTableFile(path, false);
    ASSERT_EQ(read.status, Status::Loaded) << read.message;
    EXPECT_EQ(read.table.row(1).entry, e);
}

TEST(TableFileRead, NumbersAreReadWholeOrRefusedWithLineAndField)
{
    // Row 2 of a file; `fields` stand in for its carrier, count and repeat and its pair 1.
    struct Case
    {
        const char *name;
        std::string fields;
        std::optional<LearnEntry> read; ///< nullopt: refused
        const char *field = "";
        const char *says = "";
    };
    const std::string pair0 = "Twp:0:00560 000560,";
    auto entry = [](int32_t carrier, int32_t count, int32_t hi1, int32_t wi1) {
        LearnEntry e;
        e.carrier = carrier;
        e.dataCount = count;
        e.repeat = 1;
        e.hiWidth[0] = 560;
        e.wiWidth[0] = 560;
        e.hiWidth[1] = hi1;
        e.wiWidth[1] = wi1;
        return e;
    };
    const Case cases[] = {
        {"five and six digits", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1:00560 001690,",
         entry(380, 4, 560, 1690)},
        {"six-digit Hi", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1:123456 001690,",
         entry(380, 4, 123456, 1690)},
        {"seven-digit Wi", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1:00560 1234567,",
         entry(380, 4, 560, 1234567)},
        {"widths as short as they come", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1:560 1690,",
         entry(380, 4, 560, 1690)},
        {"blanks around the widths", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1: 00560  001690 ,",
         entry(380, 4, 560, 1690)},
        {"Twb 1000", "Twc:380,Twb:1000,Twr:001," + pair0 + "Twp:1:00560 001690,",
         entry(380, 1000, 560, 1690)},
        {"four-digit carrier", "Twc:9999,Twb:004,Twr:001," + pair0 + "Twp:1:00560 001690,",
         entry(9999, 4, 560, 1690)},
        {"Twb 1001", "Twc:380,Twb:1001,Twr:001," + pair0 + "Twp:1:00560 001690,", std::nullopt,
         "Twb", "1001"},
        {"negative Twc", "Twc:-380,Twb:004,Twr:001," + pair0 + "Twp:1:00560 001690,", std::nullopt,
         "Twc", "-380"},
        {"Twc beyond four digits", "Twc:10000,Twb:004,Twr:001," + pair0 + "Twp:1:00560 001690,",
         std::nullopt, "Twc", "10000"},
        {"Twc beyond 32 bits", "Twc:99999999999,Twb:004,Twr:001," + pair0, std::nullopt, "Twc",
         "Twc"},
        {"negative Twr", "Twc:380,Twb:004,Twr:-1," + pair0 + "Twp:1:00560 001690,", std::nullopt,
         "Twr", "-1"},
        {"eight-digit Wi", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1:00560 12345678,",
         std::nullopt, "Twp", "12345678"},
        {"negative Hi", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1:-0560 001690,", std::nullopt,
         "Twp", "-560"},
        {"Wi with something after it", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1:00560 001690x,",
         std::nullopt, "Twp", "\"001690x\""},
        {"Wi cut off", "Twc:380,Twb:004,Twr:001," + pair0 + "Twp:1:00560,", std::nullopt, "Twp",
         "Wi width"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TableReadResult read = qmx::parseTableFile(
            fileOf({"[001],a,,,," + kCodeKeyed, "[002],b,,,," + c.fields + "Twd:0101,"}), false);
        if (c.read) {
            ASSERT_EQ(read.status, Status::Loaded) << read.message;
            LearnEntry expected = *c.read;
            for (size_t i = 0; i < 4; ++i)
                expected.symbols[i] = static_cast<uint8_t>(i % 2);
            EXPECT_EQ(read.table.row(2).entry, expected);
            // What is read is written as it stood, and read back the same.
            const TableReadResult again =
                qmx::parseTableFile(qmx::tableFileBytes(read.table), false);
            ASSERT_EQ(again.status, Status::Loaded) << again.message;
            EXPECT_EQ(again.table, read.table);
        } else {
            EXPECT_EQ(read.status, Status::BadField);
            EXPECT_EQ(read.line, 3);
            EXPECT_EQ(read.field, c.field);
            EXPECT_NE(read.message.find("line 3, " + std::string(c.field)), std::string::npos)
                << read.message;
            EXPECT_NE(read.message.find(c.says), std::string::npos) << read.message;
            EXPECT_EQ(read.table, LearnTable{});
        }
    }
}

TEST(TableFileRead, WhatIsNotATableFileIsRefusedUnread)
{
    TempDir dir;
    const fs::path fifo = dir.path() / "pipe.Csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir.path() / "huge.Csv";
    // A valid header, then a gigabyte of nothing: refused by its size, not by its content.
    qmx::test::makeSparseFile(huge, off_t{1} << 30, "Q-MX5 Table File\r\n");
    const fs::path justTooLarge = dir.path() / "large.Csv";
    qmx::test::makeSparseFile(justTooLarge, static_cast<off_t>(qmx::kMaxReadBytes) + 1,
                              "Q-MX5 Table File\r\n");
    const fs::path atTheLimit = dir.path() / "limit.Csv";
    qmx::test::makeSparseFile(atTheLimit, static_cast<off_t>(qmx::kMaxReadBytes),
                              "Q-MX5 Table File\r\n");

    struct Case
    {
        fs::path path;
        Status status;
        const char *reason;
    };
    const Case cases[] = {
        {fifo, Status::Refused, "named pipe"},
        {dir.path(), Status::Refused, "folder"},
        {"/dev/null", Status::Refused, "device"},
        {huge, Status::Refused, "too large"},
        {justTooLarge, Status::Refused, "too large"},
        {dir.path() / "none.Csv", Status::CannotOpen, "No such file"},
        {atTheLimit, Status::Loaded, ""}, // zeros after the header: no row lines
    };
    for (const Case &c : cases) {
        for (bool accept : {false, true}) {
            qmx::test::FifoWatchdog watchdog(fifo.string());
            const TableReadResult read = qmx::ReadTableFile(c.path.string(), accept);
            EXPECT_FALSE(watchdog.stop()) << c.path << ": blocked opening the pipe";
            EXPECT_EQ(read.status, c.status) << c.path << ": " << read.message;
            if (c.status == Status::Loaded)
                continue;
            EXPECT_NE(read.message.find(c.path.string()), std::string::npos) << read.message;
            EXPECT_NE(read.message.find(c.reason), std::string::npos) << read.message;
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

namespace {

// Bytes this process has read through read() and its kin so far.
uint64_t bytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace

TEST(TableFileRead, AFileWithoutTheHeaderIsNotReadUntilAccepted)
{
    if (!fs::exists("/proc/self/io"))
        GTEST_SKIP() << "no /proc/self/io to count the bytes read";
    TempDir dir;
    const fs::path path = dir.path() / "notes.txt";
    constexpr off_t kSize = 8 << 20;
    qmx::test::makeSparseFile(path, kSize, "shopping list\r\n[001],eggs,,,,\r\n");

    uint64_t before = bytesReadByThisProcess();
    TableReadResult read = qmx::ReadTableFile(path.string(), false);
    const uint64_t declined = bytesReadByThisProcess() - before;
    EXPECT_EQ(read.status, Status::NoHeader);
    EXPECT_LT(declined, uint64_t{64 << 10});

    before = bytesReadByThisProcess();
    read = qmx::ReadTableFile(path.string(), true);
    const uint64_t accepted = bytesReadByThisProcess() - before;
    ASSERT_EQ(read.status, Status::Loaded) << read.message;
    EXPECT_EQ(read.table.row(1).carry, "eggs");
    EXPECT_GE(accepted, uint64_t{kSize}) << "the count does not see this process's reads";
}
