// Build-time tool: turns a program's --help texts into its manual page.
//   help_to_man --list-commands HELP
//   help_to_man --out PAGE --name N --version V --summary S [--see-also P]... HELP [CMD=HELP]...

#include "help_to_man.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

bool readFile(const std::string &path, std::string *text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    *text = bytes.str();
    return true;
}

int usage()
{
    std::cerr << "usage: help_to_man --list-commands HELP\n"
                 "       help_to_man --out PAGE --name N --version V --summary S "
                 "[--see-also PAGE(S)]... HELP [COMMAND=HELP]...\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace qmx::man;
    if (argc == 3 && std::strcmp(argv[1], "--list-commands") == 0) {
        std::string text;
        if (!readFile(argv[2], &text)) {
            std::cerr << "help_to_man: cannot read " << argv[2] << '\n';
            return 1;
        }
        for (const std::string &command : listedCommands(text))
            std::cout << command << '\n';
        return 0;
    }

    PageInfo info;
    std::string out;
    std::vector<HelpText> helps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue)
            out = argv[++i];
        else if (arg == "--name" && hasValue)
            info.name = argv[++i];
        else if (arg == "--version" && hasValue)
            info.version = argv[++i];
        else if (arg == "--summary" && hasValue)
            info.summary = argv[++i];
        else if (arg == "--see-also" && hasValue)
            info.seeAlso.emplace_back(argv[++i]);
        else if (arg.rfind("--", 0) == 0)
            return usage();
        else {
            const size_t equals = helps.empty() ? std::string::npos : arg.find('=');
            HelpText help;
            if (equals != std::string::npos)
                help.command = arg.substr(0, equals);
            const std::string path = equals == std::string::npos ? arg : arg.substr(equals + 1);
            if (!readFile(path, &help.text)) {
                std::cerr << "help_to_man: cannot read " << path << '\n';
                return 1;
            }
            helps.push_back(std::move(help));
        }
    }
    if (out.empty() || info.name.empty() || helps.empty())
        return usage();
    std::ofstream page(out, std::ios::binary | std::ios::trunc);
    page << manPage(info, helps);
    page.close();
    if (!page) {
        std::cerr << "help_to_man: cannot write " << out << '\n';
        return 1;
    }
    return 0;
}
