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
                                     "cannot be opened prints \"Can't open ... \" and the path "
                                     "and exits 1."));
    cmd.addPositional(QStringLiteral("FILE"), QStringLiteral("The Intel HEX image."));
    if (const auto status = cmd.parse(args))
        return *status;
    const QStringList files = cmd.positionals();
    if (files.size() != 1)
        return cmd.usageError(QStringLiteral("hexscan takes one FILE"));

    const firmware::HexScanResult scan = firmware::ScanHexImage(localPath(files.constFirst()));
    printLine(scan.statusText);
    return scan.lastSector == 0 ? kExitFailed : kExitOk;
}

} // namespace qmx::cli
