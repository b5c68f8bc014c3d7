#pragma once

#include <string_view>

namespace qmx {

/// A blank inside a line: space or tab.
constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

/// A blank or a line end: space, tab, CR or LF.
constexpr bool isBlankOrLineEnd(char c)
{
    return isBlank(c) || c == '\r' || c == '\n';
}

/// `text` without the characters at either end for which `trims` is true (blanks unless told).
constexpr std::string_view trimmed(std::string_view text, bool (*trims)(char) = isBlank)
{
    while (!text.empty() && trims(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && trims(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace qmx
