#pragma once

// Codes from and to other tools' files (Pronto Hex, LIRC configuration, ".ir" signal files,
// code database lists of protocol, device, subdevice and function).
// An imported code becomes the board's report lines for that signal and goes through the
// learned-code intake, so it is analysed and stored exactly as if it had been learned.

#include "ir_generator.h"
#include "learn_intake.h"
#include "learn_table.h"
#include "wave_capture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::codes {

enum class CodeFormat { Pronto, Lirc, Flipper, Irdb };

/// The header line of a code database file (CSV).
inline constexpr std::string_view kIrdbHeader = "functionname,protocol,device,subdevice,function";

/// "pronto", "lirc", "flipper" or "irdb".
std::string_view formatName(CodeFormat format);
/// The format called `name` (case-insensitive).
std::optional<CodeFormat> formatFromName(std::string_view name);
/// The format of a file from its name's extension (".ir", ".conf"/".lircd"/".lirc") or else its
/// first lines (a code database file by its header line); nothing when neither tells.
std::optional<CodeFormat> detectFormat(std::string_view fileName, std::string_view text);

/// The board waits this long after the last mark before it reports the end of a capture, µs;
/// the simulated board and the signal generator end every press the same way.
inline constexpr int32_t kBoardEndWaitUs = 150000;

/// One button of a file: the carrier and the marks and spaces a remote sends, or a press the
/// signal generator renders.
struct CodeSignal
{
    std::string name; ///< the button's name in the file; goes to Comments
    int line = 0;     ///< 1-based line where the button begins
    int32_t carrierHz = 0;
    /// Marks and spaces alternating, mark first, µs. `once` is sent first, then `repeat` again
    /// and again while the button is held (never when empty). A space missing at the end of
    /// either part is taken as 0.
    std::vector<double> once;
    std::vector<double> repeat;
    /// Set instead of the durations when the file names a protocol the generator renders.
    std::optional<irgen::PressSpec> press;
    /// Set instead of the durations for a code given as protocol, device, subdevice, function.
    std::optional<irgen::CodeSpec> code;
    /// Why the button cannot be imported (a form or protocol not handled); empty when it can.
    std::string unsupported;
};

/// A file's buttons, or the line that could not be read.
struct ParsedCodes
{
    bool ok = false;
    int errorLine = 0; ///< 1-based; 0 when the error concerns the whole file
    std::string error; ///< names the line when there is one
    std::vector<CodeSignal> buttons;
};

/// Reads `text` as `format`. Unknown keys are ignored; anything that cannot be read as the
/// format ends the reading with the line that caused it, so a caller applies all or nothing.
ParsedCodes parseCodes(std::string_view text, CodeFormat format);

/// One code given by hand as protocol (of the protocol table), device, subdevice (-1: none) and
/// function: a single button, or the reason it cannot be rendered in `unsupported`.
CodeSignal codeSignal(std::string_view protocol, int64_t device, int64_t subdevice,
                      int64_t function, std::string name = {});

/// The pulse pairs the board would measure for a press of `signal` held kDefaultHoldMs: the
/// once part, the repeat part as often as a held button sends it, the last period ending with
/// the board's end wait. Empty when the signal is unsupported or holds no mark.
std::vector<PulsePair> pressPairs(const CodeSignal &signal);

/// One button through the learned-code intake.
struct LearnedCode
{
    bool taken = false;
    std::string reason; ///< why not taken
    LearnRow row;       ///< Carry, Frames, Result and the entry as learning fills them
};
LearnedCode learnSignal(const CodeSignal &signal, JudgeRates rates = {});

/// The signal a stored row stands for: its carrier, the symbols before the repeating frame as
/// the once part and the repeating frame as the repeat part ("1" frames: all of it once).
CodeSignal rowSignal(const LearnRow &row);

/// What an import did to the table.
struct ImportSummary
{
    std::vector<int> rows;            ///< rows filled, in file order
    std::vector<std::string> skipped; ///< one reason per button not imported, naming its line
    std::string text() const;         ///< "12 codes imported into rows 5-16, 2 skipped: ..."
};

/// Learns every button of `codes` and writes them into the blank rows of `table` from
/// `firstRow` on (a filled row is passed over, never overwritten), Comments from the names.
/// Buttons that cannot be learned, or for which no blank row is left, are skipped.
ImportSummary importCodes(const ParsedCodes &codes, LearnTable &table, int firstRow,
                          JudgeRates rates = {});

/// Rows to export: filled rows from..to (inclusive).
struct RowRange
{
    int from = 1;
    int to = LearnTable::kRows;
};
/// "5", "1-20" or "7-" (to the end); false for anything else or rows outside 1..250.
bool parseRowRange(std::string_view text, RowRange &range);

/// The filled rows of `range` in `format`: one line per row (Pronto), a raw configuration
/// (LIRC), a signal file with raw signals, or a code database file with the rows the decoder
/// names (the others are left out and not counted). Empty when no row of the range is written.
std::string exportRows(const LearnTable &table, RowRange range, CodeFormat format,
                       int *rowCount = nullptr);

} // namespace qmx::codes
