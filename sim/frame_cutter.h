#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::sim {

/// One command frame as it came off the wire.
struct ReceivedFrame
{
    std::string raw;     ///< every byte of the frame, header and delimiter included
    std::string command; ///< the bytes between header and delimiter
    /// The LF of a CR LF pair whose CR ended the previous read: logged, never a command.
    bool lateLf = false;
    bool operator==(const ReceivedFrame &) const = default;
};

/// Cuts received bytes into command frames the way the board's receiver does: an optional STX
/// (0x02) header; CR, LF or ETX (0x03) ends a frame, and an LF right after a CR belongs to the
/// same frame (so CR LF ends one frame, not two). An STX in the middle of a frame ends the frame
/// before it, which is how a sender with a header but no delimiter is understood. A frame that
/// reaches `kMaxFrameBytes` without a delimiter ends there, so garbage cannot grow the buffer.
class FrameCutter
{
public:
    static constexpr size_t kMaxFrameBytes = 4096;

    /// Takes the bytes of one read in order and returns the frames they complete.
    std::vector<ReceivedFrame> feed(std::string_view bytes);

    /// Ends a frame that has waited too long for its delimiter (a sender framing without one).
    /// Returns the frame, or nothing when no bytes are pending.
    std::vector<ReceivedFrame> flushIdle();

    bool hasPending() const { return !m_raw.empty(); }
    void reset();

private:
    void finish(std::vector<ReceivedFrame> &out);

    std::string m_raw;
    std::string m_command;
    bool m_lastWasCr = false; ///< the previous read ended with a frame-ending CR
};

/// The log form of received bytes: printable ASCII as it is, every other byte and '<' itself as
/// "<XX>" (two upper-case hex digits), so 02 'V' 'e' 'r' 0D 0A reads "<02>Ver<0D><0A>".
std::string renderBytes(std::string_view bytes);

} // namespace qmx::sim
