#pragma once

#include "learn_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// The first line of every table file.
inline constexpr std::string_view kTableFileHeader = "Q-MX5 Table File";

/// The whole table file as code page 932 bytes: the header, then one line per row 1..250, each
/// ended by CR LF. Texts are trimmed; `twf` is not written.
std::string tableFileBytes(const LearnTable &table);

/// Writes the table file through a temporary file renamed over `path`, so a failed save leaves
/// the previous file as it was. Returns false with a reason naming the path on failure.
bool WriteTableFile(const LearnTable &table, const std::string &path, std::string *error = nullptr);

struct TableReadResult
{
    enum class Status {
        Loaded,
        CannotOpen, ///< `message` gives the reason
        NoHeader,   ///< the first line lacks the header and the caller did not accept that
        BadField,   ///< `line`, `field` and `message` say what could not be read
    };
    Status status = Status::CannotOpen;
    LearnTable table;  ///< the complete new table; meaningful only when Loaded
    int line = 0;      ///< 1-based file line of a BadField (the header is line 1)
    std::string field; ///< "Twc", "Twb", "Twr", "Twp" or "Twd" for a BadField
    std::string message;

    bool loaded() const { return status == Status::Loaded; }
};

/// Parses a table file. The n-th row line fills row n (the number in the brackets is not used);
/// reading stops at the end, at a line not beginning with "[", or after row 250. Rows not filled
/// stay blank. A file without the header is parsed only when `acceptWithoutHeader` is true
/// (its first line is never a row). Nothing is returned half-read: a BadField carries no table.
TableReadResult parseTableFile(std::string_view bytes, bool acceptWithoutHeader);

/// `parseTableFile` on the file at `path`; CannotOpen when it cannot be read.
TableReadResult ReadTableFile(const std::string &path, bool acceptWithoutHeader);

/// The log lines shown after a load in detail mode: one per row whose carrier is not 0,
/// "[001] Twc:380,Twb:...,Twr:...,Twp:0:...,...,Twd:" followed by the padded symbol digits.
std::vector<std::string> tableDetailLines(const LearnTable &table);

} // namespace qmx
