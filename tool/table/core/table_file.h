#pragma once

#include "learn_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// The first line of every table file.
inline constexpr std::string_view kTableFileHeader = "Q-MX5 Table File";

/// A text cell whose stored form differs from what the table holds, beyond the blanks and
/// control characters trimmed from its ends. The file has no quoting, so a few characters
/// cannot be stored as they are:
/// - a comma would end the field: it is stored as the full-width comma "，";
/// - a line break would end the row line: each CR and LF becomes a blank;
/// - a Result beginning with a key ("Twc:", "Twb:", "Twr:", "Twp:", "Twd:") would be read as
///   that key's field: its colon becomes the full-width colon "："; the other texts are never
///   read for keys;
/// - a character that code page 932 lacks (é, ™, emoji) or that comes back as another one
///   becomes "?" or what it comes back as.
struct TableTextChange
{
    int row = 0;          ///< 1..250
    int column = 0;       ///< 1 Carry, 2 Frames, 3 Comments, 4 Result
    std::string original; ///< the text as the table held it
    std::string stored;   ///< what reading the file gives back (trimmed), UTF-8

    bool operator==(const TableTextChange &) const = default;
};

/// One line for the user: `[002] Comments: "TV, living room" → "TV， living room"`.
std::string describeTextChange(const TableTextChange &change);

/// The whole table file as code page 932 bytes: the header, then one line per row 1..250, each
/// ended by CR LF. Texts are trimmed; `twf` is not written. When `changes` is given it receives
/// every text that is stored differently, in row and column order (empty when none is).
std::string tableFileBytes(const LearnTable &table,
                           std::vector<TableTextChange> *changes = nullptr);

/// Writes the table file through `replaceFileContents`, so a failed save leaves the previous
/// file as it was. Returns false with a reason naming the path on failure. A text that cannot
/// be stored as it is does not stop the save: it is stored as described at `TableTextChange`
/// and listed in `changes`, so that the user can be told (filled whether or not the write
/// succeeded).
bool WriteTableFile(const LearnTable &table, const std::string &path, std::string *error = nullptr,
                    std::vector<TableTextChange> *changes = nullptr);

struct TableReadResult
{
    enum class Status {
        Loaded,
        CannotOpen, ///< missing or unreadable; `message` gives the reason
        NoHeader,   ///< the first line lacks the header and the caller did not accept that
        BadField,   ///< `line`, `field` (when one is to blame) and `message` say what could
                    ///< not be read: a keyed field, a text not in the file's encoding, a row
                    ///< number beyond 250, or a last row line cut off
        Refused,    ///< not a table file whatever the header: too large, binary (zero bytes
                    ///< in its first line), or a pipe, device or folder; `message` says which
    };
    Status status = Status::CannotOpen;
    LearnTable table;  ///< the complete new table; meaningful only when Loaded
    int line = 0;      ///< 1-based file line of a BadField (the header is line 1)
    std::string field; ///< "Twp", "Twd", a text column ("Comments"), "row number" or empty
    std::string message;

    bool loaded() const { return status == Status::Loaded; }
};

/// Parses a table file. The n-th row line fills row n (the number in the brackets is not used,
/// but a number beyond 250 is refused, also on the row lines past the 250th, which are not
/// read); reading stops at the end, at a line not beginning with "[", or after row 250. Rows not
/// filled stay blank. A file without the header is parsed only when `acceptWithoutHeader` is
/// true (its first line is never a row). Texts are code page 932, or UTF-8 when the first line
/// begins with a byte-order mark; a text not valid in that encoding is a BadField, as is a
/// zero byte in a row line and a last row line that ends, without its line end, before all
/// its symbol digits. Nothing is returned half-read: a BadField carries no table.
TableReadResult parseTableFile(std::string_view bytes, bool acceptWithoutHeader);

/// `parseTableFile` on the file at `path`; CannotOpen when it is missing or cannot be read,
/// Refused when it is not a regular file or larger than `kMaxReadBytes`. Only the first line
/// is read before the header is checked, so a file that is declined costs no full read.
TableReadResult ReadTableFile(const std::string &path, bool acceptWithoutHeader);

/// The log lines shown after a load in detail mode: one per row whose carrier is not 0,
/// "[001] Twc:380,Twb:...,Twr:...,Twp:0:...,...,Twd:" followed by the padded symbol digits.
std::vector<std::string> tableDetailLines(const LearnTable &table);

} // namespace qmx
