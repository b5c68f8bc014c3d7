#include "cli_io.h"
#include "commands.h"
#include "json_line.h"
#include "protocol_table.h"

namespace qmx::cli {

namespace {

std::string parameterText(const irp::Parameter &p)
{
    std::string s = p.name + ":" + std::to_string(p.min) + ".." + std::to_string(p.max);
    if (p.hasDefault)
        s += "=" + p.defaultText;
    return s;
}

} // namespace

int runProtocols(const QStringList &args)
{
    CommandParser cmd(
        QStringLiteral("qmx5 protocols [--json]"),
        QStringLiteral(
            "Lists the protocol table that import, export and the decoder share: one line per "
            "protocol with its name, its parameters with their ranges (and defaults) and its "
            "notation, separated by tabs. D is the device, S the subdevice, F the function, T "
            "a toggle bit. Names are matched in any case; other spellings follow \"also:\".\n"
            "With --json one object per line: name, aliases, parameters, notation, source, "
            "decodedAs (the name the decoder gives, empty when it does not decode the "
            "protocol).\n"
            "Last come the names a code database uses that the table cannot hold (Barco, sent "
            "without a carrier), each with \"not held:\" and the reason (in JSON: name, "
            "notHeld)."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per protocol."));
    cmd.addOption(json);
    if (const auto status = cmd.parse(args))
        return *status;
    if (!cmd.positionals().isEmpty())
        return cmd.usageError(QStringLiteral("protocols takes no argument"));

    for (const irtable::Entry &e : irtable::entries()) {
        if (cmd.parser().isSet(json)) {
            JsonLine line;
            line.addText("name", e.name);
            std::string aliases;
            for (const std::string &a : e.aliases)
                aliases += (aliases.empty() ? "" : ",") + a;
            line.addText("aliases", aliases);
            std::string params;
            for (const irp::Parameter &p : e.program->parameters())
                params += (params.empty() ? "" : ",") + parameterText(p);
            line.addText("parameters", params);
            line.addText("notation", e.notation);
            line.addText("source", e.source);
            line.addText("decodedAs", e.decodedAs);
            printLine(line.str());
            continue;
        }
        std::string name = e.name;
        if (!e.aliases.empty()) {
            name += " (also:";
            for (const std::string &a : e.aliases)
                name += " " + a;
            name += ")";
        }
        std::string params;
        for (const irp::Parameter &p : e.program->parameters())
            params += (params.empty() ? "" : " ") + parameterText(p);
        printLine(name + "\t" + params + "\t" + e.notation);
    }
    // Names a code database uses that the table cannot hold, so a reader learns why.
    for (const irtable::NotHeld &n : irtable::notHeld()) {
        if (cmd.parser().isSet(json)) {
            JsonLine line;
            line.addText("name", n.name);
            line.addText("notHeld", n.reason);
            printLine(line.str());
            continue;
        }
        printLine(n.name + "\t-\tnot held: " + n.reason);
    }
    return kExitOk;
}

} // namespace qmx::cli
