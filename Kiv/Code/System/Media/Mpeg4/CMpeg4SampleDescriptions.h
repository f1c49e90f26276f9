#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CMpeg4Media;
class CMpeg4UserDataTextItem;
class CString;

// One sample entry: the box type is the data format; extension boxes follow
// the entry's fixed fields.
class CMpeg4SampleDescription : public CMpeg4Box {
public:
    explicit CMpeg4SampleDescription(uint32_t dataFormat);
    CMpeg4SampleDescription(int64_t position, uint32_t size, uint32_t type);
    ~CMpeg4SampleDescription() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // The handler type the entry belongs to; 0 here.
    virtual uint32_t GetMediaType() { return 0; }
    // The first extension of the type with a reference added, or null.
    virtual CMpeg4Box* GetExtensionOfType(uint32_t type);

    uint32_t GetDataFormat() const { return GetBoxType(); }
    void SetDataFormat(uint32_t format) { SetType(format); }
    uint16_t GetDataReferenceIndex() const { return dataReferenceIndex; }
    int GetExtensionCount() const { return static_cast<int>(extensions.size()); }
    // Borrowed; may be null.
    CMpeg4Box* GetExtension(int index) const;
    // Appends with a reference added; null is kept as a 32-bit zero.
    int AddExtension(CMpeg4Box* box);

protected:
    // Reads the base fields after the header.
    int ReadBase(CBinaryReader* reader);
    int WriteBase(CBinaryWriter* writer);
    uint32_t BaseSize();
    int WriteExtensions(CBinaryWriter* writer);
    // Reads extension boxes to the entry end; make gives the box for a
    // type or null to skip it. A size of 0 ends the list when zeroEnds.
    template <typename Make>
    int ReadExtensions(CBinaryReader* reader, const char* name, bool zeroEnds, Make make);

    uint16_t dataReferenceIndex = 1;
    std::vector<CMpeg4Box*> extensions;
};

// A video entry.
class CMpeg4ImageDescription : public CMpeg4SampleDescription {
public:
    explicit CMpeg4ImageDescription(uint32_t dataFormat);
    CMpeg4ImageDescription(int64_t position, uint32_t size, uint32_t type);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    uint32_t GetMediaType() override { return FourCharCode("vide"); }

    void SetVendor(uint32_t value) { vendor = value; }
    uint32_t GetVendor() const { return vendor; }
    uint16_t GetWidth() const { return width; }
    void SetWidth(uint16_t value) { width = value; }
    uint16_t GetHeight() const { return height; }
    void SetHeight(uint16_t value) { height = value; }
    uint16_t GetColorDepth() const { return depth; }
    void SetColorDepth(uint16_t value) { depth = value; }
    // UTF-8, at most 31 bytes kept; RESULT_NULL_POINTER for null.
    int SetCompressorName(const char* name);
    // A new string, or null when the name is empty.
    CString* GetCompressorName() const;

private:
    uint32_t vendor;
    uint16_t width = 0;
    uint16_t height = 0;
    unsigned char compressorName[32] = {};
    uint16_t depth = 24;
};

// A sound entry of version 0, 1 or 2.
class CMpeg4SoundDescription : public CMpeg4SampleDescription {
public:
    explicit CMpeg4SoundDescription(uint32_t dataFormat);
    CMpeg4SoundDescription(int64_t position, uint32_t size, uint32_t type);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    uint32_t GetMediaType() override { return FourCharCode("soun"); }

