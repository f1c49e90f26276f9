#include "roTisk.h"

#include "moPlim.h"
#include "roEventKeys.h"
#include "roPlatform.h"
#include "roRecycleManager.h"
#include "soObjectSettings.h"
#include "soSol.h"
#include "zBoot.h"
#include "zErrCodeManager.h"
#include "zStringID.h"
#include "zZoza.h"

// Registered while the image loads; started by zBoot::Startup.
zBoot g_tiskBoot(roTisk::boot_Startup, roTisk::boot_Shutdown, roTisk::kCode);

void roTisk::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    zBoot::Depends(soSol::kCode, soSol::boot_Module);
    roPlatform::InitializeStatics();
    string_defines();
    zErrCodeManager::RegisterCodeRange(-2000, -999, "tisk errors");
    roRecycleManager::Default();
}

void roTisk::boot_Shutdown() {
    roPlatform::ShutdownStatics();
    roRecycleManager::DeleteDefault();
}

void roTisk::string_defines() {
    zStringID* ids = zStringID::Default();
    for (const ro_event_key_name& key : kRoEventKeyNames)
        ids->Add(static_cast<int>(key.id), key.name, false);
    // The layer object keys that the layer settings read and write.
    soObjectSettings::string_defines();
}

void roTisk::BeginThreadUsage() {
    moPlim::BeginThreadUsage();
}

void roTisk::EndThreadUsage() {
    moPlim::EndThreadUsage();
}
