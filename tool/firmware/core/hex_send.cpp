#include "hex_send.h"

namespace qmx::firmware {

std::optional<HexLine> nextHexLine(std::string_view image, size_t from)
{
    if (from >= image.size())
        return std::nullopt;
    const size_t end = image.find_first_of("\r\n", from);
    HexLine line;
    if (end == std::string_view::npos) {
        line.text = image.substr(from);
        line.end = image.size();
        line.next = image.size();
        return line;
    }
    line.text = image.substr(from, end - from);
    line.end = end;
    line.next = end + 1;
    if (image[end] == '\r' && line.next < image.size() && image[line.next] == '\n')
        ++line.next;
    return line;
}

bool RecordAddress::take(std::string_view line)
{
    constexpr std::string_view kElaStart = ":02000004";
    if (const size_t ela = line.find(kElaStart); ela != std::string_view::npos) {
        if (line.size() >= ela + 13)
            m_upper = "0x" + std::string(line.substr(ela + 9, 4));
        return false;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.size() <= colon + 8 || line[colon + 8] != '0')
        return false;
    std::string text = m_upper + ":" + std::string(line.substr(colon + 3, 4));
    if (text == m_text)
        return false;
    m_text = std::move(text);
    return true;
}

} // namespace qmx::firmware
