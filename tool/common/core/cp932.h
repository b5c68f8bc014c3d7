#pragma once

#include <string>
#include <string_view>

namespace qmx {

/// Inside the program every text is UTF-8; files, settings and board bytes are code page 932.
/// These two functions are the only crossing points.

/// Converts code page 932 bytes to UTF-8. A byte sequence that is not valid code page 932
/// becomes U+FFFD and conversion goes on with the next byte, so nothing after it is lost.
/// When `lossy` is given it is set to whether any replacement happened.
std::string cp932ToUtf8(std::string_view bytes, bool *lossy = nullptr);

/// Converts UTF-8 to code page 932. A character that code page 932 cannot hold (or an invalid
/// UTF-8 sequence) becomes '?' and conversion goes on; `lossy` reports whether that happened.
std::string utf8ToCp932(std::string_view text, bool *lossy = nullptr);

/// Whether `bytes` are strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
/// Text files written on Linux are UTF-8 without a byte-order mark; code page 932 text with
/// Japanese in it almost never passes this test.
bool isValidUtf8(std::string_view bytes);

} // namespace qmx
