#include "frame_cutter.h"

#include <cstdio>

namespace qmx::sim {

namespace {
constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
} // namespace

void FrameCutter::finish(std::vector<ReceivedFrame> &out)
{
    out.push_back(ReceivedFrame{m_raw, m_command, false});
    m_raw.clear();
    m_command.clear();
}

std::vector<ReceivedFrame> FrameCutter::feed(std::string_view bytes)
{
    std::vector<ReceivedFrame> out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (m_lastWasCr) {
            m_lastWasCr = false;
            if (b == kLf) {
                out.push_back(ReceivedFrame{std::string(1, kLf), {}, true});
                continue;
            }
        }
        if (b == kStx) {
            if (!m_raw.empty())
                finish(out);
            m_raw.push_back(b);
            continue;
        }
        m_raw.push_back(b);
        if (b == kCr) {
            // The LF of a CR LF pair is part of this frame when it is already here; otherwise
            // the frame is answered now and a late LF is recognised at the next read.
            if (i + 1 < bytes.size()) {
                if (bytes[i + 1] == kLf) {
                    m_raw.push_back(kLf);
                    ++i;
                }
            } else {
                m_lastWasCr = true;
            }
            finish(out);
        } else if (b == kLf || b == kEtx) {
            finish(out);
        } else {
            m_command.push_back(b);
            if (m_raw.size() >= kMaxFrameBytes)
                finish(out);
        }
    }
    return out;
}

std::vector<ReceivedFrame> FrameCutter::flushIdle()
{
    std::vector<ReceivedFrame> out;
    if (!m_raw.empty())
        finish(out);
    return out;
}

void FrameCutter::reset()
{
    m_raw.clear();
    m_command.clear();
    m_lastWasCr = false;
}

std::string renderBytes(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '<') {
            text.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", static_cast<unsigned>(u));
            text += hex;
        }
    }
    return text;
}

} // namespace qmx::sim
