#pragma once

#include "Media/CMediaProperties.h"

namespace Orvelle::Kiv {

// The description of an audio stream: sample rate, channels with a label and
// a coding each, and the packet geometry. A frame is one sample of every
// channel; a packet is what a codec reads or writes at once. For the
// uncompressed sample formats the geometry follows from the format and the
// channel count, and the getters compute it instead of returning the stored
// values; a few compressed formats fix their frames per packet.
class CAudioProperties : public CMediaProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("audi");
    static constexpr int MaximumChannels = 32;
    static constexpr int MaximumBitsPerSample = 64;

    explicit CAudioProperties(const CAudioProperties* source = nullptr);

    // The sample rate.
    int64_t GetTimeScale() const override { return sampleRate; }
    // Uncompressed formats: channels x sample bytes x rate x 8, whatever is stored.
    int64_t GetBitRate() const override;
    const PropertyAccessor* GetPropertyAccessors() const override;

    int GetSampleRate() const { return sampleRate; }
    int GetChannels() const { return channels; }
    // RESULT_ARGUMENT_OUT_OF_RANGE for a slot outside 0..31.
    int GetChannelLabel(int index, int& label) const;
    int GetChannelCoding(int index, unsigned& coding) const;
    int GetBitsPerSample() const;
    // The fallback instead of the stored value for formats that are not uncompressed.
    int GetBitsPerSample(int fallback) const;
    int GetBytesPerFrame() const;
    int GetFramesPerPacket() const;
    int GetBytesPerPacket() const;
    // Bytes of one sample of one channel for uncompressed formats; 0 otherwise.
    int GetBytesPerSample() const;
    static int GetBytesPerSample(unsigned format);
    // Sample frames a decoder holds back, from the MPEG-4 audio configuration
    // of AAC and MPEG audio streams; 0 without one.
    unsigned GetDecodeDelay() const;

    // Each returns 0 or RESULT_ARGUMENT_OUT_OF_RANGE (field unchanged).
    int SetSampleRate(int value);
    int SetChannels(int value);
    int SetChannelLabel(int index, int label);
    int SetChannelCoding(int index, unsigned coding);
    int SetBitsPerSample(int value);
    int SetBytesPerFrame(int value);
    int SetBytesPerPacket(int value);
    int SetFramesPerPacket(int value);

    static const PropertyAccessor Accessors[];

    // Accessor-table formatters, as those of the video properties.
    static int GetLpcmTransport(const IProperties* properties, const char* key, CString*& out);
    static int GetMpegLayer(const IProperties* properties, const char* key, CString*& out);
    static int GetMpeg2AudioType(const IProperties* properties, const char* key, CString*& out);
    static int GetMpeg4ObjectType(const IProperties* properties, const char* key, CString*& out);
    static int GetMpeg4Transport(const IProperties* properties, const char* key, CString*& out);
    // Reads the key it is given, so it serves every loudness key.
    static int GetWavLoudnessValue(const IProperties* properties, const char* key, CString*& out);
    static int GetWavLoudnessRange(const IProperties* properties, const char* key, CString*& out);
    static int GetWavMaxTruePeakLevel(const IProperties* properties, const char* key, CString*& out);

private:
    int sampleRate = 48000;
    int channels = 1;
    int channelLabels[MaximumChannels] = {};
    unsigned channelCodings[MaximumChannels] = {};
    int bitsPerSample = 16;
    int bytesPerFrame = 2;
    int bytesPerPacket = 2;
    int framesPerPacket = 1;
};

} // namespace Orvelle::Kiv
