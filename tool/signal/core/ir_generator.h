#pragma once

// A generator of remote-control signals as the board measures them, for the simulated board,
// the command-line companion and the tests: protocol name + data + hold time in, pulse pairs
// and board report lines out.

#include "wave_capture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::irgen {

/// The board reports pulse numbers 0..998 only; pulses beyond are not reported at all.
inline constexpr int kMaxReportedPulses = 999;
/// Longest button hold the generator renders, ms.
inline constexpr int32_t kMaxHoldMs = 60000;
/// Hold time when a press command gives none, ms (what the learning hint asks the user for).
inline constexpr int32_t kDefaultHoldMs = 1000;
/// Widest values the report columns hold: mark 5 digits, period 7 digits (layout B), µs.
inline constexpr int32_t kMaxHiUs = 99999;
inline constexpr int32_t kMaxWiUs = 9999999;

/// What a remote sends while its button is held.
struct PressSpec
{
    /// one of protocolNames() (case-insensitive), or a protocol of the table whose fields fit a
    /// byte each, its parameters (but the toggle) in the order the table declares them
    std::string protocol;
    /// One value per field of the protocol, in the order the remote sends them; each must fit its
    /// field's width. The bit order is the protocol's (its description says which): the older
    /// pulse-table protocols send every field least significant bit first, the bi-phase ones
    /// most significant bit first, and some send parts of a field apart or inverted.
    std::vector<uint8_t> data;
    int32_t holdMs = kDefaultHoldMs; ///< 0..kMaxHoldMs; a tap (0) still sends one whole unit
    double jitterPercent = 0.0;      ///< 0..50: uniform ± on every mark and space
    uint32_t seed = 1;               ///< seeds the jitter (std::mt19937), so runs repeat
    int32_t carrierTenthKHz = 0;     ///< 0 takes the protocol's usual carrier (380 = 38.0 kHz)
};

/// Rendered pulse pairs or why not.
struct RenderResult
{
    bool ok = false;
    std::string error;
    std::vector<PulsePair> pairs; ///< hi = mark, wi = mark + following space, integer µs
    int32_t carrierTenthKHz = 0;
};

/// Renders a press: frames (and repeat codes) while the button is held, then the last pulse
/// with the board's end-of-signal period. Every pulse of the press is returned, also those the
/// board would no longer report (see reportLines). `toggle` (0 or 1) is the toggle bit of the
/// protocols that have one (ProtocolInfo::toggles): the same in every frame of one press, a
/// remote flips it from one press to the next.
RenderResult renderPress(const PressSpec &request, unsigned toggle = 0);

/// A code as databases list it: a protocol of the table (protocol_table.h) with device,
/// subdevice (-1 when none: the protocol's default) and function.
struct CodeSpec
{
    std::string protocol;
    int64_t device = 0;
    int64_t subdevice = -1;
    int64_t function = 0;
    int32_t holdMs = kDefaultHoldMs;
    double jitterPercent = 0.0;
    uint32_t seed = 1;
    int32_t carrierTenthKHz = 0;
    unsigned toggle = 0;
};
/// Renders a press of `code` as renderPress does.
RenderResult renderCode(const CodeSpec &code);

/// A protocol the generator knows.
struct ProtocolInfo
{
    std::string name;
    std::vector<int> fieldBits;  ///< width of each data field, 1..8 bits, sending order
    int32_t carrierTenthKHz = 0; ///< usual carrier
    std::string description;     ///< one line for help texts: fields and bit order
    bool toggles = false;        ///< has a toggle bit (renderPress's `toggle`)
};

/// Names accepted by renderPress, in table order.
std::vector<std::string> protocolNames();
/// The protocol called `name` (case-insensitive; a few analysis names are accepted as aliases).
/// Returns false when unknown.
bool findProtocol(std::string_view name, ProtocolInfo &out);

/// The column layouts of the board's waveform report line.
enum class ReportLayout {
    Auto, ///< A, or B when a period needs seven digits
    A,    ///< "[nnn]:hhhhh,wwwwww"
    B     ///< "[nnnn]:hhhhh,wwwwwww"
};

/// One waveform report line. Values outside a column are clamped to what it holds (negative to
/// 0, marks to kMaxHiUs, periods to 999999 in layout A and kMaxWiUs in layout B).
std::string waveReportLine(int index, PulsePair pair, ReportLayout layout = ReportLayout::Auto);
/// The learned-code report line that ends a capture: "Ave. Freq: 38.0kHz" for 380; the
/// carrier text starts at character 12.
std::string aveLine(int32_t carrierTenthKHz);
/// The lines the board sends for a capture: one per pulse pair, numbered from 0, at most
/// kMaxReportedPulses of them, then the "Ave." line.
std::vector<std::string> reportLines(const std::vector<PulsePair> &pairs, int32_t carrierTenthKHz,
                                     ReportLayout layout = ReportLayout::Auto);

/// A parsed "PROTOCOL DATA [HOLD_MS]" command argument text.
struct PressCommand
{
    bool ok = false;
    std::string error;
    PressSpec request;
};
/// DATA is two hex digits per field, blanks between them allowed ("40BF 12ED" or "40 BF 12 ED");
/// a decimal HOLD_MS may follow the data (kDefaultHoldMs when absent).
PressCommand parsePressCommand(std::string_view text);
/// Data text alone for `protocol`: two hex digits per field, blanks ignored.
PressCommand parsePressData(std::string_view protocol, std::string_view dataText);

/// Pulse pairs typed as text ("9000,13500 560,1125 ..."): decimal integers separated by blanks,
/// commas or semicolons, taken two by two (mark, period in µs).
struct RawPairs
{
    bool ok = false;
    std::string error;
    std::vector<PulsePair> pairs;
};
RawPairs parsePulsePairs(std::string_view text);

} // namespace qmx::irgen
