#pragma once

#include "CHashAlgorithm.h"

namespace Orvelle::Kiv {

class CByteArray;

// MD5 digests over the cryptographic service.
class CMD5 : public CHashAlgorithm {
public:
    explicit CMD5(CCryptoService* service) : CHashAlgorithm(service, kAlgorithmMD5) {}

    int GetHashSize() override { return 128; }

    // The digest of a file's bytes in a new 16-byte array (one reference, the
    // caller's). RESULT_ARGUMENT_NULL for no path; the first failure of the
    // open, a read or the digest otherwise, and out is then not set.
    static int CreateHashFromFilename(const char* path, CByteArray*& out);
};

} // namespace Orvelle::Kiv
