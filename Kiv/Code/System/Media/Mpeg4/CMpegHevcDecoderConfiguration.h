#pragma once

#include "CList.h"
#include "CObject.h"
#include "Media/Mpeg4/CMpeg4RecordBox.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CStream;

// The HEVC decoder configuration record: profile, tier, level and format
// fields with the VPS, SPS, PPS and SEI NAL units of a stream, each unit as
// stored (header first, emulation prevention in place).
class CMpegHevcDecoderConfiguration : public CObject {
public:
    CMpegHevcDecoderConfiguration();
    ~CMpegHevcDecoderConfiguration() override;

    unsigned char GetVersion() const { return configurationVersion; }
    unsigned char GetProfileSpace() const { return profileByte >> 6; }
    int SetProfileSpace(unsigned char value);
    bool GetTier() const { return (profileByte & 0x20) != 0; }
    int SetTier(bool value);
    unsigned char GetProfile() const { return profileByte & 0x1F; }
    int SetProfile(unsigned char value);
    unsigned int GetProfileCompatibility() const { return compatibility; }
    int SetProfileCompatibility(unsigned int value);
    unsigned short GetContraints() const { return constraints; }
    int SetContraints(unsigned short value);
    unsigned char GetLevel() const { return level; }
    int SetLevel(unsigned char value);
    unsigned short GetMinimumSpatialSegmentation() const { return segmentation & 0x0FFF; }
    int SetMinimumSpatialSegmentation(unsigned short value);
    unsigned char GetParallelismType() const { return parallelism & 3; }
    int SetParallelismType(unsigned char value);
    unsigned char GetChromaFormat() const { return chromaFormat & 3; }
    int SetChromaFormat(unsigned char value);
    unsigned char GetLumaBitDepth() const { return 8 + (lumaDepth & 7); }
    int SetLumaBitDepth(unsigned char value);
    unsigned char GetChromaBitDepth() const { return 8 + (chromaDepth & 7); }
    int SetChromaBitDepth(unsigned char value);
    unsigned short GetAverageFrameRate() const { return averageFrameRate; }
    int SetAverageFrameRate(unsigned short value);
    unsigned char GetTemporalLayerCount() const { return (flags >> 3) & 7; }
    int SetTemporalLayerCount(unsigned char value);
    bool GetTemporalIdNested() const { return (flags & 4) != 0; }
    int SetTemporalIdNested(bool value);
    int GetNalUnitLengthSize() const { return (flags & 3) + 1; }
    int SetNalUnitLengthSize(int size);

    int GetVideoParameterSetCount() const { return videoParameterSets->GetCount(); }
    int GetSequenceParameterSetCount() const { return sequenceParameterSets->GetCount(); }
    int GetPictureParameterSetCount() const { return pictureParameterSets->GetCount(); }
    int GetSupplementalEnhancementInformationCount() const { return seiUnits->GetCount(); }
    // Each with a reference for the caller; RESULT_ARGUMENT_OUT_OF_RANGE outside the list.
    int GetVideoParameterSet(int index, CByteArray*& out) const;
    int GetSequenceParameterSet(int index, CByteArray*& out) const;
    int GetPictureParameterSet(int index, CByteArray*& out) const;
    int GetSupplementalEnhancementInformation(int index, CByteArray*& out) const;
    int AddVideoParameterSet(CByteArray* bytes);
    int AddSequenceParameterSet(CByteArray* bytes);
    int AddPictureParameterSet(CByteArray* bytes);

    int GetLength() const;
    // Tells the earlier draft layout from the standard one by its bytes 10 to 13.
    int Read(CByteArray* bytes);
    int Read(CStream* stream, bool draft);
    int Write(RObject<CByteArray>& out) const;
    int Write(CByteArray* bytes) const;
    int Write(CStream* stream) const;

private:
    unsigned char configurationVersion = 1;
    unsigned char profileByte = 0;
    uint32_t compatibility = 0;
    uint16_t constraints = 0;
    unsigned char level = 0;
    uint16_t segmentation = 0;
    unsigned char parallelism = 0;
    unsigned char chromaFormat = 0;
    unsigned char lumaDepth = 0;
    unsigned char chromaDepth = 0;
    uint16_t averageFrameRate = 0;
    unsigned char flags = 0;
    CList<CByteArray>* videoParameterSets;
    CList<CByteArray>* sequenceParameterSets;
    CList<CByteArray>* pictureParameterSets;
    CList<CByteArray>* seiUnits;
};

extern template class CMpeg4RecordBox<CMpegHevcDecoderConfiguration>;

// The 'hvcC' box around a decoder configuration record.
class CMpegHevcConfiguration : public CMpeg4RecordBox<CMpegHevcDecoderConfiguration> {
public:
    CMpegHevcConfiguration() : CMpeg4RecordBox(FourCharCode("hvcC")) {}
    CMpegHevcConfiguration(long long position, unsigned int size)
        : CMpeg4RecordBox(position, size, FourCharCode("hvcC")) {}
};

} // namespace Orvelle::Kiv
