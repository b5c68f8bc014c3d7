#pragma once

namespace qmx {

/// The decisions of a window's close that may have to wait: while a run or a box opened from a
/// handler still uses the window, a close is noted and carried out once they have returned;
/// unsaved work is asked about before the window goes.
class CloseGuard
{
public:
    /// What a close asked for now leads to.
    enum class Step {
        Wait,    ///< something still uses the window: stop the run, close once it returned
        AskSave, ///< unsaved work: ask, then `leaveAction`
        Close,   ///< nothing holds the window
    };
    /// The answer to the question about unsaved work.
    enum class Answer {
        Save,
        Discard,
        Cancel,
    };
    /// What the answer leads to.
    enum class Leave {
        Close,          ///< leave without saving
        Stay,           ///< the close is called off
        SaveToFile,     ///< save to the table's own file, close when that worked
        SaveWithDialog, ///< ask for a file, save there, close when that worked
    };

    /// A close asked for; `mustWait` when a run or a box still uses the window.
    Step request(bool mustWait, bool unsaved);
    static Leave leaveAction(Answer answer, bool hasFile);
    /// Whether the close noted while something used the window is due now that `mustWait`
    /// changed.
    bool resumeDue(bool mustWait) const;
    /// The close was carried out: nothing is pending any more, and nothing resumes it again.
    void closed();

    bool pending() const { return m_pending; }
    bool isClosed() const { return m_closed; }

private:
    bool m_pending = false;
    bool m_closed = false;
};

} // namespace qmx
