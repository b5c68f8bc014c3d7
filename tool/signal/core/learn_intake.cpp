#include "learn_intake.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qmx {

namespace {

constexpr const char *kCannotLearn = "学習出来ません。";
constexpr const char *kLearned = "学習完了しました。";
constexpr const char *kLearnedSingleFrame =
    "学習完了しました。\n但し繰返しフレームが1回なので、信頼性は低いです。";
constexpr const char *kWeakLearning =
    "学習の信頼性が低いです。リモコンのボタンを１秒以上押して下さい。";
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

// A decimal number of kHz with a point as separator; false for anything else (no "inf", no
// hex, no thousands separators). Independent of the process locale.
bool parseKhz(std::string_view text, double &value)
{
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return false;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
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

    double khz = 0;
    if (!parseKhz(c.text, khz)) {
        c.error = "'" + c.text + "' is not a valid carrier frequency";
        return c;
    }
    // 38.1 kHz is 380.99999... tenths in binary; a product this close to a whole number is that
    // whole number, so the truncation acts on the decimal value the board wrote.
    const double tenths = khz * 10.0;
    const double nearest = std::nearbyint(tenths);
    const double exact = std::fabs(tenths - nearest) < 1e-6 ? nearest : std::trunc(tenths);
    if (exact < -2147483648.0 || exact > 2147483647.0) {
        c.error = "'" + c.text + "' is out of range for a carrier frequency";
        return c;
    }
    c.carrier = static_cast<int32_t>(exact);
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
    return lines;
}

LearnOutcome TakeLearnReport(std::string_view line, const WaveCapture &capture, LearnResult &result,
                             LearnTable &table, const LearnContext &context)
{
    LearnOutcome out;
    if (capture.symbolCount > WaveCapture::kSymbols) {
        out.kind = LearnOutcome::Kind::Refused;
        out.message = UserMessage{kCannotLearn, "警告", MessageIcon::Stop};
        return out;
    }
    const CarrierText carrier = parseCarrierText(line);
    if (!carrier.ok) {
        out.kind = LearnOutcome::Kind::Error;
        out.message = UserMessage{carrier.error, "Error", MessageIcon::Error};
        return out;
    }
    if (!LearnTable::isValidRow(context.cursorRow)) {
        out.kind = LearnOutcome::Kind::Error;
        out.message = UserMessage{format("No table row %d to learn into", context.cursorRow),
                                  "Error", MessageIcon::Error};
        return out;
    }

    result.carrier = carrier.carrier;
    out.repeat = FindRepeat(capture);
    result.dataSize = out.repeat.dataSize;
    result.repeatStart = out.repeat.repeatStart;
    result.frames = out.repeat.frames;
    result.targetRow = context.cursorRow;
    out.id = IdentifyFormat(capture, result.dataSize);

    LearnRow &row = table.row(context.cursorRow);
    row.result = out.id.resultText;
    row.carry = carrier.text + "kHz";
    row.frames = result.frames >= 3 ? "3" : "1";
    LearnEntry &entry = row.entry;
    entry.carrier = result.carrier;
    entry.dataCount = result.dataSize;
    entry.repeat = result.repeatStart;
    for (size_t k = 0; k < LearnEntry::kPairs; ++k) {
        entry.hiWidth[k] = capture.symbolHi[k];
        entry.wiWidth[k] = capture.symbolWi[k];
    }
    for (int32_t i = 0; i < result.dataSize && i < LearnEntry::kMaxSymbols; ++i) {
        const auto u = static_cast<size_t>(i);
        entry.symbols[u] = static_cast<uint8_t>(capture.symbolOf[u] & 0xFF);
    }

    out.kind = LearnOutcome::Kind::Taken;
    out.targetRow = context.cursorRow;
    out.focusColumn = 3;
    if (capture.totalWi >= kTrustedCaptureUs || result.frames >= 3) {
        out.feedback = LearnOutcome::Feedback::Chime;
        if (context.learningMsg)
            out.message = UserMessage{result.frames == 1 ? kLearnedSingleFrame : kLearned, "確認",
                                      MessageIcon::Warning};
    } else {
        out.feedback = LearnOutcome::Feedback::Warning;
        out.message = UserMessage{kWeakLearning, "警告", MessageIcon::Stop};
    }
    out.logLines.push_back(kLearningCompleted);
    if (context.detailMode) {
        out.detailLines = learnDetailLines(result, entry, capture);
        out.logLines.insert(out.logLines.end(), out.detailLines.begin(), out.detailLines.end());
    }
    out.advanceAfterLearn = context.cursorAuto;
    return out;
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

} // namespace qmx
