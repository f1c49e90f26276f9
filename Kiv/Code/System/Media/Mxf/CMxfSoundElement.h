#pragma once
// Sound elements: a sound essence paired with its element key, frame-wrapped
// (one element per edit unit) or clip-wrapped (all audio in one KLV), and the
// factories that pick the kind for a descriptor read from a file.
#include "Media/Mxf/CMxfElement.h"

namespace Orvelle::Kiv {

class CMxfGenericSoundEssenceDescriptor;
class CMxfSoundEssence;
class CMxfSoundSample;
template <typename T> class CValueList;

class CMxfSoundElement : public CMxfEssenceElement {
public:
    CMxfSoundElement(uint32_t type, const MxfUL& key, CMxfSoundEssence* essence);
    ~CMxfSoundElement() override;

    // The element for a descriptor read from a file (the caller's reference).
    // A descriptor holding the generic AAF label takes the first of the
    // file's container labels.
    static int Create(CMxfGenericSoundEssenceDescriptor* descriptor, CValueList<MxfUL>* containers,
                      CMxfSoundElement*& element);

    MxfUL GetDataDefinition() override;
    bool IsVariableSize() override { return false; }

    CMxfSoundEssence* GetSoundEssence() const; // reference added
    uint32_t GetAudioFormat() const;
    uint32_t GetBitsPerSample() const;
    MxfRational GetAudioSampleRate() const;
    uint32_t GetChannelCount() const;
    uint32_t GetBitRate() const;
    int SetAudioFormat(uint32_t format);
    int SetChannelCount(uint32_t count);
    int SetChannelIndex(uint32_t index);
    int SetAudioSampleRate(MxfRational rate);
    int SetAudioSampleRate(int rate);
    // Encodes the sample into this element's KLV.
    int SetEssenceSample(CMxfSoundSample* sample);

protected:
    RObject<CMxfSoundEssence> sound;
};

// Frame-wrapped sound: one element per edit unit, padded to the grid.
class CMxfSoundUnit : public CMxfSoundElement {
public:
    CMxfSoundUnit(const MxfUL& key, CMxfSoundEssence* essence);
    // The frame for a descriptor read from a file, by its Essence Container.
    static int Create(CMxfGenericSoundEssenceDescriptor* descriptor, CMxfSoundUnit*& unit);
    // PCM frames: the element of the largest edit unit (from the edit rate
    // and the audio sampling rate, 16- or 24-bit samples), filled to the grid;
    // a fractional cadence (1602 and 1601 samples at 30000/1001) keeps 20
    // bytes more so that the shorter units take a fill item and every edit
    // unit of the track has the same size. Set the edit rate and audio
    // parameters first.
    int64_t GetSize(uint32_t kag) override;
};

// Clip-wrapped sound: an edit unit is one sample frame inside the clip.
class CMxfSoundClip : public CMxfSoundElement {
public:
    CMxfSoundClip(const MxfUL& key, CMxfSoundEssence* essence);
    int64_t GetSize(uint32_t kag) override;
};

class CMxfAes3SoundFrame : public CMxfSoundUnit {
public:
    CMxfAes3SoundFrame();
    MxfUL GetEssenceContainer() override;
};

class CMxfAes3SoundClip : public CMxfSoundClip {
public:
    CMxfAes3SoundClip();
    MxfUL GetEssenceContainer() override;
};

class CMxfBwfSoundFrame : public CMxfSoundUnit {
public:
    CMxfBwfSoundFrame();
    MxfUL GetEssenceContainer() override;
};

class CMxfBwfSoundClip : public CMxfSoundClip {
public:
    CMxfBwfSoundClip();
    MxfUL GetEssenceContainer() override;
};

class CMxfAiffSoundFrame : public CMxfSoundUnit {
public:
    CMxfAiffSoundFrame();
    MxfUL GetEssenceContainer() override;
};

class CMxfAiffSoundClip : public CMxfSoundClip {
public:
    CMxfAiffSoundClip();
    MxfUL GetEssenceContainer() override;
};

// The eight-channel AES3 element of D-10 files; the container label follows
// the picture's (set from the descriptor when read, none until set). A
// label other than a D-10 or MPEG frame one is kept but refused.
class CMxfD10Aes3SoundFrame : public CMxfSoundUnit {
public:
    CMxfD10Aes3SoundFrame();
    MxfUL GetEssenceContainer() override { return container; }
    int SetEssenceContainer(const MxfUL& label) override;
    int64_t GetSize(uint32_t kag) override;

private:
    MxfUL container;
};

// AAC frames vary in size: each edit unit is indexed, and takes the size of
// its own element.
class CMxfAacSoundFrame : public CMxfSoundUnit {
public:
    CMxfAacSoundFrame();
    MxfUL GetEssenceContainer() override;
    bool IsVariableSize() override { return true; }
    int64_t GetSize(uint32_t kag) override;
};

} // namespace Orvelle::Kiv
