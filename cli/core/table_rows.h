#pragma once

#include "learn_table.h"

#include <string>

namespace qmx::cli {

/// One filled row for people and simple scripts: "%03d", Carry, Frames, Comments and Result,
/// separated by tabs. Tabs and line breaks inside a text (which would break that layout) show
/// as blanks; the JSON form keeps every text exactly.
std::string tableRowText(int number, const LearnRow &row);

/// One row as a JSON object: "row", the four texts ("carry", "frames", "comments", "result")
/// and every entry field ("twf", "carrier", "dataCount", "repeat", "hiWidth", "wiWidth",
/// "symbols" as dataCount upper-case hex digits).
std::string tableRowJson(int number, const LearnRow &row);

} // namespace qmx::cli
