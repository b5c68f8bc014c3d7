// Code database files: a header line, then one button per line as its name, protocol, device,
// subdevice (-1 when none) and function.

#include "code_formats.h"
#include "ir_decoder.h"
#include "protocol_table.h"

#include <charconv>

namespace qmx::codes {

namespace {

// Fields separated by commas; a field in double quotes may hold commas and doubled quotes.
bool splitCsv(std::string_view line, std::vector<std::string> &fields)
{
    fields.clear();
    size_t i = 0;
    while (true) {
        std::string field;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field += line[i++];
            }
            if (!closed)
                return false;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i < line.size() && line[i] != ',')
                return false;
        } else {
            const size_t start = i;
            while (i < line.size() && line[i] != ',')
                ++i;
            field = std::string(trimmed(line.substr(start, i - start)));
        }
        fields.push_back(std::move(field));
        if (i >= line.size())
            return true;
        ++i; // the comma
    }
}

bool parseInt(std::string_view word, int64_t &value)
{
    word = trimmed(word);
    if (word.empty())
        return false;
    const char *end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

std::string csvField(std::string_view text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The parameters a database line cannot carry must be their defaults, or the line would send
// another code.
bool lineCarriesAll(const irdecode::DecodedFrame &f)
{
    for (const irp::Parameter &p : f.entry->program->parameters()) {
        if (p.name == "D" || p.name == "S" || p.name == "F" || p.name == "T")
            continue;
        const auto it = f.values.find(p.name);
        if (it == f.values.end())
            continue;
        irp::Values others = f.values;
        others.erase(p.name);
        if (f.entry->program->defaultOf(p.name, others) != it->second)
            return false;
    }
    return true;
}

} // namespace

ParsedCodes parseIrdb(std::string_view text)
{
    ParsedCodes out;
    const std::vector<std::string_view> lines = splitLines(text);
    bool header = false;
    std::vector<std::string> fields;
    for (size_t n = 0; n < lines.size(); ++n) {
        const int lineNo = static_cast<int>(n) + 1;
        std::string_view line = lines[n];
        if (n == 0 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.remove_prefix(3);
        if (trimmed(line).empty())
            continue;
        if (!header) {
            if (!equalsNoCase(trimmed(line), kIrdbHeader)) {
                out.errorLine = lineNo;
                out.error = atLine(lineNo, "the header line \"" + std::string(kIrdbHeader) +
                                               "\" is missing");
                return out;
            }
            header = true;
            continue;
        }
        int64_t device = 0;
        int64_t subdevice = -1;
        int64_t function = 0;
        if (!splitCsv(line, fields) || fields.size() != 5) {
            out.errorLine = lineNo;
            out.error = atLine(lineNo, "a code line holds name, protocol, device, subdevice and "
                                       "function, separated by commas");
            return out;
        }
        const bool noSubdevice = trimmed(fields[3]).empty();
        if (!parseInt(fields[2], device) || (!noSubdevice && !parseInt(fields[3], subdevice)) ||
            !parseInt(fields[4], function)) {
            out.errorLine = lineNo;
            out.error = atLine(lineNo, "device, subdevice and function must be whole numbers");
            return out;
        }
        CodeSignal s;
        if (irtable::find(fields[1]) == nullptr) {
            s.name = fields[0];
            const irtable::NotHeld *refused = irtable::findNotHeld(fields[1]);
            s.unsupported = refused != nullptr
                                ? refused->reason
                                : "protocol " + fields[1] + " is not in the protocol table";
        } else {
            s = codeSignal(fields[1], device, subdevice < 0 ? -1 : subdevice, function, fields[0]);
        }
        s.line = lineNo;
        out.buttons.push_back(std::move(s));
    }
    if (!header) {
        out.error = "the header line \"" + std::string(kIrdbHeader) + "\" is missing";
        return out;
    }
    out.ok = true;
    return out;
}

std::string irdbFile(const std::vector<ExportRow> &rows, int &written)
{
    std::string text = std::string(kIrdbHeader) + "\n";
    written = 0;
    for (const ExportRow &r : rows) {
        const std::optional<irdecode::DecodedFrame> f = irdecode::decodeEntryFrame(r.entry);
        if (!f || !lineCarriesAll(*f))
            continue;
        const irdecode::Decoded &d = f->decoded;
        text += csvField(r.comments) + "," + csvField(d.protocol) + "," + std::to_string(d.device) +
                "," + std::to_string(d.subdevice) + "," + std::to_string(d.function) + "\n";
        ++written;
    }
    return text;
}

} // namespace qmx::codes
