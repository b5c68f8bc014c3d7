#pragma once

#include "line_route.h"

#include <string>
#include <string_view>

namespace qmx {

/// Renders the raw bytes of one complete serial line as UTF-8. Control bytes (0x00-0x1F, 0x7F)
/// show as " %02Xh"; the first ordinary byte after a run of them gets one space before it.
/// Ordinary bytes, 0x80-0xFF included, are code page 932 text. 0x02 'A' 'B' 0x03 renders as
/// " 02h AB 03h".
std::string RenderComLine(std::string_view bytes);

/// The routing of one rendered serial line. First match wins: "[" a waveform report, "Ave." a
/// learn report, exactly "Trans Mode" TransMode (whose meaning depends on learning, which the
/// link does not know), exactly "Analyze Mode" learning on, anything else logged with the
/// limit. The reply flag follows the same rules as on TCP (`isReplyLine`), so waits for the
/// board's answers end on either channel.
LineRoute RouteComLine(std::string_view line, int registrationState);

/// The same with "Trans Mode" decided: AdvanceAfterLearn while learning with cursor auto,
/// otherwise learning off.
LineRoute RouteComLine(std::string_view line, bool learningOn, bool cursorAuto,
                       int registrationState);

} // namespace qmx
