#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace qmx {

/// Two's-complement wrap to 32 bits, the way the analysis' 32-bit words overflow.
inline int32_t wrap32(int64_t value)
{
    return static_cast<int32_t>(value);
}

/// A decimal integer after optional leading blanks, with an optional sign; nothing may follow.
/// Returns false (value untouched) for anything else, including values outside int32.
inline bool parseInt32(std::string_view text, int32_t &value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    text.remove_prefix(i);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || end != text.data() + text.size())
        return false;
    const int64_t v = negative ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

/// A field that is not an integer reads 0.
inline int32_t intOrZero(std::string_view text)
{
    int32_t value = 0;
    return parseInt32(text, value) ? value : 0;
}

} // namespace qmx
