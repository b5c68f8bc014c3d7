// LIRC configuration files: "begin remote" ... "end remote" blocks of "key values" lines with
// either encoded codes ("begin codes": a name and a number per line, sent with the remote's
// timings) or raw codes ("begin raw_codes": "name X" and then the marks and spaces in µs).

#include "code_formats.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace qmx::codes {

namespace {

constexpr int32_t kDefaultCarrierHz = 38000;

struct Setting
{
    int line = 0;
    std::vector<std::string_view> values;
};

struct Code
{
    int line = 0;
    std::string name;
    uint64_t value = 0;
    std::vector<double> raw;
};

struct Remote
{
    int line = 0;
    std::map<std::string, Setting, std::less<>> settings;
    std::vector<Code> codes;
    bool raw = false;
};

// A number as LIRC writes them: decimal, or hex with 0x.
bool parseNumber(std::string_view w, uint64_t &v)
{
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
        return parseUnsigned(w.substr(2), v, 16);
    return parseUnsigned(w, v);
}

// Marks and spaces as levels, merged where two of the same kind meet.
class Levels
{
public:
    void add(bool mark, double us)
    {
        if (us <= 0)
            return;
        if (!m_levels.empty() && m_levels.back().first == mark)
            m_levels.back().second += us;
        else if (!m_levels.empty() || mark)
            m_levels.emplace_back(mark, us);
    }
    double length() const
    {
        double sum = 0;
        for (const auto &l : m_levels)
            sum += l.second;
        return sum;
    }
    std::vector<double> durations() const
    {
        std::vector<double> d;
        for (const auto &l : m_levels)
            d.push_back(l.second);
        return d;
    }

private:
    std::vector<std::pair<bool, double>> m_levels;
};

class Encoder
{
public:
    Encoder(const Remote &r, int &errorLine) : m_r(r), m_errorLine(errorLine) {}

    // Reads the numbers of one setting, nothing when absent; false with `error` set when a
    // value is not a number or there are too few.
    bool numbers(std::string_view key, size_t count, std::vector<double> &out, std::string &error)
    {
        out.assign(count, 0.0);
        const auto it = m_r.settings.find(key);
        if (it == m_r.settings.end())
            return true;
        m_errorLine = it->second.line;
        if (it->second.values.size() < count) {
            error = atLine(it->second.line,
                           std::string(key) + " needs " + std::to_string(count) + " numbers");
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            uint64_t v = 0;
            if (!parseNumber(it->second.values[i], v) || v > 100000000) {
                error = atLine(it->second.line,
                               "\"" + std::string(it->second.values[i]) + "\" is not a number");
                return false;
            }
            out[i] = static_cast<double>(v);
        }
        m_errorLine = 0;
        return true;
    }

