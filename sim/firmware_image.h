#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qmx::firmware {
struct HexRecord;
}

namespace qmx::sim {

/// The board's flash as the loader programs it from Intel HEX records. Bytes are placed at
/// their full 32-bit address (types 02 and 04 set the upper part); a byte can be programmed once
/// after an erase, as on real flash.
class FirmwareImage
{
public:
    /// Start of the application area (sector 2); sectors 0 and 1 hold the loader itself.
    static constexpr uint32_t kApplicationStart = 0x08008000u;

    /// The last byte of flash sector `sector` (2..7), or 0 for any other number.
    static uint32_t sectorEnd(int sector);

    /// Empties the image and allows data in [lowest, highest]. `highest` < `lowest` allows any
    /// address (no range check).
    void erase(uint32_t lowest, uint32_t highest);

    /// Takes one checked record. Returns false with a reason for a type the loader does not know,
    /// a data byte outside the erased range or one written twice, or a record after the end.
    bool take(const firmware::HexRecord &record, std::string *error);

    bool complete() const { return m_complete; }
    bool empty() const { return m_pages.empty(); }
    /// Lowest programmed address; 0 when nothing was programmed.
    uint32_t baseAddress() const;
    /// The programmed span from `baseAddress()` to the highest programmed byte, gaps 0xFF
    /// (the value of erased flash).
    std::vector<uint8_t> bytes() const;

private:
    static constexpr uint32_t kPageBytes = 4096;
    // A page's bytes, -1 where nothing was programmed.
    std::map<uint32_t, std::vector<int16_t>> m_pages;
    uint32_t m_upper = 0; ///< address bits set by the latest type 02 or 04 record
    uint32_t m_lowest = 0;
    uint32_t m_highest = 0;
    bool m_complete = false;
};

} // namespace qmx::sim
