#pragma once
// The UK DPP framework of AS-11 programme files: editorial, technical,
// access-service and contact data beside the AS-11 core framework. Every item
// takes its local tag from the header's primer, so AddLocalTags comes before
// Initialize. Coded bytes are stored as the programme document gives them.
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"

namespace Orvelle::Kiv {

class CString;
template <typename T> class RObject;

class CMxfAs11UkDppFramework : public CMxfDescriptiveMetadataFramework {
public:
    static constexpr uint32_t kType = 0x64707020; // "dpp "
    static constexpr unsigned short kDefaultCopyrightYear = 2013;

    CMxfAs11UkDppFramework();
    ~CMxfAs11UkDppFramework() override;

    int AddLocalTags(CMxfPrimer* primer) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
    MxfUL GetScheme() override;

    int GetProductionNumber(RObject<CString>& value);
    int SetProductionNumber(CString* value);
    int GetSynopsis(RObject<CString>& value);
    int SetSynopsis(CString* value);
    int GetOriginator(RObject<CString>& value);
    int SetOriginator(CString* value);
    int GetCopyrightYear(unsigned short& value);
    int SetCopyrightYear(unsigned short value);
    int GetOtherIdentifier(RObject<CString>& value);
    int SetOtherIdentifier(CString* value);
    int GetOtherIdentifierType(RObject<CString>& value);
    int SetOtherIdentifierType(CString* value);
    int GetGenre(RObject<CString>& value);
    int SetGenre(CString* value);
    int GetDistributor(RObject<CString>& value);
    int SetDistributor(CString* value);
    int GetPictureRatio(MxfRational& value);
    int SetPictureRatio(MxfRational value);
    int Get3D(bool& value);
    int Set3D(bool value);
    int Get3DType(unsigned char& value);
    int Set3DType(unsigned char value);
    int GetProductPlacement(bool& value);
    int SetProductPlacement(bool value);
    int GetPsePass(unsigned char& value);
    int SetPsePass(unsigned char value);
    int GetPseManufacturer(RObject<CString>& value);
    int SetPseManufacturer(CString* value);
    int GetPseVersion(RObject<CString>& value);
    int SetPseVersion(CString* value);
    int GetVideoComments(RObject<CString>& value);
    int SetVideoComments(CString* value);
    int GetSecondaryAudioLanguage(RObject<CString>& value);
    int SetSecondaryAudioLanguage(CString* value);
    int GetTertiaryAudioLanguage(RObject<CString>& value);
    int SetTertiaryAudioLanguage(CString* value);
    int GetAudioLoudnessStandard(unsigned char& value);
    int SetAudioLoudnessStandard(unsigned char value);
    int GetAudioComments(RObject<CString>& value);
    int SetAudioComments(CString* value);
    int GetLineUpStart(long long& value);
    int SetLineUpStart(long long value);
    int GetIdentClockStart(long long& value);
    int SetIdentClockStart(long long value);
    int GetTotalNumberOfParts(unsigned short& value);
    int SetTotalNumberOfParts(unsigned short value);
    int GetTotalProgrammeDuration(long long& value);
    int SetTotalProgrammeDuration(long long value);
    int GetAudioDescriptionPresent(bool& value);
    int SetAudioDescriptionPresent(bool value);
    int GetAudioDescriptionType(unsigned char& value);
    int SetAudioDescriptionType(unsigned char value);
    int GetOpenCaptionsPresent(bool& value);
    int SetOpenCaptionsPresent(bool value);
    int GetOpenCaptionsType(unsigned char& value);
    int SetOpenCaptionsType(unsigned char value);
    int GetOpenCaptionsLanguage(RObject<CString>& value);
    int SetOpenCaptionsLanguage(CString* value);
    int GetSigningPresent(unsigned char& value);
    int SetSigningPresent(unsigned char value);
    int GetSignLanguage(unsigned char& value);
    int SetSignLanguage(unsigned char value);
    int GetCompletionDate(MxfTimestamp& value);
    int SetCompletionDate(MxfTimestamp value);
    int GetTextlessElementsExist(bool& value);
    int SetTextlessElementsExist(bool value);
    int GetProgrammeHasText(bool& value);
    int SetProgrammeHasText(bool value);
    int GetProgrammeTextLanguage(RObject<CString>& value);
    int SetProgrammeTextLanguage(CString* value);
    int GetContactEmail(RObject<CString>& value);
    int SetContactEmail(CString* value);
    int GetContactTelephoneNumber(RObject<CString>& value);
    int SetContactTelephoneNumber(CString* value);
};

} // namespace Orvelle::Kiv
