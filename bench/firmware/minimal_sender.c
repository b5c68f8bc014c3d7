/* The plainest firmware sender there is, the baseline of the firmware benchmark: the loader's
 * handshake, then the whole image handed to the socket as fast as the kernel takes it, while the
 * "." acknowledgements are counted. No check, no log, no window.
 *
 *   minimal_sender PORT SECTOR IMAGE [--cancel-after N]
 *
 * The board is 127.0.0.1:PORT. SECTOR is the last sector to erase. The image's lines go out as
 * they stand (CR LF ends each record). It stops writing at the first reply line that contains
 * "error", or once N records are acknowledged (--cancel-after), and then waits until the board
 * has answered every record it received. Prints, one per line:
 *   seconds S        from the first record written to the last acknowledgement
 *   records R        records in the image
 *   sent R           records handed to the socket
 *   acknowledged A   records acknowledged
 *   stopped A        acknowledgements counted when the sending stopped (error or cancel)
 * Exit status 0 when every record was acknowledged, 1 otherwise, 2 on a usage or I/O error. */

#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static char g_reply[1 << 16];
static size_t g_replyLength;

static int connectBoard(int port)
{
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in address;
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons((unsigned short)port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, (struct sockaddr *)&address, sizeof address) == 0)
            return fd;
        close(fd);
        const struct timespec pause = {0, 10000000};
        nanosleep(&pause, NULL);
    }
    return -1;
}

static int writeAll(int fd, const char *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        bytes += n;
        size -= (size_t)n;
    }
    return 0;
}

/* Reads until a line containing `text` arrives; 0 when it did, -1 when the connection ended. */
static int waitFor(int fd, const char *text)
{
    for (;;) {
        g_reply[g_replyLength] = '\0';
        char *end;
        while ((end = strstr(g_reply, "\r\n")) != NULL) {
            *end = '\0';
            const int found = strstr(g_reply, text) != NULL;
            g_replyLength -= (size_t)(end + 2 - g_reply);
            memmove(g_reply, end + 2, g_replyLength + 1);
            if (found)
                return 0;
        }
        const ssize_t n = read(fd, g_reply + g_replyLength, sizeof g_reply - 1 - g_replyLength);
        if (n <= 0)
            return -1;
        g_replyLength += (size_t)n;
    }
}

static int say(int fd, const char *command, const char *answer)
{
    char line[256];
    snprintf(line, sizeof line, "%s\r\n", command);
    if (writeAll(fd, line, strlen(line)) != 0)
        return -1;
    return answer ? waitFor(fd, answer) : 0;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 6) {
        fprintf(stderr, "usage: minimal_sender PORT SECTOR IMAGE [--cancel-after N]\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    const int sector = atoi(argv[2]);
    const long cancelAfter = argc == 6 ? atol(argv[5]) : -1;

    FILE *file = fopen(argv[3], "rb");
    if (!file) {
        perror(argv[3]);
        return 2;
    }
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    char *image = malloc((size_t)size + 1);
    if (!image || fread(image, 1, (size_t)size, file) != (size_t)size) {
        fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    fclose(file);
    image[size] = '\0';
    long records = 0;
    for (long i = 0; i < size; ++i)
        records += image[i] == ':';

    /* The running firmware hands over to its loader, which then listens on the same port. */
    int fd = connectBoard(port);
    char command[128];
    snprintf(command, sizeof command, "EtherDownload:127.0.0.1/%d", port);
    if (fd < 0 || say(fd, command, "IP Config Saved") != 0 || say(fd, "Reset", NULL) != 0)
        return 2;
    while (read(fd, g_reply, sizeof g_reply) > 0) {
    }
    close(fd);
    g_replyLength = 0;
    fd = connectBoard(port);
    snprintf(command, sizeof command, "%d:Last Sector to Erase", sector);
    char erased[64];
    snprintf(erased, sizeof erased, "FLASH Sector:%d ... Erased", sector);
    if (fd < 0 || say(fd, "Ver", "Loader") != 0 || say(fd, command, erased) != 0 ||
        say(fd, "Download Ready ?", "Please send [.hex] file") != 0)
        return 2;

    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const double start = now();
    double end = start;
    long written = 0; /* bytes of the image handed to the socket */
    long sent = 0;
    long acknowledged = 0;
    long stopped = -1;
    long errors = 0;
    int stop = 0;
    for (;;) {
        if (!stop && cancelAfter >= 0 && acknowledged >= cancelAfter) {
            stop = 1;
            stopped = acknowledged;
        }
        /* A stop ends the writing at the end of the record under way: every record that went
         * out is then answered, with "." or an error. */
        long limit = size;
        if (stop) {
            limit = written;
            while (limit > 0 && limit < size && image[limit - 1] != '\n')
                ++limit;
        }
        struct pollfd p = {fd, POLLIN | (written < limit ? POLLOUT : 0), 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        if (p.revents & POLLOUT) {
            const ssize_t n = write(fd, image + written, (size_t)(limit - written));
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i)
                    sent += image[written + i] == ':';
                written += n;
            }
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(fd, g_reply + g_replyLength, sizeof g_reply - 1 - g_replyLength);
            if (n <= 0)
                break;
            g_replyLength += (size_t)n;
            g_reply[g_replyLength] = '\0';
            char *line = g_reply;
            char *lineEnd;
            while ((lineEnd = strstr(line, "\r\n")) != NULL) {
                *lineEnd = '\0';
                if (strcmp(line, ".") == 0) {
                    ++acknowledged;
                } else if (strstr(line, "error") != NULL) {
                    ++errors;
                    if (!stop) {
                        stop = 1;
                        stopped = acknowledged;
                    }
                }
                line = lineEnd + 2;
            }
            g_replyLength -= (size_t)(line - g_reply);
            memmove(g_reply, line, g_replyLength);
            end = now();
            if (acknowledged + errors >= sent && (stop || acknowledged >= records))
                break;
        }
    }
    say(fd, "Reset", NULL);
    close(fd);
    printf("seconds %.6f\nrecords %ld\nsent %ld\nacknowledged %ld\nstopped %ld\n", end - start,
           records, sent, acknowledged, stopped);
    free(image);
    return acknowledged == records ? 0 : 1;
}
