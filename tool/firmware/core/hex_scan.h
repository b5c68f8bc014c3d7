#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qmx::firmware {

/// First byte of flash sector 2, the lowest the loader erases (sectors 0 and 1 hold the loader).
inline constexpr uint32_t kApplicationStart = 0x08008000u;
/// Last byte of flash sector 7, the highest there is.
inline constexpr uint32_t kFlashEnd = 0x0807FFFFu;
/// The largest image file read. The application flash (480 KB) written one byte per record,
/// with CR LF, is 7.4 MB of text; anything larger is no image for this board and is refused
/// unread.
inline constexpr std::uintmax_t kMaxImageFileBytes = 16u * 1024u * 1024u;

/// What a scan of a firmware image yields.
struct HexScanResult
{
    int lastSector = 0;        ///< 2..7 for an image that passed the check, 0 otherwise
    uint16_t upperAddress = 0; ///< data of the last type 04 record before the end
    uint16_t lowerAddress = 0; ///< load address of the last data record
    /// "LastAdrs[0x%04X:%04X] EraseSector:%d"; for an image that cannot be sent, why:
    /// "Can't open ... <path>" (with ": <reason>" for a path that is no file or too large), or
    /// "<path>, line <n>: <reason>".
    std::string statusText;
};

/// The last flash sector to erase for an image whose data reaches `lastAddress`, compared as a
/// signed 32-bit number (so 0x80000000 and above count as below every bound).
int eraseSectorFor(uint32_t lastAddress);

/// The one check of a whole Intel HEX image before any of it goes to the loader.
struct HexImageCheck
{
    bool ok = false;
    int line = 0;       ///< refused: the line (from 1) the reason concerns
    std::string reason; ///< refused: why, in a few words
    /// The last sector to erase: the sector of the highest byte any data record writes, and
    /// never below the sector of the start of the last data record (as the board's tools
    /// always chose it).
    int lastSector = 0;
    uint16_t upperAddress = 0;   ///< as `HexScanResult` shows it
    uint16_t lowerAddress = 0;   ///< as `HexScanResult` shows it
    uint32_t highestAddress = 0; ///< highest byte written by a data record
    int records = 0;             ///< records up to and including the end-of-file record
    /// Offset just past the end-of-file record's line: what lies beyond is never sent.
    size_t sendEnd = 0;
};

/// Checks `text` as a firmware image: every line that is not blank (blank: nothing but spaces
/// and tabs) is a well-formed record (':' and hex digit pairs, the byte count matching, the
/// checksum right) of a type 00 to 05 with the length its type needs; extended segment (02)
/// and linear (04) address records are applied; at least one data record writes a byte, and
/// every byte written lies in the application flash (`kApplicationStart`..`kFlashEnd`); one
/// end-of-file record ends the records, and after it come only blank lines (a Ctrl-Z there
/// counts as blank). A data record's bytes run on from its address without wrapping. Lines end
/// at CR LF, LF or a lone CR; the last line needs no line end. Nothing past `text` is read.
HexImageCheck checkHexImage(std::string_view text);

/// A firmware image read once: the bytes that were checked are the bytes that are sent.
struct HexImage
{
    std::string path;
    std::string text;  ///< the file's bytes as read
    bool read = false; ///< false: the file could not be read (see `statusText`)
    HexImageCheck check;
    /// As `HexScanResult::statusText`.
    std::string statusText;

    bool ok() const { return read && check.ok; }
};

/// Reads the file at `path` and checks it. A path that is a folder, pipe, device or socket, or a
/// file larger than `kMaxImageFileBytes`, is refused from its status without being read, so
/// nothing blocks and nothing is read without bound.
HexImage loadHexImage(const std::string &path);

/// `loadHexImage` reduced to what the window's status panel and the loader need.
HexScanResult ScanHexImage(const std::string &path);

} // namespace qmx::firmware
