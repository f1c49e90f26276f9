#pragma once
// Sound essence: the audio parameters and coding label of a sound track, the
// descriptor built from them or read into them, and the turning of the media
// layer's PCM or coded audio into element bytes. Kinds: D-10 AES3 (eight
// channel words per sample frame), AES3 and broadcast wave (little-endian
// PCM), AIFF (big-endian PCM), A-law and AAC (coded frames passed through).
#include "Media/Mxf/CMxfEssence.h"

namespace Orvelle::Kiv {

class CMxfElement;

class CMxfSoundSample : public CMxfSample {
public:
    CMxfSoundSample(uint32_t audioFormat, int channelCount, MxfRational sampleRate, int length,
                    CByteArray* buffer);

    uint32_t GetAudioFormat() const { return audioFormat; }
    int GetChannelCount() const { return channelCount; }
    MxfRational GetSampleRate() const { return sampleRate; }

private:
    uint32_t audioFormat;
    int channelCount;
    MxfRational sampleRate;
};

class CMxfSoundEssence : public CMxfEssence {
public:
    int SetSampleRate(MxfRational rate) override;
    MxfUL GetCoding() override { return coding; }
    // Keeps the label; RESULT_NOT_SUPPORTED outside the uncompressed and
    // compressed sound families.
    int SetCoding(const MxfUL& value) override;
    int SetDescriptor(CMxfFileDescriptor* descriptor) override;

    virtual uint32_t GetAudioFormat();
    virtual int SetAudioFormat(uint32_t format);
    virtual uint32_t GetBitsPerSample();
    virtual int SetBitsPerSample(uint32_t bits);
    virtual MxfRational GetAudioSampleRate();
    virtual int SetAudioSampleRate(MxfRational rate);
    virtual uint32_t GetChannelCount();
    virtual int SetChannelCount(uint32_t count);
    virtual uint32_t GetChannelIndex();
    virtual int SetChannelIndex(uint32_t index);
    virtual uint32_t GetBitRate();
    virtual int SetBitRate(uint32_t rate);
    virtual int SetImageEditRate(MxfRational rate);
    virtual int DecodeElement(CMxfElement* element, CMxfSoundSample* sample) = 0;
    virtual int EncodeElement(CMxfSoundSample* sample, CMxfElement* element) = 0;

    uint16_t GetBlockAlign() const { return blockAlign; }
    uint32_t GetAverageBytesPerSecond() const { return averageBytesPerSecond; }

protected:
    explicit CMxfSoundEssence(const MxfUL& coding);

    // Block Align and Average Bytes Per Second from the stored fields.
    uint16_t ComputeBlockAlign() const;
    uint32_t ComputeAverageBytesPerSecond() const;
    // Little-endian (true) or big-endian PCM of the sample's audio into the element.
    int EncodePcm(CMxfSoundSample* sample, CMxfElement* element, bool littleEndian);

    MxfUL coding;
    uint32_t bitsPerSample = 16;
    MxfRational audioSampleRate{48000, 1};
    uint32_t channelCount = 2;
    uint32_t channelIndex = 0;
    uint16_t blockAlign = 0;
    uint32_t averageBytesPerSecond = 0;
    uint32_t mpegBitRate = 0;
    MxfRational imageEditRate{0, 1};
};

class CMxfD10Aes3SoundEssence : public CMxfSoundEssence {
public:
    static const int SampleSequence[5];
    static const unsigned char ChannelValidFlags[17];

    CMxfD10Aes3SoundEssence();
    uint32_t GetAudioFormat() override;
    uint32_t GetBitRate() override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int DecodeElement(CMxfElement* element, CMxfSoundSample* sample) override;
    int EncodeElement(CMxfSoundSample* sample, CMxfElement* element) override;

    int GetSequencePosition() const { return sequencePosition; }
    void SetSequencePosition(int position) { sequencePosition = position % 5; }

private:
    int sequencePosition = 4;
};

class CMxfAes3SoundEssence : public CMxfSoundEssence {
public:
    CMxfAes3SoundEssence();
    // Compressed (AC-3) audio travels as two 16-bit channels.
    uint32_t GetAudioFormat() override;
    uint32_t GetChannelCount() override;
    uint32_t GetBitsPerSample() override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int DecodeElement(CMxfElement* element, CMxfSoundSample* sample) override;
    int EncodeElement(CMxfSoundSample* sample, CMxfElement* element) override;

private:
    bool IsCompressed() const;
};

class CMxfBwfSoundEssence : public CMxfSoundEssence {
public:
    CMxfBwfSoundEssence();
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int DecodeElement(CMxfElement* element, CMxfSoundSample* sample) override;
    int EncodeElement(CMxfSoundSample* sample, CMxfElement* element) override;
};

class CMxfAlawSoundEssence : public CMxfSoundEssence {
public:
    CMxfAlawSoundEssence();
    uint32_t GetAudioFormat() override;
    int SetAudioFormat(uint32_t format) override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int DecodeElement(CMxfElement* element, CMxfSoundSample* sample) override;
    int EncodeElement(CMxfSoundSample* sample, CMxfElement* element) override;
};

class CMxfAiffSoundEssence : public CMxfSoundEssence {
public:
    CMxfAiffSoundEssence();
    uint32_t GetAudioFormat() override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int DecodeElement(CMxfElement* element, CMxfSoundSample* sample) override;
    int EncodeElement(CMxfSoundSample* sample, CMxfElement* element) override;
};

class CMxfAacSoundEssence : public CMxfSoundEssence {
public:
    CMxfAacSoundEssence();
    int SetCoding(const MxfUL& value) override;
    uint32_t GetAudioFormat() override;
    int SetAudioFormat(uint32_t format) override;
    // 32, 44.1 and 48 kHz only.
    int SetAudioSampleRate(MxfRational rate) override;
    uint32_t GetBitRate() override;
    // Kept in thousands of bits per second; above 512,000 refused.
    int SetBitRate(uint32_t rate) override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    // Both share the coded frames by reference.
    int DecodeElement(CMxfElement* element, CMxfSoundSample* sample) override;
    int EncodeElement(CMxfSoundSample* sample, CMxfElement* element) override;
};

} // namespace Orvelle::Kiv
