#pragma once

#include "firmware_image.h"
#include "learn_table.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::sim {

/// What the board does in answer to an input, in order. Replies and pauses form one stream per
/// connection; `Print` lines are the simulator's own report on standard output.
struct Action
{
    enum class Kind {
        Send,          ///< `text` is a whole reply line, CR LF included
        Pause,         ///< hold the following output of this stream for `ms` milliseconds
        Close,         ///< close the connection once everything before has gone out
        Print,         ///< `text` is one report line for standard output
        FirmwareReady, ///< the loader has a complete image: see `Board::firmware()`
        FlashChanged,  ///< the flash table was committed ("KZN:off"): see `Board::flashTable()`
    };
    Kind kind = Kind::Send;
    std::string text;
    int ms = 0;
    bool operator==(const Action &) const = default;
};
using Actions = std::vector<Action>;

struct BoardOptions
{
    int eraseMs = 800; ///< time one flash sector takes to erase
    /// Leave analyse mode after each capture and say "Trans Mode", as some firmware does.
    bool transAfterLearn = false;
    /// Let the loader program any address, not only the erased application sectors.
    bool anyAddress = false;
    /// Fault: the loader takes record N (from 1) of each download as damaged on the way and
    /// answers it with a checksum error; 0 = never.
    int damagedRecord = 0;
};

/// The board's firmware, independent of any transport: it takes one command (the bytes between
/// header and delimiter) and returns its answer as actions. State lives across connections, like
/// on the real board: mode, the code loaded by the "Tw" lines, the flash table, and whether the
/// next start is the loader.
class Board
{
public:
    enum class Mode { Trans, Analyze };
    enum class Role { Application, Loader };

    static constexpr std::string_view kVersion = "Q-MX5-Ether Ver 1.00 (simulated board)";
    static constexpr int kFlashTableSector = 7;

    explicit Board(BoardOptions options = {});

    /// One received command (without framing). An empty command is ignored.
    Actions command(std::string_view text);

    /// A remote-control button seen by the receiver, as the report lines the board prints
    /// (waveform lines, then the "Ave." line). Sent only in analyse mode.
    Actions press(const std::vector<std::string> &reportLines);

    Mode mode() const { return m_mode; }
    Role role() const { return m_role; }
    bool kznMode() const { return m_kzn; }
    const LearnEntry &loadedCode() const { return m_loaded; }
    /// Codes stored with "Tws:NNN", rows 1..250. A stored row's "Carry" is the carrier as text.
    const LearnTable &flashTable() const { return m_flash; }
    const FirmwareImage &firmware() const { return m_image; }
    /// The selected outputs IR1..IR4.
    const std::array<bool, 4> &outputs() const { return m_outputs; }

private:
    Actions applicationCommand(std::string_view text);
    Actions loaderCommand(std::string_view text);
    Actions loadCommand(std::string_view text);
    Actions storeCommand(std::string_view text);
    Actions readBackCommand(std::string_view text);
    Actions fireCommand(std::string_view text);
    Actions formatFireCommand(std::string_view text);
    Actions eraseCommand(std::string_view text);
    Actions etherDownloadCommand(std::string_view text);
    Actions eraseSectorsCommand(std::string_view text);
    Actions hexRecord(std::string_view text);
    std::string outputsText() const;

    BoardOptions m_options;
    Mode m_mode = Mode::Trans;
    Role m_role = Role::Application;
    bool m_kzn = false;
    bool m_loaderArmed = false; ///< "EtherDownload" was accepted: the next start is the loader
    LearnEntry m_loaded;
    bool m_codeLoaded = false; ///< a "Twc" line arrived since the last "Twf"
    int m_symbolDigits = 0;    ///< digits of the latest "Twd" line
    std::array<bool, 4> m_outputs{true, true, true, true};
    LearnTable m_flash;
    /// Rows programmed since the last erase; flash cannot be programmed twice.
    std::array<bool, LearnTable::kRows> m_rowWritten{};

    // Loader
    int m_erasedSector = 0; ///< last sector erased by the loader; 0 = nothing erased yet
    bool m_receiving = false;
    bool m_imageFailed = false;
    int m_recordsTaken = 0; ///< records received since "Download Ready ?"
    FirmwareImage m_image;
};

} // namespace qmx::sim
