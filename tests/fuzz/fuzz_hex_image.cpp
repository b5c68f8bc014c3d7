// A firmware image on any bytes: the check of the whole image (an image it passes has a sector
// to erase that covers every byte written, and ends its sending at its end-of-file record), the
// image cut into the lines that go to the loader (together they are the image, byte for byte),
// each line checked as a record (one that passes is exactly the record its fields make), and the
// address shown while it is sent.

#include "fuzz_check.h"

#include "hex_record.h"
#include "hex_scan.h"
#include "hex_send.h"

#include <string>

namespace {

std::string recordText(const qmx::firmware::HexRecord &r)
{
    std::string bytes;
    bytes += static_cast<char>(r.byteCount);
    bytes += static_cast<char>(r.address >> 8);
    bytes += static_cast<char>(r.address & 0xFF);
    bytes += static_cast<char>(r.recordType);
    for (uint8_t b : r.data)
        bytes += static_cast<char>(b);
    unsigned sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    bytes += static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = ":";
    for (char c : bytes) {
        text += kHex[static_cast<unsigned char>(c) >> 4];
        text += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return text;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qmx::firmware;
    const std::string_view image = qmx::fuzz::asText(data, size);

    const HexImageCheck check = checkHexImage(image);
    if (check.ok) {
        FUZZ_CHECK(check.lastSector >= 2 && check.lastSector <= 7);
        FUZZ_CHECK(check.highestAddress >= kApplicationStart && check.highestAddress <= kFlashEnd);
        FUZZ_CHECK(check.lastSector >= eraseSectorFor(check.highestAddress));
        FUZZ_CHECK(check.records >= 2);
        FUZZ_CHECK(check.sendEnd > 0 && check.sendEnd <= image.size());
    } else {
        FUZZ_CHECK(check.line >= 1 && !check.reason.empty() && check.lastSector == 0);
    }
    const size_t sendEnd = check.ok ? check.sendEnd : image.size();

    std::string rebuilt;
    RecordAddress address;
    size_t from = 0;
    while (const auto line = nextHexLine(image, from)) {
        FUZZ_CHECK(line->next > from);
        FUZZ_CHECK(line->text.find_first_of("\r\n") == std::string_view::npos);
        rebuilt += line->text;
        rebuilt += image.substr(line->end, line->next - line->end);
        from = line->next;

        const HexRecord record = parseHexRecord(line->text);
        if (record.ok) {
            FUZZ_CHECK(record.error.empty());
            FUZZ_CHECK(record.data.size() == static_cast<size_t>(record.byteCount));
            FUZZ_CHECK(recordText(record) == upper(line->text));
        } else {
            FUZZ_CHECK(!record.error.empty());
        }
        address.take(line->text);
        if (line->next >= sendEnd)
            break;
    }
    if (check.ok)
        FUZZ_CHECK(from == sendEnd);
    if (from >= image.size())
        FUZZ_CHECK(rebuilt == image);
    else
        FUZZ_CHECK(rebuilt == image.substr(0, from));
    return 0;
}
