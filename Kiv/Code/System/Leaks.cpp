#include "Leaks.h"

#include "CLeaks.h"

namespace Orvelle::Kiv {

namespace {

// How many leaked objects are logged one by one.
constexpr int kDetails = 128;

} // namespace

void Leaks::Mark(int mode, uint32_t type) {
    if (CLeaks::instance != nullptr) CLeaks::instance->Begin(mode, type);
}

int Leaks::ShowLeaksSinceMark() {
    return CLeaks::instance != nullptr ? CLeaks::instance->End(kDetails) : 0;
}

} // namespace Orvelle::Kiv
