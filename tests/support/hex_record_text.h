#pragma once

// One Intel HEX record as a text line (without line end), for images built in tests and
// benchmarks.

#include <QByteArray>

#include <cstdint>

namespace qmx::testing {

inline QByteArray hexRecord(int type, uint16_t address, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(data.size()));
    bytes.append(static_cast<char>(address >> 8));
    bytes.append(static_cast<char>(address & 0xFF));
    bytes.append(static_cast<char>(type));
    bytes.append(data);
    unsigned sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    bytes.append(static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF));
    return ':' + bytes.toHex().toUpper();
}

} // namespace qmx::testing
