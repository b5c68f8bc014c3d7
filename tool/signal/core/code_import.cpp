#include "code_import.h"

#include "code_formats.h"
#include "text_trim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qmx::codes {

namespace {

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool endsWithNoCase(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && equalsNoCase(s.substr(s.size() - tail.size()), tail);
}

// Appends mark/space durations as pulse pairs; a part ending in a mark gets a space of 0.
void appendPairs(std::vector<PulsePair> &pairs, const std::vector<double> &durations,
                 double &elapsedUs)
{
    for (size_t i = 0; i < durations.size(); i += 2) {
        const double mark = durations[i];
        const double space = i + 1 < durations.size() ? durations[i + 1] : 0.0;
        pairs.push_back({static_cast<int32_t>(std::lround(mark)),
                         static_cast<int32_t>(std::lround(mark + space))});
        elapsedUs += mark + space;
    }
}

std::string rowList(const std::vector<int> &rows)
{
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += std::to_string(sorted[i]);
        if (j > i)
            text += "-" + std::to_string(sorted[j]);
        i = j + 1;
    }
    return text;
}

} // namespace

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string_view trimmed(std::string_view s)
{
    return qmx::trimmed(s, isBlankOrLineEnd);
}

std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool parseUnsigned(std::string_view word, uint64_t &value, int base)
{
    if (word.empty())
        return false;
    const char *end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value, base);
    return ec == std::errc() && ptr == end;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

std::string atLine(int line, std::string_view text)
{
    return "line " + std::to_string(line) + ": " + std::string(text);
}

std::string_view formatName(CodeFormat format)
{
    switch (format) {
    case CodeFormat::Pronto:
        return "pronto";
    case CodeFormat::Lirc:
        return "lirc";
    case CodeFormat::Flipper:
        return "flipper";
    case CodeFormat::Irdb:
        return "irdb";
    }
    return "";
}

std::optional<CodeFormat> formatFromName(std::string_view name)
{
    for (CodeFormat f :
         {CodeFormat::Pronto, CodeFormat::Lirc, CodeFormat::Flipper, CodeFormat::Irdb})
        if (equalsNoCase(name, formatName(f)))
            return f;
    return std::nullopt;
}

std::optional<CodeFormat> detectFormat(std::string_view fileName, std::string_view text)
{
    if (endsWithNoCase(fileName, ".ir"))
        return CodeFormat::Flipper;
    for (std::string_view ext : {".conf", ".lircd", ".lirc"})
        if (endsWithNoCase(fileName, ext))
            return CodeFormat::Lirc;
    for (std::string_view line : splitLines(text)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.rfind("Filetype:", 0) == 0)
            return CodeFormat::Flipper;
        if (line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.remove_prefix(3);
        if (equalsNoCase(trimmed(line), kIrdbHeader))
            return CodeFormat::Irdb;
        if (line.rfind("begin remote", 0) == 0)
            return CodeFormat::Lirc;
        const std::vector<std::string_view> w = words(line);
        uint64_t v = 0;
        if (w.size() >= 4 && w[0].size() == 4 && parseUnsigned(w[0], v, 16))
            return CodeFormat::Pronto;
        return std::nullopt;
    }
    return std::nullopt;
}

ParsedCodes parseCodes(std::string_view text, CodeFormat format)
{
    switch (format) {
    case CodeFormat::Pronto:
        return parsePronto(text);
    case CodeFormat::Lirc:
        return parseLirc(text);
    case CodeFormat::Flipper:
        return parseFlipper(text);
    case CodeFormat::Irdb:
        return parseIrdb(text);
    }
    return {};
}

CodeSignal codeSignal(std::string_view protocol, int64_t device, int64_t subdevice,
                      int64_t function, std::string name)
{
    CodeSignal s;
    s.name = std::move(name);
    irgen::CodeSpec code;
    code.protocol = std::string(protocol);
    code.device = device;
    code.subdevice = subdevice;
    code.function = function;
    // Rendered once here, so a code that does not fit is refused with its reason.
    const irgen::RenderResult r = irgen::renderCode(code);
    if (!r.ok) {
        s.unsupported = r.error;
        return s;
    }
    s.carrierHz = r.carrierTenthKHz * 100;
    s.code = code;
    return s;
}

