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

} // namespace qmx
