#pragma once

#include "line_route.h"

#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// Cuts the bytes of a TCP stream into displayable ASCII lines. STX and ETX show as "<STX>" and
/// "<ETX>" (ETX ends the line); CR LF ends a line once and an empty CR LF line becomes " ";
/// other control bytes and 0x80-0xFF show as " %02Xh" and end the line; a line ends at 256
/// characters. A line cut by a read boundary is kept and continued by the next `feed`, since
/// TCP may split the stream anywhere.
class TcpLineAssembler
{
public:
    static constexpr size_t kMaxLineChars = 256;

    /// Takes the bytes of one read in order and returns the lines they complete.
    std::vector<std::string> feed(std::string_view bytes);

    /// The unfinished line held for the next read.
    const std::string &pending() const { return m_line; }
    /// Drops the unfinished line, e.g. when the connection closes.
    void reset() { m_line.clear(); }

private:
    std::string m_line;
};

/// The routing of one TCP line. Registration state 1: reply flag for the "KZN:on" and erase
/// replies, everything logged without limit. State 2: reply flag for lines beginning with a
/// table-record key, logged without limit. Otherwise the flag for every line and, by prefix,
/// "[" a waveform report, "Ave." a learn report, "Trans Mode" learning off, "Analyze Mode"
/// learning on, anything else logged with the limit.
LineRoute RouteTcpLine(std::string_view line, int registrationState);

} // namespace qmx
