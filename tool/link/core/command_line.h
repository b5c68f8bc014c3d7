#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// Whether `text` joins the command history: a text is kept once, compared exactly, so that
/// "Version" and "version" are two entries.
bool joinsHistory(const std::vector<std::u16string> &history, std::u16string_view text);

/// What a double-click on a log line picks as an "m:" report, as columns of that line.
struct LogReportPick
{
    std::size_t start = 0;   ///< where the clicked word begins
    std::size_t end = 0;     ///< end of the text a command is made from
    std::size_t markEnd = 0; ///< end of what stays selected once a command was made
};

/// The report under column `column` of one log line: it reads as one word back to the previous
/// blank, whatever characters it holds, and runs at most 200 characters, never past the line's
/// end (a command never spans two lines of the log).
LogReportPick pickLogReport(std::u16string_view line, std::size_t column);

} // namespace qmx
