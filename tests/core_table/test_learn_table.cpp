#include "learn_table.h"

#include <gtest/gtest.h>

using qmx::CopyRowMark;
using qmx::LearnEntry;
using qmx::LearnRow;
using qmx::LearnTable;

namespace {

// A row that tells where it came from: every text and most entry words carry `tag`.
LearnRow taggedRow(int tag)
{
    LearnRow row;
    row.carry = std::to_string(tag) + "kHz";
    row.frames = "3";
    row.comments = "row " + std::to_string(tag);
    row.result = "NEC32-R";
    row.entry.twf = tag;
    row.entry.carrier = 300 + tag;
    row.entry.dataCount = 2;
    row.entry.repeat = tag;
    row.entry.hiWidth[15] = tag;
    row.entry.wiWidth[0] = tag;
    row.entry.symbols[999] = static_cast<uint8_t>(tag % 16);
    return row;
}

LearnTable taggedTable()
{
    LearnTable table;
    for (int r = 1; r <= LearnTable::kRows; ++r)
        table.row(r) = taggedRow(r);
    return table;
}

} // namespace

TEST(LearnTable, StartsBlankAndHasRowsOneTo250)
{
    LearnTable table;
    EXPECT_EQ(table.filledRowCount(), 0);
    EXPECT_TRUE(table.row(1).entry.isEmpty());
    EXPECT_TRUE(LearnTable::isValidRow(250));
    EXPECT_FALSE(LearnTable::isValidRow(251));
    EXPECT_FALSE(LearnTable::isValidRow(0));
    EXPECT_THROW(table.row(251), std::out_of_range);
}

TEST(LearnTable, ClearRowAndTable)
{
    LearnTable table = taggedTable();
    table.ClearLearnRow(7);
    EXPECT_EQ(table.row(7), LearnRow{});
    EXPECT_EQ(table.row(8), taggedRow(8));
    table.ClearLearnTable();
    EXPECT_EQ(table, LearnTable{});
}

TEST(LearnTable, PasteCopiesTextsAndWholeEntryAndKeepsTheSource)
{
    LearnTable table = taggedTable();
    table.PasteRow(5, 9);
    EXPECT_EQ(table.row(9), taggedRow(5)); // twf and the last symbol byte included
    EXPECT_EQ(table.row(5), taggedRow(5));
    EXPECT_EQ(table.row(10), taggedRow(10));

    table.PasteRow(5, 5);
    EXPECT_EQ(table.row(5), taggedRow(5));
}

TEST(LearnTable, InsertPasteUsesWhateverRowCarriesTheMarkAfterTheInsert)
{
    struct Case
    {
        int mark;
        int cursor;
        int expectedSource; // tag of the row that lands on the cursor row
    };
    // The mark is a row number: inserting above it shifts its former content away.
    const Case cases[] = {{10, 3, 9}, {3, 10, 3}, {250, 1, 249}, {1, 250, 1}};
    for (const auto &c : cases) {
        LearnTable table = taggedTable();
        const CopyRowMark mark{c.mark};
        table.InsertBlankRow(c.cursor);
        table.PasteRow(mark.row, c.cursor);
        EXPECT_EQ(table.row(c.cursor), taggedRow(c.expectedSource))
            << "mark " << c.mark << " cursor " << c.cursor;
        for (int r = 1; r < c.cursor; ++r)
            ASSERT_EQ(table.row(r), taggedRow(r)) << r;
        for (int r = c.cursor + 1; r <= LearnTable::kRows; ++r)
            ASSERT_EQ(table.row(r), taggedRow(r - 1)) << r;
    }
}

TEST(LearnTable, InsertBlankRowLosesRow250)
{
    LearnTable table = taggedTable();
    table.InsertBlankRow(250);
    EXPECT_EQ(table.row(250), LearnRow{});
    EXPECT_EQ(table.row(249), taggedRow(249));

    table = taggedTable();
    table.InsertBlankRow(1);
    EXPECT_EQ(table.row(1), LearnRow{});
    for (int r = 2; r <= LearnTable::kRows; ++r)
        ASSERT_EQ(table.row(r), taggedRow(r - 1)) << r;
}

