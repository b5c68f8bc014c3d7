#include "ini_file.h"

#include "cp932.h"
#include "text_trim.h"

#include <algorithm>
#include <filesystem>

namespace qmx {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The code page 932 bytes of a UTF-8 text, when they read back as the very same text: no
// character missing from the code page, none that comes back as a look-alike.
std::optional<std::string> exactCp932(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    bool lossy = false;
    std::string bytes = utf8ToCp932(utf8, &lossy);
    if (lossy || cp932ToUtf8(bytes) != utf8)
        return std::nullopt;
    return bytes;
}

// The UTF-8 text of code page 932 bytes, when every byte is part of a character.
std::optional<std::string> exactUtf8(std::string_view cp932)
{
    if (isAscii(cp932))
        return std::string(cp932);
    bool lossy = false;
    std::string text = cp932ToUtf8(cp932, &lossy);
    if (lossy)
        return std::nullopt;
    return text;
}

bool isLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Case-insensitive for ASCII letters only. In code page 932 the second byte of a double-byte
// character is compared exactly, since it may look like an ASCII letter; in UTF-8 no byte of
// a longer character does.
bool sameName(std::string_view a, std::string_view b, IniFile::Encoding encoding)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (encoding == IniFile::Encoding::Cp932 && isLeadByte(ca)) {
            if (ca != cb || i + 1 >= a.size() || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        const auto fold = [](unsigned char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
        };
        if (fold(ca) != fold(cb))
            return false;
    }
    return true;
}

// The name of a "[name]" line, or nothing.
std::optional<std::string_view> sectionName(std::string_view line)
{
    const std::string_view t = trimmed(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimmed(t.substr(1, close - 1));
}

bool isComment(std::string_view line)
{
    const std::string_view t = trimmed(line);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> keyName(std::string_view line)
{
    if (isComment(line) || sectionName(line))
        return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return trimmed(line.substr(0, eq));
}

// The end a line without one gets when lines are added after it: a lone CR it had stays and
// is completed, so the line reads as it did.
std::string endedLine(const std::string &end, const std::string &lineEnd)
{
    return end.empty() ? lineEnd : end + "\n";
}

} // namespace

IniFile IniFile::parse(std::string_view bytes, Policy policy)
{
    IniFile ini;
    ini.m_policy = policy;
    if (bytes.starts_with(kByteOrderMark)) {
        ini.m_encoding = Encoding::Utf8;
        ini.m_byteOrderMark = true;
        bytes.remove_prefix(kByteOrderMark.size());
    } else if (policy == Policy::AsRead && !isAscii(bytes) && isValidUtf8(bytes)) {
        // An ASCII file is both; it stays code page 932, the format's own encoding.
        ini.m_encoding = Encoding::Utf8;
    }
    bool first = true;
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        std::string end = lf == std::string_view::npos ? "" : "\n";
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            // A last line of only its CR keeps it: dropped, the line would vanish.
            end = lf == std::string_view::npos ? "\r" : "\r\n";
        }
        if (first && lf != std::string_view::npos)
            ini.m_lineEnd = end;
        first = false;
        // A file kept in the encoding it was read in may have switched to UTF-8 with a line kept
        // byte for byte from the code page 932 file it was (bytes UTF-8 has no exact form for):
        // that line is read as it was written.
        const bool keptAsWritten =
            policy == Policy::AsRead && ini.m_encoding == Encoding::Utf8 && !isValidUtf8(line);
        ini.m_lines.push_back({std::string(line), keptAsWritten ? Encoding::Cp932 : ini.m_encoding,
                               std::move(end), keptAsWritten});
    }
    return ini;
}

IniFile::Line IniFile::lineOf(std::string_view text)
{
    if (auto bytes = exactCp932(text))
        return {std::move(*bytes), Encoding::Cp932};
    return {std::string(text), Encoding::Utf8};
}

bool IniFile::matches(const Line &line, std::string_view namePart, std::string_view name)
{
    if (line.encoding == Encoding::Utf8 || isAscii(name))
        return sameName(namePart, name, line.encoding);
    const auto bytes = exactCp932(name);
    return bytes && sameName(namePart, *bytes, line.encoding);
}

std::optional<size_t> IniFile::findSection(std::string_view section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i].text);
        if (name && matches(m_lines[i], *name, section))
            return i;
    }
    return std::nullopt;
}

size_t IniFile::sectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < m_lines.size() && !sectionName(m_lines[i].text))
        ++i;
    return i;
}

