#pragma once

#include <optional>
#include <string_view>

namespace qmx {

/// Where one received line goes.
enum class LineAction {
    WaveReport,        ///< hand the whole line to TakeWaveReport
    LearnReport,       ///< hand the whole line to TakeLearnReport
    LearningOff,       ///< SetLearningMode(false)
    LearningOn,        ///< SetLearningMode(true)
    AdvanceAfterLearn, ///< serial only: the board left analyse mode after a learn
    TransMode,         ///< serial only: "Trans Mode", which learning ends or advances by
    LogWithLimit,      ///< append to the log, emptying it first when it is over its limit
    LogWithoutLimit,   ///< append to the log as it is
};

/// The decision for one line: whether it answers a waiting command, and what to do with it.
struct LineRoute
{
    bool setReplyFlag = false;
    LineAction action = LineAction::LogWithLimit;

    bool operator==(const LineRoute &) const = default;
};

/// Registration states as the registration run keeps them.
enum RegistrationState : int {
    kNoRegistration = 0,
    kRegistrationOpening = 1, ///< waiting for "KZN:on" and the flash erase replies
    kRegistrationWriting = 2, ///< table records are going out
};

/// Whether `line` answers a waiting command in the given registration state: in state 1 the
/// "KZN:on" and flash-erase replies, in state 2 lines beginning with a table-record key, and
/// outside registration every line. An unknown state counts as no registration.
bool isReplyLine(std::string_view line, int registrationState);

/// The board's answer to the store command `command` ("Tws:NNN") inside one received line, or
/// nullopt when the line holds none. The answer may stand anywhere in the line: at its start
/// (TCP, or a serial line cut at CR LF), after rendered control bytes (" 0Ah Tws:001 Stored
/// 0Dh" when the serial line is cut at CR), or among the answers to the row's load commands
/// when no delimiter cuts them apart ("Twf:000 0Dh 0Ah ... Tws:001 Stored 0Dh 0Ah"). It begins
/// with the command itself, not followed by a further digit nor preceded by a letter or digit,
/// and runs to the next rendered control byte (" 0Dh") or the line's end: so the answer to an
/// earlier command of the row ("Twd:...") is never taken for it, and an error it reports is
/// its own.
std::optional<std::string_view> storeAnswer(std::string_view line, std::string_view command);

} // namespace qmx