TEST(LearnTable, DeleteRowMovesUpAndLeavesRow250Blank)
{
    LearnTable table = taggedTable();
    table.DeleteRow(250);
    EXPECT_EQ(table.row(250), LearnRow{});
    EXPECT_EQ(table.row(249), taggedRow(249));

    table = taggedTable();
    table.DeleteRow(5);
    for (int r = 1; r < 5; ++r)
        ASSERT_EQ(table.row(r), taggedRow(r)) << r;
    for (int r = 5; r < LearnTable::kRows; ++r)
        ASSERT_EQ(table.row(r), taggedRow(r + 1)) << r;
    EXPECT_EQ(table.row(250), LearnRow{});
}

// Rows that were never written, written and cleared, or moved about: a sparse table behaves as
// a full one, copies stand alone, and a reference to a row keeps reading that row.
TEST(LearnTable, SparseTablesCopyCompareAndShiftAsFullOnes)
{
    LearnTable sparse;
    sparse.row(3) = taggedRow(3);
    sparse.row(250) = taggedRow(250);
    (void)sparse.row(100); // written blank
    EXPECT_EQ(sparse.filledRowCount(), 2);

    LearnTable same;
    same.row(250) = taggedRow(250);
    same.row(3) = taggedRow(3);
    same.row(4) = taggedRow(4);
    same.ClearLearnRow(4);
    EXPECT_EQ(sparse, same);

    LearnTable copy = sparse;
    copy.row(3).comments = "changed";
    copy.row(7) = taggedRow(7);
    EXPECT_EQ(sparse.row(3), taggedRow(3));
    EXPECT_EQ(sparse.row(7), LearnRow{});
    EXPECT_NE(copy, sparse);

    // Assigned over, a table keeps its rows in place; rows the source never had become blank.
    LearnTable target = taggedTable();
    LearnRow &held = target.row(3);
    target = sparse;
    EXPECT_EQ(target, sparse);
    EXPECT_EQ(held, taggedRow(3));
    target = taggedTable();
    target = LearnTable(sparse);
    EXPECT_EQ(target, sparse);
    EXPECT_EQ(held, taggedRow(3));

    LearnRow &row4 = target.row(4);
    target.InsertBlankRow(3);
    EXPECT_EQ(row4, taggedRow(3));
    EXPECT_EQ(&row4, &target.row(4));
    EXPECT_EQ(target.row(3), LearnRow{});
    EXPECT_EQ(target.row(250), LearnRow{}); // row 250's content dropped off the end
    target.DeleteRow(3);
    EXPECT_EQ(target.row(3), taggedRow(3));
    EXPECT_EQ(target.row(250), LearnRow{});
    EXPECT_EQ(target.filledRowCount(), 1);

    const LearnTable before = target;
    EXPECT_THROW(target.InsertBlankRow(0), std::out_of_range);
    EXPECT_THROW(target.DeleteRow(251), std::out_of_range);
    EXPECT_EQ(target, before);
}

TEST(LearnTable, CopyCaptionShowsTheMark)
{
    EXPECT_EQ(qmx::copyCaption(CopyRowMark{}), "コピー (&Copy)");
    EXPECT_EQ(qmx::copyCaption(CopyRowMark{5}), "コピー (&Copy) ：[ 005 ]");
    EXPECT_EQ(qmx::copyCaption(CopyRowMark{250}), "コピー (&Copy) ：[ 250 ]");
}

TEST(SymbolDigits, OddCountsRepeatTheLastDigit)
{
    struct Case
    {
        int dataCount;
        const char *digits;
    };
    const Case cases[] = {{0, ""}, {1, "AA"}, {2, "A1"}, {3, "A1FF"}, {-4, ""}};
    LearnEntry e;
    e.symbols[0] = 10;
    e.symbols[1] = 1;
    e.symbols[2] = 15;
    e.symbols[3] = 7; // beyond the count: never printed
    for (const auto &c : cases) {
        e.dataCount = c.dataCount;
        EXPECT_EQ(qmx::symbolDigits(e), c.digits) << c.dataCount;
    }
    e.dataCount = 5000;
    EXPECT_EQ(qmx::symbolDigits(e).size(), 1000u);
}
