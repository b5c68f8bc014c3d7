#include "learn_intake.h"
#include "learning_controller.h"
#include "pulse_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qmx;
using namespace qmx::test;

namespace {

const char *const kAve = "Ave.Carry: 38.0kHz";

Pulses steps(int shapes, int times, int32_t periodUs)
{
    Pulses p;
    for (int t = 0; t < times; ++t)
        for (int k = 1; k <= shapes; ++k)
            p.push_back({1000 * k, periodUs * k});
    return p;
}

} // namespace

TEST(CarrierText, CutFromCharacterTwelveUpToKhzOrFourCharacters)
{
    struct Case
    {
        const char *line;
        const char *text;
        int32_t carrier;
    };
    const Case cases[] = {
        {"Ave.Carry: 38.0kHz", "38.0", 380},
        {"Ave.Carry: 38.0", "38.0", 380},
        {"Ave.Carry: 38.12345", "38.1", 381},
        {"Ave.Carry: 36.7kHz", "36.7", 367},
        {"Ave.Carry: 40.3kHz", "40.3", 403},
        {"Ave.Carry: 455.0kHz", "455.0", 4550},
        {"Ave.Carry: 38.05kHz", "38.05", 380},
        {"Ave.Carry:  9.5kHz", " 9.5", 95},
        {"Ave.Carry: 38.0 kHz", "38.0 ", 380},
        {"Ave. kHz   56.9kHz", "56.9", 569}, // "kHz" before character 12: four characters
        {"Ave.Carry: 38", "38", 380},
        // Truncation acts on the decimal digits, not on a binary value just below or above them.
        {"Ave.Carry: 38.0999999kHz", "38.0999999", 380},
        {"Ave.Carry: 38.19999999999999kHz", "38.19999999999999", 381},
        {"Ave.Carry: -0.05kHz", "-0.05", 0},
        {"Ave.Carry: -38.07kHz", "-38.07", -380},
        {"Ave.Carry: 3.81e1kHz", "3.81e1", 381},
        {"Ave.Carry: 3805E-2kHz", "3805E-2", 380},
        {"Ave.Carry: .5kHz", ".5", 5},
        {"Ave.Carry: 214748364.79kHz", "214748364.79", 2147483647},
        {"Ave.Carry: -214748364.89kHz", "-214748364.89", -2147483648},
    };
    for (const Case &c : cases) {
        const CarrierText t = parseCarrierText(c.line);
        EXPECT_TRUE(t.ok) << c.line << ": " << t.error;
        EXPECT_EQ(t.text, c.text) << c.line;
        EXPECT_EQ(t.carrier, c.carrier) << c.line;
    }
}

TEST(CarrierText, TextThatIsNotANumberIsAnError)
{
    for (const char *line :
         {"Ave.Carry: kHz", "Ave.Carry: abcd", "Ave.", "Ave.Carry: inf", "Ave.Carry: 3,8kHz",
          "Ave.Carry: 1e99", "Ave.Carry: 0x26", "Ave.Carry: 214748364.8kHz", "Ave.Carry: .kHz",
          "Ave.Carry: 38e", "Ave.Carry: 1e99999999999kHz"}) {
        const CarrierText t = parseCarrierText(line);
        EXPECT_FALSE(t.ok) << line;
        EXPECT_FALSE(t.error.empty()) << line;
    }
}

