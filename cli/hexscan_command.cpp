#include "cli_io.h"
#include "commands.h"
#include "hex_scan.h"

namespace qmx::cli {

int runHexscan(const QStringList &args)
{
    CommandParser cmd(QStringLiteral("qmx5 hexscan [options] FILE"),
                      QStringLiteral("Scans an Intel HEX firmware image as the firmware window "
                                     "does and prints its status text, e.g. "
                                     "\"LastAdrs[0x0801:F3C0] EraseSector:4\". A file that "
                                     "cannot be opened, is empty or is not HEX text is named "
                                     "on standard error (\"Can't open ... \", \"Empty file "
                                     "... \" or \"Not a HEX text file ... \" and the path) "
                                     "and exits 1."));
    cmd.addPositional(QStringLiteral("FILE"), QStringLiteral("The Intel HEX image."));
    if (const auto status = cmd.parse(args))
        return *status;
    const QStringList files = cmd.positionals();
    if (files.size() != 1)
        return cmd.usageError(QStringLiteral("hexscan takes one FILE"));

    const firmware::HexScanResult scan = firmware::ScanHexImage(localPath(files.constFirst()));
    if (scan.lastSector == 0) {
        printError(scan.statusText);
        return kExitFailed;
    }
    printLine(scan.statusText);
    return kExitOk;
}

} // namespace qmx::cli
