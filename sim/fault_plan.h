#pragma once

#include "board.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qmx::sim {

/// What a run of the simulator does wrong on purpose, as the command line sets it.
struct FaultOptions
{
    int dropAfter = 0; ///< close each TCP connection after this many commands; 0 = never
    std::vector<std::string> ignorePrefixes;
    int replyDelayMs = 0;
    bool noise = false; ///< a burst of noise bytes before every answer line
    uint32_t noiseSeed = 0;
    /// Commands beginning with one of these get 10,000 characters without a line end.
    std::vector<std::string> longAnswerPrefixes;
    /// The answers to commands beginning with one of these stop halfway; the connection stays.
    std::vector<std::string> cutReplyPrefixes;
    /// ... stop halfway, and the TCP connection is closed right after.
    std::vector<std::string> cutHangUpPrefixes;
};

/// The faults of a run: the host asks it about every command and every answer, and control
/// commands change it while the board runs. Plain rules on the board's actions, no links.
class FaultPlan
{
public:
    /// The length of the answer without line end (--long-answer).
    static constexpr int kLongAnswerChars = 10000;

    explicit FaultPlan(FaultOptions options);

    /// Commands beginning with an ignored prefix get no answer at all.
    bool ignores(const std::string &command) const;
    /// Adds a prefix to ignore; an empty one clears the list.
    void ignore(const std::string &prefix);

    int replyDelayMs() const { return m_options.replyDelayMs; }
    void setReplyDelayMs(int ms) { m_options.replyDelayMs = ms; }

    /// Whether a TCP connection closes after its `count`-th command (0 = never).
    int dropAfter() const { return m_options.dropAfter; }
    bool dropsAfter(int count) const
    {
        return m_options.dropAfter > 0 && count == m_options.dropAfter;
    }

    /// The answer to `command` as the faults reshape it. `report` gets the "fault: ..." line,
    /// or stays empty when the answer goes out as the board gave it.
    Actions reshapeAnswer(const std::string &command, Actions actions, std::string *report) const;

    /// With noise: the bytes to send before an answer line, a line of their own ended by CR LF;
    /// empty without. The same seed gives the same bursts.
    std::string noiseBurst();

private:
    FaultOptions m_options;
    std::mt19937 m_noiseRandom;
};

} // namespace qmx::sim
