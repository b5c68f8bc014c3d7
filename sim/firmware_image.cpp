#include "firmware_image.h"

#include "hex_record.h"

#include <cstdio>

namespace qmx::sim {

uint32_t FirmwareImage::sectorEnd(int sector)
{
    switch (sector) {
    case 2:
        return 0x0800BFFFu;
    case 3:
        return 0x0800FFFFu;
    case 4:
        return 0x0801FFFFu;
    case 5:
        return 0x0803FFFFu;
    case 6:
        return 0x0805FFFFu;
    case 7:
        return 0x0807FFFFu;
    default:
        return 0;
    }
}

void FirmwareImage::erase(uint32_t lowest, uint32_t highest)
{
    m_pages.clear();
    m_upper = 0;
    m_lowest = lowest;
    m_highest = highest;
    m_complete = false;
}

bool FirmwareImage::take(const firmware::HexRecord &record, std::string *error)
{
    char text[96];
    if (m_complete) {
        *error = "record after the end-of-file record";
        return false;
    }
    const auto &data = record.data;
    switch (record.recordType) {
    case 0x00: {
        const uint32_t start = m_upper + record.address;
        for (size_t i = 0; i < data.size(); ++i) {
            const uint32_t address = start + static_cast<uint32_t>(i);
            if (m_highest >= m_lowest && (address < m_lowest || address > m_highest)) {
                std::snprintf(text, sizeof text, "address 0x%08X outside the erased flash",
                              static_cast<unsigned>(address));
                *error = text;
                return false;
            }
            auto &page = m_pages[address / kPageBytes];
            if (page.empty())
                page.assign(kPageBytes, -1);
            int16_t &cell = page[address % kPageBytes];
            if (cell >= 0) {
                std::snprintf(text, sizeof text, "address 0x%08X written twice",
                              static_cast<unsigned>(address));
                *error = text;
                return false;
            }
            cell = data[i];
        }
        return true;
    }
    case 0x01:
        if (!data.empty()) {
            *error = "end-of-file record with data";
            return false;
        }
        m_complete = true;
        return true;
    case 0x02:
    case 0x04:
        if (data.size() != 2) {
            *error = "address record without two data bytes";
            return false;
        }
        m_upper = (static_cast<uint32_t>(data[0]) << 8 | data[1])
                  << (record.recordType == 2 ? 4 : 16);
        return true;
    case 0x03:
    case 0x05:
        // Start addresses: the loader jumps to the reset vector anyway.
        return true;
    default:
        std::snprintf(text, sizeof text, "record type %02X unknown", record.recordType);
        *error = text;
        return false;
    }
}

uint32_t FirmwareImage::baseAddress() const
{
    for (const auto &[page, cells] : m_pages) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] >= 0)
                return page * kPageBytes + static_cast<uint32_t>(i);
        }
    }
    return 0;
}

std::vector<uint8_t> FirmwareImage::bytes() const
{
    std::vector<uint8_t> out;
    if (m_pages.empty())
        return out;
    const uint32_t base = baseAddress();
    uint32_t end = base; // one past the highest programmed byte
    for (const auto &[page, cells] : m_pages) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] >= 0)
                end = page * kPageBytes + static_cast<uint32_t>(i) + 1;
        }
    }
    out.assign(end - base, 0xFF);
    for (const auto &[page, cells] : m_pages) {
        for (size_t i = 0; i < cells.size(); ++i) {
            const uint32_t address = page * kPageBytes + static_cast<uint32_t>(i);
            if (cells[i] >= 0)
                out[address - base] = static_cast<uint8_t>(cells[i]);
        }
    }
    return out;
}

} // namespace qmx::sim