TEST(LearnIntake, TakenCodeFillsTheCursorRow)
{
    LearnSession s;
    LearnTable table;
    table.row(7).comments = "TV power";
    table.row(7).entry.twf = 5;
    feed(s, necWithRepeatCodes({0x00, 0xFF, 0x80, 0x7F}, 9));

    const LearnOutcome out = s.TakeLearnReport(kAve, table, {7, true, true, false});
    ASSERT_EQ(out.kind, LearnOutcome::Kind::Taken);
    const LearnRow &row = table.row(7);
    EXPECT_EQ(row.carry, "38.0kHz");
    EXPECT_EQ(row.frames, "3");
    EXPECT_EQ(row.result, "Tm:NEC32-R    d:00FF 807F");
    EXPECT_EQ(row.comments, "TV power");
    EXPECT_EQ(row.entry.twf, 5);
    EXPECT_EQ(row.entry.carrier, 380);
    EXPECT_EQ(row.entry.dataCount, 36);
    EXPECT_EQ(row.entry.repeat, 34);
    EXPECT_EQ(row.entry.hiWidth[0], 9000);
    EXPECT_EQ(row.entry.wiWidth[0], 13500);
    EXPECT_EQ(row.entry.hiWidth[1], 560);
    EXPECT_EQ(row.entry.wiWidth[1], 1120);
    EXPECT_EQ(row.entry.wiWidth[6], 0);
    for (size_t i = 0; i < 36; ++i)
        EXPECT_EQ(row.entry.symbols[i], s.capture().symbolOf[i]) << i;
    EXPECT_EQ(row.entry.symbols[36], 0) << "further repetitions are not stored";

    EXPECT_EQ(s.learnResult(), (LearnResult{380, 36, 34, 7, 7}));
    EXPECT_EQ(out.targetRow, 7);
    EXPECT_EQ(out.focusColumn, 3);
    EXPECT_EQ(out.feedback, LearnOutcome::Feedback::Chime);
    EXPECT_EQ(out.message, (UserMessage{"学習完了しました。", "確認", MessageIcon::Warning}));
    EXPECT_EQ(out.logLines, std::vector<std::string>{"Learning Completed !"});
    EXPECT_TRUE(out.detailLines.empty());
    EXPECT_TRUE(out.advanceAfterLearn);
    EXPECT_TRUE(out.id.drawLabel);
}

TEST(LearnIntake, FeedbackDependsOnLengthRepetitionAndTheConfirmationBox)
{
    const std::string single =
        "学習完了しました。\n但し繰返しフレームが1回なので、信頼性は低いです。";
    const std::string weak = "学習の信頼性が低いです。リモコンのボタンを１秒以上押して下さい。";
    struct Case
    {
        const char *what;
        Pulses pulses;
        bool learningMsg;
        LearnOutcome::Feedback feedback;
        std::optional<UserMessage> message;
    };
    const Case cases[] = {
        {"repeating, short", steps(4, 6, 1000), true, LearnOutcome::Feedback::Chime,
         UserMessage{"学習完了しました。", "確認", MessageIcon::Warning}},
        {"one frame of 0.5 s", steps(5, 1, 33334), true, LearnOutcome::Feedback::Chime,
         UserMessage{single, "確認", MessageIcon::Warning}},
        {"one frame just under 0.5 s", steps(5, 1, 33333), true, LearnOutcome::Feedback::Warning,
         UserMessage{weak, "警告", MessageIcon::Stop}},
        {"no confirmation box", steps(4, 6, 1000), false, LearnOutcome::Feedback::Chime,
         std::nullopt},
        {"warning shown regardless", steps(5, 1, 1000), false, LearnOutcome::Feedback::Warning,
         UserMessage{weak, "警告", MessageIcon::Stop}},
    };
    for (const Case &c : cases) {
        LearnSession s;
        LearnTable table;
        feed(s, c.pulses);
        const LearnOutcome out = s.TakeLearnReport(kAve, table, {1, false, c.learningMsg, false});
        ASSERT_EQ(out.kind, LearnOutcome::Kind::Taken) << c.what;
        EXPECT_EQ(out.feedback, c.feedback) << c.what;
        EXPECT_EQ(out.message, c.message) << c.what;
        EXPECT_EQ(out.logLines.front(), "Learning Completed !") << c.what;
        EXPECT_FALSE(out.advanceAfterLearn) << c.what;
        EXPECT_FALSE(table.row(1).isBlank()) << c.what << ": the code is stored in any case";
    }
}

