#include "tcp_lines.h"

#include <cstdio>

namespace qmx {

namespace {

void appendHexForm(std::string &line, unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, " %02Xh", static_cast<unsigned>(byte));
    line += text;
}

} // namespace

std::vector<std::string> TcpLineAssembler::feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    auto endLine = [&] {
        lines.push_back(std::move(m_line));
        m_line.clear();
    };
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x02) {
            // Counts toward the length like any text, or a run of STX noise would grow one
            // line without end.
            m_line += "<STX>";
            if (m_line.size() >= kMaxLineChars)
                endLine();
        } else if (byte == 0x03) {
            m_line += "<ETX>";
            endLine();
        } else if (byte == 0x0A) {
            if (!m_line.empty())
                endLine();
        } else if (byte == 0x0D) {
            // A CR on text waits for the LF; a CR on an empty line is an empty line of its own.
            if (m_line.empty()) {
                m_line = " ";
                endLine();
            }
        } else if (byte >= 0x20 && byte <= 0x7F) {
            m_line += c;
            if (m_line.size() >= kMaxLineChars)
                endLine();
        } else {
            appendHexForm(m_line, byte);
            endLine();
        }
    }
    return lines;
}

LineRoute RouteTcpLine(std::string_view line, int registrationState)
{
    const bool reply = isReplyLine(line, registrationState);
    if (registrationState == kRegistrationOpening || registrationState == kRegistrationWriting)
        return {reply, LineAction::LogWithoutLimit};
    if (line.starts_with("["))
        return {reply, LineAction::WaveReport};
    if (line.starts_with("Ave."))
        return {reply, LineAction::LearnReport};
    if (line.starts_with("Trans Mode"))
        return {reply, LineAction::LearningOff};
    if (line.starts_with("Analyze Mode"))
        return {reply, LineAction::LearningOn};
    return {reply, LineAction::LogWithLimit};
}

} // namespace qmx
