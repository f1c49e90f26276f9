#pragma once
// The handler of one descriptive metadata scheme, and the layout of the DM
// tracks that the handlers build: every set made by the static operations is
// initialized and appended to the header's objects in the order of the steps.
#include "CObject.h"
#include "Media/Mxf/MxfTypes.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMxfDescriptiveMetadataFramework;
class CMxfMaterialPackage;
class CMxfObjectList;
class CMxfPrimer;
class CMxfSequence;
class CTimeCode;
template <typename T> class CValueList;
template <typename T> class RObject;

class CMxfDescriptiveMetadata : public CObject {
public:
    // Appends the handler's scheme labels.
    virtual int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) = 0;
    // Builds the handler's DM tracks and frameworks for a file being written.
    virtual int AddFrameworks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* package,
                              unsigned int track, MxfRational rate, long long duration, CTimeCode start) = 0;
    // Reads the frameworks back from a file's DM sequence.
    virtual int GetFrameworks(CMxfObjectList* objects, CMxfSequence* sequence, CTimeCode start) = 0;

    // The handler of the first scheme of the list that the library knows (a
    // new object for the caller); null when it knows none.
    static CMxfDescriptiveMetadata* Create(CValueList<MxfUL>* schemes);

    // A static DM track holding one framework (initialized by the caller).
    static int AddFramework(CMxfObjectList* objects, CMxfMaterialPackage* package, unsigned int track,
                            const char* name, CMxfDescriptiveMetadataFramework* framework);
    // An empty timeline DM track; its sequence goes to the holder.
    static int AddTimelineTrack(CMxfObjectList* objects, CMxfMaterialPackage* package, unsigned int track,
                                const char* name, MxfRational rate, long long duration,
                                RObject<CMxfSequence>& sequence);
    // One segment on a timeline DM sequence; nothing for a duration of 0.
    static int AddFramework(CMxfObjectList* objects, CMxfSequence* sequence, long long duration,
                            CMxfDescriptiveMetadataFramework* framework);
    // A gap on a timeline DM sequence; nothing for a duration of 0.
    static int AddFiller(CMxfObjectList* objects, CMxfSequence* sequence, long long duration);

protected:
    explicit CMxfDescriptiveMetadata(uint32_t type) : CObject(type) {}
};

} // namespace Orvelle::Kiv
