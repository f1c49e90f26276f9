// Reading numbers out of texts the way "%d" and "%d,%d,..." read them, without
// the undefined behaviour of sscanf on numbers out of range: values saturate.
#pragma once

#include <climits>

namespace zTextScan {

// Leading white space, an optional sign, then decimal digits. Saturates at the
// int range. `digits` receives the count of digits read. False, with `p`
// unmoved, when no digit follows.
inline bool Int(const char*& p, long long& value, int* digits = nullptr) {
    const char* s = p;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    long long v = 0;
    int count = 0;
    for (; *s >= '0' && *s <= '9'; ++s, ++count)
        if (v <= INT_MAX) v = v * 10 + (*s - '0');
    if (v > INT_MAX)
        v = negative ? static_cast<long long>(INT_MIN) : INT_MAX;
    else if (negative)
        v = -v;
    value = v;
    if (digits) *digits = count;
    p = s;
    return true;
}

// Up to `max` integers separated by single commas, as "%d,%d,..." reads them;
// answers how many were read.
inline int IntList(const char* text, int* out, int max) {
    if (!text) return 0;
    const char* p = text;
    int n = 0;
    while (n < max) {
        if (n > 0) {
            if (*p != ',') break;
            ++p;
        }
        long long v;
        if (!Int(p, v)) break;
        out[n++] = static_cast<int>(v);
    }
    return n;
}

} // namespace zTextScan
