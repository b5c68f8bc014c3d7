#include "close_guard.h"

#include <gtest/gtest.h>

namespace {

using qmx::CloseGuard;
using Step = CloseGuard::Step;
using Leave = CloseGuard::Leave;
using Answer = CloseGuard::Answer;

TEST(CloseGuard, RequestDecidesFromWhatHoldsTheWindow)
{
    struct Case
    {
        bool mustWait, unsaved;
        Step step;
        bool pending;
    };
    for (const Case c :
         {Case{true, false, Step::Wait, true}, Case{true, true, Step::Wait, true},
          Case{false, true, Step::AskSave, false}, Case{false, false, Step::Close, false}}) {
        SCOPED_TRACE(testing::Message() << "mustWait " << c.mustWait << " unsaved " << c.unsaved);
        CloseGuard guard;
        EXPECT_EQ(guard.request(c.mustWait, c.unsaved), c.step);
        EXPECT_EQ(guard.pending(), c.pending);
        EXPECT_FALSE(guard.isClosed());
    }
}

TEST(CloseGuard, AnswerLeadsToLeaveAction)
{
    struct Case
    {
        Answer answer;
        bool hasFile;
        Leave leave;
    };
    for (const Case c :
         {Case{Answer::Save, true, Leave::SaveToFile},
          Case{Answer::Save, false, Leave::SaveWithDialog},
          Case{Answer::Discard, true, Leave::Close}, Case{Answer::Discard, false, Leave::Close},
          Case{Answer::Cancel, true, Leave::Stay}, Case{Answer::Cancel, false, Leave::Stay}}) {
        SCOPED_TRACE(testing::Message() << "answer " << int(c.answer) << " file " << c.hasFile);
        EXPECT_EQ(CloseGuard::leaveAction(c.answer, c.hasFile), c.leave);
    }
}

TEST(CloseGuard, WaitingCloseResumesOnceNothingHoldsTheWindow)
{
    CloseGuard guard;
    EXPECT_FALSE(guard.resumeDue(false)); // nothing was asked
    ASSERT_EQ(guard.request(true, true), Step::Wait);
    EXPECT_FALSE(guard.resumeDue(true)); // the run or box is still there
    EXPECT_TRUE(guard.resumeDue(false));

    // The resumed close asks about unsaved work; declining it ends what was pending.
    EXPECT_EQ(guard.request(false, true), Step::AskSave);
    EXPECT_FALSE(guard.pending());
    EXPECT_FALSE(guard.resumeDue(false));

    // A close carried out is never resumed again, even if one was noted meanwhile.
    ASSERT_EQ(guard.request(true, false), Step::Wait);
    guard.closed();
    EXPECT_TRUE(guard.isClosed());
    EXPECT_FALSE(guard.pending());
    EXPECT_FALSE(guard.resumeDue(false));
}

} // namespace
