// The manual pages made from --help: what each kind of help line becomes in the page.

#include "help_to_man.h"

#include <gtest/gtest.h>

using namespace qmx::man;

namespace {

const char *const kProgramHelp = R"(Usage: ./sim/qmx5-sim [options]
A simulated board, for tests and demos.

Options:
  -h, --help             Displays help on commandline options.
  --listen <ADDR:PORT>   TCP address and port to listen on (default
                         127.0.0.1:60000; port 0 takes a free one).
  --serial               Also serve a pseudo-terminal.

Standard output, one event per line:
  ready                      start-up is complete

Board commands (frames: optional STX; CR LF ends a command;
answers end in CR LF):
  Ver, Version               version line and mode line
  Loader: Ver (banner), N:Last Sector to Erase,
          Download Ready ?, Intel HEX records.

'qmx5 COMMAND --help' describes each command.
.dots and a back\slash stay text.
)";

const char *const kCommandHelp = R"(Usage: qmx5 table check [options] FILE
       qmx5 table show [options] FILE

Reads table files exactly as the tool's Open does.
  check   prints "ok: N filled rows"

Options:
  --json  One object per row.
)";

std::string pageOf(const char *name, const std::vector<HelpText> &helps)
{
    PageInfo info;
    info.name = name;
    info.version = "1.0.0";
    info.summary = "simulated board";
    info.seeAlso = {"qmx5(1)", "QMX5E(1)"};
    return manPage(info, helps);
}

} // namespace

TEST(HelpToMan, EachKindOfHelpLine)
{
    const std::string page = pageOf("qmx5-sim", {{"", kProgramHelp}});
    const char *const expected[] = {
        ".TH \"QMX5\\-SIM\" 1 \"\" \"qmx5\\-sim 1.0.0\" \"User Commands\"\n"
        ".SH NAME\nqmx5\\-sim \\- simulated board\n",
        // The program as started (./sim/...) is not what a reader types.
        ".SH SYNOPSIS\n.nf\n\\fBqmx5\\-sim\\fR [options]\n.fi\n",
        ".SH DESCRIPTION\n.PP\nA simulated board, for tests and demos.\n",
        ".SH \"OPTIONS\"\n.TP\n\\fB\\-h, \\-\\-help\\fR\nDisplays help on commandline options.\n",
        // A wrapped description joins its entry.
        ".TP\n\\fB\\-\\-listen <ADDR:PORT>\\fR\nTCP address and port to listen on (default "
        "127.0.0.1:60000; port 0 takes a free one).\n.TP\n\\fB\\-\\-serial\\fR\n",
        // A note after a comma is a paragraph below the heading.
        ".SH \"STANDARD OUTPUT\"\n.PP\nOne event per line.\n.TP\n\\fBready\\fR\n",
        // A heading wrapped over two lines is one heading; a note in brackets after it is a
        // paragraph of its section, not part of the heading.
        ".SH \"BOARD COMMANDS\"\n.PP\nFrames: optional STX; CR LF ends a command; answers "
        "end in CR LF.\n.TP\n\\fBVer, Version\\fR\nversion line and mode line\n",
        // An entry without a gap is all tag; its deeper lines go on it.
        ".TP\n\\fBLoader: Ver (banner), N:Last Sector to Erase,\\fR\nDownload Ready ?, Intel "
        "HEX records.\n",
        // A line must not start with a control character, and backslashes print.
        ".PP\n\\&'qmx5 COMMAND \\-\\-help' describes each command.\n"
        ".PP\n\\&.dots and a back\\eslash stay text.\n",
        ".SH \"SEE ALSO\"\n.BR qmx5 (1),\n.BR QMX5E (1)\n",
    };
    for (const char *part : expected)
        EXPECT_NE(page.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << page;
}

TEST(HelpToMan, CommandsGetASectionEachWithTheirSynopsis)
{
    const std::string page =
        pageOf("qmx5", {{"", "Usage: qmx5 COMMAND\n"}, {"table check", kCommandHelp}});
    const char *const expected[] = {
        ".SH \"QMX5 TABLE CHECK\"\n.nf\n\\fBqmx5\\fR table check [options] FILE\n"
        "\\fBqmx5\\fR table show [options] FILE\n.fi\n",
        // A paragraph over indented lines that is no heading keeps them as entries.
        ".PP\nReads table files exactly as the tool's Open does.\n.TP\n\\fBcheck\\fR\nprints "
        "\"ok: N filled rows\"\n",
        // Headings inside a command's section are subsections.
        ".SS \"Options\"\n.TP\n\\fB\\-\\-json\\fR\nOne object per row.\n",
    };
    for (const char *part : expected)
        EXPECT_NE(page.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << page;
}

TEST(HelpToMan, ListedCommands)
{
    const std::string help = R"(Usage: qmx5 COMMAND [options] [arguments]

Commands:
  analyze [--hi N] [FILE|-]
                          analyse board report lines
  table check FILE        read a table file
  table show FILE [--json]  print the filled rows
  send [--host H] COMMAND...
                          send commands

Options:
  --version  Not a command.
)";
    EXPECT_EQ(listedCommands(help),
              (std::vector<std::string>{"analyze", "table check", "table show", "send"}));
    EXPECT_TRUE(listedCommands(kProgramHelp).empty());
}
