#include "close_guard.h"

namespace qmx {

CloseGuard::Step CloseGuard::request(bool mustWait, bool unsaved)
{
    if (mustWait) {
        m_pending = true;
        return Step::Wait;
    }
    // A close that goes on now (or is called off by the question) is no longer pending.
    m_pending = false;
    return unsaved ? Step::AskSave : Step::Close;
}

CloseGuard::Leave CloseGuard::leaveAction(Answer answer, bool hasFile)
{
    switch (answer) {
    case Answer::Discard:
        return Leave::Close;
    case Answer::Save:
        return hasFile ? Leave::SaveToFile : Leave::SaveWithDialog;
    case Answer::Cancel:
        break;
    }
    return Leave::Stay;
}

bool CloseGuard::resumeDue(bool mustWait) const
{
    return m_pending && !m_closed && !mustWait;
}

void CloseGuard::closed()
{
    m_closed = true;
    m_pending = false;
}

} // namespace qmx
