#include "learn_intake.h"
#include "ir_decoder.h"
#include "ui_language.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace qmx {

namespace {

// The window shows these translated (context "LearnIntake"); the core keeps the Japanese.
constexpr const char *kWarningCaption = QMX_TRANSLATE_NOOP("LearnIntake", "警告");
constexpr const char *kConfirmCaption = QMX_TRANSLATE_NOOP("LearnIntake", "確認");
constexpr const char *kCannotLearn = QMX_TRANSLATE_NOOP("LearnIntake", "学習出来ません。");
constexpr const char *kLearned = QMX_TRANSLATE_NOOP("LearnIntake", "学習完了しました。");
constexpr const char *kLearnedSingleFrame = QMX_TRANSLATE_NOOP(
    "LearnIntake", "学習完了しました。\n但し繰返しフレームが1回なので、信頼性は低いです。");
constexpr const char *kWeakLearning = QMX_TRANSLATE_NOOP(
    "LearnIntake", "学習の信頼性が低いです。リモコンのボタンを１秒以上押して下さい。");
constexpr const char *kLearningCompleted = "Learning Completed !";
// A capture this long (summed periods, µs) is trusted even without a repeating frame.
constexpr int32_t kTrustedCaptureUs = 500000;

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// A decimal number of kHz, point as separator and an optional exponent, converted to tenths by
// its digits: truncation acts on the value the board wrote, never on a binary approximation of
// it (38.0999999 is 380 tenths, not 381). No "inf", hex or thousands separators; independent of
// the process locale. False for anything else, `outOfRange` when the tenths leave int32.
bool parseTenthsOfKhz(std::string_view text, int32_t &tenths, bool &outOfRange)
{
    outOfRange = false;
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    size_t i = 0;
    std::string digits;
    while (i < text.size() && isDigit(text[i]))
        digits += text[i++];
    const auto intDigits = static_cast<int64_t>(digits.size());
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            digits += text[i++];
    }
    if (digits.empty())
        return false;
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i == text.size() || !isDigit(text[i]))
            return false;
        while (i < text.size() && isDigit(text[i])) {
            // Beyond this every non-zero number is out of range or 0 tenths either way.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return false;

    // Digits before the point of the value in tenths; the rest is cut off.
    const int64_t whole = intDigits + exponent + 1;
    int64_t magnitude = 0;
    for (int64_t d = 0; d < whole; ++d) {
        const int digit =
            d < static_cast<int64_t>(digits.size()) ? digits[static_cast<size_t>(d)] - '0' : 0;
        magnitude = magnitude * 10 + digit;
        if (magnitude > int64_t{INT32_MAX} + 1) {
            outOfRange = true;
            return false;
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN) {
        outOfRange = true;
        return false;
    }
    tenths = static_cast<int32_t>(value);
    return true;
}

std::string format(const char *fmt, auto... args)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

} // namespace

CarrierText parseCarrierText(std::string_view line)
{
    constexpr size_t kFrom = 12; // 1-based character where the carrier begins
    const size_t found = line.find("kHz");
    const long p = found == std::string_view::npos ? 0 : static_cast<long>(found) + 1;
    long n = p - static_cast<long>(kFrom);
    if (n < 0)
        n = 4;

    CarrierText c;
    if (line.size() >= kFrom)
        c.text = std::string(line.substr(kFrom - 1, static_cast<size_t>(n)));

    int32_t tenths = 0;
    bool outOfRange = false;
    if (!parseTenthsOfKhz(c.text, tenths, outOfRange)) {
        c.error = "'" + c.text + "' is " + (outOfRange ? "out of range for a" : "not a valid") +
                  " carrier frequency";
        return c;
    }
    c.carrier = tenths;
    c.ok = true;
    return c;
}

std::vector<std::string> learnDetailLines(const LearnResult &result, const LearnEntry &entry,
                                          const WaveCapture &capture)
{
    std::vector<std::string> lines;
    lines.push_back(format("Carry:%2d.%dkHz, DataSize:%d, Repeat:%d, Frames:%d",
                           result.carrier / 10, result.carrier % 10, entry.dataCount, entry.repeat,
                           result.frames));
    for (size_t k = 0; k < LearnEntry::kPairs; ++k)
        lines.push_back(
            format("W%01X:%5d %6d", static_cast<unsigned>(k), entry.hiWidth[k], entry.wiWidth[k]));

    // One line for the lead-in and first frame, then one per repetition, each ending with the
    // number of the pulse that starts the next line.
    const int32_t step = result.dataSize - result.repeatStart;
    int32_t breakAt = result.dataSize;
    std::string digits;
    for (int32_t i = 0; i <= capture.lastIndex; ++i) {
        if (i == breakAt) {
            lines.push_back(digits + format(":%d", i));
            digits.clear();
            breakAt += step;
        }
        digits += format("%X", static_cast<unsigned>(capture.symbolOf[static_cast<size_t>(i)]));
    }
    if (!digits.empty())
        lines.push_back(digits);

    std::string code = "Code: ";
    for (int32_t i = 0; i < entry.dataCount && i < LearnEntry::kMaxSymbols; ++i)
        code += format("%X", static_cast<unsigned>(entry.symbols[static_cast<size_t>(i)]));
    lines.push_back(code);
    lines.push_back("-----");
    // The decoder's reading comes last, so every line above keeps its place.
    lines.push_back("Decoded: " +
                    irdecode::describe(irdecode::decodeCapture(capture, result.carrier)));
    return lines;
}

