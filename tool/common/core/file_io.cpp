#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmx {
namespace {

std::string failure(const std::string &what, const std::string &path, const std::string &reason)
{
    return what + " " + path + ": " + reason;
}

void setError(std::string *error, const std::string &what, const std::string &path, int code)
{
    if (error)
        *error = failure(what, path, std::strerror(code));
}

void setError(std::string *error, const std::string &what, const std::string &path,
              const std::string &reason)
{
    if (error)
        *error = failure(what, path, reason);
}

std::string notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a file";
    return "it is not a regular file";
}

std::string tooLargeReason(std::uintmax_t size, std::uintmax_t limit)
{
    return "the file is too large (" + std::to_string(size) + " bytes; at most " +
           std::to_string(limit) + " are read)";
}

bool writeAllAt(int fd, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += n;
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string parentOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path that is finally written; that path need not
// exist yet (a dangling link makes its target). Renaming over the link itself would turn it
// into a plain file and leave its target as it was.
bool resolveLinks(const std::string &path, std::string *resolved, int *code)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                *resolved = current;
                return true;
            }
            *code = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            *resolved = current;
            return true;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) {
            *code = errno;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        current = !link.empty() && link.front() == '/' ? link : parentOf(current) + "/" + link;
    }
    *code = ELOOP;
    return false;
}

// Best effort: makes the rename itself durable.
void syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes into the existing file itself, for when no temporary file can take the bytes. The
// previous contents are kept in memory first so that a write failing part way (a full disk)
// can put them back instead of leaving a truncated file.
bool writeInPlace(const std::string &target, const std::string &path, std::string_view bytes,
                  std::string *error)
{
    bool canRestore = true;
    int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == EACCES) {
        canRestore = false;
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (fd < 0) {
        setError(error, "cannot write", path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        setError(error, "cannot write", path, errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, "cannot write", path, notRegularReason(st.st_mode));
        ::close(fd);
        return false;
    }

    std::string previous;
    if (canRestore && static_cast<std::uintmax_t>(st.st_size) <= kMaxReadBytes) {
        previous.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < previous.size()) {
            const ssize_t n =
                ::pread(fd, previous.data() + got, previous.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        canRestore = got == previous.size();
    } else {
        canRestore = false;
    }

    bool ok = writeAllAt(fd, bytes, 0) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
              ::fsync(fd) == 0;
    const int code = errno;
    if (!ok && canRestore) {
        if (writeAllAt(fd, previous, 0) &&
            ::ftruncate(fd, static_cast<off_t>(previous.size())) == 0)
            ::fsync(fd);
    }
    if (::close(fd) != 0 && ok) {
        setError(error, "cannot write", path, errno);
        return false;
    }
    if (!ok)
        setError(error, "cannot write", path, code);
    return ok;
}

} // namespace

InputFile::InputFile(const std::string &path, std::uintmax_t maxBytes)
    : m_path(path), m_maxBytes(maxBytes)
{
    // Looked at before opening: opening a pipe waits for a writer, and opening a device may
    // act on it.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        m_status = errno == ENOENT ? Status::Missing : Status::CannotOpen;
        m_error = failure("cannot open", path, std::strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_status = Status::Refused;
        m_error = failure("cannot read", path, notRegularReason(st.st_mode));
        return;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        m_status = Status::Refused;
        m_error = failure("cannot read", path,
                          tooLargeReason(static_cast<std::uintmax_t>(st.st_size), maxBytes));
        return;
    }
    // The path may have been swapped for a pipe since: O_NONBLOCK keeps the open from waiting.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        m_status = errno == ENOENT ? Status::Missing : Status::CannotOpen;
        m_error = failure("cannot open", path, std::strerror(errno));
        return;
    }
    if (::fstat(m_fd, &st) != 0) {
        m_error = failure("cannot open", path, std::strerror(errno));
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_status = Status::Refused;
        m_error = failure("cannot read", path, notRegularReason(st.st_mode));
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_status = Status::Open;
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Reads about `atMost` more bytes into the pending buffer; sets m_atEnd at the end of the file.
bool InputFile::fill(size_t atMost)
{
    char buffer[65536];
    const size_t want = std::min(atMost, sizeof buffer);
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_status = Status::CannotOpen;
            m_error = failure("cannot read", m_path, std::strerror(errno));
            return false;
        }
        if (n == 0) {
            m_atEnd = true;
            return true;
        }
        m_readSoFar += static_cast<std::uintmax_t>(n);
        if (m_readSoFar > m_maxBytes) {
            m_status = Status::Refused;
            m_error = failure("cannot read", m_path, tooLargeReason(m_readSoFar, m_maxBytes));
            return false;
        }
        m_pending.append(buffer, static_cast<size_t>(n));
        return true;
    }
}

