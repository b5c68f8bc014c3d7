#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// The receive delimiter code of a settings word: "ETX" 1, "CR" 2, "LF" 3, "CRLF" 4, anything
/// else (normally "無し") 0. The codes are also the positions in the dialog's lists.
int recvDelimiterCode(std::string_view recvDlmt);

/// Cuts the raw bytes of the serial line into lines, one poll step at a time.
///
/// A line ends at its delimiter byte (ETX, CR or LF, which stays in the line), at CR LF for
/// code 4 (both removed; an empty line becomes " "), once it is longer than 4096 bytes, or
/// when more than `recvToutMs` ms have passed since its last byte. Ticks are a wrapping
/// millisecond counter; only unsigned differences are used.
class SerialLineCutter
{
public:
    static constexpr size_t kMaxLineBytes = 4096;

    SerialLineCutter(int delimiterCode, int32_t recvToutMs)
        : m_delimiterCode(delimiterCode), m_recvToutMs(recvToutMs)
    {
    }

    /// One poll step: takes the bytes read in it (possibly none) at tick `nowMs` and returns
    /// the lines completed, raw, ready for RenderComLine. The time-out flush comes last, so a
    /// line that just received bytes is never flushed in the same step.
    std::vector<std::string> step(std::string_view bytes, uint32_t nowMs);

    const std::string &pending() const { return m_line; }

private:
    int m_delimiterCode;
    int32_t m_recvToutMs;
    std::string m_line;
    uint32_t m_lastByteMs = 0;
};

} // namespace qmx