namespace {

// `row` is row `context.cursorRow`, or null when that is no table row.
LearnOutcome takeLearnReport(std::string_view line, const WaveCapture &capture, LearnResult &result,
                             LearnRow *target, const LearnContext &context)
{
    LearnOutcome out;
    if (capture.symbolCount > WaveCapture::kSymbols) {
        out.kind = LearnOutcome::Kind::Refused;
        out.message = UserMessage{kCannotLearn, kWarningCaption, MessageIcon::Stop};
        return out;
    }
    const CarrierText carrier = parseCarrierText(line);
    if (!carrier.ok) {
        out.kind = LearnOutcome::Kind::Error;
        out.message = UserMessage{carrier.error, "Error", MessageIcon::Error};
        return out;
    }
    if (!target || !LearnTable::isValidRow(context.cursorRow)) {
        out.kind = LearnOutcome::Kind::Error;
        out.message = UserMessage{format("No table row %d to learn into", context.cursorRow),
                                  "Error", MessageIcon::Error};
        return out;
    }

    const RepeatInfo repeat = FindRepeat(capture);
    // The code as the row would hold it. A pulse that fitted none of the 16 shapes is symbol
    // 16, which no hex digit of the file or of "Twd:" holds: it can be left inside the code by
    // a garbled line read as pulse 0 after a refused capture, whose pulses stay behind it. Such
    // a code, or any value the board's commands cannot carry, is refused like a capture of too
    // many shapes, before anything changes.
    LearnEntry entry;
    entry.carrier = carrier.carrier;
    entry.dataCount = repeat.dataSize;
    entry.repeat = repeat.repeatStart;
    for (size_t k = 0; k < LearnEntry::kPairs; ++k) {
        entry.hiWidth[k] = capture.symbolHi[k];
        entry.wiWidth[k] = capture.symbolWi[k];
    }
    bool foreignSymbol = false;
    for (int32_t i = 0; i < repeat.dataSize && i < LearnEntry::kMaxSymbols; ++i) {
        const int32_t symbol = capture.symbolOf[static_cast<size_t>(i)];
        foreignSymbol = foreignSymbol || symbol < 0 || symbol > EntryLimits::kMaxSymbol;
        entry.symbols[static_cast<size_t>(i)] = static_cast<uint8_t>(symbol & 0xFF);
    }
    if (foreignSymbol || entryProblem(entry)) {
        out.kind = LearnOutcome::Kind::Refused;
        out.message = UserMessage{kCannotLearn, kWarningCaption, MessageIcon::Stop};
        return out;
    }

    result.carrier = carrier.carrier;
    out.repeat = repeat;
    result.dataSize = out.repeat.dataSize;
    result.repeatStart = out.repeat.repeatStart;
    result.frames = out.repeat.frames;
    result.targetRow = context.cursorRow;
    out.id = IdentifyFormat(capture, result.dataSize);

    LearnRow &row = *target;
    row.result = out.id.resultText;
    row.carry = carrier.text + "kHz";
    row.frames = result.frames >= 3 ? "3" : "1";
    // `twf` and the symbols beyond the count (of an earlier code in this row) stay as they were.
    LearnEntry &stored = row.entry;
    stored.carrier = entry.carrier;
    stored.dataCount = entry.dataCount;
    stored.repeat = entry.repeat;
    stored.hiWidth = entry.hiWidth;
    stored.wiWidth = entry.wiWidth;
    const auto count = static_cast<size_t>(std::clamp(entry.dataCount, 0, LearnEntry::kMaxSymbols));
    std::copy_n(entry.symbols.begin(), count, stored.symbols.begin());

    out.kind = LearnOutcome::Kind::Taken;
    out.targetRow = context.cursorRow;
    out.focusColumn = 3;
    if (capture.totalWi >= kTrustedCaptureUs || result.frames >= 3) {
        out.feedback = LearnOutcome::Feedback::Chime;
        if (context.learningMsg)
            out.message = UserMessage{result.frames == 1 ? kLearnedSingleFrame : kLearned,
                                      kConfirmCaption, MessageIcon::Warning};
    } else {
        out.feedback = LearnOutcome::Feedback::Warning;
        out.message = UserMessage{kWeakLearning, kWarningCaption, MessageIcon::Stop};
    }
    out.logLines.push_back(kLearningCompleted);
    if (context.detailMode) {
        out.detailLines = learnDetailLines(result, stored, capture);
        out.logLines.insert(out.logLines.end(), out.detailLines.begin(), out.detailLines.end());
    }
    out.advanceAfterLearn = context.cursorAuto;
    return out;
}

} // namespace

LearnOutcome TakeLearnReport(std::string_view line, const WaveCapture &capture, LearnResult &result,
                             LearnTable &table, const LearnContext &context)
{
    LearnRow *row =
        LearnTable::isValidRow(context.cursorRow) ? &table.row(context.cursorRow) : nullptr;
    return takeLearnReport(line, capture, result, row, context);
}

bool LearnSession::TakeWaveReport(std::string_view line)
{
    return qmx::TakeWaveReport(m_capture, line, m_rates, m_result.dataSize, m_observer);
}

LearnOutcome LearnSession::TakeLearnReport(std::string_view line, LearnTable &table,
                                           const LearnContext &context)
{
    return qmx::TakeLearnReport(line, m_capture, m_result, table, context);
}

void LearnSession::AdvanceAfterLearn()
{
    m_result.repeatStart = 0;
    m_result.frames = 0;
    m_result.dataSize = 0;
}

LearnOutcome LearnSession::TakeLearnReport(std::string_view line, LearnRow &cursorRow,
                                           const LearnContext &context)
{
    return takeLearnReport(line, m_capture, m_result, &cursorRow, context);
}

} // namespace qmx
