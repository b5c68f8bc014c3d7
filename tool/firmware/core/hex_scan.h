#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qmx::firmware {

/// What a scan of a firmware image yields.
struct HexScanResult
{
    int lastSector = 0;        ///< 2..7 after a scan, 0 when the file could not be opened
    uint16_t upperAddress = 0; ///< data of the last type 04 record seen
    uint16_t lowerAddress = 0; ///< load address of the last type 00 record seen
    std::string statusText; ///< "LastAdrs[0x%04X:%04X] EraseSector:%d" or "Can't open ... <path>"
};

/// The last flash sector to erase for an image whose last data record starts at `lastAddress`,
/// compared as a signed 32-bit number (so 0x80000000 and above count as below every bound).
int eraseSectorFor(uint32_t lastAddress);

/// Scans Intel HEX text for the start of its last data record. Only ':' starts are looked at:
/// byte count "00" ends the scan, a type ending in '4' sets the upper address, one ending in
/// '0' the lower address, others are passed over. Checksums are not checked and fields that
/// are not hex read as 0. Nothing past the end of `text` is read.
HexScanResult scanHexText(std::string_view text);

/// Reads the file at `path` whole and scans it. A file that cannot be read gives lastSector 0
/// and "Can't open ... " followed by the path as given; so does, with "Empty file ... ", one
/// holding nothing but blanks and line ends, and, with "Not a HEX text file ... ", one holding
/// bytes no HEX text holds (anything but printable ASCII, tab, CR, LF and Ctrl-Z).
HexScanResult ScanHexImage(const std::string &path);

} // namespace qmx::firmware
