#pragma once

#include "xIUnknown.h"
#include "zList.h"

class roBufferGroup;
class roRenderer;
class zMetricsXI;
class zRecord;

// One family of renderers: describes the sources it can show and creates
// renderers for a description record (at least "name" and 'type').
class roXIFactoryMold : public xIUnknown {
public:
    virtual void Refresh() = 0;
    virtual void ExcludeDevices(const zRecord&) {}
    // When the description is the mold's kind: sets *handled and appends the
    // renderers it made (one reference each for the caller).
    virtual int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                               zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) = 0;
    virtual void InitDescriptions() = 0;
    virtual void DoneDescriptions() = 0;
    // 0 when a description was filled, anything else when there are no more.
    virtual int GetNextDescription(zRecord& out) = 0;
};
