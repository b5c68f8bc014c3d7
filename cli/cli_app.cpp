#include "cli_app.h"

#include "cli_io.h"
#include "commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace qmx::cli {

namespace {

const char *const kUsage =
    "Usage: qmx5 COMMAND [options] [arguments]\n"
    "\n"
    "The command-line companion of the Q-MX5-Ether tool: the same analysis, table file, "
    "firmware scan and link.\n"
    "\n"
    "Commands:\n"
    "  analyze [--hi N] [--wi N] [--table FILE [--row N] [--force]] [FILE|-]\n"
    "                          analyse board report lines, one JSON line per learned code\n"
    "  table check [--force] FILE\n"
    "                          read a table file as the tool does: \"ok: N filled rows\" or "
    "the error\n"
    "  table show [--force] [--json] FILE\n"
    "                          print the filled rows\n"
    "  table copy [--force] IN OUT\n"
    "                          read IN and write OUT as the tool's Save does\n"
    "  import FILE --table T [--row N] [--format pronto|lirc|flipper|irdb] [--force]\n"
    "                          learn the codes of a Pronto Hex, LIRC, .ir or code database\n"
    "                          file into a table\n"
    "  import --protocol P --device D [--subdevice S] --function F --table T [--row N] "
    "[--force]\n"
    "                          learn one code given as protocol, device and function\n"
    "  export TABLE --format pronto|lirc|flipper|irdb [--rows 1-20] [-o|--output FILE] "
    "[--force]\n"
    "                          write filled rows for other tools\n"
    "  protocols [--json]      list the protocol table: names, parameters, notation\n"
    "  hexscan FILE            scan an Intel HEX image: \"LastAdrs[0x....:....] "
    "EraseSector:N\"\n"
    "  send [--host H] [--port P] [--serial DEV [--baud N]] [--settings INI] [--wait MS] "
    "COMMAND...\n"
    "                          send commands to the board and print its answers\n"
    "  register [--host H] [--port P] [--serial DEV [--baud N]] [--settings INI] [--row N] "
    "[--force] TABLE\n"
    "                          write the table's filled rows into the board's flash\n"
    "  firmware [--host H] [--port P] [--settings INI] [--timeout S] IMAGE.hex\n"
    "                          update the board's firmware: \"Completed\", \"Failure\" or "
    "\"Cancel\"\n"
    "\n"
    "'qmx5 COMMAND --help' describes each command.\n"
    "Exit status: 0 done; 1 the command found a problem (a code not taken, a bad or missing "
    "file); 2 bad arguments; 3 the board could not be reached.\n";

} // namespace

int runCli(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmx5"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QT_STRINGIFY(QMX_VERSION)));

    const QStringList all = QCoreApplication::arguments();
    const QString command = all.size() > 1 ? all.at(1) : QString();
    const QStringList rest = all.mid(2);

    if (command == QStringLiteral("analyze"))
        return runAnalyze(rest);
    if (command == QStringLiteral("table"))
        return runTable(rest);
    if (command == QStringLiteral("import"))
        return runImport(rest);
    if (command == QStringLiteral("export"))
        return runExport(rest);
    if (command == QStringLiteral("protocols"))
        return runProtocols(rest);
    if (command == QStringLiteral("hexscan"))
        return runHexscan(rest);
    if (command == QStringLiteral("send"))
        return runSend(rest);
    if (command == QStringLiteral("register"))
        return runRegister(rest);
    if (command == QStringLiteral("firmware"))
        return runFirmware(rest);
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
        command == QStringLiteral("help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == QStringLiteral("--version")) {
        std::printf("qmx5 %s\n", QT_STRINGIFY(QMX_VERSION));
        return kExitOk;
    }
    printError(command.isEmpty() ? QStringLiteral("no command given")
                                 : QStringLiteral("unknown command '%1'").arg(command));
    std::fputs("Try 'qmx5 --help'.\n", stderr);
    return kExitUsage;
}

} // namespace qmx::cli
