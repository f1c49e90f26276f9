#include "bBeam.h"

#include "bPrefs.h"
#include "zBoot.h"
#include "zZoza.h"

namespace {
zBoot g_beamBoot(bBeam::boot_Startup, bBeam::boot_Shutdown, bBeam::kCode);
}

void bBeam::boot_Module() {}

void bBeam::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    bPrefs::RegisterKeyNames();
}

void bBeam::boot_Shutdown() {}
