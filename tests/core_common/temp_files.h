#pragma once

// Scratch files for the tests of the file readers and writers.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace qmx::test {

/// A fresh folder, removed with everything in it (write permission restored first).
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qmx-core-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_path, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::filesystem::path path() const { return m_path; }
    std::string file(const char *name) const { return (m_path / name).string(); }
    size_t entryCount() const { return entryCount(m_path); }
    static size_t entryCount(const std::filesystem::path &folder)
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                 std::filesystem::directory_iterator()));
    }

private:
    std::filesystem::path m_path;
};

inline std::string readAll(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeAll(const std::filesystem::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

/// A file of `size` bytes that begins with `head` and takes no disk space for the rest.
inline void makeSparseFile(const std::filesystem::path &p, off_t size, const std::string &head)
{
    writeAll(p, head);
    if (::truncate(p.c_str(), size) != 0)
        throw std::runtime_error("truncate failed");
}

/// Releases whoever blocks opening the named pipe for reading: it keeps trying to open the
/// pipe's write end without blocking, which succeeds only while a reader waits in open(), and
/// closes it again at once, so that reader sees an empty file instead of hanging the test.
/// `stop()` says whether that was ever needed.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(std::string path) : m_path(std::move(path)), m_thread([this] { run(); })
    {
    }
    ~FifoWatchdog() { stop(); }
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

    bool stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    void run()
    {
        while (!m_stop) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_released = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread; // last, so that it starts after the members it uses
};

} // namespace qmx::test
