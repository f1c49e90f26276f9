#pragma once

#include <cstdint>

// SHA-1 message digest with the interface of RFC 3174, over a caller-owned context.
enum {
    shaSuccess = 0,
    shaNull = 1,       // null argument, or a message longer than 2^64 - 1 bits
    shaStateError = 3, // input after the result was taken
};

enum { SHA1HashSize = 20 };

extern "C" {

typedef struct SHA1Context {
    uint32_t Intermediate_Hash[SHA1HashSize / 4];
    uint32_t Length_Low; // message length in bits
    uint32_t Length_High;
    int_least16_t Message_Block_Index;
    uint8_t Message_Block[64];
    int Computed;  // the digest has been produced
    int Corrupted; // result code kept after an error
} SHA1Context;

int SHA1Reset(SHA1Context* context);
int SHA1Input(SHA1Context* context, const uint8_t* bytes, unsigned length);
int SHA1Result(SHA1Context* context, uint8_t digest[SHA1HashSize]);
}
