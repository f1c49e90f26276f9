#pragma once

#include "CList.h"
#include "CObject.h"
#include "Media/Mpeg4/CMpeg4RecordBox.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CStream;

// The AVC decoder configuration record: profile, compatibility and level,
// the size of the NAL-unit length prefix of 'avc1' samples, and the
// parameter sets as whole NAL units.
class CMpeg4AvcDecoderConfiguration : public CObject {
public:
    CMpeg4AvcDecoderConfiguration();
    ~CMpeg4AvcDecoderConfiguration() override;

    // The built-in record of an AVC-Intra format id; 0 and null for any other id.
    static int Create(unsigned int format, CMpeg4AvcDecoderConfiguration*& out);

    unsigned char GetVersion() const { return configurationVersion; }
    unsigned char GetProfile() const { return profile; }
    int SetProfile(unsigned char value);
    unsigned char GetCompatibility() const { return compatibility; }
    int SetCompatibility(unsigned char value);
    unsigned char GetLevel() const { return level; }
    int SetLevel(unsigned char value);
    int GetNalUnitLengthSize() const { return (lengthSize & 3) + 1; }
    int SetNalUnitLengthSize(int size);

    int AddSequenceParameterSet(CByteArray* bytes);
    int AddPictureParameterSet(CByteArray* bytes);
    int GetSequenceParameterSetCount() const { return sequenceParameterSets->GetCount(); }
    int GetPictureParameterSetCount() const { return pictureParameterSets->GetCount(); }
    // RESULT_ARGUMENT_OUT_OF_RANGE outside the list.
    int GetSequenceParameterSet(int index, CByteArray*& out) const;
    int GetPictureParameterSet(int index, CByteArray*& out) const;

    int GetLength() const;
    int Read(CByteArray* bytes);
    int Read(CStream* stream);
    int Write(RObject<CByteArray>& out) const;
    int Write(CByteArray* bytes) const;
    int Write(CStream* stream) const;

private:
    unsigned char configurationVersion = 1;
    unsigned char profile = 77;
    unsigned char compatibility = 0x40;
    unsigned char level = 31;
    mutable unsigned char lengthSize = 0;
    CList<CByteArray>* sequenceParameterSets;
    CList<CByteArray>* pictureParameterSets;
};

extern template class CMpeg4RecordBox<CMpeg4AvcDecoderConfiguration>;

// The 'avcC' box around a decoder configuration record.
class CMpeg4AvcConfiguration : public CMpeg4RecordBox<CMpeg4AvcDecoderConfiguration> {
public:
    CMpeg4AvcConfiguration() : CMpeg4RecordBox(FourCharCode("avcC")) {}
    CMpeg4AvcConfiguration(long long position, unsigned int size)
        : CMpeg4RecordBox(position, size, FourCharCode("avcC")) {}
};

// The 'btrt' box written beside it.
class CMpeg4BitRate : public CMpeg4Box {
public:
    CMpeg4BitRate();
    CMpeg4BitRate(long long position, unsigned int size);

    int SetMaximumBitRate(unsigned int value);
    int SetAverageBitRate(unsigned int value);
    unsigned int GetBufferSize() const { return bufferSizeDB; }
    unsigned int GetMaximumBitRate() const { return maxBitrate; }
    unsigned int GetAverageBitRate() const { return avgBitrate; }

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint32_t bufferSizeDB = 0;
    uint32_t maxBitrate = 0;
    uint32_t avgBitrate = 0;
};

} // namespace Orvelle::Kiv
