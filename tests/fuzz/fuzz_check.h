#pragma once

// What the fuzz targets share: a check that stops the run with a crash libFuzzer records, and
// the input as text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <iconv.h>

/// Stops with the failed property named when `condition` is false.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace qmx::fuzz {

/// glibc unloads a code conversion module when its last user closes it and loads it again at
/// the next open. The core opens a converter per text it converts, so without a user that stays
/// the targets spend nearly all their time loading modules (a millisecond each under the
/// sanitizers). Holding one converter each way open for the run keeps them loaded.
class KeepConvertersLoaded
{
public:
    KeepConvertersLoaded()
        : m_toUtf8(iconv_open("UTF-8", "CP932")), m_toCp932(iconv_open("CP932", "UTF-8"))
    {
    }
    ~KeepConvertersLoaded()
    {
        for (iconv_t cd : {m_toUtf8, m_toCp932})
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
    }
    KeepConvertersLoaded(const KeepConvertersLoaded &) = delete;
    KeepConvertersLoaded &operator=(const KeepConvertersLoaded &) = delete;

private:
    iconv_t m_toUtf8;
    iconv_t m_toCp932;
};
inline const KeepConvertersLoaded keepConvertersLoaded;

inline std::string_view asText(const uint8_t *data, size_t size)
{
    return {reinterpret_cast<const char *>(data), size};
}

/// Cut points taken from the input itself, so that the fuzzer varies them along with the bytes:
/// successive piece lengths 1..`maxPiece` from a small generator seeded by the input's size
/// and first bytes.
class Pieces
{
public:
    Pieces(std::string_view text, size_t maxPiece) : m_maxPiece(maxPiece)
    {
        m_state = 0x9E3779B97F4A7C15ull ^ text.size();
        for (size_t i = 0; i < text.size() && i < 16; ++i)
            m_state = m_state * 1099511628211ull + static_cast<unsigned char>(text[i]);
    }

    size_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return 1 + static_cast<size_t>(m_state % m_maxPiece);
    }

private:
    uint64_t m_state;
    size_t m_maxPiece;
};

} // namespace qmx::fuzz