    // A data value of up to 64 bits; 0 when absent.
    bool value(std::string_view key, uint64_t &out, std::string &error)
    {
        out = 0;
        const auto it = m_r.settings.find(key);
        if (it == m_r.settings.end())
            return true;
        m_errorLine = it->second.line;
        if (it->second.values.empty() || !parseNumber(it->second.values[0], out)) {
            error = atLine(it->second.line, std::string(key) + " needs a number");
            return false;
        }
        m_errorLine = 0;
        return true;
    }

private:
    const Remote &m_r;
    int &m_errorLine;
};

void addBits(Levels &l, uint64_t value, uint64_t bits, bool lsbFirst,
             const std::vector<double> &one, const std::vector<double> &zero)
{
    for (uint64_t i = 0; i < bits; ++i) {
        const uint64_t bit = lsbFirst ? i : bits - 1 - i;
        const bool set = bit < 64 && ((value >> bit) & 1U) != 0;
        const std::vector<double> &t = set ? one : zero;
        l.add(true, t[0]);
        l.add(false, t[1]);
    }
}

std::string unsupportedEncoding(const std::vector<std::string> &flags)
{
    for (const std::string &f : flags) {
        for (std::string_view bad :
             {"RC5", "SHIFT_ENC", "RC6", "RCMM", "SPACE_FIRST", "GRUNDIG", "BO", "SERIAL", "XMP"}) {
            if (equalsNoCase(f, bad))
                return "LIRC encoding " + f + " is not supported";
        }
    }
    return {};
}

// Turns one remote into signals; false with `error` for timings that cannot be read.
bool remoteSignals(const Remote &r, std::vector<CodeSignal> &out, std::string &error,
                   int &errorLine)
{
    Encoder enc(r, errorLine);
    std::vector<std::string> flags;
    if (const auto it = r.settings.find("flags"); it != r.settings.end()) {
        std::string all;
        for (std::string_view v : it->second.values)
            all += v;
        size_t start = 0;
        while (start <= all.size()) {
            const size_t bar = std::min(all.find('|', start), all.size());
            if (bar > start)
                flags.push_back(all.substr(start, bar - start));
            start = bar + 1;
        }
    }
    const auto hasFlag = [&](std::string_view f) {
        return std::any_of(flags.begin(), flags.end(),
                           [&](const std::string &x) { return equalsNoCase(x, f); });
    };

    std::vector<double> freq;
    if (!enc.numbers("frequency", 1, freq, error))
        return false;
    const int32_t carrierHz =
        freq[0] > 0 ? static_cast<int32_t>(std::min(freq[0], 1e9)) : kDefaultCarrierHz;

    if (r.raw) {
        for (const Code &c : r.codes) {
            CodeSignal s;
            s.name = c.name;
            s.line = c.line;
            s.carrierHz = carrierHz;
            s.once = c.raw;
            out.push_back(std::move(s));
        }
        return true;
    }

    std::vector<double> header, one, zero, ptrail, plead, pre, post, repeat, gap, repeatGap, foot,
        bits, preBits, postBits;
    uint64_t preData = 0;
    uint64_t postData = 0;
    if (!enc.numbers("header", 2, header, error) || !enc.numbers("one", 2, one, error) ||
        !enc.numbers("zero", 2, zero, error) || !enc.numbers("ptrail", 1, ptrail, error) ||
        !enc.numbers("plead", 1, plead, error) || !enc.numbers("pre", 2, pre, error) ||
        !enc.numbers("post", 2, post, error) || !enc.numbers("repeat", 2, repeat, error) ||
        !enc.numbers("gap", 1, gap, error) || !enc.numbers("repeat_gap", 1, repeatGap, error) ||
        !enc.numbers("foot", 2, foot, error) || !enc.numbers("bits", 1, bits, error) ||
        !enc.numbers("pre_data_bits", 1, preBits, error) ||
        !enc.value("pre_data", preData, error) ||
        !enc.numbers("post_data_bits", 1, postBits, error) ||
        !enc.value("post_data", postData, error))
        return false;

    std::string unsupported = unsupportedEncoding(flags);
    if (unsupported.empty() && (foot[0] > 0 || foot[1] > 0))
        unsupported = "LIRC \"foot\" timings are not supported";
    if (unsupported.empty() && !r.codes.empty()) {
        if (one[0] + one[1] <= 0 || zero[0] + zero[1] <= 0) {
            errorLine = r.line;
            error = atLine(r.line, "the remote has codes but no \"one\" and \"zero\" timings");
            return false;
        }
        if (bits[0] < 1 || bits[0] > 64 || preBits[0] > 64 || postBits[0] > 64) {
            errorLine = r.line;
            error = atLine(r.line, "the remote needs \"bits\" of 1..64 (pre and post data up to "
                                   "64)");
            return false;
        }
    }
    const bool lsbFirst = hasFlag("REVERSE");
    const bool constLength = hasFlag("CONST_LENGTH");
    const auto gapAfter = [&](double frameUs, double g) {
        return constLength ? std::max(0.0, g - frameUs) : g;
    };

    for (const Code &c : r.codes) {
        CodeSignal s;
        s.name = c.name;
        s.line = c.line;
        s.carrierHz = carrierHz;
        s.unsupported = unsupported;
        if (!unsupported.empty()) {
            out.push_back(std::move(s));
            continue;
        }
        const auto frame = [&](bool withHeader) {
            Levels l;
            if (withHeader) {
                l.add(true, header[0]);
                l.add(false, header[1]);
            }
            l.add(true, plead[0]);
            addBits(l, preData, static_cast<uint64_t>(preBits[0]), lsbFirst, one, zero);
            l.add(true, pre[0]);
            l.add(false, pre[1]);
            addBits(l, c.value, static_cast<uint64_t>(bits[0]), lsbFirst, one, zero);
            l.add(true, post[0]);
            l.add(false, post[1]);
            addBits(l, postData, static_cast<uint64_t>(postBits[0]), lsbFirst, one, zero);
            l.add(true, ptrail[0]);
            l.add(false, gapAfter(l.length(), gap[0]));
            return l.durations();
        };
        s.once = frame(true);
        if (repeat[0] > 0 || repeat[1] > 0) {
            Levels l;
            if (hasFlag("REPEAT_HEADER")) {
                l.add(true, header[0]);
                l.add(false, header[1]);
            }
            l.add(true, plead[0]);
            l.add(true, repeat[0]);
            l.add(false, repeat[1]);
            l.add(true, ptrail[0]);
            l.add(false, gapAfter(l.length(), repeatGap[0] > 0 ? repeatGap[0] : gap[0]));
            s.repeat = l.durations();
        } else {
            s.repeat = frame(!hasFlag("NO_HEAD_REP"));
        }
        out.push_back(std::move(s));
    }
    return true;
}

// A name LIRC can read: no blanks.
std::string lircName(const ExportRow &r)
{
    std::string name = r.comments;
    for (char &ch : name)
        if (ch == ' ' || ch == '\t' || ch == '#')
            ch = '_';
    if (name.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "row_%03d", r.row);
        name = buf;
    }
    return name;
}

} // namespace