std::vector<PulsePair> pressPairs(const CodeSignal &signal)
{
    if (!signal.unsupported.empty())
        return {};
    if (signal.press) {
        irgen::PressSpec request = *signal.press;
        request.holdMs = irgen::kDefaultHoldMs;
        const irgen::RenderResult r = irgen::renderPress(request);
        return r.ok ? r.pairs : std::vector<PulsePair>{};
    }
    if (signal.code) {
        irgen::CodeSpec code = *signal.code;
        code.holdMs = irgen::kDefaultHoldMs;
        const irgen::RenderResult r = irgen::renderCode(code);
        return r.ok ? r.pairs : std::vector<PulsePair>{};
    }
    std::vector<PulsePair> pairs;
    double elapsedUs = 0.0;
    appendPairs(pairs, signal.once, elapsedUs);
    // Like a remote: the repeat part follows as long as the button is held, at least once when
    // there is no once part.
    const double holdUs = irgen::kDefaultHoldMs * 1000.0;
    double repeatUs = 0.0;
    for (double d : signal.repeat)
        repeatUs += d;
    if (!signal.repeat.empty() && repeatUs > 0.0) {
        bool first = signal.once.empty();
        while (first || elapsedUs < holdUs) {
            appendPairs(pairs, signal.repeat, elapsedUs);
            first = false;
            if (pairs.size() > static_cast<size_t>(irgen::kMaxReportedPulses))
                break; // the board reports no more
        }
    }
    if (pairs.empty())
        return pairs;
    pairs.back().wi = pairs.back().hi + kBoardEndWaitUs;
    return pairs;
}

LearnedCode learnSignal(const CodeSignal &signal, JudgeRates rates)
{
    LearnedCode out;
    if (!signal.unsupported.empty()) {
        out.reason = signal.unsupported;
        return out;
    }
    int32_t carrier = 0;
    if (signal.press) {
        irgen::ProtocolInfo info;
        if (!irgen::findProtocol(signal.press->protocol, info)) {
            out.reason = "protocol " + signal.press->protocol + " unknown";
            return out;
        }
        carrier = signal.press->carrierTenthKHz > 0 ? signal.press->carrierTenthKHz
                                                    : info.carrierTenthKHz;
    } else {
        carrier = static_cast<int32_t>(std::lround(signal.carrierHz / 100.0));
    }
    if (carrier < 1 || carrier > 9999) {
        out.reason =
            "carrier " + std::to_string(signal.carrierHz) + " Hz is outside 0.1..999.9 kHz";
        return out;
    }
    const std::vector<PulsePair> pairs = pressPairs(signal);
    if (pairs.empty()) {
        out.reason = "no pulses";
        return out;
    }
    // A fresh session per code: what is left of an earlier capture must not shape this one.
    LearnSession session;
    session.setJudgeRates(rates);
    const std::vector<std::string> lines = irgen::reportLines(pairs, carrier);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        session.TakeWaveReport(lines[i]);
    LearnTable scratch;
    LearnContext context;
    context.cursorRow = 1;
    context.cursorAuto = false;
    context.learningMsg = false;
    const LearnOutcome outcome = session.TakeLearnReport(lines.back(), scratch, context);
    if (outcome.kind != LearnOutcome::Kind::Taken) {
        out.reason = outcome.kind == LearnOutcome::Kind::Refused
                         ? "more than 16 pulse shapes, the board cannot learn it"
                         : (outcome.message ? outcome.message->text : std::string("not taken"));
        return out;
    }
    out.taken = true;
    out.row = scratch.row(1);
    return out;
}

CodeSignal rowSignal(const LearnRow &row)
{
    CodeSignal s;
    const LearnEntry &e = row.entry;
    s.name = row.comments;
    s.carrierHz = e.carrier * 100;
    const int count = std::clamp(e.dataCount, 0, LearnEntry::kMaxSymbols);
    const bool repeats = trimmed(row.frames) != "1";
    const int repeatFrom = repeats ? std::clamp(e.repeat, 0, count) : count;
    // The intake keeps a width cut down to a step of 10 µs: the middle of that step is the
    // nearest to what was measured, and it is cut back to the same width when learned again.
    constexpr double kHalfStepUs = 5.0;
    for (int i = 0; i < count; ++i) {
        const size_t k = e.symbols[static_cast<size_t>(i)] & 0x0F;
        const double mark = e.hiWidth[k] + kHalfStepUs;
        const double space = std::max(0, e.wiWidth[k] - e.hiWidth[k]);
        std::vector<double> &part = i < repeatFrom ? s.once : s.repeat;
        part.push_back(mark);
        part.push_back(space);
    }
    return s;
}

