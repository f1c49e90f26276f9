#include "CCryptoService.h"

#include "Console.h"

#include <openssl/crypto.h>

#include <atomic>
#include <mutex>

namespace Orvelle::Kiv {

namespace {

std::once_flag serviceOnce;
bool serviceReady = false;
std::atomic<int64_t> nextModule{1};

} // namespace

CCryptoService::CCryptoService() : CObject(0) {}

CCryptoService::~CCryptoService() {
    module = 0;
}

int CCryptoService::MapError(uint32_t code) {
    if (static_cast<int32_t>(code) >= 0) return static_cast<int32_t>(code);
    return static_cast<int32_t>(0u - code - 0x7FFF432Cu);
}

int CCryptoService::Initialize() {
    if (module != 0) return 0;
    std::call_once(serviceOnce, [] { serviceReady = OPENSSL_init_crypto(0, nullptr) == 1; });
    if (!serviceReady) {
        Console::SystemLog(1, "CCryptoService::Initialize: the cryptographic library did not start");
        return MapError(kErrorInitialisation);
    }
    module = nextModule.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int CCryptoService::GetProvider(long* handle) {
    const int result = Initialize();
    if (result >= 0 && handle != nullptr) *handle = static_cast<long>(module);
    return result;
}

} // namespace Orvelle::Kiv
