#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmx::firmware {

/// One Intel HEX record, checked in full.
struct HexRecord
{
    bool ok = false;
    std::string error; ///< why the record was refused; empty when ok
    int byteCount = 0; ///< 0..255, equals data.size() when ok
    uint16_t address = 0;
    int recordType = 0; ///< 0..255 as written; the type itself is not judged
    std::vector<uint8_t> data;
};

/// Parses one record such as ":10010000214601360121470136007EFE09D2190140". A trailing CR and/or
/// LF is tolerated; anything else around the record is refused. Checks the leading ':', that
/// every other character is a hex digit, that the length matches the byte count, and that the
/// two's-complement checksum of all bytes sums to zero.
HexRecord parseHexRecord(std::string_view line);

} // namespace qmx::firmware