std::optional<size_t> IniFile::findKey(size_t header, std::string_view key) const
{
    const size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        const auto name = keyName(m_lines[i].text);
        if (name && matches(m_lines[i], *name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    const auto header = findSection(section);
    if (!header)
        return std::nullopt;
    const auto index = findKey(*header, key);
    if (!index)
        return std::nullopt;
    const Line &line = m_lines[*index];
    const std::string_view text =
        trimmed(std::string_view(line.text).substr(line.text.find('=') + 1));
    if (line.encoding == Encoding::Utf8)
        return std::string(text);
    return cp932ToUtf8(text);
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    const auto newLine = [&](std::string_view text) {
        Line line = lineOf(text);
        line.end = m_lineEnd;
        return line;
    };
    const auto keyLine = [&] {
        std::string text(key);
        text += '=';
        text += value;
        return newLine(text);
    };
    const auto header = findSection(section);
    if (!header) {
        // A last line without its end gets one, or the new lines would run into it.
        if (!m_lines.empty() && !m_lines.back().end.ends_with('\n'))
            m_lines.back().end = endedLine(
                m_lines.back().end, m_lineEnd); // a lone CR stays, so the line reads as it did
        m_lines.push_back(newLine("[" + std::string(section) + "]"));
        m_lines.push_back(keyLine());
        return;
    }
    if (const auto index = findKey(*header, key)) {
        // A value that stays is not rewritten: its line keeps its bytes, blanks and all.
        if (m_policy == Policy::AsRead && this->value(section, key) == value) {
            m_lines[*index].owned = true;
            return;
        }
        // The part up to "=" keeps its spelling and blanks; it matched the key, so it reads
        // the same in either encoding.
        Line &line = m_lines[*index];
        line.keptAsWritten = false;
        const std::string prefix = line.text.substr(0, line.text.find('=') + 1);
        if (line.encoding == Encoding::Cp932) {
            if (const auto bytes = exactCp932(value)) {
                line.text = prefix + *bytes;
                return;
            }
            line.text = cp932ToUtf8(prefix) + std::string(value);
            line.encoding = Encoding::Utf8;
            return;
        }
        line.text = prefix + std::string(value);
        return;
    }
    size_t insertAt = *header + 1;
    const size_t end = sectionEnd(*header);
    for (size_t i = *header + 1; i < end; ++i)
        if (keyName(m_lines[i].text))
            insertAt = i + 1;
    if (!m_lines[insertAt - 1].end.ends_with('\n'))
        m_lines[insertAt - 1].end = endedLine(m_lines[insertAt - 1].end, m_lineEnd);
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), keyLine());
}

std::string IniFile::bytes() const
{
    return m_policy == Policy::AsRead ? asReadBytes() : cp932FirstBytes();
}

std::string IniFile::asReadBytes() const
{
    std::string out;
    if (m_encoding == Encoding::Cp932) {
        bool fits = true;
        for (const Line &line : m_lines) {
            std::optional<std::string> bytes =
                line.encoding == Encoding::Cp932 ? line.text : exactCp932(line.text);
            if (!bytes) {
                fits = false;
                break;
            }
            out += *bytes;
            out += line.end;
        }
        // Code page 932 that happens to be valid UTF-8 (a few half-width kana) would be read
        // back as UTF-8 next time: the byte-order mark keeps it unambiguous.
        if (fits && (isAscii(out) || !isValidUtf8(out)))
            return out;
        out.clear();
    }
    if (m_encoding == Encoding::Cp932 || m_byteOrderMark)
        out += kByteOrderMark;
    for (const Line &line : m_lines) {
        if (line.encoding == Encoding::Utf8 || line.keptAsWritten)
            out += line.text;
        else if (const auto text = exactUtf8(line.text))
            out += *text;
        else if (line.owned && isValidUtf8(line.text))
            // Kept as it was, these bytes would read as other UTF-8 text: a value is written
            // as it was read and shown.
            out += cp932ToUtf8(line.text);
        else
            out += line.text;
        out += line.end;
    }
    return out;
}

std::string IniFile::cp932FirstBytes() const
{
    // Code page 932 whenever every line allows it, so that an ordinary file stays as it
    // always was, and a file that needed UTF-8 once goes back when it no longer does.
    std::vector<std::optional<std::string>> asCp932;
    asCp932.reserve(m_lines.size());
    bool utf8 = false;
    for (const Line &line : m_lines) {
        if (line.encoding == Encoding::Cp932) {
            asCp932.emplace_back(line.text);
        } else {
            asCp932.push_back(exactCp932(line.text));
            utf8 = utf8 || !asCp932.back();
        }
    }

    std::string out;
    if (utf8)
        out += kByteOrderMark;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        if (!utf8)
            out += *asCp932[i];
        else if (line.encoding == Encoding::Utf8)
            out += line.text;
        else if (const auto text = exactUtf8(line.text))
            out += *text;
        else
            out += line.text;
        out += "\r\n";
    }
    return out;
}

std::string settingsPathFor(const std::string &programPath)
{
    std::filesystem::path path(programPath);
    path.replace_extension(".ini");
    return path.string();
}

} // namespace qmx
