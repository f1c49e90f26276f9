#pragma once

#include "xCUnknown.h"
#include "xIUnknown.h"

class roBufferGroup2;
class roRenderer2;
class zBuffer;
class zRecord;
class zString;
struct ro_factory_description;
struct ro_source_description;

// The factory a renderer plug-in hands the host: it makes the plug-in
// renderer of one of its sources. Reference counted, counts start at 1. The
// virtual operations and their order are the contract with separately built
// plug-ins.
class roRendererFactory2 : public xCUnknown, public xIUnknown {
public:
    roRendererFactory2() = default;
    ~roRendererFactory2() override;

    // Fills the description; the host does not use the result.
    virtual int GetDescription(ro_factory_description& out);
    virtual bool ShouldPluralizeGroupName();
    virtual int OpenSource(const char* uniqueID, const zRecord& configuration, zRecord& out);
    virtual void CloseSource(const char* uniqueID);
    // -28 in the base: the factory makes no sources for the user.
    virtual int CreateSourceConfigurationSettings(ro_source_description& out, zRecord& configuration);
    virtual int ChangeConfigurationSettings(const char* uniqueID, const zRecord& configuration, zRecord& out);
    // The renderer of one source for 'vido' or 'audo', drawing its buffers
    // from group: 0 and a renderer with one reference.
    virtual int CreateRendererFromSourceID(const char* uniqueID, const zRecord& configuration, int mediaKind,
                                           roBufferGroup2& group, roRenderer2** out) = 0;
    virtual const char* Http_DirectoryName();
    virtual int Http_ProcessRequest(zBuffer& body, zString& type, zRecord* request, const char* path);
    virtual int DocumentBasketLoaded();
    XCUNKNOWN_FORWARD_IUNKNOWN
};
