#pragma once

#include "ui_language.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qmx {

/// One learned code, laid out word for word as the board and the table file know it.
struct LearnEntry
{
    static constexpr int kPairs = 16;
    static constexpr int kMaxSymbols = 1000;

    int32_t twf = 0;       ///< always 0 when sent; never saved
    int32_t carrier = 0;   ///< 0.1 kHz units (380 = 38.0 kHz); 0 marks an empty entry
    int32_t dataCount = 0; ///< symbols used in `symbols`, 0..1000
    int32_t repeat = 0;
    std::array<int32_t, kPairs> hiWidth{};
    std::array<int32_t, kPairs> wiWidth{};
    std::array<uint8_t, kMaxSymbols> symbols{}; ///< pair index 0..15 per place

    bool isEmpty() const { return carrier == 0 && dataCount == 0; }
    bool operator==(const LearnEntry &) const = default;
};
static_assert(sizeof(LearnEntry) == 286 * 4, "LearnEntry must stay 286 32-bit words");

/// The values the board's load commands carry ("Twc:%03d", "Twb:%03d", "Twr:%03d",
/// "Twp:%01X:%05d,%06d", "Twd:" with one hex digit per symbol) and the table file holds. The
/// tool's own learns stay within them: a mark is cut from five digits of a report, a period
/// from seven.
struct EntryLimits
{
    static constexpr int32_t kMaxCarrier = 9999;    ///< 0.1 kHz units: 999.9 kHz
    static constexpr int32_t kMaxWidthUs = 9999999; ///< seven digits, marks and periods alike
    static constexpr int32_t kMaxSymbol = 15;       ///< one hex digit
};

/// A value of an entry beyond `EntryLimits`: `field` is the key it goes out with ("Twc", "Twb",
/// "Twr", "Twp", "Twd") and `message` says which value and what would be taken.
struct EntryProblem
{
    std::string field;
    std::string message;
};

/// The first value of `entry` the board's commands cannot carry, or nullopt when there is none.
/// Symbols are checked up to `dataCount`; `twf` is never sent with its own value.
std::optional<EntryProblem> entryProblem(const LearnEntry &entry);

/// One table row: the four texts of the grid and the code. Texts are UTF-8.
struct LearnRow
{
    std::string carry;    ///< "38.0kHz"; empty marks a blank row
    std::string frames;   ///< "1" or "3"
    std::string comments; ///< typed by the user
    std::string result;   ///< analysis result text
    LearnEntry entry;

    bool isBlank() const { return carry.empty(); }
    bool operator==(const LearnRow &) const = default;
};

/// The 250-row table, rows numbered 1..250.
class LearnTable
{
public:
    static constexpr int kRows = 250;

    LearnTable() = default;
    LearnTable(const LearnTable &other);
    LearnTable &operator=(const LearnTable &other);
    LearnTable(LearnTable &&) noexcept = default;
    LearnTable &operator=(LearnTable &&other) noexcept;
    ~LearnTable() = default;

    /// The row to change; a row never written is made here, blank.
    LearnRow &row(int number);
    /// The row to read; a row never written reads as a blank one.
    const LearnRow &row(int number) const;
    static bool isValidRow(int number) { return number >= 1 && number <= kRows; }

    void ClearLearnRow(int number);
    void ClearLearnTable();

    /// Copies row `from` (texts and the whole entry) onto row `to`; `from` is left as it is.
    void PasteRow(int from, int to);
    /// Moves rows number..249 down one (row 250's content is lost) and clears row `number`.
    void InsertBlankRow(int number);
    /// Moves rows number+1..250 up one and clears row 250.
    void DeleteRow(int number);

    int filledRowCount() const;

    /// Row by row, a row never written being equal to a blank one.
    bool operator==(const LearnTable &other) const;

private:
    /// Row `number` becomes `content`; a row never written stays unmade when it stays blank.
    void setRow(int number, const LearnRow &content);

    // A row carries a whole code (over a kilobyte) and most tables are mostly blank: a row is
    // made at its first write, so that a new or small table touches little memory. Once made,
    // a row stays where it is until the table goes: a reference to row n reads row n after any
    // change, as it would with the rows side by side.
    std::array<std::unique_ptr<LearnRow>, kRows> m_rows;
};

/// The row remembered by Copy: a row number, not a snapshot (0 when nothing is marked).
struct CopyRowMark
{
    int row = 0;
    bool isSet() const { return row > 0; }
};

/// The symbols as one upper-case hex digit each; an odd count repeats the last digit so the
/// count is even (the table file and the board's "Twd:" line share this rule).
std::string symbolDigits(const LearnEntry &entry);

/// The copy command's caption, for the window to translate (context "LearnTable"); a marked
/// row's number replaces "%1".
inline constexpr char kCopyCaption[] = QMX_TRANSLATE_NOOP("LearnTable", "コピー (&Copy)");
inline constexpr char kMarkedCopyCaption[] =
    QMX_TRANSLATE_NOOP("LearnTable", "コピー (&Copy) ：[ %1 ]");
/// "コピー (&Copy)" or "コピー (&Copy) ：[ 005 ]" for a marked row.
std::string copyCaption(CopyRowMark mark);

} // namespace qmx