bool InputFile::readLine(size_t limit, std::string *line)
{
    if (!isOpen())
        return false;
    size_t lf = m_pending.find('\n');
    while (lf == std::string::npos && m_pending.size() < limit && !m_atEnd) {
        if (!fill(limit - m_pending.size()))
            return false;
        lf = m_pending.find('\n');
    }
    const size_t take = std::min(limit, lf == std::string::npos ? m_pending.size() : lf + 1);
    line->assign(m_pending, 0, take);
    m_pending.erase(0, take);
    return true;
}

bool InputFile::readRest(std::string *bytes)
{
    if (!isOpen())
        return false;
    while (!m_atEnd)
        if (!fill(65536))
            return false;
    bytes->append(m_pending);
    m_pending.clear();
    return true;
}

bool readFileBytes(const std::string &path, std::string *bytes, std::string *error, bool *missing)
{
    InputFile file(path);
    if (missing)
        *missing = file.status() == InputFile::Status::Missing;
    std::string out;
    if (!file.readRest(&out)) {
        if (error)
            *error = file.error();
        return false;
    }
    *bytes = std::move(out);
    return true;
}

bool replaceFileContents(const std::string &path, std::string_view bytes, std::string *error)
{
    std::string target;
    int code = 0;
    if (!resolveLinks(path, &target, &code)) {
        setError(error, "cannot write", path, code);
        return false;
    }

    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        setError(error, "cannot write", path, errno);
        return false;
    }
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            setError(error, "cannot write", path, notRegularReason(existing.st_mode));
            return false;
        }
        // Decided by the mode bits, not only by access(): the super-user may write anything,
        // yet a file marked read-only is not to be replaced behind the user's back. The
        // access check covers a file that belongs to someone else, which a rename would
        // otherwise replace anyway.
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            setError(error, "cannot write", path, "the file is read-only");
            return false;
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EROFS)) {
            setError(error, "cannot write", path, errno);
            return false;
        }
    }

    const std::string folder = parentOf(target);
    // Named after the target so that one left by a crash can be recognised, but kept well
    // short of the longest file name.
    const std::string stem = folder + "/." + nameOf(target).substr(0, 200);
    std::random_device seed;
    std::mt19937 random(seed());
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        temporary = stem + suffix;
        // 0666 before the umask, as a plain create would give.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        code = errno;
        if (exists && (code == EACCES || code == EPERM))
            return writeInPlace(target, path, bytes, error);
        setError(error, "cannot write", path, code);
        return false;
    }

    if (exists) {
        // Owner first: a change of owner may clear set-id bits that fchmod then puts back.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Only the super-user may give a file away: EPERM leaves it ours, as a plain
            // overwrite by another user would have too.
        }
        ::fchmod(fd, existing.st_mode & 07777);
    }

    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
        ::unlink(temporary.c_str());
        // A file mounted on its own (a container's bind mount) cannot be renamed over.
        if (exists && (code == EBUSY || code == EXDEV))
            return writeInPlace(target, path, bytes, error);
        setError(error, "cannot write", path, code);
        return false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        setError(error, "cannot write", path, code);
        return false;
    }
    syncFolder(folder);
    return true;
}

} // namespace qmx
