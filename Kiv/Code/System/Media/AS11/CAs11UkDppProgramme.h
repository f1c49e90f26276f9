#pragma once
// The UK DPP programme metadata of an AS-11 file as a tree of small objects,
// each writing and reading one XML element. The whole tree is the value of
// the container property "mxf.as11.ukdpp.programme".
//
// Texts are counted strings: getters answer them with a reference added
// (null when unset), setters keep a reference (null clears). Codes are the
// bytes of the UK DPP framework set; each has its text in the document.
#include "CList.h"
#include "CString.h"
#include "CObject.h"
#include "CXmlSerialization.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

#define AS11_UKDPP_TEXT(Name)                                                                                \
    CString* Get##Name() const {                                                                             \
        return m##Name.SafeAcquire();                                                                        \
    }                                                                                                        \
    int Set##Name(CString* value) {                                                                          \
        m##Name.SafeAcquire(value);                                                                          \
        return 0;                                                                                            \
    }
#define AS11_UKDPP_VALUE(Name, T)                                                                            \
    T Get##Name() const {                                                                                    \
        return m##Name;                                                                                      \
    }                                                                                                        \
    int Set##Name(T value) {                                                                                 \
        m##Name = value;                                                                                     \
        return 0;                                                                                            \
    }

class CAs11UkDppEditorial : public CObject, public CXmlSerialization {
public:
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    AS11_UKDPP_TEXT(SeriesTitle)
    AS11_UKDPP_TEXT(ProgrammeTitle)
    AS11_UKDPP_TEXT(EpisodeTitleNumber)
    AS11_UKDPP_TEXT(ProductionNumber)
    AS11_UKDPP_TEXT(Synopsis)
    AS11_UKDPP_TEXT(Originator)
    AS11_UKDPP_VALUE(CopyrightYear, uint16_t)
    AS11_UKDPP_TEXT(OtherIdentifier)
    AS11_UKDPP_TEXT(OtherIdentifierType)
    AS11_UKDPP_TEXT(Genre)
    AS11_UKDPP_TEXT(Distributor)

private:
    RObject<CString> mSeriesTitle, mProgrammeTitle, mEpisodeTitleNumber, mProductionNumber, mSynopsis,
        mOriginator;
    uint16_t mCopyrightYear = 0;
    RObject<CString> mOtherIdentifier, mOtherIdentifierType, mGenre, mDistributor;
};

class CAs11UkDppVideo : public CObject, public CXmlSerialization {
public:
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    AS11_UKDPP_VALUE(AFD, uint8_t)
    AS11_UKDPP_VALUE(PictureRatio, MxfRational)
    AS11_UKDPP_VALUE(ThreeD, bool)
    AS11_UKDPP_VALUE(ThreeDType, uint8_t)
    AS11_UKDPP_VALUE(ProductPlacement, bool)
    AS11_UKDPP_VALUE(PsePass, uint8_t)
    AS11_UKDPP_TEXT(PseManufacturer)
    AS11_UKDPP_TEXT(PseVersion)
    AS11_UKDPP_TEXT(VideoComments)

private:
    int32_t mVideoBitRate = 0;
    RObject<CString> mVideoCodec, mVideoCodecParameters, mPictureFormat;
    uint8_t mAFD = 0;
    MxfRational mPictureRatio{0, 1};
    bool mThreeD = false;
    uint8_t mThreeDType = 0;
    bool mProductPlacement = false;
    uint8_t mPsePass = 2;
    RObject<CString> mPseManufacturer, mPseVersion, mVideoComments;
};

class CAs11UkDppAudio : public CObject, public CXmlSerialization {
public:
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    AS11_UKDPP_VALUE(AudioTrackLayout, uint8_t)
    AS11_UKDPP_TEXT(PrimaryAudioLanguage)
    AS11_UKDPP_TEXT(SecondaryAudioLanguage)
    AS11_UKDPP_TEXT(TertiaryAudioLanguage)
    uint8_t GetAudioLoudnessStandard() const { return mAudioLoudnessStandard; }
    int SetAudioLoudnessStandard(uint8_t value); // above 1: out of range
    AS11_UKDPP_TEXT(AudioComments)

private:
    int32_t mAudioSamplingFrequency = 0;
    int32_t mAudioBitDepth = 0;
    RObject<CString> mAudioCodecParameters;
    uint8_t mAudioTrackLayout = 3;
    RObject<CString> mPrimaryAudioLanguage, mSecondaryAudioLanguage, mTertiaryAudioLanguage;
    uint8_t mAudioLoudnessStandard = 0;
    RObject<CString> mAudioComments;
};

// Time codes are texts at 25 frames per second; the accessors turn them into
// frame counts relative to an offset (the material's start time code).
class CAs11UkDppPart : public CObject, public CXmlSerialization {
public:
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    uint16_t GetPartNumber() const { return mPartNumber; }
    int SetPartNumber(uint16_t value); // 0: out of range
    uint16_t GetPartTotal() const { return mPartTotal; }
    int SetPartTotal(uint16_t value); // 0: out of range
    int SetPartSOM(int64_t frames, int64_t offset);
    int64_t GetPartSOM(int64_t offset) const;
    int SetPartDuration(int64_t frames);
    int64_t GetPartDuration() const;

private:
    uint16_t mPartNumber = 0;
    uint16_t mPartTotal = 0;
    RObject<CString> mPartSOM, mPartDuration;
};

