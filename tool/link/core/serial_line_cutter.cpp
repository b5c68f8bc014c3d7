#include "serial_line_cutter.h"

namespace qmx {

int recvDelimiterCode(std::string_view recvDlmt)
{
    if (recvDlmt == "ETX")
        return 1;
    if (recvDlmt == "CR")
        return 2;
    if (recvDlmt == "LF")
        return 3;
    if (recvDlmt == "CRLF")
        return 4;
    return 0;
}

std::vector<std::string> SerialLineCutter::step(std::string_view bytes, uint32_t nowMs)
{
    std::vector<std::string> lines;
    for (char c : bytes) {
        m_line += c;
        bool complete = false;
        switch (m_delimiterCode) {
        case 1:
            complete = c == '\x03';
            break;
        case 2:
            complete = c == '\r';
            break;
        case 3:
            complete = c == '\n';
            break;
        case 4:
            if (c == '\n' && m_line.size() >= 2 && m_line[m_line.size() - 2] == '\r') {
                m_line.resize(m_line.size() - 2);
                if (m_line.empty())
                    m_line = " ";
                complete = true;
            }
            break;
        default:
            break;
        }
        if (!complete && m_line.size() > kMaxLineBytes)
            complete = true;
        if (complete) {
            lines.push_back(std::move(m_line));
            m_line.clear();
        }
        m_lastByteMs = nowMs;
    }
    // Compared in 64 bits so that a negative time-out flushes at once instead of never.
    const uint32_t silentMs = nowMs - m_lastByteMs;
    if (!m_line.empty() && static_cast<int64_t>(silentMs) > static_cast<int64_t>(m_recvToutMs)) {
        lines.push_back(std::move(m_line));
        m_line.clear();
    }
    return lines;
}

} // namespace qmx
