#include "cp932.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace qmx {
namespace {

// glibc's "SHIFT_JIS" lacks the vendor extensions (～, ①, 髙) that Japanese Windows text uses.
constexpr const char *kCp932 = "CP932";

class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts `in`; on an unconvertible sequence calls skip(in, pos) -> bytes to skip and
    // appends `replacement`.
    template <typename Skip>
    std::string run(std::string_view in, std::string_view replacement, bool *lossy, Skip skip)
    {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 8);
        size_t pos = 0;
        bool replaced = false;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        while (pos < in.size()) {
            char buffer[1024];
            char *src = const_cast<char *>(in.data() + pos);
            size_t srcLeft = in.size() - pos;
            char *dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            pos = static_cast<size_t>(src - in.data());
            if (rc == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL (a sequence cut off at the end): replace and go on.
                replaced = true;
                out.append(replacement);
                pos += skip(in, pos);
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        if (lossy)
            *lossy = replaced;
        return out;
    }

private:
    iconv_t m_cd;
};

size_t utf8SequenceLength(std::string_view in, size_t pos)
{
    const auto lead = static_cast<unsigned char>(in[pos]);
    size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    // Never skip past a byte that is not a continuation byte: it starts the next character.
    size_t n = 1;
    while (n < length && pos + n < in.size() &&
           (static_cast<unsigned char>(in[pos + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

} // namespace

std::string cp932ToUtf8(std::string_view bytes, bool *lossy)
{
    Converter converter("UTF-8", kCp932);
    return converter.run(bytes, "\xEF\xBF\xBD", lossy,
                         [](std::string_view, size_t) -> size_t { return 1; });
}

std::string utf8ToCp932(std::string_view text, bool *lossy)
{
    Converter converter(kCp932, "UTF-8");
    return converter.run(text, "?", lossy, utf8SequenceLength);
}

bool isValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, minimum = 0x80, code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace qmx
