#pragma once

#include "roXIFactoryMold.h"
#include "zList.h"

class jigManager;
class moAppFunctions;
class roBufferGroup;
class roRFactoryIterator;
class roRenderer;
class zCritical;
class zMetricsXI;
class zRecord;

// The process-wide renderer factory: an ordered list of molds, each asked in
// turn until one claims a description. Its lock is re-entrant, so a mold may
// call back into the factory.
class roRendererFactory {
public:
    roRendererFactory();
    // Releases every mold, first installed first.
    ~roRendererFactory();
    roRendererFactory(const roRendererFactory&) = delete;
    roRendererFactory& operator=(const roRendererFactory&) = delete;

    // Takes over the caller's reference; null is ignored.
    void InstallRenderer(roXIFactoryMold* mold);
    // The first mold that claims the description decides; otherwise the last
    // mold's answer; -2074 without molds.
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, zRecord* extra);
    // A walk over every mold's descriptions; the caller deletes it.
    roRFactoryIterator* CreateIterator();
    unsigned MoldCount();

private:
    zList<roXIFactoryMold*> m_molds;
    zCritical* m_lock;
};

class roRFactoryIterator {
public:
    roRFactoryIterator(zList<roXIFactoryMold*>& molds, zCritical* lock);
    // Ends the walk of the mold it stands on.
    ~roRFactoryIterator();
    roRFactoryIterator(const roRFactoryIterator&) = delete;
    roRFactoryIterator& operator=(const roRFactoryIterator&) = delete;

    // The next description of any mold; with mold given, the mold that made
    // it (one reference for the caller). False after the last.
    bool GetNext(zRecord& out, roXIFactoryMold** mold = nullptr);

private:
    zList<roXIFactoryMold*>& m_molds;
    zListEntry<roXIFactoryMold*>* m_current;
    zCritical* m_lock;
};

class roRendererStartup {
public:
    // Installs the molds: those of every plug-in answering "roXIPlugin",
    // then the engine's own.
    static void Startup(jigManager& plugins, roRendererFactory& factory, int unused, const zRecord& settings,
                        moAppFunctions& app, bool unusedFlag);
};
