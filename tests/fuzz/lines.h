#pragma once

#include <string_view>
#include <vector>

namespace qmx::fuzz {

/// The input's lines, cut at LF with a CR before it dropped, as the link hands them on.
inline std::vector<std::string_view> inputLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

} // namespace qmx::fuzz
