#include "control.h"

#include "text_trim.h"

#include <charconv>

namespace qmx::sim {

namespace {

std::string_view trimmed(std::string_view text)
{
    return qmx::trimmed(text, isBlankOrLineEnd);
}

bool parseCount(std::string_view text, int low, int high, int *value)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < low ||
        v > high)
        return false;
    *value = v;
    return true;
}

} // namespace

ControlCommand parseControlCommand(std::string_view line)
{
    ControlCommand command;
    line = trimmed(line);
    if (line.empty() || line.front() == '#')
        return command;
    const size_t blank = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest =
        blank == std::string_view::npos ? std::string_view{} : trimmed(line.substr(blank));

    using Kind = ControlCommand::Kind;
    struct Plain
    {
        std::string_view word;
        Kind kind;
    };
    static constexpr Plain kPlain[] = {
        {"drop", Kind::Drop},
        {"pull", Kind::Pull},
        {"wait-client", Kind::WaitClient},
        {"wait-analyze", Kind::WaitAnalyze},
        {"status", Kind::Status},
        {"help", Kind::Help},
        {"quit", Kind::Quit},
    };
    for (const auto &plain : kPlain) {
        if (word == plain.word) {
            if (!rest.empty())
                command.error = std::string(word) + " takes no argument";
            else
                command.kind = plain.kind;
            return command;
        }
    }
    struct Numeric
    {
        std::string_view word;
        Kind kind;
        int low;
        int high;
    };
    static constexpr Numeric kNumeric[] = {
        {"press-shapes", Kind::PressShapes, 1, 48},
        {"delay", Kind::Delay, 0, 600000},
        {"jitter", Kind::Jitter, 0, 50},
        {"sleep", Kind::Sleep, 0, 86400000},
    };
    for (const auto &numeric : kNumeric) {
        if (word == numeric.word) {
            if (!parseCount(rest, numeric.low, numeric.high, &command.number))
                command.error = std::string(word) + " needs a number " +
                                std::to_string(numeric.low) + ".." + std::to_string(numeric.high);
            else
                command.kind = numeric.kind;
            return command;
        }
    }
    if (word == "press" || word == "press-raw") {
        if (rest.empty()) {
            command.error = std::string(word) + " needs arguments";
            return command;
        }
        command.kind = word == "press" ? Kind::Press : Kind::PressRaw;
        command.text = std::string(rest);
        return command;
    }
    if (word == "flash-out" || word == "ignore") {
        command.kind = word == "flash-out" ? Kind::FlashOut : Kind::Ignore;
        command.text = std::string(rest);
        return command;
    }
    command.error = "unknown control command: " + std::string(word.substr(0, 40));
    return command;
}

std::vector<std::string> controlCommandHelp()
{
    return {
        "press PROTOCOL DATA [HOLD_MS]  a remote button held HOLD_MS ms (default 1000); DATA is "
        "two hex digits per field, e.g. press NEC 40BF12ED 1000",
        "press-raw HI,WI HI,WI ...      a capture of the given pulse pairs (mark, period in us), "
        "carrier 38.0 kHz",
        "press-shapes N                 a capture with N distinct pulse shapes (17 or more are "
        "more than the tool can learn)",
        "flash-out [FILE]               write the flash table now (to FILE, else to --flash-out)",
        "drop                           close the TCP connection now",
        "pull                           pull out the serial adapter now (closes the "
        "pseudo-terminal)",
        "ignore PREFIX                  never answer commands beginning with PREFIX; 'ignore' "
        "alone answers all again",
        "delay MS                       wait MS ms before every answer (0 = none)",
        "jitter PERCENT                 timing jitter of generated pulses, 0..50",
        "sleep MS                       the next control command waits MS ms",
        "wait-client                    the next control command waits for a TCP client",
        "wait-analyze                   the next control command waits for analyse mode",
        "status                         print mode, role and links",
        "help                           print this list",
        "quit                           write the flash table (with --flash-out) and end",
    };
}

} // namespace qmx::sim
