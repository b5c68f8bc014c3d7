#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qmx::firmware {

/// One line of an image as it goes to the loader: the bytes as read, without the line end.
struct HexLine
{
    std::string_view text;
    size_t end = 0;  ///< offset of its line end (the image's size for a last line without one)
    size_t next = 0; ///< offset where the next line begins
};

/// The line of `image` that begins at `from`, or nothing at the end of the image. A line ends at
/// CR LF, LF or a lone CR, so files with any of these line ends go out line by line; an empty
/// line is a line of its own. Text after the last line end is a last line; nothing past the end
/// of `image` is read.
std::optional<HexLine> nextHexLine(std::string_view image, size_t from);

/// The start address of the record being sent, as "0x0800:1A30": the latest extended linear
/// address (":02000004" records) and the load address of the latest record whose type ends in
/// "0". Positions count from the record's ':'.
class RecordAddress
{
public:
    /// Takes one sent line; true when the text changed.
    bool take(std::string_view line);
    const std::string &text() const { return m_text; }

private:
    std::string m_upper; ///< "0x" and four characters, empty until an ELA record was sent
    std::string m_text;
};

} // namespace qmx::firmware