class CAs11UkDppTimecodes : public CObject, public CXmlSerialization {
public:
    CAs11UkDppTimecodes();
    ~CAs11UkDppTimecodes() override;

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    int SetLineUpStart(int64_t frames, int64_t offset);
    int64_t GetLineUpStart(int64_t offset) const;
    int SetIdentClockStart(int64_t frames, int64_t offset);
    int64_t GetIdentClockStart(int64_t offset) const;
    int SetTotalProgramDuration(int64_t frames);
    int64_t GetTotalProgramDuration() const;
    AS11_UKDPP_VALUE(TotalNumberOfParts, uint16_t)

    int AddPart(CAs11UkDppPart* part);
    int GetPartCount() const { return parts->GetCount(); }
    // Walks the parts with the list's own enumerator.
    void ResetParts();
    bool MoveNextPart();
    int GetCurrentPart(RObject<CAs11UkDppPart>& part);

private:
    RObject<CString> mLineUpStart, mIdentClockStart;
    uint16_t mTotalNumberOfParts = 0;
    RObject<CString> mTotalProgrammeDuration;
    CList<CAs11UkDppPart>* parts;
    int current = -1;
};

class CAs11UkDppAccessServices : public CObject, public CXmlSerialization {
public:
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    AS11_UKDPP_VALUE(AudioDescriptionPresent, bool)
    uint8_t GetAudioDescriptionType() const { return mAudioDescriptionType; }
    int SetAudioDescriptionType(uint8_t value);
    AS11_UKDPP_VALUE(ClosedCaptionsPresent, bool)
    uint8_t GetClosedCaptionsType() const { return mClosedCaptionsType; }
    int SetClosedCaptionsType(uint8_t value);
    AS11_UKDPP_TEXT(CaptionLanguage)
    AS11_UKDPP_VALUE(OpenCaptionsPresent, bool)
    uint8_t GetOpenCaptionsType() const { return mOpenCaptionsType; }
    int SetOpenCaptionsType(uint8_t value);
    AS11_UKDPP_TEXT(OpenCaptionsLanguage)
    uint8_t GetSigningPresent() const { return mSigningPresent; }
    int SetSigningPresent(uint8_t value);
    uint8_t GetSignLanguage() const { return mSignLanguage; }
    int SetSignLanguage(uint8_t value);

private:
    bool mAudioDescriptionPresent = false;
    uint8_t mAudioDescriptionType = 0;
    bool mClosedCaptionsPresent = false;
    uint8_t mClosedCaptionsType = 0;
    RObject<CString> mCaptionLanguage;
    bool mOpenCaptionsPresent = false;
    uint8_t mOpenCaptionsType = 0;
    RObject<CString> mOpenCaptionsLanguage;
    uint8_t mSigningPresent = 1;
    uint8_t mSignLanguage = 0;
};

class CAs11UkDppAdditional : public CObject, public CXmlSerialization {
public:
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    // 1960-09-25 when unset.
    MxfTimestamp GetCompletionDate() const;
    int SetCompletionDate(MxfTimestamp date);
    AS11_UKDPP_VALUE(TextlessElementsExist, bool)
    AS11_UKDPP_VALUE(ProgrammeHasText, bool)
    AS11_UKDPP_TEXT(ProgrammeTextLanguage)

private:
    RObject<CString> mCompletionDate;
    bool mTextlessElementsExist = false;
    bool mProgrammeHasText = false;
    RObject<CString> mProgrammeTextLanguage, mAssociatedMediaFilename, mMediaChecksumType,
        mMediaChecksumValue;
};

class CAs11UkDppContactInformation : public CObject, public CXmlSerialization {
public:
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    AS11_UKDPP_TEXT(ContactEmail)
    AS11_UKDPP_TEXT(ContactTelephoneNumber)

private:
    RObject<CString> mContactEmail, mContactTelephoneNumber;
};

class CAs11UkDppTechnical : public CObject, public CXmlSerialization {
public:
    CAs11UkDppTechnical();

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlElement* element) override;

    AS11_UKDPP_TEXT(ShimName)
    // 0x0100 for an unset text or "1.0", 0x0101 for "1.1", 0x0102 for "1.2", else 0.
    uint16_t GetShimVersion() const;
    int SetShimVersion(uint16_t version);

    // The children, with a reference added (made when absent).
    CAs11UkDppVideo* GetVideo();
    CAs11UkDppAudio* GetAudio();
    CAs11UkDppTimecodes* GetTimecodes();
    CAs11UkDppAccessServices* GetAccessServices();
    CAs11UkDppAdditional* GetAdditional();
    CAs11UkDppContactInformation* GetContactInformation();

private:
    RObject<CString> mShimName, mShimVersion;
    RObject<CAs11UkDppVideo> video;
    RObject<CAs11UkDppAudio> audio;
    RObject<CAs11UkDppTimecodes> timecodes;
    RObject<CAs11UkDppAccessServices> accessServices;
    RObject<CAs11UkDppAdditional> additional;
    RObject<CAs11UkDppContactInformation> contactInformation;
};

class CAs11UkDppProgramme : public CObject, public CXmlSerialization {
public:
    // The namespace of the UK DPP AS-11 schema, declared on the root.
    static const char* const NamespaceUri;

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* document) override;
    int Parse(CXmlNode* document) override;

    // With a reference added; made empty on first use.
    CAs11UkDppEditorial* GetEditorial();
    CAs11UkDppTechnical* GetTechnical();

private:
    RObject<CAs11UkDppEditorial> editorial;
    RObject<CAs11UkDppTechnical> technical;
};

#undef AS11_UKDPP_TEXT
#undef AS11_UKDPP_VALUE

} // namespace Orvelle::Kiv
