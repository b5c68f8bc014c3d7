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

std::optional<EntryProblem> entryProblem(const LearnEntry &entry)
{
    const auto outside = [](int32_t value, int32_t high) { return value < 0 || value > high; };
    const auto text = [](int32_t value) { return std::to_string(value); };
    if (outside(entry.carrier, EntryLimits::kMaxCarrier))
        return EntryProblem{"Twc", "carrier " + text(entry.carrier) +
                                       " is beyond what the board takes (0 to 9999, 0.1 kHz)"};
    if (outside(entry.dataCount, LearnEntry::kMaxSymbols))
        return EntryProblem{"Twb", "symbol count " + text(entry.dataCount) +
                                       " is beyond what the board takes (0 to 1000)"};
    if (outside(entry.repeat, LearnEntry::kMaxSymbols))
        return EntryProblem{"Twr", "repeat start " + text(entry.repeat) +
                                       " is beyond what the board takes (0 to 1000)"};
    for (size_t k = 0; k < LearnEntry::kPairs; ++k) {
        const char *which = nullptr;
        int32_t value = 0;
        if (outside(entry.hiWidth[k], EntryLimits::kMaxWidthUs)) {
            which = "Hi width ";
            value = entry.hiWidth[k];
        } else if (outside(entry.wiWidth[k], EntryLimits::kMaxWidthUs)) {
            which = "Wi width ";
            value = entry.wiWidth[k];
        }
        if (which)
            return EntryProblem{"Twp", std::string(which) + text(value) + " of pair " +
                                           "0123456789ABCDEF"[k] +
                                           " is beyond what the board takes (0 to 9999999 µs)"};
    }
    for (int32_t i = 0; i < entry.dataCount && i < LearnEntry::kMaxSymbols; ++i) {
        const uint8_t symbol = entry.symbols[static_cast<size_t>(i)];
        if (symbol > EntryLimits::kMaxSymbol)
            return EntryProblem{"Twd", "symbol " + text(i + 1) + " is " + text(symbol) +
                                           ", which one hex digit cannot hold (0 to 15)"};
    }
    return std::nullopt;
}

std::string copyCaption(CopyRowMark mark)
{
    if (!mark.isSet())
        return kCopyCaption;
    char number[16];
    std::snprintf(number, sizeof number, "%03d", mark.row);
    std::string caption = kMarkedCopyCaption;
    caption.replace(caption.find("%1"), 2, number);
    return caption;
}

} // namespace qmx
