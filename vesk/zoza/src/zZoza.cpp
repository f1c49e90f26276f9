#include "zZoza.h"

#include "zBoot.h"
#include "zCriticalRW.h"
#include "zErrCodeManager.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zStacker.h"
#include "zStringID.h"
#include "zTable.h"
#include "zThread.h"
#include "zTrace.h"
#include "zVariable.h"

namespace {

struct StandardName {
    int id;
    char const* name;
};

const StandardName kStandardNames[] = {
    {int(zTable::kRecIndexID), "rec_index"},
    {int(zRecord::kWhatID), "what"},
    {int(zRecord::kTableIDVar), "table_id"},
    {int(zObserverHandler::kObserverIDVar), "obs_id"},
    {0x73697A65, "size"},  // 'size'
    {0x636F6C72, "color"}, // 'colr'
    {0x74797065, "type"},  // 'type'
    {int(zRecord::kXMLTagID), "_xml_tag"},
};

zBoot g_zozaBoot(zZoza::boot_Startup, zZoza::boot_Shutdown, zZoza::kCode);

} // namespace

void zZoza::boot_Startup() {
    zThread::Startup();
    zTrace::Startup();
    zStackerDebugStats::Startup();
    zCriticalRW::Startup();
    zVariable::Startup();
    zStringID::Startup();
    zSocket::Startup();
    zObserverHandler::Startup();
    zErrCodeManager::RegisterCodeRange(0, -1000, "zoza errors");
    zStringID* names = zStringID::Default();
    for (const StandardName& standard : kStandardNames)
        names->Add(standard.id, standard.name, false);
}

void zZoza::boot_Shutdown() {
    zObserverHandler::Shutdown();
    zSocket::Shutdown();
    zStringID::Shutdown();
    zVariable::Shutdown();
    zStackerDebugStats::Shutdown();
    zCriticalRW::Shutdown();
    // Writes the closing line while the thread package still holds its writer.
    zTrace::Shutdown();
    zThread::Shutdown();
    zErrCodeManager::FreeMemory();
}

void zZoza::boot_Module() {}
