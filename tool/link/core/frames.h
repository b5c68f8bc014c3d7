#pragma once

#include <string>
#include <string_view>

namespace qmx {

/// The bytes that carry one command over TCP: an optional 0x02 header ("STX"), the command in
/// code page 932, and the delimiter for "CRLF", "CR" or "ETX". Any other delimiter word
/// (including "LF", which TCP does not offer) falls back to CR LF. Words match exactly and
/// case-sensitively. An empty command gives header and delimiter alone.
std::string tcpFrame(std::string_view commandUtf8, std::string_view sendHead,
                     std::string_view sendDlmt);

/// The bytes that carry one command on the serial line: like `tcpFrame`, but "LF" is a choice
/// of its own and any unknown delimiter word (normally "無し") sends no delimiter.
std::string serialFrame(std::string_view commandUtf8, std::string_view sendHead,
                        std::string_view sendDlmt);

} // namespace qmx
