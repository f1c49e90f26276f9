#include "zIDGenerator.h"
#include "zTrace.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "zString.h"

std::atomic<unsigned int> zIDGenerator::fCurrentID{0};

unsigned int zIDGenerator::Generate(char) {
    unsigned int id = fCurrentID.fetch_add(1) + 1;
    if (id >= 0xFFFFFFFEu) {
        zTrace::Default()->TraceNote("zIDGenerator: Please contact quor tech support error: id overflow\n");
        exit(1);
    }
    return id;
}

namespace {

bool FillRandom(unsigned char* bytes, size_t length) {
    size_t got = 0;
    while (got < length) {
        ssize_t n = getrandom(bytes + got, length - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (got == length) return true;
    // Kernels without getrandom: read the device directly.
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    got = 0;
    while (got < length) {
        ssize_t n = read(fd, bytes + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == length;
}

} // namespace

const char* zIDGenerator::GenerateUUID(zString& out) {
    unsigned char b[16];
    if (!FillRandom(b, sizeof b)) {
        // No system entropy at all (a broken sandbox): still hand out a
        // distinct id, drawn from the clock, the process and a fresh id.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::seed_seq seed{static_cast<unsigned>(now.tv_sec), static_cast<unsigned>(now.tv_nsec),
                           static_cast<unsigned>(getpid()), Generate('u')};
        std::mt19937 mix(seed);
        for (unsigned char& byte : b)
            byte = static_cast<unsigned char>(mix());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4: random
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    char text[37];
    snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
             b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    out = text;
    return out.Str();
}

extern "C" unsigned int GetIDFromZGenerator() {
    return zIDGenerator::Generate(0);
}
