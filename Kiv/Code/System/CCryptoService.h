#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The library's attachment to the cryptographic service that computes its
// digests. The service reports 32-bit codes; the negative ones become
// library results through MapError.
class CCryptoService : public CObject {
public:
    // Codes of the service itself and of its provider (before mapping).
    static constexpr uint32_t kServiceErrorBase = 0x80010000;  // maps to -17196
    static constexpr uint32_t kProviderErrorBase = 0x80010800; // maps to -19244
    static constexpr uint32_t kErrorInitialisation = kServiceErrorBase + 1;
    static constexpr uint32_t kErrorProviderInternal = kProviderErrorBase + 1;
    static constexpr uint32_t kErrorUnsupportedAlgorithm = kProviderErrorBase + 2;
    static constexpr uint32_t kErrorContextFinished = kProviderErrorBase + 3;

    CCryptoService();
    // Detaches when attached.
    ~CCryptoService() override;

    CCryptoService(const CCryptoService&) = delete;
    CCryptoService& operator=(const CCryptoService&) = delete;

    // Attaches to the provider (initialising the service once per process);
    // 0 when already attached, else 0 or the mapped error of the failing step.
    int Initialize();
    // Initialize, then the module handle (non-zero) in handle.
    int GetProvider(long* handle);

    bool IsAttached() const { return module != 0; }

    // A service code as a library result: codes from 0 up pass unchanged, a
    // negative code e becomes -e - 0x7FFF432C in 32-bit arithmetic.
    static int MapError(uint32_t code);

private:
    int64_t module = 0;
};

} // namespace Orvelle::Kiv
