#include "download_reply.h"

namespace qmx::firmware {

namespace {

constexpr char kEsc = '\x1b';

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

std::string etherDownloadCommand(std::string_view host, int port)
{
    return "EtherDownload:" + std::string(host) + "/" + std::to_string(port);
}

std::string lastSectorCommand(int lastSector)
{
    return std::to_string(lastSector) + ":Last Sector to Erase";
}

std::string expectedEraseReply(int lastSector)
{
    return "FLASH Sector:" + std::to_string(lastSector) + " ... Erased";
}

void DownloadReplyBuffer::feed(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (m_head > 0) {
        m_text.erase(0, m_head);
        m_scanFrom -= m_head;
        m_head = 0;
    }
    m_last = 0;
    m_text.reserve(m_text.size() + bytes.size());
    for (const char c : bytes) {
        if (m_escapeLeft > 0) {
            --m_escapeLeft;
        } else if (c == kEsc) {
            m_escapeLeft = kEscapeTail;
        } else {
            // The LF of a taken line's CR LF is dropped however the arrivals fell, also when an
            // escape stood between the two.
            const bool lineEndRest = m_afterCr && c == '\n';
            m_afterCr = false;
            if (!lineEndRest)
                m_text.push_back(c);
        }
    }
}

std::optional<std::string> DownloadReplyBuffer::takeLine()
{
    const size_t cr = m_text.find('\r', m_scanFrom);
    if (cr == std::string::npos) {
        m_scanFrom = m_text.size();
        return std::nullopt;
    }
    std::string line = m_text.substr(m_head, cr - m_head);
    size_t next = cr + 1;
    if (next < m_text.size() && m_text[next] == '\n')
        ++next;
    m_afterCr = next == m_text.size() && m_text.back() == '\r';
    m_last = m_head;
    m_head = next;
    m_scanFrom = next;
    return line;
}

DownloadReply classifyDownloadReply(std::string_view line, bool armed,
                                    std::string_view expectedErase)
{
    if (line == ".")
        return DownloadReply::Acknowledge;
    if (!armed)
        return DownloadReply::None;
    // The order matters: the restart line of the loader may name it ("Reset: starting the
    // loader"), and that line must close the connection, not announce the loader.
    if (contains(line, "Reset"))
        return DownloadReply::CloseConnection;
    if (contains(line, "IP Config Saved"))
        return DownloadReply::SendReset;
    if (contains(line, "Loader"))
        return DownloadReply::LoaderAnnounced;
    if (!expectedErase.empty() && contains(line, expectedErase))
        return DownloadReply::EraseDone;
    if (contains(line, "Please send [.hex] file"))
        return DownloadReply::ReadyForImage;
    if (contains(line, "error"))
        return DownloadReply::Error;
    return DownloadReply::None;
}

} // namespace qmx::firmware