    uint16_t GetVersion() const { return version; }
    // 0, 1 or 2; RESULT_ARGUMENT_OUT_OF_RANGE otherwise. Rates of 65,536 Hz
    // and more fit version 2 only.
    int SetVersion(uint16_t value);
    uint16_t GetChannels() const { return channels; }
    void SetChannels(uint16_t value) { channels = value; }
    uint16_t GetBitsPerSample() const { return bitsPerSample; }
    void SetBitsPerSample(uint16_t value) { bitsPerSample = value; }
    int16_t GetCompressionType() const { return compressionId; }
    void SetCompressionType(int16_t value) { compressionId = value; }
    uint32_t GetSampleRate() const { return sampleRate; }
    void SetSampleRate(uint32_t value) { sampleRate = value; }
    uint32_t GetSamplesPerPacket() const { return samplesPerPacket; }
    void SetSamplesPerPacket(uint32_t value) { samplesPerPacket = value; }
    uint32_t GetBytesPerPacket() const { return bytesPerPacket; }
    void SetBytesPerPacket(uint32_t value) { bytesPerPacket = value; }
    uint32_t GetBytesPerFrame() const { return bytesPerFrame; }
    void SetBytesPerFrame(uint32_t value) { bytesPerFrame = value; }
    uint32_t GetBytesPerSample() const { return bytesPerSample; }
    void SetBytesPerSample(uint32_t value) { bytesPerSample = value; }
    uint32_t GetFormatSpecificFlags() const { return formatFlags; }
    void SetFormatSpecificFlags(uint32_t value) { formatFlags = value; }

private:
    uint16_t version = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    int16_t compressionId = 0;
    uint32_t sampleRate = 0;
    uint32_t samplesPerPacket = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t bytesPerSample = 0;
    uint32_t formatFlags = 0;
};

// A time-code entry ('tmcd').
class CMpeg4TimeCodeDescription : public CMpeg4SampleDescription {
public:
    CMpeg4TimeCodeDescription();
    CMpeg4TimeCodeDescription(int64_t position, uint32_t size);
    ~CMpeg4TimeCodeDescription() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    uint32_t GetMediaType() override { return FourCharCode("tmcd"); }

    uint32_t GetTimeScale() const { return timeScale; }
    void SetTimeScale(uint32_t value) { timeScale = value; }
    uint32_t GetFrameDuration() const { return frameDuration; }
    void SetFrameDuration(uint32_t value) { frameDuration = value; }
    uint8_t GetModulus() const { return modulus; }
    void SetModulus(uint8_t value) { modulus = value; }
    bool IsDropFrame() const { return (flags & 1) != 0; }
    void SetDropFrame(bool value) { flags = value ? (flags | 1) : (flags & ~1u); }
    // Borrowed; null without a source name.
    CMpeg4UserDataTextItem* GetSourceName() const { return sourceName; }
    // Holds a reference.
    void SetSourceName(CMpeg4UserDataTextItem* name);

private:
    uint32_t reserved = 0;
    uint32_t flags = 2;
    uint32_t timeScale = 25;
    uint32_t frameDuration = 1;
    uint8_t modulus = 25;
    CMpeg4UserDataTextItem* sourceName = nullptr;
};

// A closed-caption entry: base fields only.
class CMpeg4ClosedCaptioningDescription : public CMpeg4SampleDescription {
public:
    CMpeg4ClosedCaptioningDescription(int64_t position, uint32_t size, uint32_t type);
    int Read(CBinaryReader* reader) override;
};

// 'stsd': the sample entries of one media.
class CMpeg4SampleDescriptions : public CMpeg4FullBox {
public:
    explicit CMpeg4SampleDescriptions(CMpeg4Media* media);
    CMpeg4SampleDescriptions(CMpeg4Media* media, int64_t position, uint32_t size);
    ~CMpeg4SampleDescriptions() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetSampleDescriptionCount() const { return static_cast<int>(entries.size()); }
    // With a reference added, or null outside the list.
    CMpeg4SampleDescription* GetSampleDescription(int index) const;
    int AddSampleDescription(CMpeg4SampleDescription* entry);
    // The handler type entries are read by when there is no media.
    void SetHandlerType(uint32_t type) { handlerType = type; }
    uint32_t GetHandlerType() const;

private:
    CMpeg4Media* media;
    uint32_t handlerType = 0;
    std::vector<CMpeg4SampleDescription*> entries;
};

} // namespace Orvelle::Kiv
