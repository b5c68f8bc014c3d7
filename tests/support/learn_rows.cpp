#include "learn_rows.h"

namespace qmx::testing {

LearnRow unknownCodeRow(const std::string &comment, const std::string &carry)
{
    LearnRow row;
    row.carry = carry;
    row.frames = "3";
    row.comments = comment;
    row.result = "Unknown (Frame size : 3Bits)";
    row.entry.carrier = 380;
    row.entry.dataCount = 3;
    row.entry.repeat = 1;
    row.entry.hiWidth[0] = 9000;
    row.entry.wiWidth[0] = 13500;
    row.entry.hiWidth[1] = 560;
    row.entry.wiWidth[1] = 1120;
    row.entry.hiWidth[2] = 560;
    row.entry.wiWidth[2] = 2250;
    row.entry.symbols[0] = 0;
    row.entry.symbols[1] = 1;
    row.entry.symbols[2] = 2;
    return row;
}

} // namespace qmx::testing
