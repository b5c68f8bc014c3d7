#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace qmx::cli {

/// Exit statuses scripts rely on.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,     ///< the command ran and found a problem (bad file, code not taken)
    kExitUsage = 2,      ///< bad arguments
    kExitConnection = 3, ///< the board could not be reached or the link failed
};

/// Writes UTF-8 text and a line end to standard output.
void printLine(std::string_view utf8);
void printLine(const QString &text);
/// Writes "qmx5: " + text + line end to standard error.
void printError(std::string_view utf8);
void printError(const QString &text);

/// A file name from the command line as the file system spells it.
std::string localPath(const QString &path);

/// A command's own option parser: `--help` prints the usage line, the description and the
/// options; a parse error prints the reason and a hint, for exit status 2.
class CommandParser
{
public:
    /// `usage` is the synopsis after "Usage: ", e.g. "qmx5 hexscan [options] FILE".
    CommandParser(const QString &usage, const QString &description);

    QCommandLineParser &parser() { return m_parser; }
    const QCommandLineParser &parser() const { return m_parser; }
    void addOption(const QCommandLineOption &option) { m_parser.addOption(option); }
    /// Listed under "Arguments:" in the help.
    void addPositional(const QString &name, const QString &description);

    /// Parses the arguments that follow the command word. Returns an exit status when the
    /// command must end now (help shown: 0; bad arguments: 2), nothing when it may go on.
    std::optional<int> parse(const QStringList &args);

    QStringList positionals() const { return m_parser.positionalArguments(); }
    QString helpText() const;

    /// Prints "bad arguments" style `message` with the hint to --help and returns 2.
    int usageError(const QString &message) const;

    /// An integer option within [min, max]; `fallback` when the option is absent. Prints the
    /// reason and returns false for anything else.
    bool intOption(const QCommandLineOption &option, int min, int max, int fallback,
                   int &out) const;

private:
    QString m_usage;
    QCommandLineParser m_parser;
};

} // namespace qmx::cli
