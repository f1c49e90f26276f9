#pragma once
// The header-only file of an OP1b recording whose essence lies in other
// files: one file package per track file, each located by its file name,
// played by one material package.
#include "Media/Mxf/CMxfWriter.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfOp1aPictureWriter;
class CMxfOp1aSoundWriter;
class CMxfOp1aWriter;

class CMxfOp1bWriter : public CMxfWriter {
public:
    CMxfOp1bWriter();
    ~CMxfOp1bWriter() override;

    MxfUL GetOperationalPattern() override;
    // 0/0: the file has no essence of its own.
    MxfRational GetEditRate() override { return MxfRational(0, 0); }
    // The picture track's label and the first sound track's.
    int GetEssenceContainers(CValueList<MxfUL>* labels) override;
    CMxfEssenceContainer* NewEssenceContainer() override { return nullptr; }
    int AddSourcePackages(CMxfObjectList* objects, CMxfPrimer* primer, CMxfContentStorage* storage,
                          CMxfMaterialPackage* material) override;
    int AddDeltaEntries(CMxfIndexTableSegment*) override { return 0; }

    // The track writers must have their file source names set before the
    // header metadata is built: the name is the locator of the track's file.
    int SetPictureTrack(CMxfOp1aPictureWriter* writer);
    int AddSoundTrack(CMxfOp1aSoundWriter* writer);

    // The track's file package, locator, container data and material track;
    // n is the next material track id.
    int AddTrack(CMxfObjectList* objects, CMxfPrimer* primer, CMxfContentStorage* storage,
                 CMxfMaterialPackage* material, CMxfOp1aWriter* track, uint32_t& n);

private:
    RObject<CMxfOp1aPictureWriter> picture;
    std::vector<RObject<CMxfOp1aSoundWriter>> sounds;
};

} // namespace Orvelle::Kiv
