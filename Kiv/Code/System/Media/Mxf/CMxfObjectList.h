#pragma once
// The KLV objects of a partition's header metadata or index area, in file order.
#include "CList.h"
#include "Media/Mxf/CMxfObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMxfGenericPackage;
class CMxfMetadataSet;
class CStream;

class CMxfObjectList : public CList<CMxfObject> {
public:
    // Appends a fill item whose whole KLV is total bytes; 0 adds nothing,
    // below 20 is RESULT_ARGUMENT_OUT_OF_RANGE.
    int AddFill(int64_t total);

    // Lookups answer a reference for the caller, null when nothing matches.
    CMxfObject* GetObject(uint32_t type);
    CMxfObjectList* GetObjects(uint32_t type);
    // The first metadata set of that type whose Instance UID is instance.
    CMxfMetadataSet* GetMetadataSet(uint32_t type, const MxfUUID& instance);
    // The first package of that type whose Package UID is package.
    CMxfGenericPackage* GetPackage(uint32_t type, const MxfUMID& package);

    // Sum of the objects' KLV sizes.
    int64_t GetSize();

    // Reads KLV objects until the stream ends; each set gets the primer read
    // before it. Objects read before a failure stay in the list.
    int Read(CStream* stream);
    int Read(CByteArray* bytes);
    int Write(CStream* stream);
};

} // namespace Orvelle::Kiv
