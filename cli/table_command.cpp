#include "cli_io.h"
#include "commands.h"
#include "table_file.h"
#include "table_input.h"
#include "table_rows.h"

#include <cstdio>

namespace qmx::cli {

QCommandLineOption forceOption()
{
    return QCommandLineOption(
        QStringLiteral("force"),
        QStringLiteral("Read a file that lacks the \"Q-MX5 Table File\" header, as the tool "
                       "does when the user answers OK to its question."));
}

// Loads the table or prints why not (exit status 1 then).
bool loadTable(const QString &path, bool force, LearnTable &table)
{
    const std::string localName = localPath(path);
    TableReadResult read = ReadTableFile(localName, force);
    if (!read.loaded()) {
        std::string message = localName + ": " + read.message;
        if (read.status == TableReadResult::Status::NoHeader)
            message += " (--force reads it anyway)";
        printError(message);
        return false;
    }
    table = std::move(read.table);
    return true;
}

namespace {

const QString kTableUsage = QStringLiteral(
    "Usage: qmx5 table check [options] FILE\n"
    "       qmx5 table show [options] FILE\n"
    "       qmx5 table copy [options] IN OUT\n"
    "\n"
    "Reads table files exactly as the tool's Open does.\n"
    "  check   prints \"ok: N filled rows\", or the error with its line and field (exit 1)\n"
    "  show    prints the filled rows (--json: one JSON object per row with every field)\n"
    "  copy    reads IN and writes OUT as the tool's Save does, normalising a hand-edited "
    "file\n"
    "\n"
    "'qmx5 table COMMAND --help' describes each.\n");

int runCheck(const QStringList &args)
{
    CommandParser cmd(QStringLiteral("qmx5 table check [options] FILE"),
                      QStringLiteral("Reads a table file as the tool does. Prints \"ok: N "
                                     "filled rows\" (exit 0) or the error with its line and "
                                     "field (exit 1)."));
    cmd.addPositional(QStringLiteral("FILE"), QStringLiteral("The table file."));
    const QCommandLineOption force = forceOption();
    cmd.addOption(force);
    if (const auto status = cmd.parse(args))
        return *status;
    const QStringList files = cmd.positionals();
    if (files.size() != 1)
        return cmd.usageError(QStringLiteral("table check takes one FILE"));

    LearnTable table;
    if (!loadTable(files.constFirst(), cmd.parser().isSet(force), table))
        return kExitFailed;
    printLine("ok: " + std::to_string(table.filledRowCount()) + " filled rows");
    return kExitOk;
}

int runShow(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 table show [options] FILE"),
        QStringLiteral("Prints the filled rows of a table file, one per line: the row number "
                       "(%03d), Carry, Frames, Comments and Result, separated by tabs.\n"
                       "With --json, one JSON object per row with the keys row, carry, frames, "
                       "comments, result, twf, carrier, dataCount, repeat, hiWidth, wiWidth "
                       "and symbols."));
    cmd.addPositional(QStringLiteral("FILE"), QStringLiteral("The table file."));
    const QCommandLineOption force = forceOption();
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per row with every field."));
    cmd.addOption(force);
    cmd.addOption(json);
    if (const auto status = cmd.parse(args))
        return *status;
    const QStringList files = cmd.positionals();
    if (files.size() != 1)
        return cmd.usageError(QStringLiteral("table show takes one FILE"));

    LearnTable table;
    if (!loadTable(files.constFirst(), cmd.parser().isSet(force), table))
        return kExitFailed;
    const bool asJson = cmd.parser().isSet(json);
    for (int r = 1; r <= LearnTable::kRows; ++r) {
        const LearnRow &row = table.row(r);
        if (row.isBlank())
            continue;
        printLine(asJson ? tableRowJson(r, row) : tableRowText(r, row));
    }
    return kExitOk;
}

int runCopy(const QStringList &args)
{
    CommandParser cmd(QStringLiteral("qmx5 table copy [options] IN OUT"),
                      QStringLiteral("Reads the table file IN as the tool's Open does and writes "
                                     "it to OUT as the tool's Save does. OUT is replaced only "
                                     "once it is completely written."));
    cmd.addPositional(QStringLiteral("IN"), QStringLiteral("The table file to read."));
    cmd.addPositional(QStringLiteral("OUT"), QStringLiteral("The table file to write."));
    const QCommandLineOption force = forceOption();
    cmd.addOption(force);
    if (const auto status = cmd.parse(args))
        return *status;
    const QStringList files = cmd.positionals();
    if (files.size() != 2)
        return cmd.usageError(QStringLiteral("table copy takes IN and OUT"));

    LearnTable table;
    if (!loadTable(files.at(0), cmd.parser().isSet(force), table))
        return kExitFailed;
    std::string error;
    if (!WriteTableFile(table, localPath(files.at(1)), &error)) {
        printError(error);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int runTable(const QStringList &args)
{
    const QString sub = args.isEmpty() ? QString() : args.constFirst();
    const QStringList rest = args.mid(1);
    if (sub == QStringLiteral("check"))
        return runCheck(rest);
    if (sub == QStringLiteral("show"))
        return runShow(rest);
    if (sub == QStringLiteral("copy"))
        return runCopy(rest);
    if (sub == QStringLiteral("--help") || sub == QStringLiteral("-h") ||
        sub == QStringLiteral("help")) {
        const QByteArray text = kTableUsage.toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return kExitOk;
    }
    printError(sub.isEmpty() ? QStringLiteral("table needs a command: check, show or copy")
                             : QStringLiteral("unknown table command '%1'").arg(sub));
    std::fputs("Try 'qmx5 table --help'.\n", stderr);
    return kExitUsage;
}

} // namespace qmx::cli
