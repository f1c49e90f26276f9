#include "soSol.h"

#include "soObjectSettings.h"
#include "zBoot.h"
#include "zZoza.h"

zBoot g_solBoot(soSol::boot_Startup, soSol::boot_Shutdown, soSol::kCode);

void soSol::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    soObjectSettings::string_defines();
}

void soSol::boot_Shutdown() {}

void soSol::boot_Module() {}
