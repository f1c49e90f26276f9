#include "cVidevodar.h"

#include "cFirewall.h"

#include "zBoot.h"
#include "zErrCodeManager.h"
#include "zZoza.h"

#include <atomic>

namespace {

std::atomic<bool> gStarted{false};

zBoot gVidevodarBoot(cVidevodar::boot_Startup, cVidevodar::boot_Shutdown, cVidevodar::kCode);

} // namespace

void cVidevodar::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    cFirewall::Startup();
    zErrCodeManager::RegisterCodeRange(kFirstError, kLastError, "videvodar errors");
    gStarted = true;
}

void cVidevodar::boot_Shutdown() {
    cFirewall::Shutdown();
    gStarted = false;
}

void cVidevodar::boot_Module() {}

bool cVidevodar::IsStarted() {
    return gStarted.load();
}
