#include "_Guid.h"

#include "CString.h"
#include "Result.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace Orvelle::Kiv {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One field of width hexadecimal digits after any blanks. A shorter field
// fails: it would shift every later digit into the wrong field.
bool ReadHexField(const char*& p, int width, uint32_t& value) {
    while (*p == ' ')
        ++p;
    value = 0;
    for (int i = 0; i < width; ++i, ++p) {
        if (HexValue(*p) < 0) return false;
        value = value << 4 | static_cast<uint32_t>(HexValue(*p));
    }
    return true;
}

bool FillFromSystem(unsigned char* bytes, size_t length) {
    size_t got = 0;
    while (got < length) {
        const ssize_t n = getrandom(bytes + got, length - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (got == length) return true;
    // A kernel without getrandom: the device itself.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    got = 0;
    while (got < length) {
        const ssize_t n = read(fd, bytes + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == length;
}

// Identifiers name DCP and IMF assets and Matroska tracks across files, so
// they come from the system's entropy, never from the C library's generator
// (whose seeds repeat and whose draws never give 0xFF here).
void FillRandom(unsigned char* bytes, size_t length) {
    if (FillFromSystem(bytes, length)) return;
    // No entropy at all (a broken sandbox): still distinct within the process.
    static std::atomic<unsigned> drawn{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::seed_seq seed{static_cast<unsigned>(now.tv_sec), static_cast<unsigned>(now.tv_nsec),
                       static_cast<unsigned>(getpid()), drawn.fetch_add(1)};
    std::mt19937 mix(seed);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(mix());
}

} // namespace

_Guid::_Guid(const unsigned char* bytes) {
    if (bytes != nullptr) memcpy(this, bytes, sizeof(_Guid));
}

_Guid::_Guid(unsigned int d1, unsigned short d2, unsigned short d3, unsigned char d4_0, unsigned char d4_1,
             unsigned char d4_2, unsigned char d4_3, unsigned char d4_4, unsigned char d4_5,
             unsigned char d4_6, unsigned char d4_7)
    : Data1(d1), Data2(d2), Data3(d3), Data4{d4_0, d4_1, d4_2, d4_3, d4_4, d4_5, d4_6, d4_7} {}

_Guid _Guid::NewGuid() {
    unsigned char bytes[16];
    FillRandom(bytes, sizeof bytes);
    _Guid guid(bytes);
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

void _Guid::NewGuid(_Guid* out) {
    if (out != nullptr) *out = NewGuid();
}

bool _Guid::Equals(_Guid other) const {
    return memcmp(this, &other, sizeof(_Guid)) == 0;
}

int _Guid::Parse(const char* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    char copy[40];
    const size_t length = strnlen(text, sizeof copy);
    if (length >= sizeof copy) return RESULT_ERROR;
    // Punctuation of every text form becomes a blank between digits.
    for (size_t i = 0; i < length; ++i)
        copy[i] = HexValue(text[i]) >= 0 ? text[i] : ' ';
    copy[length] = '\0';

    static const int widths[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
    uint32_t fields[11];
    const char* p = copy;
    for (int i = 0; i < 11; ++i) {
        if (!ReadHexField(p, widths[i], fields[i])) return RESULT_ERROR;
    }
    Data1 = fields[0];
    Data2 = static_cast<uint16_t>(fields[1]);
    Data3 = static_cast<uint16_t>(fields[2]);
    for (int i = 0; i < 8; ++i)
        Data4[i] = static_cast<uint8_t>(fields[3 + i]);
    return RESULT_OK;
}

int _Guid::Parse(CString* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    return Parse(text->GetChars());
}

void _Guid::ToByteArray(unsigned char* out) const {
    if (out != nullptr) memcpy(out, this, sizeof(_Guid));
}

char* _Guid::ToString(char format, char* buffer) const {
    if (buffer == nullptr) return buffer;
    const char* pattern = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
    if (format == 'B')
        pattern = "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";
    else if (format == 'N')
        pattern = "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x";
    else if (format == 'P')
        pattern = "(%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x)";
    snprintf(buffer, MaxStringLength + 1, pattern, Data1, unsigned(Data2), unsigned(Data3),
             unsigned(Data4[0]), unsigned(Data4[1]), unsigned(Data4[2]), unsigned(Data4[3]),
             unsigned(Data4[4]), unsigned(Data4[5]), unsigned(Data4[6]), unsigned(Data4[7]));
    return buffer;
}

} // namespace Orvelle::Kiv
