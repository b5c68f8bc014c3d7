#pragma once

#include "code_analysis.h"
#include "learn_table.h"
#include "wave_capture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// The results of the latest learn. `dataSize` above 0 means a learned result is pending: the
/// waveform intake ignores every line until the intake is released.
struct LearnResult
{
    int32_t carrier = 0; ///< 0.1 kHz units (380 = 38.0 kHz)
    int32_t dataSize = 0;
    int32_t repeatStart = 0;
    int32_t frames = 0;
    int32_t targetRow = 0; ///< row 1..250 of the latest learn; 0 until the first
    bool operator==(const LearnResult &) const = default;
};

/// The window state the learned-code intake reads.
struct LearnContext
{
    int cursorRow = 1;       ///< table row under the grid cursor, 1..250
    bool cursorAuto = true;  ///< "Cursor Auto"
    bool learningMsg = true; ///< "学習確認"
    bool detailMode = false; ///< the main window's detail view
};

enum class MessageIcon { Warning, Stop, Error };

/// A modal message box the caller shows (through its one answerable box function).
struct UserMessage
{
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::Warning;
    bool operator==(const UserMessage &) const = default;
};

/// The carrier field of an "Ave." line converted.
struct CarrierText
{
    bool ok = false;
    std::string text;    ///< the characters cut from the line, as shown in "Carry" before "kHz"
    int32_t carrier = 0; ///< 0.1 kHz units, truncated toward zero
    std::string error;   ///< why the text is not a number (when !ok)
};

/// Cuts the carrier text from an "Ave." line: from character 12 up to the first "kHz", or four
/// characters when "kHz" is absent or stands before character 12.
CarrierText parseCarrierText(std::string_view line);

/// What the window must do after a learned-code report line.
struct LearnOutcome
{
    enum class Kind {
        Refused, ///< more than 16 symbols: `message` is "学習出来ません。"; nothing changed
        Error,   ///< carrier text not a number (or no table row): `message` says why
        Taken    ///< the row holds the new code
    };
    enum class Feedback {
        None,   ///< not taken
        Chime,  ///< play the chime; show `message` when it is set ("学習確認" ticked)
        Warning ///< weak learning: show `message` (no chime)
    };

    Kind kind = Kind::Error;
    std::optional<UserMessage> message;
    Feedback feedback = Feedback::None;

    // Set when taken, in the order the window acts on them: hide the progress bar, mark the table
    // modified, the feedback, then `logLines` (the "Learning Completed !" line and, in detail
    // mode, the detail lines), then, when `advanceAfterLearn`, the window sends "A", re-reads the
    // judge rates, moves the cursor down one row (when below 250) and calls
    // `LearnSession::AdvanceAfterLearn`.
    int32_t targetRow = 0;
    int focusColumn = 3; ///< the grid's current column after the learn ("Comments")
    std::vector<std::string> logLines;
    std::vector<std::string> detailLines; ///< the detail lines alone (also inside logLines)
    bool advanceAfterLearn = false;
    RepeatInfo repeat;
    Identification id; ///< "Logic" row and whether to draw the waveform label
};

/// The detail lines written after a learn in detail mode, word for word; the last one is the
/// second-opinion decoder's reading of the capture ("Decoded: RC5 device 31 function 61", or
/// "Decoded: none").
std::vector<std::string> learnDetailLines(const LearnResult &result, const LearnEntry &entry,
                                          const WaveCapture &capture);

/// Takes one "Ave." line: refuses, fails or fills row `context.cursorRow` of `table` and
/// updates `result`. Only `capture` is read.
LearnOutcome TakeLearnReport(std::string_view line, const WaveCapture &capture, LearnResult &result,
                             LearnTable &table, const LearnContext &context);

/// The capture, the latest learn and the judge rates in one place, as the window, the
/// command-line companion and the tests use them: lines in, outcome out.
class LearnSession
{
public:
    /// A "[" line. Returns whether it was stored (not while a learned result is pending).
    bool TakeWaveReport(std::string_view line);
    /// An "Ave." line.
    LearnOutcome TakeLearnReport(std::string_view line, LearnTable &table,
                                 const LearnContext &context);
    /// An "Ave." line for the one row it can fill: `cursorRow` is row `context.cursorRow` of
    /// the caller's table.
    LearnOutcome TakeLearnReport(std::string_view line, LearnRow &cursorRow,
                                 const LearnContext &context);
    /// The core's share of re-arming after a learn (and of switching learning on, and of the
    /// table's New): releases the intake for a new capture.
    void AdvanceAfterLearn();

    /// Kept clamped into 0..100 (`JudgeRates::clamped`).
    void setJudgeRates(JudgeRates rates) { m_rates = rates.clamped(); }
    JudgeRates judgeRates() const { return m_rates; }
    /// Null detaches. The observer must outlive the session or be detached first.
    void setObserver(WaveObserver *observer) { m_observer = observer; }

    const WaveCapture &capture() const { return m_capture; }
    const LearnResult &learnResult() const { return m_result; }
    bool resultPending() const { return m_result.dataSize > 0; }

private:
    WaveCapture m_capture;
    LearnResult m_result;
    JudgeRates m_rates;
    WaveObserver *m_observer = nullptr;
};

} // namespace qmx
