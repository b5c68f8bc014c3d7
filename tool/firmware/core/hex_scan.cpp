#include "hex_scan.h"

#include "file_io.h"
#include "hex_record.h"
#include "hex_send.h"

#include <algorithm>
#include <cstdio>

namespace qmx::firmware {

namespace {

bool isBlank(std::string_view line, bool afterEnd)
{
    // Old tools end a file with Ctrl-Z; after the end-of-file record nothing is sent anyway.
    return std::all_of(line.begin(), line.end(), [afterEnd](char c) {
        return c == ' ' || c == '\t' || (afterEnd && c == '\x1A');
    });
}

HexImageCheck refused(int line, std::string reason)
{
    HexImageCheck check;
    check.line = line;
    check.reason = std::move(reason);
    return check;
}

std::string hex8(uint64_t address)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
    return text;
}

// The data length each address and end record must have.
int lengthFor(int type)
{
    switch (type) {
    case 1:
        return 0;
    case 2:
    case 4:
        return 2;
    case 3:
    case 5:
        return 4;
    default:
        return -1;
    }
}

std::string statusTextFor(const HexImageCheck &check)
{
    char status[64];
    std::snprintf(status, sizeof status, "LastAdrs[0x%04X:%04X] EraseSector:%d",
                  static_cast<unsigned>(check.upperAddress),
                  static_cast<unsigned>(check.lowerAddress), check.lastSector);
    return status;
}

} // namespace

int eraseSectorFor(uint32_t lastAddress)
{
    const auto address = static_cast<int32_t>(lastAddress);
    if (address >= 0x08060000)
        return 7;
    if (address >= 0x08040000)
        return 6;
    if (address >= 0x08020000)
        return 5;
    if (address >= 0x08010000)
        return 4;
    if (address >= 0x0800C000)
        return 3;
    return 2;
}

HexImageCheck checkHexImage(std::string_view text)
{
    HexImageCheck result;
    uint64_t base = 0;  // from the latest type 02 or 04 record
    bool shown = true;  // the shown addresses follow the records until the first count 00
    bool ended = false; // the end-of-file record has been taken
    bool written = false;
    int lineNumber = 0;
    size_t from = 0;
    while (const std::optional<HexLine> line = nextHexLine(text, from)) {
        ++lineNumber;
        from = line->next;
        if (isBlank(line->text, ended))
            continue;
        if (ended)
            return refused(lineNumber, "text after the end-of-file record");
        const HexRecord record = parseHexRecord(line->text);
        if (!record.ok)
            return refused(lineNumber, record.error);
        ++result.records;
        // The addresses shown are the ones the board's tools showed: those of the last type 04
        // and type 00 records before the first record of byte count 00.
        if (record.byteCount == 0)
            shown = false;
        if (record.recordType == 0) {
            if (shown)
                result.lowerAddress = record.address;
            if (record.byteCount == 0)
                continue;
            const uint64_t first = base + record.address;
            const uint64_t last = first + static_cast<uint64_t>(record.byteCount) - 1;
            if (first < kApplicationStart || last > kFlashEnd)
                return refused(lineNumber, "data at " + hex8(first) + ".." + hex8(last) +
                                               " lies outside the application flash (" +
                                               hex8(kApplicationStart) + ".." + hex8(kFlashEnd) +
                                               ")");
            result.highestAddress = std::max(result.highestAddress, static_cast<uint32_t>(last));
            written = true;
            continue;
        }
        const int length = lengthFor(record.recordType);
        if (length < 0) {
            char why[48];
            std::snprintf(why, sizeof why, "record type %02X is no Intel HEX type",
                          static_cast<unsigned>(record.recordType));
            return refused(lineNumber, why);
        }
        if (record.byteCount != length)
            return refused(lineNumber, "a type 0" + std::to_string(record.recordType) +
                                           " record holds " + std::to_string(length) +
                                           " data bytes, not " + std::to_string(record.byteCount));
        const unsigned value = static_cast<unsigned>(
            record.data.size() >= 2 ? record.data[0] << 8 | record.data[1] : 0);
        switch (record.recordType) {
        case 1:
            if (!written)
                return refused(lineNumber, "end-of-file record before any data");
            ended = true;
            result.sendEnd = line->next;
            break;
        case 2:
            base = static_cast<uint64_t>(value) << 4;
            break;
        case 4:
            base = static_cast<uint64_t>(value) << 16;
            if (shown)
                result.upperAddress = static_cast<uint16_t>(value);
            break;
        default: // start addresses: the loader starts the image at its reset vector
            break;
        }
    }
    if (!ended)
        return refused(std::max(lineNumber, 1), result.records == 0
                                                    ? "no Intel HEX records"
                                                    : "no end-of-file record (:00000001FF)");
    const uint32_t startOfLast =
        static_cast<uint32_t>(result.upperAddress) << 16 | result.lowerAddress;
    result.lastSector =
        std::max(eraseSectorFor(startOfLast), eraseSectorFor(result.highestAddress));
    result.ok = true;
    return result;
}

HexImage loadHexImage(const std::string &path)
{
    HexImage image;
    image.path = path;
    const std::string cannot = "Can't open ... " + path;
    InputFile file(path, kMaxImageFileBytes);
    if (!file.readRest(&image.text)) {
        image.text.clear();
        image.statusText = cannot;
        if (file.status() == InputFile::Status::Refused) {
            // The reason follows the path in the file's error ("cannot read PATH: REASON").
            const std::string &error = file.error();
            const size_t at = error.find(path + ": ");
            if (at != std::string::npos)
                image.statusText += ": " + error.substr(at + path.size() + 2);
        }
        return image;
    }
    image.read = true;
    image.check = checkHexImage(image.text);
    image.statusText = image.check.ok ? statusTextFor(image.check)
                                      : path + ", line " + std::to_string(image.check.line) + ": " +
                                            image.check.reason;
    return image;
}

HexScanResult ScanHexImage(const std::string &path)
{
    const HexImage image = loadHexImage(path);
    HexScanResult result;
    result.statusText = image.statusText;
    if (image.ok()) {
        result.lastSector = image.check.lastSector;
        result.upperAddress = image.check.upperAddress;
        result.lowerAddress = image.check.lowerAddress;
    }
    return result;
}

} // namespace qmx::firmware
