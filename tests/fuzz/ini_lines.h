#pragma once

// The INI properties both settings files share: every line a save does not own is still there,
// in its order, and means the same text (a code page 932 line may come back as UTF-8 when the
// file had to change encoding).

#include "fuzz_check.h"

#include "cp932.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace qmx::fuzz {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// The lines of an INI file as text: UTF-8 after a byte-order mark, else code page 932; a line
/// that is not valid in its encoding stays as its bytes.
inline std::vector<std::string> iniLineTexts(std::string_view bytes)
{
    const bool utf8 = bytes.starts_with(kByteOrderMark);
    if (utf8)
        bytes.remove_prefix(kByteOrderMark.size());
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        bool lossy = false;
        std::string text = utf8 ? std::string(line) : cp932ToUtf8(line, &lossy);
        lines.push_back(lossy ? std::string(line) : std::move(text));
    }
    return lines;
}

inline bool sameAsciiName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

/// Whether a save may rewrite the line: "key=value" with one of `keys` before the "=", in any
/// section (which section owns the key is the INI class's business, not this check's).
inline bool mayBeRewritten(std::string_view line, std::initializer_list<std::string_view> keys)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view name = line.substr(0, eq);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    for (std::string_view key : keys)
        if (sameAsciiName(name, key))
            return true;
    return false;
}

/// Every line of `before` that a save of `keys` does not own is found in `after`, in order.
inline bool keepsOtherLines(std::string_view before, std::string_view after,
                            std::initializer_list<std::string_view> keys)
{
    const std::vector<std::string> in = iniLineTexts(before);
    const std::vector<std::string> out = iniLineTexts(after);
    size_t at = 0;
    for (const std::string &line : in) {
        if (mayBeRewritten(line, keys))
            continue;
        while (at < out.size() && out[at] != line)
            ++at;
        if (at == out.size())
            return false;
        ++at;
    }
    return true;
}

/// A value as a save stores it and a load gives it back: line breaks become blanks, and blanks
/// and tabs around it are dropped.
inline std::string storedValue(std::string value)
{
    for (char &c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    const size_t begin = value.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return value.substr(begin, value.find_last_not_of(" \t") - begin + 1);
}

/// A file of this process for the target to read and write, on a memory file system where
/// there is one (a save flushes to disk); removed when the process ends normally.
class ScratchFile
{
public:
    explicit ScratchFile(std::string_view name)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path folder = "/dev/shm";
        if (!fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK) != 0)
            folder = fs::temp_directory_path();
        m_path = (folder / ("qmx-fuzz-" + std::to_string(::getpid()) + "-" + std::string(name)))
                     .string();
    }
    ~ScratchFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

inline void writeFile(const std::string &path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace qmx::fuzz
