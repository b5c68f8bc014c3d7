#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qmx {

/// The largest file the tool reads. A full table is under 100 KB and the settings file a few
/// hundred bytes, so anything near this size is not one of them and is refused unread.
inline constexpr std::uintmax_t kMaxReadBytes = 16u * 1024u * 1024u;

/// A regular file opened for reading. A pipe, device or directory is refused from its status
/// alone, before it is opened, so nothing can block or have side effects (opening a serial
/// device raises its control lines); a file larger than `maxBytes` is refused without being
/// read.
class InputFile
{
public:
    enum class Status {
        Open,
        Missing,    ///< the path does not exist
        CannotOpen, ///< it exists but cannot be opened (no permission, bad folder, ...)
        Refused,    ///< opened, or looked at, but not a file to read: too large or not regular
    };

    explicit InputFile(const std::string &path, std::uintmax_t maxBytes = kMaxReadBytes);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    /// After a failed read: CannotOpen for a read error, Refused when the file grew too large.
    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    /// Why the file is not open, or why the last read failed; names the path.
    const std::string &error() const { return m_error; }

    /// Reads up to and including the next LF, but at most `limit` bytes. False on a read error.
    bool readLine(size_t limit, std::string *line);
    /// Appends everything not read yet. False on a read error or when the file has grown past
    /// the limit since it was opened.
    bool readRest(std::string *bytes);

private:
    bool fill(size_t atMost);

    std::string m_path;
    std::uintmax_t m_maxBytes;
    int m_fd = -1;
    Status m_status = Status::CannotOpen;
    std::string m_error;
    std::string m_pending; // read from the file but not handed out yet
    std::uintmax_t m_readSoFar = 0;
    bool m_atEnd = false;
};

/// Reads a whole file through `InputFile`. Returns false with a reason naming the path when it
/// cannot be opened, is refused or cannot be read; `missing` is set when it does not exist.
bool readFileBytes(const std::string &path, std::string *bytes, std::string *error,
                   bool *missing = nullptr);

/// Replaces the file's contents without ever leaving it half-written where that can be
/// avoided: the bytes go to a new file in the same folder, which is flushed to disk and then
/// renamed over the target. On failure the target keeps what it held, the temporary file is
/// removed, and the reason names the path.
///
/// - A symbolic link is followed: its final target is replaced and the link stays a link.
/// - An existing target keeps its permission bits, and its owner and group as far as the
///   process may set them.
/// - A target without any write permission bit, or one the process may not write, is refused
///   and left untouched; so is anything that is not a regular file.
/// - When the folder takes no new file (or the target cannot be renamed over, as a file
///   mounted on its own cannot) but the target itself is writable, the bytes are written into
///   the target in place; if that fails part way, its previous contents are written back.
bool replaceFileContents(const std::string &path, std::string_view bytes, std::string *error);

} // namespace qmx