TEST(LearnIntake, DetailLinesWordForWord)
{
    LearnSession s;
    LearnTable table;
    feed(s, steps(4, 6, 2000));
    const LearnOutcome out = s.TakeLearnReport("Ave.Carry: 38.0kHz", table, {3, true, true, true});
    ASSERT_EQ(out.kind, LearnOutcome::Kind::Taken);
    std::vector<std::string> expected{
        "Carry:38.0kHz, DataSize:4, Repeat:0, Frames:4",
        "W0: 1000   2000",
        "W1: 2000   4000",
        "W2: 3000   6000",
        "W3: 4000   8000",
    };
    for (int k = 4; k < 16; ++k)
        expected.push_back(std::string("W") + "0123456789ABCDEF"[k] + ":    0      0");
    for (const char *line : {"0123:4", "0123:8", "0123:12", "0123:16", "0123:20", "0123",
                             "Code: 0123", "-----", "Decoded: none"})
        expected.push_back(line);
    EXPECT_EQ(out.detailLines, expected);
    ASSERT_EQ(out.logLines.size(), expected.size() + 1);
    EXPECT_EQ(out.logLines.front(), "Learning Completed !");
    EXPECT_EQ(out.logLines.back(), "Decoded: none");
}

TEST(LearnIntake, DetailLinesBreakAfterLeadInAndEachRepetition)
{
    WaveCapture c;
    Pulses p = steps(4, 1, 2000);
    for (int r = 0; r < 6; ++r) {
        p.push_back({5000, 70000});
        p.push_back({6000, 90000});
    }
    c = captureOf(p);
    LearnResult result;
    LearnTable table;
    TakeLearnReport("Ave.Carry:  9.5kHz", c, result, table, {1, false, false, true});
    const std::vector<std::string> lines = learnDetailLines(result, table.row(1).entry, c);
    EXPECT_EQ(lines.front(), "Carry: 9.5kHz, DataSize:6, Repeat:4, Frames:4");
    const std::vector<std::string> sequence(lines.begin() + 17, lines.end());
    EXPECT_EQ(sequence, (std::vector<std::string>{"012345:6", "45:8", "45:10", "45:12", "45:14",
                                                  "45", "Code: 012345", "-----", "Decoded: none"}));
}

TEST(LearnIntake, RefusedAndFailedReportsChangeNothing)
{
    struct Case
    {
        const char *what;
        Pulses pulses;
        const char *line;
        int cursorRow;
        LearnOutcome::Kind kind;
        const char *text;
    };
    Pulses seventeen;
    for (int k = 0; k < 17; ++k)
        seventeen.push_back({100 << (k % 9), 1000 << (k / 9)});
    const Case cases[] = {
        {"17 shapes", seventeen, kAve, 5, LearnOutcome::Kind::Refused, "学習出来ません。"},
        {"carrier not a number", steps(4, 6, 1000), "Ave.Carry: ??.?kHz", 5,
         LearnOutcome::Kind::Error, nullptr},
        {"empty carrier text", steps(4, 6, 1000), "Ave.Carry: kHz", 5, LearnOutcome::Kind::Error,
         nullptr},
        {"no cursor row", steps(4, 6, 1000), kAve, 0, LearnOutcome::Kind::Error, nullptr},
        // Carriers no "Twc:" carries: the row could be neither saved nor registered.
        {"negative carrier", steps(4, 6, 1000), "Ave.Carry: -38.0kHz", 5,
         LearnOutcome::Kind::Refused, "学習出来ません。"},
        {"carrier beyond 999.9 kHz", steps(4, 6, 1000), "Ave.Carry: 1000.0kHz", 5,
         LearnOutcome::Kind::Refused, "学習出来ません。"},
    };
    for (const Case &c : cases) {
        LearnSession s;
        LearnTable table;
        table.row(5).carry = "40.0kHz";
        table.row(5).entry.carrier = 400;
        const LearnTable before = table;
        feed(s, c.pulses);
        const LearnResult resultBefore = s.learnResult();

        const LearnOutcome out = s.TakeLearnReport(c.line, table, {c.cursorRow, true, true, true});
        EXPECT_EQ(out.kind, c.kind) << c.what;
        ASSERT_TRUE(out.message.has_value()) << c.what;
        if (c.text)
            EXPECT_EQ(*out.message, (UserMessage{c.text, "警告", MessageIcon::Stop})) << c.what;
        else
            EXPECT_FALSE(out.message->text.empty()) << c.what;
        EXPECT_TRUE(table == before) << c.what;
        EXPECT_EQ(s.learnResult(), resultBefore) << c.what;
        EXPECT_FALSE(s.resultPending()) << c.what;
        EXPECT_FALSE(out.advanceAfterLearn) << c.what;
        EXPECT_TRUE(out.logLines.empty()) << c.what;
    }
}

