#include "help_to_man.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace qmx::man {

namespace {

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

size_t indentOf(const std::string &line)
{
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

bool blank(const std::string &line)
{
    return line.find_first_not_of(' ') == std::string::npos;
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "Usage: ./sim/qmx5-sim [options]": the program as it was started, which a page must not
// show, is replaced by its name.
std::string synopsisLine(const std::string &line, const std::string &name)
{
    std::string rest = trimmed(line.rfind("Usage:", 0) == 0 ? line.substr(6) : line);
    const size_t end = rest.find(' ');
    const std::string arguments = end == std::string::npos ? std::string() : rest.substr(end);
    std::string program = rest.substr(0, end);
    const size_t slash = program.rfind('/');
    if (slash != std::string::npos && program.substr(slash + 1) == name)
        program = name;
    return "\\fB" + roffText(program) + "\\fR" + roffText(arguments);
}

struct Entry
{
    std::string tag;
    std::string text;
};

void appendWords(std::string &to, const std::string &words)
{
    if (words.empty())
        return;
    if (!to.empty())
        to += ' ';
    to += words;
}

// Indented lines: an entry at the block's own indentation, its tag up to the first two-blank
// gap, deeper lines continuing it.
std::vector<Entry> entriesOf(const std::vector<std::string> &lines)
{
    size_t margin = std::string::npos;
    for (const std::string &line : lines)
        margin = std::min(margin, indentOf(line));
    std::vector<Entry> entries;
    for (const std::string &line : lines) {
        const std::string text = trimmed(line);
        if (indentOf(line) > margin && !entries.empty()) {
            appendWords(entries.back().text, text);
            continue;
        }
        const size_t gap = text.find("  ");
        if (gap == std::string::npos)
            entries.push_back({text, std::string()});
        else
            entries.push_back({text.substr(0, gap), trimmed(text.substr(gap))});
    }
    return entries;
}

void writeEntries(std::ostringstream &out, const std::vector<std::string> &lines)
{
    for (const Entry &entry : entriesOf(lines)) {
        out << ".TP\n\\fB" << roffText(entry.tag) << "\\fR\n";
        if (!entry.text.empty())
            out << roffText(entry.text) << '\n';
    }
}

// One help text, below a heading of its own for a command. Headings inside it are sections
// of the page for the program's own help and subsections for a command's.
void writeHelp(std::ostringstream &out, const PageInfo &info, const HelpText &help)
{
    const bool ownHelp = help.command.empty();
    const std::vector<std::string> lines = splitLines(help.text);
    size_t i = 0;
    std::vector<std::string> synopsis;
    while (i < lines.size() && blank(lines[i]))
        ++i;
    if (i < lines.size() && lines[i].rfind("Usage:", 0) == 0) {
        synopsis.push_back(synopsisLine(lines[i++], info.name));
        while (i < lines.size() && !blank(lines[i]) && indentOf(lines[i]) > 0)
            synopsis.push_back(synopsisLine(lines[i++], info.name));
    }
    if (ownHelp) {
        out << ".SH SYNOPSIS\n.nf\n";
        for (const std::string &line : synopsis)
            out << line << '\n';
        out << ".fi\n.SH DESCRIPTION\n";
    } else {
        out << ".SH \"" << roffText(upper(info.name + ' ' + help.command)) << "\"\n.nf\n";
        for (const std::string &line : synopsis)
            out << line << '\n';
        out << ".fi\n";
    }

    while (i < lines.size()) {
        if (blank(lines[i])) {
            ++i;
            continue;
        }
        std::vector<std::string> marginLines;
        while (i < lines.size() && !blank(lines[i]) && indentOf(lines[i]) == 0)
            marginLines.push_back(lines[i++]);
        std::vector<std::string> indented;
        while (i < lines.size() && !blank(lines[i]) && indentOf(lines[i]) > 0)
            indented.push_back(lines[i++]);

        std::string heading;
        if (!marginLines.empty() && !indented.empty() && marginLines.back().back() == ':') {
            // A heading may be wrapped over several lines; only its last ends in ':'.
            size_t start = marginLines.size() - 1;
            while (start > 0 && marginLines[start - 1].back() != '.' &&
                   marginLines[start - 1].back() != ':')
                --start;
            for (size_t k = start; k < marginLines.size(); ++k)
                appendWords(heading, marginLines[k]);
            heading.pop_back();
            marginLines.resize(start);
        }
        for (const std::string &paragraph : marginLines)
            out << ".PP\n" << roffText(paragraph) << '\n';
        if (!heading.empty()) {
            // "Board commands (frames: ...):" is a heading and a note on what follows; the
            // note in the heading would make a heading of a paragraph.
            // "Standard output, one event per line:" likewise.
            std::string note;
            const size_t open = heading.find(" (");
            const size_t comma = heading.find(", ");
            if (open != std::string::npos && heading.back() == ')') {
                note = heading.substr(open + 2, heading.size() - open - 3);
                heading.resize(open);
            } else if (comma != std::string::npos) {
                note = heading.substr(comma + 2);
                heading.resize(comma);
            }
            if (!note.empty()) {
                if (note[0] >= 'a' && note[0] <= 'z')
                    note[0] = static_cast<char>(note[0] - 'a' + 'A');
                note += '.';
            }
            if (ownHelp)
                out << ".SH \"" << roffText(upper(heading)) << "\"\n";
            else
                out << ".SS \"" << roffText(heading) << "\"\n";
            if (!note.empty())
                out << ".PP\n" << roffText(note) << '\n';
        }
        if (!indented.empty())
            writeEntries(out, indented);
    }
}

} // namespace

std::vector<std::string> listedCommands(const std::string &helpText)
{
    std::vector<std::string> commands;
    bool inCommands = false;
    for (const std::string &line : splitLines(helpText)) {
        if (indentOf(line) == 0 && !blank(line)) {
            inCommands = line == "Commands:";
            continue;
        }
        if (!inCommands || blank(line) || indentOf(line) != 2)
            continue;
        std::istringstream words(line);
        std::string word;
        std::string command;
        while (words >> word &&
               std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            appendWords(command, word);
        if (!command.empty() &&
            std::find(commands.begin(), commands.end(), command) == commands.end())
            commands.push_back(command);
    }
    return commands;
}

std::string roffText(const std::string &text)
{
    std::string out;
    if (!text.empty() && (text[0] == '.' || text[0] == '\''))
        out = "\\&";
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string manPage(const PageInfo &info, const std::vector<HelpText> &helps)
{
    std::ostringstream out;
    out << ".TH \"" << roffText(upper(info.name)) << "\" " << info.section << " \"\" \""
        << roffText(info.name + ' ' + info.version) << "\" \"User Commands\"\n";
    out << ".SH NAME\n" << roffText(info.name) << " \\- " << roffText(info.summary) << '\n';
    for (const HelpText &help : helps)
        writeHelp(out, info, help);
    if (!info.seeAlso.empty()) {
        out << ".SH \"SEE ALSO\"\n";
        for (size_t k = 0; k < info.seeAlso.size(); ++k) {
            const std::string &page = info.seeAlso[k];
            const size_t paren = page.find('(');
            out << ".BR " << roffText(page.substr(0, paren)) << ' ' << page.substr(paren)
                << (k + 1 < info.seeAlso.size() ? "," : "") << '\n';
        }
    }
    return out.str();
}

} // namespace qmx::man
