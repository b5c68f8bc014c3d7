#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qmx::firmware {

/// The commands of the loader conversation, before framing.
inline constexpr std::string_view kResetCommand = "Reset";
inline constexpr std::string_view kVerCommand = "Ver";
inline constexpr std::string_view kDownloadReadyCommand = "Download Ready ?";

/// "EtherDownload:<host>/<port>": asks the running firmware to hand over to its loader, which
/// will listen on that address.
std::string etherDownloadCommand(std::string_view host, int port);
/// "<sector>:Last Sector to Erase".
std::string lastSectorCommand(int lastSector);
/// "FLASH Sector:<sector> ... Erased": the loader's word that the last sector is erased.
std::string expectedEraseReply(int lastSector);

/// Received download text cut into reply lines. Every ESC and the six characters after it are
/// removed, also when the sequence is split between two arrivals. A line ends at CR; an LF right
/// after that CR is dropped, also when it begins the next arrival. Text after the last CR waits
/// for the next arrival, however long it is.
class DownloadReplyBuffer
{
public:
    /// Appends one arrival.
    void feed(std::string_view bytes);

    /// The next complete line without its line end, or nothing while no CR has arrived.
    std::optional<std::string> takeLine();

    /// Everything not yet taken.
    std::string_view text() const { return std::string_view(m_text).substr(m_head); }
    /// The line taken last, its line end and everything after it; valid until the next `feed`.
    std::string_view lastLineAndRest() const { return std::string_view(m_text).substr(m_last); }

private:
    /// Characters dropped after an ESC.
    static constexpr int kEscapeTail = 6;

    std::string m_text;
    size_t m_head = 0;      ///< start of the text not yet taken (taken lines go at the next feed)
    size_t m_last = 0;      ///< start of the line taken last
    size_t m_scanFrom = 0;  ///< no CR stands between m_head and here
    int m_escapeLeft = 0;   ///< characters of an escape still to drop from the next arrival
    bool m_afterCr = false; ///< the last line's CR ended the text: an LF arriving next is its own
};

/// What a reply line asks of the tool.
enum class DownloadReply {
    Acknowledge,     ///< exactly ".": a record (or command) was taken; never logged
    None,            ///< only logged
    CloseConnection, ///< contains "Reset": the board restarts
    SendReset,       ///< contains "IP Config Saved": restart into the loader with "Reset"
    LoaderAnnounced, ///< contains "Loader": name the last sector to erase
    EraseDone,       ///< contains the expected erase reply: ask "Download Ready ?"
    ReadyForImage,   ///< contains "Please send [.hex] file": send the image after a pause
    Error,           ///< contains "error": the download has failed
};

/// Classifies one reply line. "." is recognised always; the other texts only while `armed`
/// (a download is under way), tested in this order with the first match winning, each as a
/// case-sensitive substring. An empty `expectedErase` never matches.
DownloadReply classifyDownloadReply(std::string_view line, bool armed,
                                    std::string_view expectedErase);

} // namespace qmx::firmware
