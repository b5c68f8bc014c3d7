#pragma once

#include <string>
#include <vector>

namespace qmx::man {

/// One `--help` text of a program: the program's own (`command` empty) or a command's.
struct HelpText
{
    std::string command; ///< "analyze", "table check"; empty for the program itself
    std::string text;
};

struct PageInfo
{
    std::string name; ///< the program, as the user types it
    int section = 1;
    std::string version;              ///< "1.0.0"
    std::string summary;              ///< the NAME line after the dash
    std::vector<std::string> seeAlso; ///< "qmx5-sim(1)"
};

/// The commands that a help text's "Commands:" section lists, in their order: the leading
/// lower-case words of each entry ("analyze", "table check").
std::vector<std::string> listedCommands(const std::string &helpText);

/// A manual page (man macros) made of the program's help text and each command's. The
/// "Usage:" lines become the synopsis, lines at the left margin paragraphs, a left-margin line
/// ending in ':' over indented lines a heading, and indented lines entries of a tagged list
/// whose tag ends at the first gap of two blanks (deeper-indented lines go on the entry).
std::string manPage(const PageInfo &info, const std::vector<HelpText> &helps);

/// `text` escaped for a roff text line (backslashes, minus signs, a leading control character).
std::string roffText(const std::string &text);

} // namespace qmx::man
