#include "command_line.h"

#include <algorithm>

namespace qmx {

namespace {

// How far a double-click on the log looks for an "m:" report, and what stays selected after.
constexpr std::size_t kLogReportSpan = 200;
constexpr std::size_t kLogReportMark = 10;

// The blanks that end a word in the log: the controls that move the print position and the
// Unicode separators (spaces, line and paragraph separators).
bool isWordBreak(char16_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680)
        return true;
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

bool joinsHistory(const std::vector<std::u16string> &history, std::u16string_view text)
{
    return std::find(history.begin(), history.end(), text) == history.end();
}

LogReportPick pickLogReport(std::u16string_view line, std::size_t column)
{
    std::size_t start = std::min(column, line.size());
    while (start > 0 && !isWordBreak(line[start - 1]))
        --start;
    LogReportPick pick;
    pick.start = start;
    pick.end = std::min(start + kLogReportSpan, line.size());
    pick.markEnd = std::min(start + kLogReportMark, line.size());
    return pick;
}

} // namespace qmx
