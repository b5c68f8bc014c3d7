#pragma once

// The readers and writers of each file format behind code_import.h.

#include "code_import.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::codes {

/// A row ready to be written: its number, its name and what it sends.
struct ExportRow
{
    int row = 0;
    std::string comments;
    CodeSignal signal;
    /// The whole press as the board measured it, mark first, ending with the last mark (the
    /// board's end wait is not part of the signal).
    std::vector<int32_t> press;
    LearnEntry entry; ///< the row's code as stored
};

ParsedCodes parsePronto(std::string_view text);
ParsedCodes parseLirc(std::string_view text);
ParsedCodes parseFlipper(std::string_view text);
ParsedCodes parseIrdb(std::string_view text);

/// "0000 006D 0022 0002 ..." for one row, no line end.
std::string prontoLine(const CodeSignal &signal);
std::string lircRawFile(const std::vector<ExportRow> &rows);
std::string flipperRawFile(const std::vector<ExportRow> &rows);
/// The header line and one line per row the decoder names; `written` counts those.
std::string irdbFile(const std::vector<ExportRow> &rows, int &written);

/// Lines of `text` without their line ends (LF, CR LF or CR), numbered from 1 by position.
std::vector<std::string_view> splitLines(std::string_view text);
std::string_view trimmed(std::string_view s);
/// Blank-separated words.
std::vector<std::string_view> words(std::string_view s);
bool parseUnsigned(std::string_view word, uint64_t &value, int base = 10);
bool equalsNoCase(std::string_view a, std::string_view b);
/// "line N: " + text.
std::string atLine(int line, std::string_view text);

} // namespace qmx::codes
