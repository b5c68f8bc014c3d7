#include "ir_generator.h"
#include "hex_digit.h"
#include "protocol_table.h"
#include "text_trim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>

namespace qmx::irgen {

namespace {

// The board cannot know that the button was released: after the last mark it waits for the
// next one until its end-of-signal time-out. That time-out must outlast the longest gap inside
// a held press (about 97 ms between NEC repeat codes), so 150 ms is taken; the last period is
// the mark plus that time-out.
constexpr double kBoardTimeoutUs = 150000.0;

using irtable::equalsIgnoreCase;

// A protocol as the generator offers it: a table entry whose parameters are the data fields,
// in the order the entry declares them (its toggle apart).
struct FieldsView
{
    std::string name;
    const irtable::Entry *entry = nullptr;
    std::vector<std::string> fields;
    std::vector<int> widths;
    bool toggles = false;
    std::string description;
};

int bitLength(int64_t v)
{
    int n = 0;
    while (v > 0) {
        ++n;
        v >>= 1;
    }
    return std::max(n, 1);
}

FieldsView viewOf(std::string name, const irtable::Entry &e, std::string description)
{
    FieldsView v;
    v.name = std::move(name);
    v.entry = &e;
    for (const irp::Parameter &p : e.program->parameters()) {
        if (p.name == "T") {
            v.toggles = true;
            continue;
        }
        v.fields.push_back(p.name);
        v.widths.push_back(bitLength(p.max));
    }
    v.description = std::move(description);
    return v;
}

std::string describeFields(const FieldsView &v)
{
    std::string s;
    for (size_t i = 0; i < v.fields.size(); ++i) {
        if (!s.empty())
            s += ", ";
        s += v.fields[i] + " " + std::to_string(v.widths[i]) + " bits";
    }
    if (v.toggles)
        s += ", toggle";
    return s + ": " + v.entry->notation;
}

// The names the generator has always offered, in its order: the board analysis' own forms and
// the database protocols under their former spelling.
const std::vector<FieldsView> &offered()
{
    static const std::vector<FieldsView> all = [] {
        std::vector<FieldsView> out;
        const std::vector<irtable::Entry> &forms = irtable::generatorForms();
        const auto form = [&forms](const char *name) -> const irtable::Entry & {
            for (const irtable::Entry &e : forms)
                if (e.name == name)
                    return e;
            return forms.front();
        };
        for (const char *n :
             {"NEC32-R", "NEC32-A", "NEC40-R", "NEC40-A", "NEC42-R",     "NEC42-A",    "NEC48-R",
              "NEC48-A", "SONY12",  "SONY15",  "SONY20",  "KASEIKYO",    "MATU22",     "MATU24",
              "JVC16",   "MITU16",  "SHARP15", "DENON",   "SAMSUNG32-A", "SAMSUNG32-R"}) {
            const irtable::Entry &e = form(n);
            out.push_back(viewOf(n, e, e.source));
        }
        const auto db = [&out](const char *shown, const char *name) {
            const irtable::Entry *e = irtable::find(name);
            FieldsView v = viewOf(shown, *e, {});
            v.description = describeFields(v);
            out.push_back(v);
        };
        db("RC5", "RC5");
        db("RC5X", "RC5x");
        db("RC6", "RC6");
        db("RC6-6-20", "RC6-6-20");
        out.push_back(viewOf("RC6-6-32", form("RC6-6-32"), form("RC6-6-32").source));
        db("MCE", "MCE");
        db("THOMSON", "Thomson");
        db("RECS80", "RECS80");
        db("RCA", "RCA");
        for (const char *n : {"DISH", "PROTON", "SAMSUNG36"})
            out.push_back(viewOf(n, form(n), form(n).source));
        return out;
    }();
    return all;
}

// The protocol called `name` as the generator offers it: its own names and their aliases
// first, then any database protocol whose fields fit a byte each.
bool lookupView(std::string_view name, FieldsView &out)
{
    for (const FieldsView &v : offered()) {
        if (equalsIgnoreCase(name, v.name)) {
            out = v;
            return true;
        }
    }
    for (const irtable::Entry &e : irtable::generatorForms()) {
        for (const std::string &a : e.aliases) {
            if (!equalsIgnoreCase(name, a))
                continue;
            for (const FieldsView &v : offered()) {
                if (v.entry == &e) {
                    out = v;
                    return true;
                }
            }
        }
    }
    if (const irtable::Entry *e = irtable::find(name)) {
        FieldsView v = viewOf(e->name, *e, {});
        if (std::all_of(v.widths.begin(), v.widths.end(), [](int w) { return w <= 8; })) {
            v.description = describeFields(v);
            out = v;
            return true;
        }
    }
    return false;
}

std::string knownNames()
{
    std::string s;
    for (const FieldsView &v : offered()) {
        if (!s.empty())
            s += ' ';
        s += v.name;
    }
    return s;
}

std::string validate(const FieldsView &p, const PressSpec &request)
{
    const int n = static_cast<int>(p.widths.size());
    char buf[160];
    if (static_cast<int>(request.data.size()) != n) {
        std::snprintf(buf, sizeof buf, "%s takes %d data fields, got %zu", p.name.c_str(), n,
                      request.data.size());
        return buf;
    }
    for (int i = 0; i < n; ++i) {
        const int width = p.widths[static_cast<size_t>(i)];
        const unsigned v = request.data[static_cast<size_t>(i)];
        if (v >= (1U << width)) {
            std::snprintf(buf, sizeof buf, "field %d of %s is %d bits wide: %02X does not fit",
                          i + 1, p.name.c_str(), width, v);
            return buf;
        }
    }
    if (request.holdMs < 0 || request.holdMs > kMaxHoldMs) {
        std::snprintf(buf, sizeof buf, "hold time %d ms is outside 0..%d ms", request.holdMs,
                      kMaxHoldMs);
        return buf;
    }
    if (!(request.jitterPercent >= 0.0 && request.jitterPercent <= 50.0))
        return "jitter must be 0..50 percent";
    if (request.carrierTenthKHz < 0 || request.carrierTenthKHz > 9999)
        return "carrier must be 0.1..999.9 kHz";
    return {};
}

std::vector<std::string_view> splitWords(std::string_view text, bool commasToo)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    const auto sep = [commasToo](char c) {
        return isBlankOrLineEnd(c) || (commasToo && (c == ',' || c == ';'));
    };
    while (i < text.size()) {
        while (i < text.size() && sep(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !sep(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool parseDecimal(std::string_view word, int64_t &value)
{
    if (word.empty())
        return false;
    const char *end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Hex digits of `words` into field values; the words together must hold exactly two digits
// per field.
PressCommand fieldsFromHex(const FieldsView &p, const std::vector<std::string_view> &words)
{
    PressCommand out;
    std::string digits;
    for (std::string_view w : words) {
        for (char c : w) {
            if (hexDigitValue(c) < 0) {
                out.error = std::string("not a hex digit in the data: '") + c + "'";
                return out;
            }
            digits += c;
        }
    }
    const size_t want = 2 * p.widths.size();
    if (digits.size() != want) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s data needs %zu hex digits (two per field), got %zu",
                      p.name.c_str(), want, digits.size());
        out.error = buf;
        return out;
    }
    out.request.protocol = p.name;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.request.data.push_back(
            static_cast<uint8_t>(hexDigitValue(digits[i]) * 16 + hexDigitValue(digits[i + 1])));
    out.error = validate(p, out.request);
    out.ok = out.error.empty();
    return out;
}

// Marks (> 0) and spaces (< 0) into the pulse pairs the board measures, with jitter.
RenderResult pairsOf(const std::vector<double> &levels, const PressSpec &request,
                     int32_t carrierTenthKHz)
{
    RenderResult result;
    std::mt19937 rng(request.seed);
    const double spread = request.jitterPercent / 100.0;
    std::uniform_real_distribution<double> jitter(-spread, spread);
    const auto jittered = [&](double us) { return spread > 0 ? us * (1.0 + jitter(rng)) : us; };

    // The board starts at the first mark: a space that opens the press is not seen.
    size_t i = (!levels.empty() && levels.front() < 0) ? 1 : 0;
    for (; i < levels.size(); i += 2) {
        const double mark = jittered(levels[i]);
        const double space = i + 1 < levels.size() ? jittered(-levels[i + 1]) : 0.0;
        result.pairs.push_back({static_cast<int32_t>(std::lround(mark)),
                                static_cast<int32_t>(std::lround(mark + space))});
    }
    if (result.pairs.empty()) {
        result.error = "the protocol renders no mark";
        return result;
    }
    PulsePair &last = result.pairs.back();
    last.wi = last.hi + static_cast<int32_t>(kBoardTimeoutUs);
    result.carrierTenthKHz =
        request.carrierTenthKHz > 0 ? request.carrierTenthKHz : carrierTenthKHz;
    result.ok = true;
    return result;
}

RenderResult renderValues(const irtable::Entry &entry, const irp::Values &values,
                          const PressSpec &request)
{
    // Fields that each fit their width can still ask for more than the frame carries.
    if (std::string refusal = irtable::refusalOf(entry, values); !refusal.empty()) {
        RenderResult out;
        out.error = std::move(refusal);
        return out;
    }
    const irp::Rendered r = entry.program->render(values, request.holdMs * 1000.0, entry.minGapUs);
    if (!r.ok) {
        RenderResult out;
        out.error = entry.name + ": " + r.error;
        return out;
    }
    return pairsOf(r.levels, request, entry.carrierTenthKHz());
}

} // namespace

std::vector<std::string> protocolNames()
{
    std::vector<std::string> names;
    for (const FieldsView &v : offered())
        names.push_back(v.name);
    return names;
}

bool findProtocol(std::string_view name, ProtocolInfo &out)
{
    FieldsView v;
    if (!lookupView(name, v))
        return false;
    out.name = v.name;
    out.fieldBits = v.widths;
    out.carrierTenthKHz = v.entry->carrierTenthKHz();
    out.description = v.description;
    out.toggles = v.toggles;
    return true;
}

RenderResult renderPress(const PressSpec &request, unsigned toggle)
{
    RenderResult result;
    FieldsView v;
    if (!lookupView(request.protocol, v)) {
        result.error =
            "unknown protocol \"" + request.protocol + "\" (known: " + knownNames() + ")";
        return result;
    }
    result.error = validate(v, request);
    if (!result.error.empty())
        return result;
    irp::Values values;
    for (size_t i = 0; i < v.fields.size(); ++i)
        values[v.fields[i]] = request.data[i];
    if (v.toggles)
        values["T"] = toggle & 1U;
    return renderValues(*v.entry, values, request);
}

RenderResult renderCode(const CodeSpec &code)
{
    RenderResult result;
    const irtable::Entry *e = irtable::find(code.protocol);
    if (e == nullptr) {
        const irtable::NotHeld *n = irtable::findNotHeld(code.protocol);
        result.error = n != nullptr ? n->reason : "unknown protocol \"" + code.protocol + "\"";
        return result;
    }
    PressSpec request;
    request.holdMs = code.holdMs;
    request.jitterPercent = code.jitterPercent;
    request.seed = code.seed;
    request.carrierTenthKHz = code.carrierTenthKHz;
    if (request.holdMs < 0 || request.holdMs > kMaxHoldMs) {
        result.error = "hold time is outside 0.." + std::to_string(kMaxHoldMs) + " ms";
        return result;
    }
    irtable::CodeValues values = irtable::valuesFor(*e, code.device, code.subdevice, code.function);
    if (!values.ok) {
        result.error = values.error;
        return result;
    }
    if (e->hasParameter("T"))
        values.values["T"] = code.toggle & 1U;
    return renderValues(*e, values.values, request);
}

std::string waveReportLine(int index, PulsePair pair, ReportLayout layout)
{
    constexpr int32_t kMaxWiLayoutA = 999999;
    if (layout == ReportLayout::Auto)
        layout = (pair.wi > kMaxWiLayoutA || index > 999) ? ReportLayout::B : ReportLayout::A;
    const int32_t hi = std::clamp(pair.hi, 0, kMaxHiUs);
    const int32_t wi = std::clamp(pair.wi, 0, layout == ReportLayout::A ? kMaxWiLayoutA : kMaxWiUs);
    const int n = std::clamp(index, 0, layout == ReportLayout::A ? 999 : 9999);
    char buf[40];
    if (layout == ReportLayout::A)
        std::snprintf(buf, sizeof buf, "[%03d]:%5d,%6d", n, static_cast<int>(hi),
                      static_cast<int>(wi));
    else
        std::snprintf(buf, sizeof buf, "[%04d]:%5d,%7d", n, static_cast<int>(hi),
                      static_cast<int>(wi));
    return buf;
}

std::string aveLine(int32_t carrierTenthKHz)
{
    const int c = std::clamp(static_cast<int>(carrierTenthKHz), 0, 9999);
    // "Ave." and seven filler characters, so the carrier starts at character 12.
    char buf[40];
    std::snprintf(buf, sizeof buf, "Ave. Freq: %d.%dkHz", c / 10, c % 10);
    return buf;
}

std::vector<std::string> reportLines(const std::vector<PulsePair> &pairs, int32_t carrierTenthKHz,
                                     ReportLayout layout)
{
    std::vector<std::string> lines;
    const size_t count = std::min(pairs.size(), static_cast<size_t>(kMaxReportedPulses));
    lines.reserve(count + 1);
    for (size_t i = 0; i < count; ++i)
        lines.push_back(waveReportLine(static_cast<int>(i), pairs[i], layout));
    lines.push_back(aveLine(carrierTenthKHz));
    return lines;
}

PressCommand parsePressData(std::string_view protocol, std::string_view dataText)
{
    FieldsView p;
    if (!lookupView(protocol, p)) {
        PressCommand out;
        out.error =
            "unknown protocol \"" + std::string(protocol) + "\" (known: " + knownNames() + ")";
        return out;
    }
    return fieldsFromHex(p, splitWords(dataText, false));
}

PressCommand parsePressCommand(std::string_view text)
{
    PressCommand out;
    const std::vector<std::string_view> words = splitWords(text, false);
    if (words.empty()) {
        out.error = "usage: PROTOCOL DATA [HOLD_MS]";
        return out;
    }
    FieldsView p;
    if (!lookupView(words[0], p)) {
        out.error =
            "unknown protocol \"" + std::string(words[0]) + "\" (known: " + knownNames() + ")";
        return out;
    }
    // Data words until they hold two digits per field; what follows is the hold time.
    const size_t want = 2 * p.widths.size();
    size_t digits = 0;
    size_t next = 1;
    std::vector<std::string_view> dataWords;
    while (next < words.size() && digits < want) {
        dataWords.push_back(words[next]);
        digits += words[next].size();
        ++next;
    }
    out = fieldsFromHex(p, dataWords);
    if (!out.ok)
        return out;
    if (next < words.size()) {
        int64_t hold = 0;
        if (next + 1 < words.size() || !parseDecimal(words[next], hold) || hold < 0 ||
            hold > kMaxHoldMs) {
            char buf[120];
            std::snprintf(buf, sizeof buf,
                          "hold time must be a number of ms, 0..%d, after the data", kMaxHoldMs);
            out.ok = false;
            out.error = buf;
            return out;
        }
        out.request.holdMs = static_cast<int32_t>(hold);
    }
    return out;
}

RawPairs parsePulsePairs(std::string_view text)
{
    RawPairs out;
    const std::vector<std::string_view> words = splitWords(text, true);
    if (words.empty() || words.size() % 2 != 0) {
        out.error = "pulse pairs need a mark and a period each (µs), got " +
                    std::to_string(words.size()) + " numbers";
        return out;
    }
    for (size_t i = 0; i < words.size(); i += 2) {
        int64_t hi = 0;
        int64_t wi = 0;
        const size_t pairNo = i / 2 + 1;
        if (!parseDecimal(words[i], hi) || !parseDecimal(words[i + 1], wi)) {
            out.error = "pair " + std::to_string(pairNo) + ": not a decimal number";
            out.pairs.clear();
            return out;
        }
        if (hi < 1 || hi > kMaxHiUs || wi <= hi || wi > kMaxWiUs) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "pair %zu: mark must be 1..%d us and the period longer than the mark, "
                          "up to %d us",
                          pairNo, kMaxHiUs, kMaxWiUs);
            out.error = buf;
            out.pairs.clear();
            return out;
        }
        out.pairs.push_back({static_cast<int32_t>(hi), static_cast<int32_t>(wi)});
    }
    out.ok = true;
    return out;
}

} // namespace qmx::irgen
