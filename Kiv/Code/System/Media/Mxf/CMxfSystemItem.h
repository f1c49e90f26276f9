#pragma once
// The system item at the head of a content package: the SDTI-CP compatible
// system metadata pack (package rate, continuity count, essence container
// label and a time code in the user date/time stamp) with its empty package
// metadata set, and the generic container system scheme 1 element, whose
// time code array the readers decode.
#include "Media/Mxf/CMxfMetadataSet.h"
#include "Media/Mxf/CMxfPackageItem.h"

namespace Orvelle::Kiv {

class CMxfTimecodeArrayItem;
class CTimeCode;

class CMxfSdtiSystemMetadataElement : public CMxfGroup {
public:
    static constexpr int kValueLength = 57;

    CMxfSdtiSystemMetadataElement();

    int64_t GetLength() override { return kValueLength; }
    using CMxfGroup::ReadValue;
    using CMxfGroup::WriteValue;
    int ReadValue(CBinaryReader* reader) override;
    int WriteValue(CBinaryWriter* writer) override;

    uint8_t GetBitmap() const { return bitmap; }
    uint8_t GetRateByte() const { return rate; }
    uint16_t GetContinuityCount() const { return continuityCount; }
    void SetContinuityCount(uint16_t value) { continuityCount = value; }
    const MxfUL& GetEssenceContainer() const { return label; }
    void SetEssenceContainer(const MxfUL& value);
    // The code's rate over 1 (times 1000/1001 with the flag); 0/1 for unknown codes.
    MxfRational GetPackageRate() const;
    // RESULT_NOT_SUPPORTED for a rate whose ceiling is none of the twelve.
    int SetPackageRate(MxfRational value);
    // 1 with the output untouched when no time code is stamped.
    int GetUserDate(CTimeCode& out) const;
    void SetUserDate(const CTimeCode& value);
    int GetTimeCode(CTimeCode& out) const { return GetUserDate(out); }

private:
    uint8_t bitmap = 0x0E;
    uint8_t rate = 0x07;
    uint8_t contentType = 0;
    uint16_t channelHandle = 0;
    uint16_t continuityCount = 0;
    MxfUL label;
    unsigned char creation[17] = {0x82};
    unsigned char user[17] = {0x81};
};

class CMxfSdtiPackageMetadataElement : public CMxfGroup {
public:
    CMxfSdtiPackageMetadataElement();

    int64_t GetLength() override { return 0; }
    using CMxfGroup::ReadValue;
    using CMxfGroup::WriteValue;
    // A value read from a file is consumed and ignored.
    int ReadValue(CBinaryReader* reader) override;
    int WriteValue(CBinaryWriter* writer) override;
};

class CMxfSystemScheme1Element : public CMxfMetadataSet {
public:
    static constexpr uint16_t kTimeCodeArrayTag = 0x0102;
    static constexpr uint16_t kSampleRateTag = 0x3001;
    static constexpr uint16_t kTrackNumberTag = 0x4804;

    explicit CMxfSystemScheme1Element(const MxfUL& key);

    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
    int GetSampleRate(MxfRational& value) { return GetRationalItemValue(kSampleRateTag, value); }
    // Both add an empty time code array first when the set has none.
    int GetTimeCodeCount();
    int GetTimeCode(int index, MxfTimecode& value);
    // The first time code at the set's rate (30000/1001 without one); 1
    // with the output untouched when the array is empty.
    int GetTimeCode(CTimeCode& out);

private:
    CMxfTimecodeArrayItem* TimeCodes();
};

class CMxfSystemItem : public CMxfPackageItem {
public:
    bool IsVariableSize() override { return false; }
    virtual int SetEssenceContainer(const MxfUL& label) = 0;
    virtual MxfRational GetPackageRate() = 0;
    virtual int SetPackageRate(MxfRational rate) = 0;
    virtual int GetTimeCode(CTimeCode& out) = 0;
    virtual int SetTimeCode(const CTimeCode& value) = 0;
};

class CMxfSdtiSystemItem : public CMxfSystemItem {
public:
    CMxfSdtiSystemItem();
    ~CMxfSdtiSystemItem() override;

    int SetEssenceContainer(const MxfUL& label) override;
    MxfRational GetPackageRate() override;
    int SetPackageRate(MxfRational rate) override;
    int GetTimeCode(CTimeCode& out) override;
    int SetTimeCode(const CTimeCode& value) override;
    // The two elements and the fill that brings them to the grid.
    int64_t GetSize(uint32_t kag) override;
    // The system element (after at most one fill), then the package element.
    int Read(CStream* stream, CMxfEssenceContainer* container) override;
    // The elements with the next continuity count, then the fill.
    int Write(CStream* stream, CMxfPartition* partition) override;

    CMxfSdtiSystemMetadataElement* GetSystemElement() const { return system; }

private:
    CMxfSdtiSystemMetadataElement* system;
    CMxfSdtiPackageMetadataElement* package;
    uint16_t continuity = 0;
};

} // namespace Orvelle::Kiv
