#pragma once

// Rows of the learned-code table that the tests put into the grid or a file.

#include "learn_table.h"

#include <string>

namespace qmx::testing {

/// A learned row whose code the decoder could not name: three pulse pairs, three symbols
/// {0, 1, 2}, three frames at 38 kHz.
LearnRow unknownCodeRow(const std::string &comment = {}, const std::string &carry = "38.0kHz");

} // namespace qmx::testing
