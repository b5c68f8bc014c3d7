#include "learn_table.h"

#include <cstdio>
#include <utility>

namespace qmx {

namespace {
const LearnRow kBlankRow{};
} // namespace

LearnTable::LearnTable(const LearnTable &other)
{
    *this = other;
}

LearnTable &LearnTable::operator=(const LearnTable &other)
{
    if (this != &other)
        for (int number = 1; number <= kRows; ++number)
            setRow(number, other.row(number));
    return *this;
}

LearnTable &LearnTable::operator=(LearnTable &&other) noexcept
{
    if (this == &other)
        return *this;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i])
            m_rows[i] = std::move(other.m_rows[i]);
        else if (other.m_rows[i])
            *m_rows[i] = std::move(*other.m_rows[i]);
        else
            *m_rows[i] = LearnRow{};
    }
    return *this;
}

void LearnTable::setRow(int number, const LearnRow &content)
{
    std::unique_ptr<LearnRow> &slot = m_rows.at(static_cast<size_t>(number - 1));
    if (slot)
        *slot = content;
    else if (!(content == kBlankRow))
        slot = std::make_unique<LearnRow>(content);
}

LearnRow &LearnTable::row(int number)
{
    std::unique_ptr<LearnRow> &slot = m_rows.at(static_cast<size_t>(number - 1));
    if (!slot)
        slot = std::make_unique<LearnRow>();
    return *slot;
}

const LearnRow &LearnTable::row(int number) const
{
    const std::unique_ptr<LearnRow> &slot = m_rows.at(static_cast<size_t>(number - 1));
    return slot ? *slot : kBlankRow;
}

bool LearnTable::operator==(const LearnTable &other) const
{
    for (int number = 1; number <= kRows; ++number)
        if (!(row(number) == other.row(number)))
            return false;
    return true;
}

void LearnTable::ClearLearnRow(int number)
{
    setRow(number, kBlankRow);
}

void LearnTable::ClearLearnTable()
{
    for (int number = 1; number <= kRows; ++number)
        setRow(number, kBlankRow);
}

void LearnTable::PasteRow(int from, int to)
{
    if (from == to)
        return;
    setRow(to, std::as_const(*this).row(from));
}

void LearnTable::InsertBlankRow(int number)
{
    (void)std::as_const(*this).row(number); // out of range throws before anything moves
    for (int r = kRows; r > number; --r)
        setRow(r, std::as_const(*this).row(r - 1));
    ClearLearnRow(number);
}

void LearnTable::DeleteRow(int number)
{
    (void)std::as_const(*this).row(number); // out of range throws before anything moves
    for (int r = number; r < kRows; ++r)
        setRow(r, std::as_const(*this).row(r + 1));
    ClearLearnRow(kRows);
}

int LearnTable::filledRowCount() const
{
    int count = 0;
    for (const auto &r : m_rows)
        if (r && !r->isBlank())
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
