#pragma once
// The AS-03 descriptive metadata of a programme file: nine texts written as
// one AS-03 framework on a static DM track "AS_03" and read back from it.
#include "Media/Mxf/CMxfAs03Framework.h"
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "RObject.h"

namespace Orvelle::Kiv {

class CString;

class CMxfAs03DescriptiveMetadata : public CMxfDescriptiveMetadata {
public:
    static constexpr uint32_t kType = 0x61733033; // "as03"

    CMxfAs03DescriptiveMetadata();
    ~CMxfAs03DescriptiveMetadata() override;

    int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) override;
    int AddFrameworks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* package,
                      unsigned int track, MxfRational rate, long long duration, CTimeCode start) override;
    int GetFrameworks(CMxfObjectList* objects, CMxfSequence* sequence, CTimeCode start) override;

    // Getters answer the text with a reference added (null when unset);
    // setters keep a reference to the text (null clears) and answer 0.
    CString* GetText(CMxfAs03Framework::Item item) const;
    int SetText(CMxfAs03Framework::Item item, CString* value);

    CString* GetIdentifier() const { return GetText(CMxfAs03Framework::Identifier); }
    int SetIdentifier(CString* v) { return SetText(CMxfAs03Framework::Identifier, v); }
    CString* GetIdentifierKind() const { return GetText(CMxfAs03Framework::IdentifierKind); }
    int SetIdentifierKind(CString* v) { return SetText(CMxfAs03Framework::IdentifierKind, v); }
    CString* GetShimName() const { return GetText(CMxfAs03Framework::ShimName); }
    int SetShimName(CString* v) { return SetText(CMxfAs03Framework::ShimName, v); }
    CString* GetSignalStandard() const { return GetText(CMxfAs03Framework::SignalStandard); }
    int SetSignalStandard(CString* v) { return SetText(CMxfAs03Framework::SignalStandard, v); }
    CString* GetIntendedAfd() const { return GetText(CMxfAs03Framework::IntendedAfd); }
    int SetIntendedAfd(CString* v) { return SetText(CMxfAs03Framework::IntendedAfd, v); }
    CString* GetSlateTitle() const { return GetText(CMxfAs03Framework::SlateTitle); }
    int SetSlateTitle(CString* v) { return SetText(CMxfAs03Framework::SlateTitle, v); }
    CString* GetNolaCode() const { return GetText(CMxfAs03Framework::NolaCode); }
    int SetNolaCode(CString* v) { return SetText(CMxfAs03Framework::NolaCode, v); }
    CString* GetRating() const { return GetText(CMxfAs03Framework::Rating); }
    int SetRating(CString* v) { return SetText(CMxfAs03Framework::Rating, v); }
    CString* GetNielsenStreamIdentifier() const {
        return GetText(CMxfAs03Framework::NielsenStreamIdentifier);
    }
    int SetNielsenStreamIdentifier(CString* v) {
        return SetText(CMxfAs03Framework::NielsenStreamIdentifier, v);
    }

private:
    RObject<CString> texts[CMxfAs03Framework::ItemCount];
};

} // namespace Orvelle::Kiv