std::string ImportSummary::text() const
{
    std::string t =
        std::to_string(rows.size()) + (rows.size() == 1 ? " code" : " codes") + " imported";
    if (!rows.empty())
        t += (rows.size() == 1 ? " into row " : " into rows ") + rowList(rows);
    if (!skipped.empty()) {
        t += ", " + std::to_string(skipped.size()) + " skipped: ";
        for (size_t i = 0; i < skipped.size(); ++i)
            t += (i > 0 ? "; " : "") + skipped[i];
    }
    return t;
}

ImportSummary importCodes(const ParsedCodes &codes, LearnTable &table, int firstRow,
                          JudgeRates rates)
{
    ImportSummary summary;
    int next = std::clamp(firstRow, 1, LearnTable::kRows);
    for (const CodeSignal &signal : codes.buttons) {
        const std::string label =
            atLine(signal.line, signal.name.empty() ? std::string_view("code") : signal.name);
        LearnedCode learned = learnSignal(signal, rates);
        if (!learned.taken) {
            summary.skipped.push_back(label + ": " + learned.reason);
            continue;
        }
        while (next <= LearnTable::kRows && !table.row(next).isBlank())
            ++next;
        if (next > LearnTable::kRows) {
            summary.skipped.push_back(label + ": no blank row left");
            continue;
        }
        learned.row.comments = signal.name;
        table.row(next) = learned.row;
        summary.rows.push_back(next);
        ++next;
    }
    return summary;
}

bool parseRowRange(std::string_view text, RowRange &range)
{
    text = trimmed(text);
    const size_t dash = text.find('-');
    uint64_t from = 0;
    uint64_t to = 0;
    if (dash == std::string_view::npos) {
        if (!parseUnsigned(text, from))
            return false;
        to = from;
    } else {
        if (!parseUnsigned(trimmed(text.substr(0, dash)), from))
            return false;
        const std::string_view rest = trimmed(text.substr(dash + 1));
        to = LearnTable::kRows;
        if (!rest.empty() && !parseUnsigned(rest, to))
            return false;
    }
    if (from < 1 || to > static_cast<uint64_t>(LearnTable::kRows) || from > to)
        return false;
    range.from = static_cast<int>(from);
    range.to = static_cast<int>(to);
    return true;
}

std::string exportRows(const LearnTable &table, RowRange range, CodeFormat format, int *rowCount)
{
    std::vector<ExportRow> rows;
    for (int r = std::max(range.from, 1); r <= std::min(range.to, LearnTable::kRows); ++r) {
        const LearnRow &row = table.row(r);
        if (row.isBlank() || row.entry.dataCount <= 0)
            continue;
        ExportRow x;
        x.row = r;
        x.comments = std::string(trimmed(row.comments));
        x.signal = rowSignal(row);
        x.entry = row.entry;
        const std::vector<PulsePair> pairs = pressPairs(x.signal);
        for (const PulsePair &p : pairs) {
            x.press.push_back(p.hi);
            x.press.push_back(std::max(0, p.wi - p.hi));
        }
        if (!x.press.empty())
            x.press.pop_back(); // the board's end wait
        rows.push_back(std::move(x));
    }
    if (format == CodeFormat::Irdb) {
        int written = 0;
        std::string text = irdbFile(rows, written);
        if (rowCount != nullptr)
            *rowCount = written;
        return written > 0 ? text : std::string();
    }
    if (rowCount != nullptr)
        *rowCount = static_cast<int>(rows.size());
    if (rows.empty())
        return {};
    switch (format) {
    case CodeFormat::Pronto: {
        std::string text;
        for (const ExportRow &r : rows)
            text += prontoLine(r.signal) + "\n";
        return text;
    }
    case CodeFormat::Lirc:
        return lircRawFile(rows);
    case CodeFormat::Flipper:
        return flipperRawFile(rows);
    case CodeFormat::Irdb:
        break;
    }
    return {};
}

} // namespace qmx::codes
