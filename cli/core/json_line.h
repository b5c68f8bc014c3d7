#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qmx::cli {

/// `text` as a JSON string literal, quotes included. Quote, backslash and control characters
/// (below 0x20, and 0x7F) are escaped, the latter as \u00XX; valid UTF-8 passes through as it
/// is, and each byte of an invalid UTF-8 sequence becomes \ufffd, so the result is always valid
/// JSON in valid UTF-8.
std::string jsonString(std::string_view text);

/// Builds one JSON object on one line, keys in the order they are added. Keys are written as
/// given (callers pass fixed ASCII names).
class JsonLine
{
public:
    JsonLine &addText(std::string_view key, std::string_view value);
    JsonLine &addInt(std::string_view key, int64_t value);
    JsonLine &addBool(std::string_view key, bool value);
    JsonLine &addInts(std::string_view key, std::span<const int32_t> values);
    /// `value` as a nested object.
    JsonLine &addObject(std::string_view key, const JsonLine &value);
    JsonLine &addNull(std::string_view key);

    /// The object, "{...}", without a line end.
    std::string str() const { return "{" + m_body + "}"; }

private:
    void key(std::string_view name);
    std::string m_body;
};

} // namespace qmx::cli
