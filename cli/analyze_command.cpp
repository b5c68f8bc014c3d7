#include "analyze_run.h"
#include "cli_io.h"
#include "commands.h"
#include "table_file.h"

#include <QFileInfo>

#include <fstream>
#include <iostream>
#include <istream>
#include <string>

namespace qmx::cli {

namespace {

// Reads lines ending in LF; a CR before the LF is dropped, as the board ends its lines CR LF.
bool nextLine(std::istream &in, std::string &line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

int runAnalyze(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 analyze [options] [FILE|-]"),
        QStringLiteral(
            "Feeds board report lines (waveform lines beginning \"[\" and learned-code lines "
            "beginning \"Ave.\"; other lines are ignored) through the tool's learned-code intake "
            "with \"Cursor Auto\" on, and prints one JSON object per \"Ave.\" line.\n"
            "Keys: line, refused, carry, carrier, frames, framesText, dataSize, repeatStart, "
            "symbolCount, format, data, result, hi, wi, symbols, feedback. A refused capture "
            "(more than 16 shapes) prints only line, refused and symbolCount; a carrier that is "
            "not a number prints only line and error.\n"
            "Exit status: 0 when every \"Ave.\" line was taken, 1 otherwise or when a file "
            "cannot be read or written, 2 for bad arguments."));
    cmd.addPositional(QStringLiteral("FILE"),
                      QStringLiteral("Report lines to read; standard input when absent or \"-\"."));
    const QCommandLineOption hiOption(QStringLiteral("hi"),
                                      QStringLiteral("Hi judge rate in percent, 0..100 "
                                                     "(default 20)."),
                                      QStringLiteral("N"));
    const QCommandLineOption wiOption(QStringLiteral("wi"),
                                      QStringLiteral("Wi judge rate in percent, 0..100 "
                                                     "(default 15)."),
                                      QStringLiteral("N"));
    const QCommandLineOption tableOption(
        QStringLiteral("table"),
        QStringLiteral("Write each learned code into this table file (created when missing)."),
        QStringLiteral("TABLE"));
    const QCommandLineOption rowOption(
        QStringLiteral("row"),
        QStringLiteral("Table row for the first learned code, 1..250 (default 1); each further "
                       "code goes to the next row, as \"Cursor Auto\" does."),
        QStringLiteral("N"));
    const QCommandLineOption forceOption(
        QStringLiteral("force"),
        QStringLiteral("Read a table file that lacks the \"Q-MX5 Table File\" header."));
    cmd.addOption(hiOption);
    cmd.addOption(wiOption);
    cmd.addOption(tableOption);
    cmd.addOption(rowOption);
    cmd.addOption(forceOption);
    if (const auto status = cmd.parse(args))
        return *status;

    const QStringList files = cmd.positionals();
    if (files.size() > 1)
        return cmd.usageError(
            QStringLiteral("analyze takes one input file, not %1").arg(files.size()));
    JudgeRates rates;
    int firstRow = 1;
    if (!cmd.intOption(hiOption, 0, 100, JudgeRates::kDefaultHi, rates.hi) ||
        !cmd.intOption(wiOption, 0, 100, JudgeRates::kDefaultWi, rates.wi) ||
        !cmd.intOption(rowOption, 1, LearnTable::kRows, 1, firstRow))
        return kExitUsage;
    const QCommandLineParser &p = cmd.parser();
    if (!p.isSet(tableOption) && (p.isSet(rowOption) || p.isSet(forceOption)))
        return cmd.usageError(QStringLiteral("--row and --force need --table"));

    // The table is read before any input, so a broken table file stops the run early.
    LearnTable table;
    std::string tablePath;
    bool tableExisted = false;
    if (p.isSet(tableOption)) {
        tablePath = localPath(p.value(tableOption));
        if (tablePath.empty())
            return cmd.usageError(QStringLiteral("--table needs a file name"));
        tableExisted = QFileInfo::exists(p.value(tableOption));
        if (tableExisted) {
            TableReadResult read = ReadTableFile(tablePath, p.isSet(forceOption));
            if (!read.loaded()) {
                std::string message = tablePath + ": " + read.message;
                if (read.status == TableReadResult::Status::NoHeader)
                    message += " (--force reads it anyway)";
                printError(message);
                return kExitFailed;
            }
            table = std::move(read.table);
        }
    }

    std::ifstream file;
    std::istream *in = &std::cin;
    if (!files.isEmpty() && files.constFirst() != QStringLiteral("-")) {
        const std::string path = localPath(files.constFirst());
        file.open(path, std::ios::binary);
        if (!file) {
            printError(path + ": cannot open the file");
            return kExitFailed;
        }
        in = &file;
    }

    AnalyzeRun run(table, rates, firstRow);
    std::string line;
    int lineNumber = 0;
    while (nextLine(*in, line)) {
        ++lineNumber;
        const AnalyzeLineResult result = run.takeLine(line, lineNumber);
        if (!result.warning.empty())
            printError(result.warning);
        if (!result.json.empty())
            printLine(result.json);
    }
    if (in->bad()) {
        printError("reading the input failed after line " + std::to_string(lineNumber));
        return kExitFailed;
    }

    // A table that gained no code is left as it was (a hand-edited file is not rewritten).
    if (!tablePath.empty() && (run.takenCount() > 0 || !tableExisted)) {
        std::string error;
        if (!WriteTableFile(table, tablePath, &error)) {
            printError(error);
            return kExitFailed;
        }
    }
    return run.allTaken() ? kExitOk : kExitFailed;
}

} // namespace qmx::cli
