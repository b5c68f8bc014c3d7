#include "cli_io.h"
#include "code_import.h"
#include "commands.h"
#include "file_io.h"
#include "table_file.h"
#include "table_input.h"

#include <QFileInfo>

#include <cstdio>

namespace qmx::cli {

namespace {

const QString kFormats = QStringLiteral("pronto, lirc, flipper or irdb");

// Reads the table, or starts a blank one when the file does not exist yet.
bool tableForImport(const QString &path, bool force, LearnTable &table, bool &existed)
{
    existed = QFileInfo::exists(path);
    return !existed || loadTable(path, force, table);
}

int importInto(const codes::ParsedCodes &parsed, LearnTable &table, const QString &tablePath,
               bool tableExisted, int firstRow)
{
    std::string error;
    const codes::ImportSummary summary = codes::importCodes(parsed, table, firstRow);
    if (!summary.rows.empty() || !tableExisted) {
        std::vector<TableTextChange> changes;
        if (!WriteTableFile(table, localPath(tablePath), &error, &changes)) {
            printError(error);
            return kExitFailed;
        }
        // A name the file cannot hold as it is (é, ™, emoji) is stored changed: say how.
        for (const TableTextChange &change : changes)
            printError(localPath(tablePath) + ": stored as " + describeTextChange(change));
    }
    printLine(summary.text());
    return summary.skipped.empty() && !summary.rows.empty() ? kExitOk : kExitFailed;
}

} // namespace

int runImport(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 import [options] FILE --table TABLE\n"
                       "       qmx5 import --protocol P --device D [--subdevice S] --function F "
                       "--table TABLE"),
        QStringLiteral(
            "Imports the codes of a Pronto Hex file (one learned code, form 0000, per line), a "
            "LIRC configuration file (raw codes, or encoded codes with their header, one, zero, "
            "ptrail, repeat, gap and pre/post data), a signal file (.ir: raw signals, and NEC, "
            "NECext, Samsung32, SIRC, SIRC15, SIRC20, Kaseikyo, RC5, RC5X and RC6) or a code "
            "database file (CSV with the header line "
            "\"functionname,protocol,device,subdevice,function\", subdevice -1 when none; "
            "protocols as \"qmx5 protocols\" lists them) into a table file; or one code given "
            "as protocol, device, subdevice and function. Each code is turned into the lines the "
            "board would send for a one-second press and learned as the tool learns it; it goes "
            "into the next blank row from --row on, with its name in Comments. Rows that hold a "
            "code are never overwritten.\n"
            "Prints \"N codes imported into rows A-B, M skipped: ...\"; a database line whose "
            "protocol the table does not know is skipped and named with its line.\n"
            "A file that cannot be read as its format is named with its line and nothing is "
            "imported; the table file is not touched.\n"
            "Exit status: 0 when every code was imported, 1 when one was skipped or the file or "
            "the table cannot be read or written, 2 for bad arguments."));
    cmd.addPositional(QStringLiteral("FILE"), QStringLiteral("The file to import."));
    const QCommandLineOption protocolOption(
        QStringLiteral("protocol"),
        QStringLiteral("Import one code of this protocol (instead of a FILE)."),
        QStringLiteral("P"));
    const QCommandLineOption deviceOption(
        QStringLiteral("device"), QStringLiteral("The code's device number."), QStringLiteral("D"));
    const QCommandLineOption subdeviceOption(
        QStringLiteral("subdevice"),
        QStringLiteral("The code's subdevice number (default -1: none, the protocol's default)."),
        QStringLiteral("S"));
    const QCommandLineOption functionOption(QStringLiteral("function"),
                                            QStringLiteral("The code's function number."),
                                            QStringLiteral("F"));
    const QCommandLineOption tableOption(
        QStringLiteral("table"), QStringLiteral("The table file to fill (created when missing)."),
        QStringLiteral("TABLE"));
    const QCommandLineOption rowOption(
        QStringLiteral("row"),
        QStringLiteral("First row to fill, 1..250 (default 1); filled rows are passed over."),
        QStringLiteral("N"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("The file's format: %1 (default: from the extension, .ir or .conf, or "
                       "the content).")
            .arg(kFormats),
        QStringLiteral("FORMAT"));
    const QCommandLineOption force = forceOption();
    cmd.addOption(tableOption);
    cmd.addOption(rowOption);
    cmd.addOption(formatOption);
    cmd.addOption(force);
    cmd.addOption(protocolOption);
    cmd.addOption(deviceOption);
    cmd.addOption(subdeviceOption);
    cmd.addOption(functionOption);
    if (const auto status = cmd.parse(args))
        return *status;

    const QStringList files = cmd.positionals();
    const QCommandLineParser &p = cmd.parser();
    const bool byHand = p.isSet(protocolOption);
    if (byHand) {
        if (!files.isEmpty() || p.isSet(formatOption))
            return cmd.usageError(QStringLiteral("--protocol takes no FILE and no --format"));
        if (!p.isSet(deviceOption) || !p.isSet(functionOption))
            return cmd.usageError(QStringLiteral("--protocol needs --device and --function"));
    } else if (p.isSet(deviceOption) || p.isSet(subdeviceOption) || p.isSet(functionOption)) {
        return cmd.usageError(
            QStringLiteral("--device, --subdevice and --function go with --protocol"));
    } else if (files.size() != 1) {
        return cmd.usageError(QStringLiteral("import takes one FILE"));
    }
    if (!p.isSet(tableOption) || p.value(tableOption).isEmpty())
        return cmd.usageError(QStringLiteral("import needs --table TABLE"));
    int firstRow = 1;
    if (!cmd.intOption(rowOption, 1, LearnTable::kRows, 1, firstRow))
        return kExitUsage;
    std::optional<codes::CodeFormat> format;
    if (p.isSet(formatOption)) {
        format = codes::formatFromName(p.value(formatOption).toStdString());
        if (!format)
            return cmd.usageError(QStringLiteral("--format must be %1").arg(kFormats));
    }

    int device = 0;
    int subdevice = -1;
    int function = 0;
    if (byHand && (!cmd.intOption(deviceOption, 0, 65535, 0, device) ||
                   !cmd.intOption(subdeviceOption, -1, 65535, -1, subdevice) ||
                   !cmd.intOption(functionOption, 0, 65535, 0, function)))
        return kExitUsage;

    LearnTable table;
    bool tableExisted = false;
    const QString tablePath = p.value(tableOption);
    if (!tableForImport(tablePath, p.isSet(force), table, tableExisted))
        return kExitFailed;

    if (byHand) {
        codes::ParsedCodes one;
        one.ok = true;
        one.buttons.push_back(
            codes::codeSignal(p.value(protocolOption).toStdString(), device, subdevice, function));
        if (!one.buttons.front().unsupported.empty()) {
            printError(one.buttons.front().unsupported + " (nothing imported)");
            return kExitFailed;
        }
        return importInto(one, table, tablePath, tableExisted, firstRow);
    }

    const std::string input = localPath(files.constFirst());
    std::string text;
    std::string error;
    if (!readFileBytes(input, &text, &error)) {
        printError(error);
        return kExitFailed;
    }
    if (!format)
        format = codes::detectFormat(input, text);
    if (!format) {
        printError(input + ": cannot tell its format; give --format " + kFormats.toStdString());
        return kExitFailed;
    }
    const codes::ParsedCodes parsed = codes::parseCodes(text, *format);
    if (!parsed.ok) {
        printError(input + ": " + parsed.error + " (nothing imported)");
        return kExitFailed;
    }

    return importInto(parsed, table, tablePath, tableExisted, firstRow);
}

