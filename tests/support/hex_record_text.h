#pragma once

// One Intel HEX record as a text line (without line end), for images built in tests and
// benchmarks.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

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

/// An image of `records` data records of 16 bytes from the loader's application start
/// 0x08008000, with an extended linear address record wherever the upper address changes and
/// the end-of-file record.
struct HexImage
{
    QList<QByteArray> lines; ///< without line ends
    QByteArray data;         ///< the bytes the loader must end up with, from the start

    QByteArray text(const QByteArray &lineEnd = "\r\n") const
    {
        return lines.join(lineEnd) + lineEnd;
    }
};

inline HexImage hexImage(int records)
{
    HexImage image;
    int upper = -1;
    for (int i = 0; i < records; ++i) {
        const uint32_t address = 0x08008000u + 16u * static_cast<uint32_t>(i);
        if (static_cast<int>(address >> 16) != upper) {
            upper = static_cast<int>(address >> 16);
            QByteArray ela;
            ela.append(static_cast<char>(upper >> 8));
            ela.append(static_cast<char>(upper & 0xFF));
            image.lines << hexRecord(4, 0, ela);
        }
        QByteArray data;
        for (int k = 0; k < 16; ++k)
            data.append(static_cast<char>((i * 7 + k * 13) & 0xFF));
        image.lines << hexRecord(0, static_cast<uint16_t>(address & 0xFFFF), data);
        image.data += data;
    }
    image.lines << QByteArray(":00000001FF");
    return image;
}

/// A good image whose highest byte is not the start of its last record: the loader must erase
/// what the records reach and write them all.
struct RecordSpreadImage
{
    const char *name;
    QList<QByteArray> lines;
    QByteArray written; ///< from the lowest address to the highest
    int lastSector;     ///< the last sector to erase
};

inline std::vector<RecordSpreadImage> recordSpreadImages()
{
    const QByteArray a(16, '\x11');
    const QByteArray b(16, '\x22');
    const QByteArray ela0800 = hexRecord(4, 0, QByteArray::fromHex("0800"));
    const QByteArray ela0801 = hexRecord(4, 0, QByteArray::fromHex("0801"));
    const QByteArray eof(":00000001FF");
    return {
        // 0x0800BFF8 + 16 bytes ends at 0x0800C007, in sector 3.
        {"a record spilling from sector 2 into sector 3",
         {ela0800, hexRecord(0, 0xBF00, a), hexRecord(0, 0xBFF8, b), eof},
         a + QByteArray(0xBFF8 - 0xBF10, '\xFF') + b,
         3},
        {"the highest record first",
         {ela0801, hexRecord(0, 0x0000, b), ela0800, hexRecord(0, 0xFFF0, a), eof},
         a + b,
         4},
    };
}

} // namespace qmx::testing
