#pragma once

#include "ByteArray.h"
#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Object.h"

#include <cstdint>

// Value handles over H.264 access units and MPEG-4 codec configurations.
// Operations on an empty handle are the caller's error.

// The common handle members of this header.
#define KIV_MPEG4_HANDLE(Name, Class)                                                                        \
public:                                                                                                      \
    Name() : BaseObject(), Object<Class>() {}                                                                \
    /* Adopts the caller's reference. */                                                                     \
    Name(Class* pointer) : BaseObject(pointer), Object<Class>(pointer) {}                                    \
    Name(const Name& other) : BaseObject(other), Object<Class>(other) {}                                     \
    ~Name() override = default;                                                                              \
    Name& operator=(Class* pointer) {                                                                        \
        Object<Class>::operator=(pointer);                                                                   \
        return *this;                                                                                        \
    }                                                                                                        \
    Name& operator=(const Name& other) {                                                                     \
        Object<Class>::operator=(other);                                                                     \
        return *this;                                                                                        \
    }                                                                                                        \
    static Name Create() {                                                                                   \
        return Name(new Class());                                                                            \
    }

namespace Orvelle::Kiv {

class Mpeg4AvcAccessUnit : public Object<CMpeg4AvcAccessUnit> {
    KIV_MPEG4_HANDLE(Mpeg4AvcAccessUnit, CMpeg4AvcAccessUnit)

public:
    void ResetNalUnits() { typed->ResetNalUnits(); }
    bool MoveNextNalUnit() { return typed->MoveNextNalUnit(); }
    // The current unit's bytes, header first; empty without a current unit.
    ByteArray GetCurrentNalUnitBuffer() const;
    bool CurrentNalUnitIsSPS() const { return CurrentType() == 7; }
    bool CurrentNalUnitIsPPS() const { return CurrentType() == 8; }
    // Annex B bytes, the whole array.
    int ReadH264(const ByteArray& bytes);

private:
    int CurrentType() const;
};

class Mpeg4AudioSpecificConfig : public Object<CMpeg4AudioSpecificConfig> {
    KIV_MPEG4_HANDLE(Mpeg4AudioSpecificConfig, CMpeg4AudioSpecificConfig)

public:
    unsigned char GetAudioObjectType() const { return typed->GetAudioObjectType(); }
    int SetAudioObjectType(unsigned char type) { return typed->SetAudioObjectType(type); }
    unsigned char GetSamplingFrequencyIndex() const { return typed->GetSamplingFrequencyIndex(); }
    int SetSamplingFrequencyIndex(unsigned char index) { return typed->SetSamplingFrequencyIndex(index); }
    int GetSamplingFrequency() const { return typed->GetSamplingFrequency(); }
    int SetSamplingFrequency(int frequency) { return typed->SetSamplingFrequency(frequency); }
    unsigned char GetChannelConfiguration() const { return typed->GetChannelConfiguration(); }
    int SetChannelConfiguration(unsigned char value) { return typed->SetChannelConfiguration(value); }
    int GetChannelCount() const { return typed->GetChannelCount(); }
    int SetChannelCount(int count) { return typed->SetChannelCount(count); }
    unsigned char GetExtensionAudioObjectType() const { return typed->GetExtensionAudioObjectType(); }
    int SetExtensionAudioObjectType(unsigned char type) { return typed->SetExtensionAudioObjectType(type); }
    unsigned char GetExtensionSamplingFrequencyIndex() const {
        return typed->GetExtensionSamplingFrequencyIndex();
    }
    int SetExtensionSamplingFrequencyIndex(unsigned char index) {
        return typed->SetExtensionSamplingFrequencyIndex(index);
    }
    int GetExtensionSamplingFrequency() const { return typed->GetExtensionSamplingFrequency(); }
    int SetExtensionSamplingFrequency(int frequency) {
        return typed->SetExtensionSamplingFrequency(frequency);
    }
    // The bytes Write gives, or the error that refuses the configuration.
    int GetLength() const {
        int length = 0;
        const int result = typed->GetLength(&length);
        return result != 0 ? result : length;
    }
    int Read(const ByteArray& bytes) { return typed->Read(static_cast<CByteArray*>(bytes)); }
    // Into an array already GetLength() bytes long.
    int Write(const ByteArray& bytes) const { return typed->Write(static_cast<CByteArray*>(bytes)); }
};

class Mpeg4AvcDecoderConfiguration : public Object<CMpeg4AvcDecoderConfiguration> {
    KIV_MPEG4_HANDLE(Mpeg4AvcDecoderConfiguration, CMpeg4AvcDecoderConfiguration)

public:
    unsigned char GetProfile() const { return typed->GetProfile(); }
    int SetProfile(unsigned char value) { return typed->SetProfile(value); }
    unsigned char GetCompatibility() const { return typed->GetCompatibility(); }
    int SetCompatibility(unsigned char value) { return typed->SetCompatibility(value); }
    unsigned char GetLevel() const { return typed->GetLevel(); }
    int SetLevel(unsigned char value) { return typed->SetLevel(value); }
    int GetNalUnitLengthSize() const { return typed->GetNalUnitLengthSize(); }
    int SetNalUnitLengthSize(int size) { return typed->SetNalUnitLengthSize(size); }
    int GetSequenceParameterSetCount() const { return typed->GetSequenceParameterSetCount(); }
    int GetPictureParameterSetCount() const { return typed->GetPictureParameterSetCount(); }
    // size in: the buffer's room; out: the set's length. The bytes are
    // copied only when the buffer is given and has room for them.
    int GetSequenceParameterSet(int index, int& size, unsigned char* buffer) const;
    int GetPictureParameterSet(int index, int& size, unsigned char* buffer) const;
    // A copy of the bytes (a negative length taken as none).
    int AddSequenceParameterSet(const unsigned char* bytes, int length);
    int AddPictureParameterSet(const unsigned char* bytes, int length);
    int Read(const ByteArray& bytes) { return typed->Read(static_cast<CByteArray*>(bytes)); }
    // The record in a new array; empty when it cannot be written.
    ByteArray Write() const;
};

class Mpeg4Ac3SpecificBox : public Object<CMpeg4Ac3SpecificBox> {
    KIV_MPEG4_HANDLE(Mpeg4Ac3SpecificBox, CMpeg4Ac3SpecificBox)

public:
    int GetSampleRateCode() const { return typed->GetSampleRateCode(); }
    int SetSampleRateCode(unsigned char value) { return typed->SetSampleRateCode(value); }
    int GetSampleRate() const { return typed->GetSampleRate(); }
    int SetSampleRate(int rate) { return typed->SetSampleRate(rate); }
    int GetBitStreamIdentifier() const { return typed->GetBitStreamIdentifier(); }
    int SetBitStreamIdentifier(unsigned char value) { return typed->SetBitStreamIdentifier(value); }
    int GetBitStreamMode() const { return typed->GetBitStreamMode(); }
    int SetBitStreamMode(unsigned char value) { return typed->SetBitStreamMode(value); }
    int GetAudioCodingMode() const { return typed->GetAudioCodingMode(); }
    int SetAudioCodingMode(unsigned char value) { return typed->SetAudioCodingMode(value); }
    int GetChannels() const { return typed->GetChannels(); }
    bool GetLowFrequencyEffectsOn() const { return typed->GetLowFrequencyEffectsOn(); }
    int SetLowFrequencyEffectsOn(bool value) { return typed->SetLowFrequencyEffectsOn(value); }
    int GetBitRateCode() const { return typed->GetBitRateCode(); }
    int SetBitRateCode(unsigned char value) { return typed->SetBitRateCode(value); }
    int GetBitRate() const { return typed->GetBitRate(); }
    int SetBitRate(int rate) { return typed->SetBitRate(rate); }
    int GetDecoderSpecificInfo(CByteArray*& out) const { return typed->GetDecoderSpecificInfo(out); }
};

} // namespace Orvelle::Kiv

#undef KIV_MPEG4_HANDLE