TEST(LearnIntake, SymbolSixteenLeftByAnEarlierCaptureIsRefused)
{
    // A refused capture of 18 shapes leaves symbol 16 (no symbol) at pulses 16 and 17. The next
    // capture of few shapes reaches past them, and its code would hold a symbol that no hex
    // digit of the file or of "Twd:" can: refused as the capture of too many shapes was.
    struct Case
    {
        const char *what;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"pulse numbers skipped",
         {waveLine(0, 9000, 13500), waveLine(1, 560, 1125), waveLine(17, 560, 1125)}},
        // "[0x7]" reads as pulse 0: a new capture begins there, and the pulses after it
        // continue at their own numbers.
        {"garbled line read as pulse 0",
         {"[0x7]:00560,001125", waveLine(18, 560, 1125), waveLine(19, 560, 2250)}},
    };
    for (const Case &c : cases) {
        LearnSession s;
        LearnTable table;
        table.row(1).carry = "40.0kHz";
        table.row(1).entry.carrier = 400;
        const LearnTable before = table;
        Pulses eighteen;
        for (int k = 0; k < 18; ++k)
            eighteen.push_back({100 << (k % 9), 1000 << (k / 9)});
        feed(s, eighteen);
        ASSERT_EQ(s.capture().symbolOf[16], 16);
        ASSERT_EQ(s.TakeLearnReport(kAve, table, {1, false, false, true}).kind,
                  LearnOutcome::Kind::Refused);

        for (const auto &line : c.lines)
            ASSERT_TRUE(s.TakeWaveReport(line)) << c.what;
        ASSERT_LE(s.capture().symbolCount, WaveCapture::kSymbols) << c.what;
        const LearnResult resultBefore = s.learnResult();
        const LearnOutcome out = s.TakeLearnReport(kAve, table, {1, false, false, true});
        EXPECT_EQ(out.kind, LearnOutcome::Kind::Refused) << c.what;
        ASSERT_TRUE(out.message.has_value()) << c.what;
        EXPECT_EQ(*out.message, (UserMessage{"学習出来ません。", "警告", MessageIcon::Stop}))
            << c.what;
        EXPECT_TRUE(table == before) << c.what;
        EXPECT_EQ(s.learnResult(), resultBefore) << c.what;
        EXPECT_FALSE(s.resultPending()) << c.what;
    }
}

// The window hands over the cursor row alone; it must come back as the table intake fills it,
// and a failure must leave it untouched.
TEST(LearnIntake, OneRowIntakeFillsTheRowAsTheTableIntakeDoes)
{
    LearnSession bySession;
    LearnSession byRow;
    LearnTable table;
    table.row(7).comments = "TV power";
    table.row(7).entry.twf = 5;
    LearnRow row = table.row(7);
    const Pulses code = necWithRepeatCodes({0x00, 0xFF, 0x80, 0x7F}, 9);
    feed(bySession, code);
    feed(byRow, code);

    const LearnContext context{7, true, true, false};
    const LearnOutcome fromTable = bySession.TakeLearnReport(kAve, table, context);
    const LearnOutcome fromRow = byRow.TakeLearnReport(kAve, row, context);
    ASSERT_EQ(fromRow.kind, LearnOutcome::Kind::Taken);
    EXPECT_EQ(row, table.row(7));
    EXPECT_EQ(fromRow.targetRow, fromTable.targetRow);
    EXPECT_EQ(fromRow.logLines, fromTable.logLines);
    EXPECT_EQ(byRow.learnResult(), bySession.learnResult());

    LearnSession noRow;
    feed(noRow, code);
    LearnRow untouched;
    untouched.comments = "keep";
    const LearnRow before = untouched;
    EXPECT_EQ(noRow.TakeLearnReport(kAve, untouched, {0, true, true, false}).kind,
              LearnOutcome::Kind::Error);
    EXPECT_EQ(untouched, before);
    EXPECT_EQ(noRow.TakeLearnReport("Ave.Carry: x", untouched, context).kind,
              LearnOutcome::Kind::Error);
    EXPECT_EQ(untouched, before);
}

