#pragma once

#include "learn_table.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qmx {

/// Whether a "Carry" cell is empty once the characters at or below the blank are trimmed from
/// both ends: the mark of a blank row.
bool isBlankCarry(std::string_view carry);

/// One command of a test transmission and how long to wait for its reply afterwards.
struct FireStep
{
    std::string command;
    unsigned waitMs = 0; ///< 0: no wait
    bool operator==(const FireStep &) const = default;
};

/// The commands that fire `row` once on the ticked outputs IR1..IR4. By format (`byFormat`, the
/// cursor in the "Result" column, and a result naming a format) the result text goes out as a
/// send-by-format command; otherwise the row's code is loaded raw ("Tw..." commands) and fired
/// with its frame count. The output selection comes first, and only when an output is ticked.
/// A blank row gives no steps.
std::vector<FireStep> testFireSteps(const LearnRow &row, bool byFormat,
                                    const std::array<bool, 4> &outputs);

} // namespace qmx
