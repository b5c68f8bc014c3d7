#include "com_lines.h"

#include "cp932.h"

#include <cstdio>

namespace qmx {

std::string RenderComLine(std::string_view bytes)
{
    std::string text;
    bool afterControl = false;
    size_t runStart = 0; // first byte of the pending run of ordinary bytes
    auto flushRun = [&](size_t end) {
        if (end > runStart)
            text += cp932ToUtf8(bytes.substr(runStart, end - runStart));
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte <= 0x1F || byte == 0x7F) {
            flushRun(i);
            char hex[8];
            std::snprintf(hex, sizeof hex, " %02Xh", static_cast<unsigned>(byte));
            text += hex;
            afterControl = true;
            runStart = i + 1;
        } else if (afterControl) {
            text += ' ';
            afterControl = false;
        }
    }
    flushRun(bytes.size());
    return text;
}

LineRoute RouteComLine(std::string_view line, int registrationState)
{
    const bool reply = isReplyLine(line, registrationState);
    if (line.starts_with("["))
        return {reply, LineAction::WaveReport};
    if (line.starts_with("Ave."))
        return {reply, LineAction::LearnReport};
    if (line == "Trans Mode")
        return {reply, LineAction::TransMode};
    if (line == "Analyze Mode")
        return {reply, LineAction::LearningOn};
    return {reply, LineAction::LogWithLimit};
}

LineRoute RouteComLine(std::string_view line, bool learningOn, bool cursorAuto,
                       int registrationState)
{
    LineRoute route = RouteComLine(line, registrationState);
    if (route.action == LineAction::TransMode)
        route.action =
            learningOn && cursorAuto ? LineAction::AdvanceAfterLearn : LineAction::LearningOff;
    return route;
}

} // namespace qmx
