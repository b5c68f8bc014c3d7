#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qmx::sim {

/// One control command, typed on standard input or read from a script file.
struct ControlCommand
{
    enum class Kind {
        None,        ///< blank line or comment
        Press,       ///< press PROTOCOL DATA [HOLD_MS]: `text` is "PROTOCOL DATA [HOLD_MS]"
        PressRaw,    ///< press-raw HI,WI ...: `text` holds the pairs
        PressShapes, ///< press-shapes N: a capture with N distinct pulse shapes
        FlashOut,    ///< flash-out [FILE]
        Drop,        ///< drop: close the TCP connection now
        Pull,        ///< pull: the serial adapter is pulled out now
        Ignore,      ///< ignore PREFIX: such commands are never answered; "ignore" alone clears
        Delay,       ///< delay MS: pause before every answer
        Jitter,      ///< jitter PERCENT: timing jitter of generated pulses
        Sleep,       ///< sleep MS: the next control command waits
        WaitClient,  ///< wait-client: the next control command waits for a TCP client
        WaitAnalyze, ///< wait-analyze: ... for the board to be in analyse mode
        Status,      ///< status: print mode, role and link state
        Help,        ///< help: print the control commands
        Quit,        ///< quit: write the flash table (when asked to) and end
    };
    Kind kind = Kind::None;
    std::string text;  ///< the argument text (Press, PressRaw, FlashOut, Ignore)
    int number = 0;    ///< the numeric argument (PressShapes, Delay, Jitter, Sleep)
    std::string error; ///< set when the line is not a valid control command
};

/// Parses one control line. Blank lines and lines beginning with '#' are `None`. A bad line
/// gives `None` with `error` set.
ControlCommand parseControlCommand(std::string_view line);

/// The control commands for --help and "help", one line each.
std::vector<std::string> controlCommandHelp();

} // namespace qmx::sim
