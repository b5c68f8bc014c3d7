#pragma once

#include <string>
#include <string_view>

namespace qmx {

/// Reads a whole file. Returns false with a reason naming the path when it cannot be opened or
/// read (a directory included); `missing` is set when the file does not exist.
bool readFileBytes(const std::string &path, std::string *bytes, std::string *error,
                   bool *missing = nullptr);

/// Replaces the file's contents without ever leaving it half-written: the bytes go to a new file
/// in the same folder, which is flushed to disk and then renamed over the target. On failure the
/// target keeps what it held, the temporary file is removed, and the reason names the path.
/// An existing target keeps its permission bits; a symbolic link is followed, not replaced.
bool replaceFileContents(const std::string &path, std::string_view bytes, std::string *error);

} // namespace qmx
