#include "system/SysInfo.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace hsys {

int ProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

int flag_bit(const char* word, size_t length) {
    struct Name {
        const char* text;
        int bit;
    };
    static const Name names[] = {{"mmx", kCpuMMX}, {"sse", kCpuSSE}, {"sse2", kCpuSSE2}};
    for (const Name& n : names)
        if (std::strlen(n.text) == length && std::memcmp(n.text, word, length) == 0) return n.bit;
    return 0;
}

} // namespace

int ParseCpuFeatures(const char* text, size_t length) {
    if (!text) return 0;
    size_t pos = 0;
    while (pos < length) {
        size_t end = pos;
        while (end < length && text[end] != '\n')
            ++end;
        // "flags<blanks>: word word ..."
        size_t key = pos;
        while (key < end && !is_blank(text[key]) && text[key] != ':')
            ++key;
        if (key - pos == 5 && std::memcmp(text + pos, "flags", 5) == 0) {
            size_t colon = key;
            while (colon < end && is_blank(text[colon]))
                ++colon;
            if (colon < end && text[colon] == ':') {
                int bits = 0;
                size_t w = colon + 1;
                while (w < end) {
                    while (w < end && is_blank(text[w]))
                        ++w;
                    size_t we = w;
                    while (we < end && !is_blank(text[we]))
                        ++we;
                    if (we > w) bits |= flag_bit(text + w, we - w);
                    w = we;
                }
                return bits;
            }
        }
        pos = end + 1;
    }
    return 0;
}

int CpuFeatures() {
    FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (!f) return 0;
    std::string text;
    char chunk[4096];
    size_t got;
    // The first processor's block is enough; stop once a flags line is in.
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        text.append(chunk, got);
        size_t flags = text.find("\nflags");
        if (flags != std::string::npos && text.find('\n', flags + 1) != std::string::npos) break;
        if (text.size() > (1u << 20)) break;
    }
    std::fclose(f);
    return ParseCpuFeatures(text.data(), text.size());
}

} // namespace hsys
