#include "cli_io.h"

#include <QFile>

#include <cstdio>

namespace qmx::cli {

void printLine(std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    // Lines may be read while the program still runs (send waits for the board).
    std::fflush(stdout);
}

void printLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    printLine(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void printError(std::string_view utf8)
{
    std::fputs("qmx5: ", stderr);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void printError(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    printError(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::string localPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

CommandParser::CommandParser(const QString &usage, const QString &description) : m_usage(usage)
{
    m_parser.setApplicationDescription(description);
    // Qt's own help option also offers --help-all with options no user of this program needs.
    m_parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                          QStringLiteral("Shows this help.")));
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
}

void CommandParser::addPositional(const QString &name, const QString &description)
{
    m_parser.addPositionalArgument(name, description);
}

QString CommandParser::helpText() const
{
    // Qt's usage line names the program by the path it was started with; ours names the
    // command as it is typed.
    QString text = m_parser.helpText();
    const qsizetype end = text.indexOf(u'\n');
    return QStringLiteral("Usage: ") + m_usage + (end < 0 ? QString() : text.mid(end));
}

std::optional<int> CommandParser::parse(const QStringList &args)
{
    // The parser takes the first element as the program name.
    QStringList all{QStringLiteral("qmx5")};
    all += args;
    if (!m_parser.parse(all))
        return usageError(m_parser.errorText());
    if (m_parser.isSet(QStringLiteral("help"))) {
        const QByteArray bytes = helpText().toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
        return kExitOk;
    }
    return std::nullopt;
}

int CommandParser::usageError(const QString &message) const
{
    printError(message);
    const qsizetype options = m_usage.indexOf(QStringLiteral(" ["));
    const QString command = options < 0 ? m_usage.section(u' ', 0, 1) : m_usage.left(options);
    std::fprintf(stderr, "Try '%s --help'.\n", command.toUtf8().constData());
    return kExitUsage;
}

bool CommandParser::intOption(const QCommandLineOption &option, int min, int max, int fallback,
                              int &out) const
{
    if (!m_parser.isSet(option)) {
        out = fallback;
        return true;
    }
    const QString text = m_parser.value(option);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < min || value > max) {
        usageError(QStringLiteral("--%1: '%2' is not a whole number from %3 to %4")
                       .arg(option.names().constFirst(), text)
                       .arg(min)
                       .arg(max));
        return false;
    }
    out = value;
    return true;
}

} // namespace qmx::cli
