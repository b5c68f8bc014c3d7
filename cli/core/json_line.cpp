#include "json_line.h"

#include <cstdio>

namespace qmx::cli {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when there is none (overlong
// forms, surrogates and values past U+10FFFF count as invalid).
size_t utf8SequenceLength(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    // Only the second byte has the narrowed range; the rest are plain continuation bytes.
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string jsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = utf8SequenceLength(text, i); n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\\uFFFD";
            ++i;
        }
    }
    out += '"';
    return out;
}

void JsonLine::key(std::string_view name)
{
    if (!m_body.empty())
        m_body += ',';
    m_body += '"';
    m_body.append(name);
    m_body += "\":";
}

JsonLine &JsonLine::addText(std::string_view name, std::string_view value)
{
    key(name);
    m_body += jsonString(value);
    return *this;
}

JsonLine &JsonLine::addInt(std::string_view name, int64_t value)
{
    key(name);
    m_body += std::to_string(value);
    return *this;
}

JsonLine &JsonLine::addBool(std::string_view name, bool value)
{
    key(name);
    m_body += value ? "true" : "false";
    return *this;
}

JsonLine &JsonLine::addInts(std::string_view name, std::span<const int32_t> values)
{
    key(name);
    m_body += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_body += ',';
        m_body += std::to_string(values[i]);
    }
    m_body += ']';
    return *this;
}

JsonLine &JsonLine::addObject(std::string_view name, const JsonLine &value)
{
    key(name);
    m_body += value.str();
    return *this;
}

JsonLine &JsonLine::addNull(std::string_view name)
{
    key(name);
    m_body += "null";
    return *this;
}

} // namespace qmx::cli
