#include "cli_io.h"
#include "commands.h"
#include "hex_scan.h"

namespace qmx::cli {

int runHexscan(const QStringList &args)
{
    CommandParser cmd(QStringLiteral("qmx5 hexscan [options] FILE"),
                      QStringLiteral("Checks an Intel HEX firmware image as the firmware window "
                                     "does before a download and prints its status text, e.g. "
                                     "\"LastAdrs[0x0801:F3C0] EraseSector:4\" (the sector "
                                     "holds the highest byte any record writes). A file that "
                                     "cannot be opened (\"Can't open ... PATH\"), or an image "
                                     "the check refuses (\"PATH, line N: REASON\"), is named on "
                                     "standard error and exits 1."));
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
