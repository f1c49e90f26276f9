#pragma once
// The AS-03 framework: nine texts that identify a programme file and its
// shim. Every item takes its local tag from the header's primer, so
// AddLocalTags comes before Initialize. Getters answer 0 also when the set
// lacks the item, leaving the value as it was.
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"

namespace Orvelle::Kiv {

class CString;
template <typename T> class RObject;

class CMxfAs03Framework : public CMxfDescriptiveMetadataFramework {
public:
    static constexpr uint32_t kType = 0x61733033; // "as03"

    // The items in registration order.
    enum Item {
        Identifier,
        IdentifierKind,
        ShimName,
        SignalStandard,
        IntendedAfd,
        SlateTitle,
        NolaCode,
        Rating,
        NielsenStreamIdentifier,
        ItemCount
    };

    CMxfAs03Framework();
    ~CMxfAs03Framework() override;

    int AddLocalTags(CMxfPrimer* primer) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
    MxfUL GetScheme() override;

    int GetText(Item item, RObject<CString>& value);
    int SetText(Item item, CString* value);

    int GetIdentifier(RObject<CString>& v) { return GetText(Identifier, v); }
    int SetIdentifier(CString* v) { return SetText(Identifier, v); }
    int GetIdentifierKind(RObject<CString>& v) { return GetText(IdentifierKind, v); }
    int SetIdentifierKind(CString* v) { return SetText(IdentifierKind, v); }
    int GetShimName(RObject<CString>& v) { return GetText(ShimName, v); }
    int SetShimName(CString* v) { return SetText(ShimName, v); }
    int GetSignalStandard(RObject<CString>& v) { return GetText(SignalStandard, v); }
    int SetSignalStandard(CString* v) { return SetText(SignalStandard, v); }
    int GetIntendedAfd(RObject<CString>& v) { return GetText(IntendedAfd, v); }
    int SetIntendedAfd(CString* v) { return SetText(IntendedAfd, v); }
    int GetSlateTitle(RObject<CString>& v) { return GetText(SlateTitle, v); }
    int SetSlateTitle(CString* v) { return SetText(SlateTitle, v); }
    int GetNolaCode(RObject<CString>& v) { return GetText(NolaCode, v); }
    int SetNolaCode(CString* v) { return SetText(NolaCode, v); }
    int GetRating(RObject<CString>& v) { return GetText(Rating, v); }
    int SetRating(CString* v) { return SetText(Rating, v); }
    int GetNielsenStreamIdentifier(RObject<CString>& v) { return GetText(NielsenStreamIdentifier, v); }
    int SetNielsenStreamIdentifier(CString* v) { return SetText(NielsenStreamIdentifier, v); }
};

} // namespace Orvelle::Kiv
