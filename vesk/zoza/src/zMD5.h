#pragma once

#include <cstdint>

// MD5 message digest (RFC 1321) over a caller-owned context.
extern "C" {

typedef struct zMD5Context {
    uint32_t count[2];        // message length in bits, low word first
    uint32_t state[4];        // A, B, C, D
    unsigned char buffer[64]; // unprocessed tail of the message
    unsigned char digest[16]; // filled by zMD5Final
} zMD5Context;

void zMD5Init(zMD5Context* context);
void zMD5Update(zMD5Context* context, const void* bytes, unsigned length);
void zMD5Final(zMD5Context* context);
// 32 lower-case hex digits and a terminator (33 bytes).
void zMD5String(const zMD5Context* context, char* out);
// The digest of length bytes as hex text into out (33 bytes); -22 for a null argument.
int md5_make_hash_return_hex(const void* data, unsigned length, char* out);
}