// The state is the controller's: "Trans Mode" advances only while learning with Cursor Auto;
// a report is taken only while learning and with no result pending.
TEST(LearningController, TransModeAndReportIntakeFollowTheState)
{
    using TransMode = LearningController::TransMode;
    using Intake = LearningController::Intake;
    LearningController c;
    EXPECT_FALSE(c.learningOn());
    EXPECT_EQ(c.transMode(true), TransMode::LearningOff);
    EXPECT_EQ(c.learnReportIntake(false), Intake::Log);

    c.setLearningOn(true);
    EXPECT_EQ(c.transMode(true), TransMode::AdvanceAfterLearn);
    EXPECT_EQ(c.transMode(false), TransMode::LearningOff);
    EXPECT_EQ(c.learnReportIntake(false), Intake::Take);
    EXPECT_EQ(c.learnReportIntake(true), Intake::Ignore);

    LearnTable table;
    feed(c.session(), necWithRepeatCodes({0x00, 0xFF, 0x80, 0x7F}, 9));
    ASSERT_EQ(c.session().TakeLearnReport(kAve, table, {1, false, false, false}).kind,
              LearnOutcome::Kind::Taken);
    EXPECT_EQ(c.learnReportIntake(false), Intake::Ignore);
    c.session().AdvanceAfterLearn();
    EXPECT_EQ(c.learnReportIntake(false), Intake::Take);

    c.setJudgeRates(JudgeRates{150, -3});
    EXPECT_EQ(c.session().judgeRates(), (JudgeRates{150, -3}.clamped()));
    c.setLearningOn(false);
    EXPECT_EQ(c.learnReportIntake(false), Intake::Log);
}

TEST(LearnIntake, PendingResultHoldsTheCaptureUntilReleased)
{
    LearnSession s;
    LearnTable table;
    feed(s, necWithRepeatCodes({0x40, 0xBF, 0x12, 0xED}, 9));
    ASSERT_EQ(s.TakeLearnReport(kAve, table, {1, false, false, false}).kind,
              LearnOutcome::Kind::Taken);
    ASSERT_TRUE(s.resultPending());

    // Without "Cursor Auto" a second code is ignored and its report rewrites the row from the
    // capture still held.
    feed(s, steps(4, 6, 1000));
    EXPECT_EQ(s.capture().lastIndex, 51);
    s.TakeLearnReport("Ave.Carry: 40.0kHz", table, {2, false, false, false});
    EXPECT_EQ(table.row(2).result, "Tm:TOSHIBA    d:40BF 12ED");
    EXPECT_EQ(table.row(2).carry, "40.0kHz");
    EXPECT_EQ(table.row(2).entry.symbols, table.row(1).entry.symbols);

    s.AdvanceAfterLearn();
    EXPECT_FALSE(s.resultPending());
    EXPECT_EQ(s.learnResult().targetRow, 2) << "the label's row survives the release";
    feed(s, steps(4, 6, 1000));
    EXPECT_EQ(s.capture().lastIndex, 23);
    s.TakeLearnReport(kAve, table, {3, true, false, false});
    EXPECT_EQ(table.row(3).result, "Unknown (Frame size : 4Bits)");
}

TEST(LearnIntake, NecFrameTooShortForWholeFrameRuleIsStoredAsUnknown)
{
    LearnSession s;
    LearnTable table;
    Pulses p = necFrame({0x40, 0xBF, 0x12, 0xED});
    p.resize(33);
    feed(s, p);
    const LearnOutcome out = s.TakeLearnReport(kAve, table, {4, true, true, false});
    ASSERT_EQ(out.kind, LearnOutcome::Kind::Taken);
    EXPECT_EQ(table.row(4).result.rfind("Unknown (Frame size : ", 0), 0u) << table.row(4).result;
    EXPECT_EQ(table.row(4).carry, "38.0kHz");
    EXPECT_EQ(table.row(4).entry.dataCount, s.learnResult().dataSize);
    EXPECT_GT(s.learnResult().dataSize, 0);
}
