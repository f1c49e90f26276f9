#pragma once

#include "zRefCount.h"

class ePurse;
class moClock;
class roRendererFactory2;
class zRecord;

// The contract between the host and a render-engine source plug-in: the
// records a factory fills and the host callbacks. Layouts and the order of
// the virtual operations are fixed, since plug-ins are built separately.

// A source's data flow: 0 while it delivers, 1 once closed; plug-ins may
// report other values of their own.
typedef int ro_flow_state;

struct ro_factory_description {
    char name[255];
    unsigned char userCanAdd;
    char factoryGUID[256];
};

struct ro_source_description {
    char uniqueID[255];
    char localizedDisplayName[255];
    char localizedGroupingName[255];
    char groupGUID[255];
    unsigned char hasVideo;
    unsigned char hasAudio;
};
static_assert(sizeof(ro_source_description) == 1022, "the source record is part of the plug-in contract");
static_assert(sizeof(ro_factory_description) == 512, "the factory record is part of the plug-in contract");

// The host callbacks handed to a factory; any of them may be called on any
// thread. The count starts at 1.
class roSourcesPluginMethods : public zRefCount {
public:
    ~roSourcesPluginMethods() override = default;
    virtual void SourceAvailable(const ro_source_description& source, const zRecord& configuration) = 0;
    virtual void SourcesUnavailable(const ro_source_description* sources, int count) = 0;
    virtual void SourceFlowChanged(const char* uniqueID, ro_flow_state state) = 0;
    virtual void RequestThumbnailUpdate(const char* uniqueID) = 0;
    // The application's master clock; no reference is added.
    virtual moClock* GetMasterClock() = 0;
};

// Exported by name from every renderer plug-in. The methods object comes with
// one reference that the host drops when the call returns; the factory comes
// back with one reference for the host, or null when the plug-in declines.
#define RO_SOURCES_PLUGIN_ENTRY "initialize_sources_plugin"
typedef roRendererFactory2* (*ro_initialize_sources_plugin)(roSourcesPluginMethods* methods, ePurse* purse);

// A plug-in may also export this, answering the layout it was built against;
// one that answers another layout is not loaded. Plug-ins without it load.
#define RO_SOURCES_PLUGIN_VERSION_ENTRY "sources_plugin_contract_version"
typedef int (*ro_sources_plugin_contract_version)();
inline constexpr int kRoSourcesPluginContractVersion = 1;