ParsedCodes parseLirc(std::string_view text)
{
    ParsedCodes out;
    enum class State { Outside, Remote, Codes, RawCodes } state = State::Outside;
    Remote remote;
    const auto fail = [&](int line, const std::string &why) {
        ParsedCodes bad;
        bad.errorLine = line;
        bad.error = line > 0 ? atLine(line, why) : why;
        return bad;
    };
    const std::vector<std::string_view> lines = splitLines(text);
    for (size_t li = 0; li < lines.size(); ++li) {
        const int lineNo = static_cast<int>(li + 1);
        std::string_view line = lines[li];
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string_view> w = words(trimmed(line));
        if (w.empty())
            continue;
        const bool two = w.size() >= 2;
        switch (state) {
        case State::Outside:
            if (!(two && w[0] == "begin" && w[1] == "remote"))
                return fail(lineNo, "expected \"begin remote\"");
            remote = Remote{};
            remote.line = lineNo;
            state = State::Remote;
            break;
        case State::Remote:
            if (two && w[0] == "end" && w[1] == "remote") {
                std::string error;
                int errorLine = 0;
                if (!remoteSignals(remote, out.buttons, error, errorLine)) {
                    ParsedCodes bad;
                    bad.errorLine = errorLine;
                    bad.error = error;
                    return bad;
                }
                state = State::Outside;
            } else if (two && w[0] == "begin" && w[1] == "codes") {
                state = State::Codes;
            } else if (two && w[0] == "begin" && w[1] == "raw_codes") {
                remote.raw = true;
                state = State::RawCodes;
            } else if (w[0] == "begin" || w[0] == "end") {
                return fail(lineNo, "unexpected \"" + std::string(trimmed(line)) + "\"");
            } else {
                remote.settings[std::string(w[0])] =
                    Setting{lineNo, std::vector<std::string_view>(w.begin() + 1, w.end())};
            }
            break;
        case State::Codes:
            if (two && w[0] == "end" && w[1] == "codes") {
                state = State::Remote;
            } else {
                Code c;
                c.line = lineNo;
                c.name = std::string(w[0]);
                if (!two || !parseNumber(w[1], c.value))
                    return fail(lineNo, "expected a button name and its code number");
                remote.codes.push_back(std::move(c));
            }
            break;
        case State::RawCodes:
            if (two && w[0] == "end" && w[1] == "raw_codes") {
                state = State::Remote;
            } else if (w[0] == "name") {
                if (!two)
                    return fail(lineNo, "\"name\" without a button name");
                Code c;
                c.line = lineNo;
                c.name = std::string(w[1]);
                remote.codes.push_back(std::move(c));
            } else {
                if (remote.codes.empty())
                    return fail(lineNo, "durations before the first \"name\"");
                std::vector<double> &raw = remote.codes.back().raw;
                for (std::string_view word : w) {
                    uint64_t v = 0;
                    if (!parseUnsigned(word, v) || v > 10000000)
                        return fail(lineNo,
                                    "\"" + std::string(word) + "\" is not a duration in µs");
                    if (raw.size() % 2 == 0 && v == 0)
                        return fail(lineNo, "a mark of 0 µs");
                    raw.push_back(static_cast<double>(v));
                }
            }
            break;
        }
    }
    if (state != State::Outside)
        return fail(remote.line, "the remote that begins here has no \"end remote\"");
    for (const CodeSignal &s : out.buttons)
        if (s.once.empty() && s.unsupported.empty())
            return fail(s.line, "button \"" + s.name + "\" has no durations");
    out.ok = true;
    return out;
}

std::string lircRawFile(const std::vector<ExportRow> &rows)
{
    std::string text = "# Raw codes from a Q-MX5 table, marks and spaces in microseconds.\n";
    size_t i = 0;
    int remoteNo = 0;
    while (i < rows.size()) {
        // A remote has one carrier: consecutive rows with the same carrier share one.
        size_t j = i;
        while (j < rows.size() && rows[j].signal.carrierHz == rows[i].signal.carrierHz)
            ++j;
        ++remoteNo;
        text += "\nbegin remote\n  name  qmx5_" + std::to_string(remoteNo) +
                "\n  flags RAW_CODES\n  eps   30\n  aeps  100\n  frequency " +
                std::to_string(rows[i].signal.carrierHz) + "\n  gap   " +
                std::to_string(kBoardEndWaitUs) + "\n\n  begin raw_codes\n";
        for (size_t k = i; k < j; ++k) {
            text += "    name " + lircName(rows[k]) + "\n";
            const std::vector<int32_t> &d = rows[k].press;
            for (size_t n = 0; n < d.size(); n += 8) {
                text += "     ";
                for (size_t m = n; m < std::min(n + 8, d.size()); ++m)
                    text += " " + std::to_string(d[m]);
                text += "\n";
            }
        }
        text += "  end raw_codes\nend remote\n";
        i = j;
    }
    return text;
}

} // namespace qmx::codes
