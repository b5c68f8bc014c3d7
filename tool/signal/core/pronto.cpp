// Pronto Hex: four-digit hex words. A learned code is "0000", the carrier's period in units
// of 0.241246 µs, the number of pulse pairs sent once, the number repeated while the button is
// held, then those pairs as counts of carrier periods.

#include "code_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qmx::codes {

namespace {

constexpr double kProntoClockUs = 0.241246;
constexpr uint64_t kMaxWord = 0xFFFF;

std::string hexWord(uint64_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(std::min(v, kMaxWord)));
    return buf;
}

uint64_t cycles(double us, double periodUs, uint64_t atLeast)
{
    const auto n = static_cast<uint64_t>(std::llround(std::max(0.0, us) / periodUs));
    return std::clamp(n, atLeast, kMaxWord);
}

} // namespace

ParsedCodes parsePronto(std::string_view text)
{
    ParsedCodes out;
    const std::vector<std::string_view> lines = splitLines(text);
    for (size_t li = 0; li < lines.size(); ++li) {
        const int lineNo = static_cast<int>(li + 1);
        const std::string_view line = trimmed(lines[li]);
        if (line.empty() || line.front() == '#')
            continue;
        const auto fail = [&](const std::string &why) {
            out.ok = false;
            out.errorLine = lineNo;
            out.error = atLine(lineNo, why);
            out.buttons.clear();
            return out;
        };
        const std::vector<std::string_view> w = words(line);
        std::vector<uint64_t> v;
        for (std::string_view word : w) {
            uint64_t x = 0;
            if (word.size() != 4 || !parseUnsigned(word, x, 16))
                return fail("\"" + std::string(word) + "\" is not a Pronto word (four hex digits)");
            v.push_back(x);
        }
        if (v.size() < 4)
            return fail("a Pronto code needs at least four words, got " + std::to_string(v.size()));
        CodeSignal s;
        s.line = lineNo;
        if (v[0] != 0) {
            s.unsupported = "Pronto form " + hexWord(v[0]) +
                            " is not supported (only learned codes, form 0000)";
            out.buttons.push_back(std::move(s));
            continue;
        }
        const uint64_t onceCount = v[2];
        const uint64_t repeatCount = v[3];
        const uint64_t want = 4 + 2 * (onceCount + repeatCount);
        if (v.size() != want)
            return fail("the header announces " + std::to_string(onceCount) + " + " +
                        std::to_string(repeatCount) + " pulse pairs (" + std::to_string(want) +
                        " words), the line has " + std::to_string(v.size()) + " words");
        if (v[1] == 0)
            return fail("carrier word 0000 gives no frequency");
        if (onceCount + repeatCount == 0)
            return fail("the code holds no pulse pairs");
        const double periodUs = static_cast<double>(v[1]) * kProntoClockUs;
        s.carrierHz = static_cast<int32_t>(std::lround(1e6 / periodUs));
        for (size_t i = 4; i < v.size(); ++i) {
            if ((i % 2) == 0 && v[i] == 0)
                return fail("word " + std::to_string(i + 1) + " is a mark of 0 carrier periods");
            (i < 4 + 2 * onceCount ? s.once : s.repeat)
                .push_back(static_cast<double>(v[i]) * periodUs);
        }
        out.buttons.push_back(std::move(s));
    }
    out.ok = true;
    return out;
}

std::string prontoLine(const CodeSignal &signal)
{
    const double hz = std::max(1, signal.carrierHz);
    const uint64_t code = std::clamp<uint64_t>(
        static_cast<uint64_t>(std::llround(1e6 / (hz * kProntoClockUs))), 1, kMaxWord);
    const double periodUs = static_cast<double>(code) * kProntoClockUs;
    std::string line = "0000 " + hexWord(code) + " " + hexWord(signal.once.size() / 2) + " " +
                       hexWord(signal.repeat.size() / 2);
    for (const std::vector<double> *part : {&signal.once, &signal.repeat})
        for (size_t i = 0; i < part->size(); ++i)
            line += " " + hexWord(cycles((*part)[i], periodUs, i % 2 == 0 ? 1 : 0));
    return line;
}

} // namespace qmx::codes
