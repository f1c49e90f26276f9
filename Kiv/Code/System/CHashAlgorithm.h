#pragma once

#include "CCryptoTransform.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CCryptoService;

// A digest of the cryptographic service as a transform: one-shot through
// ComputeHash, or incremental through TransformBlock and TransformFinalBlock.
// One object computes one incremental digest: its context is made once and
// never started again.
class CHashAlgorithm : public CCryptoTransform {
public:
    // The service's algorithm identifiers this library knows.
    static constexpr unsigned kAlgorithmMD5 = 7;

    // Holds the service with a reference (it may be null only when no digest is asked for).
    CHashAlgorithm(CCryptoService* service, unsigned algorithm);
    ~CHashAlgorithm() override;

    unsigned GetAlgorithm() const { return algorithm; }
    int64_t GetContext() const { return context; }

    int GetInputBlockSize() override { return 1; }
    // Bytes of the digest.
    int GetOutputBlockSize() override { return GetHashSize() / 8; }
    // Adds the bytes to the running digest; out is not used.
    int TransformBlock(const unsigned char* data, int length, unsigned char* out, int outLength) override;
    // Finishes the running digest into a new hash and copies as much of it as
    // fits into out; returns the digest length.
    int TransformFinalBlock(unsigned char* out, int outLength) override;
    // Bits of the digest.
    virtual int GetHashSize() = 0;
    // Attaches the service and makes the digest context; 0 when it exists.
    virtual int Initialize();
    // The last digest with a reference for the caller; null before any.
    virtual CByteArray* GetHash();
    // The digest of the bytes in one go, kept as the hash; as much of it as
    // fits is copied into out. Returns the digest length.
    virtual int ComputeHash(const unsigned char* data, int length, unsigned char* out, int outLength);

private:
    // Replaces the hash by the digest bytes and copies them out.
    int KeepHash(const unsigned char* digest, unsigned length, unsigned char* out, int outLength);

    CCryptoService* service;
    unsigned algorithm;
    CByteArray* hash = nullptr;
    int64_t context = 0;
    bool finished = false;
};

} // namespace Orvelle::Kiv
