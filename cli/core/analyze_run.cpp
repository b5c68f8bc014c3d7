#include "analyze_run.h"

#include "ir_decoder.h"
#include "json_line.h"
#include "line_route.h"
#include "tcp_lines.h"

#include <algorithm>
#include <cstdio>

namespace qmx::cli {

AnalyzeRun::AnalyzeRun(LearnTable &table, JudgeRates rates, int firstRow)
    : m_table(table), m_cursorRow(std::clamp(firstRow, 1, LearnTable::kRows))
{
    m_session.setJudgeRates(rates);
}

std::string_view feedbackName(const LearnOutcome &outcome, const LearnResult &result)
{
    if (outcome.feedback == LearnOutcome::Feedback::Warning)
        return "weak";
    return result.frames == 1 ? "complete-single-frame" : "complete";
}

std::string entrySymbolDigits(const LearnEntry &entry)
{
    std::string digits;
    const int count = std::clamp(entry.dataCount, 0, LearnEntry::kMaxSymbols);
    for (int i = 0; i < count; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%X",
                      static_cast<unsigned>(entry.symbols[static_cast<size_t>(i)]));
        digits += buf;
    }
    return digits;
}

namespace {

// {"protocol":"RC5","device":31,"subdevice":-1,"function":61}, or null.
void addDecoded(JsonLine &json, const std::optional<irdecode::Decoded> &decoded)
{
    if (!decoded) {
        json.addNull("decoded");
        return;
    }
    JsonLine object;
    object.addText("protocol", decoded->protocol)
        .addInt("device", decoded->device)
        .addInt("subdevice", decoded->subdevice)
        .addInt("function", decoded->function);
    json.addObject("decoded", object);
}

} // namespace

AnalyzeLineResult AnalyzeRun::takeLine(std::string_view line, int lineNumber)
{
    AnalyzeLineResult out;
    // The tool's routing outside registration decides which lines are reports.
    const LineRoute route = RouteTcpLine(line, kNoRegistration);
    if (route.action == LineAction::WaveReport) {
        m_session.TakeWaveReport(line);
        return out;
    }
    if (route.action != LineAction::LearnReport)
        return out;

    LearnContext context;
    context.cursorRow = m_cursorRow;
    context.cursorAuto = true;
    context.learningMsg = false;
    context.detailMode = false;
    const LearnOutcome outcome = m_session.TakeLearnReport(line, m_table, context);
    // The decoder's reading goes last into every record, beside the analysis, never into it.
    const CarrierText carrier = parseCarrierText(line);
    const std::optional<irdecode::Decoded> decoded =
        irdecode::decodeCapture(m_session.capture(), carrier.ok ? carrier.carrier : 0);

    JsonLine json;
    json.addInt("line", lineNumber);
    switch (outcome.kind) {
    case LearnOutcome::Kind::Refused:
        m_allTaken = false;
        json.addBool("refused", true).addInt("symbolCount", m_session.capture().symbolCount);
        addDecoded(json, decoded);
        out.json = json.str();
        return out;
    case LearnOutcome::Kind::Error:
        m_allTaken = false;
        json.addText("error", outcome.message ? outcome.message->text : std::string("error"));
        addDecoded(json, decoded);
        out.json = json.str();
        return out;
    case LearnOutcome::Kind::Taken:
        break;
    }

    const LearnResult &result = m_session.learnResult();
    const LearnRow &row = m_table.row(outcome.targetRow);
    const LearnEntry &entry = row.entry;
    json.addBool("refused", false)
        .addText("carry", row.carry)
        .addInt("carrier", entry.carrier)
        .addInt("frames", result.frames)
        .addText("framesText", row.frames)
        .addInt("dataSize", result.dataSize)
        .addInt("repeatStart", result.repeatStart)
        .addInt("symbolCount", m_session.capture().symbolCount)
        .addText("format", outcome.id.name)
        .addText("data", outcome.id.identified ? outcome.id.dataText : std::string())
        .addText("result", row.result)
        .addInts("hi", entry.hiWidth)
        .addInts("wi", entry.wiWidth)
        .addText("symbols", entrySymbolDigits(entry))
        .addText("feedback", feedbackName(outcome, result));
    addDecoded(json, decoded);
    out.json = json.str();

    ++m_taken;
    if (outcome.targetRow == LearnTable::kRows) {
        // The cursor cannot move past the last row, so each further learn lands there again.
        if (m_lastRowFilledByRun) {
            char buf[96];
            std::snprintf(buf, sizeof buf,
                          "line %d: row 250 is the last row; its previous code was replaced",
                          lineNumber);
            out.warning = buf;
        }
        m_lastRowFilledByRun = true;
    }
    if (outcome.advanceAfterLearn) {
        m_session.AdvanceAfterLearn();
        if (m_cursorRow < LearnTable::kRows)
            ++m_cursorRow;
    }
    return out;
}

} // namespace qmx::cli