int runExport(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 export [options] TABLE --format FORMAT"),
        QStringLiteral(
            "Writes the filled rows of a table file for other tools: Pronto Hex (one line per "
            "row: the stored frame once, the repeating frame as the repeat part), a LIRC "
            "configuration with raw codes, a signal file (.ir) with raw signals, or a code "
            "database file (irdb: name, protocol, device, subdevice, function) with the rows "
            "the decoder names. LIRC and .ir files hold the whole press the board would measure "
            "for a one-second hold; names come from Comments.\n"
            "Exit status: 0 done, 1 when the table cannot be read, holds no filled row in "
            "--rows or the output cannot be written, 2 for bad arguments."));
    cmd.addPositional(QStringLiteral("TABLE"), QStringLiteral("The table file."));
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("Output format: %1.").arg(kFormats),
                                          QStringLiteral("FORMAT"));
    const QCommandLineOption rowsOption(
        QStringLiteral("rows"),
        QStringLiteral("Rows to write: N, A-B or A- (default: every filled row)."),
        QStringLiteral("RANGE"));
    const QCommandLineOption outputOption(
        QStringList{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to FILE (replaced only once completely written) instead of "
                       "standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption force = forceOption();
    cmd.addOption(formatOption);
    cmd.addOption(rowsOption);
    cmd.addOption(outputOption);
    cmd.addOption(force);
    if (const auto status = cmd.parse(args))
        return *status;

    const QStringList files = cmd.positionals();
    if (files.size() != 1)
        return cmd.usageError(QStringLiteral("export takes one TABLE"));
    const QCommandLineParser &p = cmd.parser();
    if (!p.isSet(formatOption))
        return cmd.usageError(QStringLiteral("export needs --format %1").arg(kFormats));
    const std::optional<codes::CodeFormat> format =
        codes::formatFromName(p.value(formatOption).toStdString());
    if (!format)
        return cmd.usageError(QStringLiteral("--format must be %1").arg(kFormats));
    codes::RowRange range;
    if (p.isSet(rowsOption) && !codes::parseRowRange(p.value(rowsOption).toStdString(), range))
        return cmd.usageError(
            QStringLiteral("--rows must be N, A-B or A- with rows 1..250, A not after B"));
    if (p.isSet(outputOption) && p.value(outputOption).isEmpty())
        return cmd.usageError(QStringLiteral("-o needs a file name"));

    LearnTable table;
    if (!loadTable(files.constFirst(), p.isSet(force), table))
        return kExitFailed;
    int count = 0;
    const std::string text = codes::exportRows(table, range, *format, &count);
    if (count == 0) {
        printError(std::string(*format == codes::CodeFormat::Irdb
                                   ? "no row the decoder names in rows "
                                   : "no filled row in rows ") +
                   std::to_string(range.from) + "-" + std::to_string(range.to));
        return kExitFailed;
    }
    if (!p.isSet(outputOption)) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    std::string error;
    const std::string out = localPath(p.value(outputOption));
    if (!replaceFileContents(out, text, &error)) {
        printError(error);
        return kExitFailed;
    }
    printLine(std::to_string(count) + (count == 1 ? " row" : " rows") + " written to " + out);
    return kExitOk;
}

} // namespace qmx::cli
