#pragma once
// The AS-11 UK DPP descriptive metadata of a programme file: one UK DPP
// programme document, written as the AS-11 core framework (track
// "AS_11_Core"), one segmentation framework per programme part on a timeline
// track ("AS_11_Segmentation") and the UK DPP framework (track "UK_DPP"), and
// read back from them.
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "RObject.h"

namespace Orvelle::Kiv {

class CAs11UkDppProgramme;
class CByteArray;

class CMxfAs11UkDppDescriptiveMetadata : public CMxfDescriptiveMetadata {
public:
    static constexpr uint32_t kType = 0x64707020; // "dpp "

    CMxfAs11UkDppDescriptiveMetadata();
    ~CMxfAs11UkDppDescriptiveMetadata() override;

    int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) override;
    int AddFrameworks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* package,
                      unsigned int firstTrack, MxfRational rate, long long duration,
                      CTimeCode start) override;
    int GetFrameworks(CMxfObjectList* objects, CMxfSequence* sequence, CTimeCode start) override;

    // The programme with a reference added; null when there is none.
    CAs11UkDppProgramme* GetProgramme() const;
    // The programme as an XML document; 0 and nothing written without a programme.
    int Serialize(RObject<CByteArray>& bytes);
    // A new programme parsed from the document (kept even when parsing fails).
    int Deserialize(CByteArray* bytes);

private:
    RObject<CAs11UkDppProgramme> programme;
};

} // namespace Orvelle::Kiv
