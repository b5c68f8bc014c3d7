#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qmx {

/// Lines the received-text log may hold before an append with the limit empties it first.
inline constexpr std::size_t kLogLineLimit = 1000;

/// Whether an append with the limit must empty a log of `lineCount` lines before adding its
/// line. The log therefore never grows past 1001 lines through such appends.
constexpr bool logNeedsEmptying(std::size_t lineCount)
{
    return lineCount > kLogLineLimit;
}

/// The received-text log as a plain list of lines, for the command-line companion and tests;
/// the window's log applies the same rule through `logNeedsEmptying`.
class MemoLog
{
public:
    void appendWithLimit(std::string line)
    {
        if (logNeedsEmptying(m_lines.size()))
            m_lines.clear();
        m_lines.push_back(std::move(line));
    }
    void appendWithoutLimit(std::string line) { m_lines.push_back(std::move(line)); }
    void clear() { m_lines.clear(); }

    const std::vector<std::string> &lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

} // namespace qmx
