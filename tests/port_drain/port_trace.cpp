// Records what a program does to its terminal devices, one line per call, in the file that
// QMX_PORT_TRACE names: "write /dev/pts/3 4B5A4E3A6F66660D0A", "tcdrain /dev/pts/3",
// "tcsetattr /dev/pts/3", "tcflush /dev/pts/3 0", "close /dev/pts/3". The calls are passed on
// unchanged. Linked into a test, or preloaded into a program the test starts, it stands between
// the serial port code (ours and the port library's) and the C library: a pseudo-terminal keeps
// no output queue, so only the order of the calls shows whether written bytes were drained.

#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using WriteFn = ssize_t (*)(int, const void *, size_t);
using CloseFn = int (*)(int);
using DrainFn = int (*)(int);
using SetAttrFn = int (*)(int, int, const struct termios *);
using FlushFn = int (*)(int, int);

WriteFn realWrite()
{
    static const WriteFn fn = next<WriteFn>("write");
    return fn;
}

std::mutex &traceMutex()
{
    static std::mutex m;
    return m;
}

// The terminal's name, empty for anything that is no terminal (and for the trace file).
std::string terminalName(int fd)
{
    if (fd < 0 || !::isatty(fd))
        return {};
    char name[256];
    if (::ttyname_r(fd, name, sizeof name) != 0)
        return {};
    return name;
}

void record(const char *what, int fd, const std::string &tail = {})
{
    const char *path = std::getenv("QMX_PORT_TRACE");
    if (!path || !*path)
        return;
    const std::string name = terminalName(fd);
    if (name.empty())
        return;
    const std::string line =
        std::string(what) + " " + name + (tail.empty() ? "" : " " + tail) + "\n";
    const int saved = errno;
    const std::lock_guard<std::mutex> lock(traceMutex());
    const int out = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out >= 0) {
        realWrite()(out, line.data(), line.size());
        next<CloseFn>("close")(out);
    }
    errno = saved;
}

std::string hex(const void *data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *data, size_t size)
{
    const ssize_t written = realWrite()(fd, data, size);
    if (written > 0)
        record("write", fd, hex(data, static_cast<size_t>(written)));
    return written;
}

int close(int fd)
{
    static const CloseFn fn = next<CloseFn>("close");
    record("close", fd);
    return fn(fd);
}

int tcdrain(int fd)
{
    static const DrainFn fn = next<DrainFn>("tcdrain");
    record("tcdrain", fd);
    return fn(fd);
}

int tcsetattr(int fd, int when, const struct termios *settings)
{
    static const SetAttrFn fn = next<SetAttrFn>("tcsetattr");
    record("tcsetattr", fd);
    return fn(fd, when, settings);
}

int tcflush(int fd, int queue)
{
    static const FlushFn fn = next<FlushFn>("tcflush");
    record("tcflush", fd, std::to_string(queue));
    return fn(fd, queue);
}

} // extern "C"
