#include "learn_table.h"

#include <cstdio>

namespace qmx {

void LearnTable::ClearLearnRow(int number)
{
    row(number) = LearnRow{};
}

void LearnTable::ClearLearnTable()
{
    for (auto &r : m_rows)
        r = LearnRow{};
}

void LearnTable::PasteRow(int from, int to)
{
    if (from == to)
        return;
    row(to) = row(from);
}

void LearnTable::InsertBlankRow(int number)
{
    for (int r = kRows; r > number; --r)
        row(r) = row(r - 1);
    ClearLearnRow(number);
}

void LearnTable::DeleteRow(int number)
{
    for (int r = number; r < kRows; ++r)
        row(r) = row(r + 1);
    ClearLearnRow(kRows);
}

int LearnTable::filledRowCount() const
{
    int count = 0;
    for (const auto &r : m_rows)
        if (!r.isBlank())
            ++count;
    return count;
}

std::string symbolDigits(const LearnEntry &entry)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int count = entry.dataCount < 0                         ? 0
                      : entry.dataCount > LearnEntry::kMaxSymbols ? LearnEntry::kMaxSymbols
                                                                  : entry.dataCount;
    std::string digits;
    digits.reserve(static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i)
        digits += kHex[entry.symbols[static_cast<size_t>(i)] & 0x0F];
    if (count % 2 == 1)
        digits += digits.back();
    return digits;
}

std::string copyCaption(CopyRowMark mark)
{
    if (!mark.isSet())
        return "コピー (&Copy)";
    char number[16];
    std::snprintf(number, sizeof number, "%03d", mark.row);
    return std::string("コピー (&Copy) ：[ ") + number + " ]";
}

} // namespace qmx
