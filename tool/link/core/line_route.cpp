#include "line_route.h"

#include <array>

namespace qmx {

bool isReplyLine(std::string_view line, int registrationState)
{
    switch (registrationState) {
    case kRegistrationOpening:
        return line.find("KZN:on") != std::string_view::npos ||
               line.find("FLASH Sector:7 ... Erased") != std::string_view::npos ||
               line.find("Flash Erase Complete") != std::string_view::npos;
    case kRegistrationWriting: {
        static constexpr std::array<std::string_view, 8> kKeys = {
            "Twf:", "Twc:", "Twb:", "Twr:", "Twp:", "Twd:", "Twl:", "Tws:"};
        for (std::string_view key : kKeys)
            if (line.starts_with(key))
                return true;
        return false;
    }
    default:
        return true;
    }
}

namespace {

bool isAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Length of the rendered control byte (" %02Xh", 0x00-0x1F or 0x7F) at `at`, else 0. It is
// followed by a blank, another rendered byte, or the line's end.
size_t renderedControlAt(std::string_view line, size_t at)
{
    if (line.size() - at < 4 || line[at] != ' ' || line[at + 3] != 'h')
        return 0;
    const char high = line[at + 1];
    const char low = line[at + 2];
    if (!isHexDigit(low) || !(high == '0' || high == '1' || (high == '7' && low == 'F')))
        return 0;
    if (at + 4 < line.size() && line[at + 4] != ' ')
        return 0;
    return 4;
}

} // namespace

std::optional<std::string_view> storeAnswer(std::string_view line, std::string_view command)
{
    if (command.empty())
        return std::nullopt;
    for (size_t at = line.find(command); at != std::string_view::npos;
         at = line.find(command, at + 1)) {
        const size_t end = at + command.size();
        const bool digitAfter = end < line.size() && line[end] >= '0' && line[end] <= '9';
        const bool wordBefore = at > 0 && isAlphanumeric(line[at - 1]);
        if (digitAfter || wordBefore)
            continue;
        size_t stop = end;
        while (stop < line.size() && renderedControlAt(line, stop) == 0)
            ++stop;
        return line.substr(at, stop - at);
    }
    return std::nullopt;
}

} // namespace qmx
