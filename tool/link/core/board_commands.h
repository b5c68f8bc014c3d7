#pragma once

#include "learn_table.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// The commands that load one code into the board, in order: "Twf:000" (the format word is
/// always sent as 0; callers also reset the entry's `twf`), "Twc:%03d" carrier, "Twb:%03d"
/// dataCount, "Twr:%03d" repeat, "Twp:%01X:%05d,%06d" for pairs k = 0.. up to and including
/// the first pair whose widths are both 0 (the end mark) or up to k = 15, then "Twd:" and
/// `symbolSequenceText`. Numbers wider than their field are written in full.
std::vector<std::string> rawLoadCommands(const LearnEntry &entry);

/// The symbols of "Twd:": the first `dataCount` symbols, each in upper-case hexadecimal without
/// leading zeros (16 is "10"), as the learn's detail line writes them; an odd count sends its
/// last digit a second time.
std::string symbolSequenceText(const LearnEntry &entry);

/// "Tws:%03d": stores the loaded code under table number `row`.
std::string storeCommand(int row);

/// "Tp:" and one '1' or '0' per output IR1..IR4; no command (nullopt) when none is chosen.
std::optional<std::string> outputSelectCommand(const std::array<bool, 4> &outputs);

/// The frame count of a "Frames" cell: the text as a decimal integer (leading blanks and a
/// sign allowed), 3 when it is not one or does not fit 32 bits.
int framesValue(std::string_view framesText);

/// "Tf:%03d" from a "Frames" cell; no command when the cell is empty.
std::optional<std::string> fireCommand(std::string_view framesText);

/// Whether a "Result" cell names a format that the board can synthesise.
bool isFormatResult(std::string_view resultText);

/// The send-by-format command from a "Result" text such as "Tm:NEC32-R    d:40BF00FF": the
/// blank of the first " d:" becomes ",", then ",f:" and the Frames cell are appended
/// ("Tm:NEC32-R   ,d:40BF00FF,f:1"). No command when the text holds no " d:".
std::optional<std::string> sendByFormatCommand(std::string_view resultText,
                                               std::string_view framesText);

/// The command made from a logged "m:" report: `selection` is the log text from the start of
/// the double-clicked word (up to 200 characters, possibly running into later lines). Up to
/// three fields are cut from characters 3..199 (counted from 1): a comma ends a field and the
/// next starts three characters later, after its two-character key. "m:12,d:34,f:56," gives
/// "Tm:12,d:34,f:56"; without the last comma the third field stays empty. No command when the
/// text does not begin with "m:".
std::optional<std::string> formatCommandFromLog(std::string_view selection);

} // namespace qmx
