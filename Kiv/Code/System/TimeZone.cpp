#include "TimeZone.h"

#include <ctime>

namespace Orvelle::Kiv {

int TimeZone::GetUtcOffset() {
    const time_t epoch = 0;
    struct tm local {};
    if (localtime_r(&epoch, &local) == nullptr) return 0;
    return static_cast<int>(local.tm_gmtoff);
}

} // namespace Orvelle::Kiv
