#include "hex_record.h"
#include "hex_digit.h"

namespace qmx::firmware {

namespace {

HexRecord refused(std::string why)
{
    HexRecord r;
    r.error = std::move(why);
    return r;
}

} // namespace

HexRecord parseHexRecord(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty() || line.front() != ':')
        return refused("record does not begin with ':'");
    const std::string_view digits = line.substr(1);
    for (char c : digits)
        if (hexDigitValue(c) < 0)
            return refused("record holds a character that is not a hex digit");
    // Byte count, address (2), type and checksum: 5 bytes besides the data.
    if (digits.size() % 2 != 0 || digits.size() < 10)
        return refused("record is too short or has an odd number of digits");

    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(
            static_cast<uint8_t>(hexDigitValue(digits[i]) * 16 + hexDigitValue(digits[i + 1])));

    const int count = bytes[0];
    if (bytes.size() != static_cast<size_t>(count) + 5)
        return refused("byte count does not match the record length");
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    if ((sum & 0xFFu) != 0)
        return refused("checksum mismatch");

    HexRecord r;
    r.ok = true;
    r.byteCount = count;
    r.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    r.recordType = bytes[3];
    r.data.assign(bytes.begin() + 4, bytes.end() - 1);
    return r;
}

} // namespace qmx::firmware
