#pragma once

#include "learn_intake.h"
#include "learn_table.h"

#include <string>
#include <string_view>

namespace qmx::cli {

/// What one input line gave.
struct AnalyzeLineResult
{
    std::string json;    ///< the JSON object for an "Ave." line; empty for any other line
    std::string warning; ///< a note for the user (not part of the JSON output), or empty
};

/// Board report lines through the learned-code intake exactly as the tool takes them with
/// "Cursor Auto" ticked and "学習確認" unticked: waveform lines into the capture, each "Ave." line
/// into row `cursorRow()` of the table, which then moves down one row (up to 250) and releases
/// the intake for the next capture.
class AnalyzeRun
{
public:
    /// `table` must outlive the run; `firstRow` is 1..250.
    AnalyzeRun(LearnTable &table, JudgeRates rates, int firstRow);

    /// One line without its line end; `lineNumber` is its 1-based number in the input.
    AnalyzeLineResult takeLine(std::string_view line, int lineNumber);

    bool allTaken() const { return m_allTaken; }
    int takenCount() const { return m_taken; }
    int cursorRow() const { return m_cursorRow; }

private:
    LearnTable &m_table;
    LearnSession m_session;
    int m_cursorRow;
    int m_taken = 0;
    bool m_allTaken = true;
    bool m_lastRowFilledByRun = false;
};

/// The feedback a taken learn gets, as the JSON names it: "complete", "complete-single-frame"
/// (a chime, but only one frame was found) or "weak" (the warning).
std::string_view feedbackName(const LearnOutcome &outcome, const LearnResult &result);

/// Symbols 0..dataCount-1 of the entry, one upper-case hex digit each, no padding.
std::string entrySymbolDigits(const LearnEntry &entry);

} // namespace qmx::cli
