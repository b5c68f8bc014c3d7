#include "hex_scan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qmx::firmware {

namespace {

// Four characters read as hexadecimal; anything that is not exactly four hex digits reads as 0.
uint16_t hexField(std::string_view text, size_t at)
{
    unsigned value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return 0;
        value = value * 16 + digit;
    }
    return static_cast<uint16_t>(value);
}

// Intel HEX is printable ASCII in lines; an end-of-file character (Ctrl-Z) after the last
// line is left by some old tools.
bool isHexText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n' || c == '\x1A';
    });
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

HexScanResult scanHexText(std::string_view text)
{
    HexScanResult result;
    const size_t size = text.size();
    // A handled record resumes the walk at its position 12 (type 04) or 6 (type 00), not past
    // it: a record cut short there may have the next ':' standing on that very position.
    for (size_t i = 0; i < size; ++i) {
        if (text[i] != ':')
            continue;
        // A record cut short by the end of the text is ignored: the fields it would need lie
        // past the last byte, and the image it belongs to cannot be complete anyway.
        if (i + 2 >= size)
            break;
        if (text[i + 1] == '0' && text[i + 2] == '0')
            break;
        if (i + 8 >= size)
            break;
        if (text[i + 8] == '4') {
            if (i + 12 >= size)
                break;
            result.upperAddress = hexField(text, i + 9);
            i += 12 - 1;
        } else if (text[i + 8] == '0') {
            result.lowerAddress = hexField(text, i + 3);
            i += 6 - 1;
        }
    }
    const uint32_t last = static_cast<uint32_t>(result.upperAddress) << 16 | result.lowerAddress;
    result.lastSector = eraseSectorFor(last);
    char status[64];
    std::snprintf(status, sizeof status, "LastAdrs[0x%04X:%04X] EraseSector:%d",
                  static_cast<unsigned>(result.upperAddress),
                  static_cast<unsigned>(result.lowerAddress), result.lastSector);
    result.statusText = status;
    return result;
}

HexScanResult ScanHexImage(const std::string &path)
{
    std::error_code ec;
    std::ifstream file;
    if (!std::filesystem::is_directory(path, ec))
        file.open(path, std::ios::binary);
    std::string text;
    if (file.is_open())
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const auto failed = [&path](const char *why) {
        HexScanResult result;
        result.statusText = why + path;
        return result;
    };
    if (!file.is_open() || file.bad())
        return failed("Can't open ... ");
    // Scanned as it is, an empty or binary file would pass as an image ending in sector 2,
    // and the board would erase its flash for it.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return failed("Empty file ... ");
    if (!isHexText(text))
        return failed("Not a HEX text file ... ");
    return scanHexText(text);
}

} // namespace qmx::firmware
