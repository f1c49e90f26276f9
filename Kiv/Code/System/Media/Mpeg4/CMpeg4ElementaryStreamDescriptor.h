#pragma once

#include "CObject.h"
#include "Media/Mpeg4/CMpeg4Box.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;

// An MPEG-4 object descriptor: a tag byte, the data size in the expandable
// form (seven bits a byte) and the data.
class CMpeg4BaseDescriptor : public CObject {
public:
    // Data parts of this size or more cannot be written.
    static constexpr uint32_t MaxDataSize = 1 << 14;

    explicit CMpeg4BaseDescriptor(uint8_t tag);
    ~CMpeg4BaseDescriptor() override;

    virtual uint32_t GetDataSize();
    // Parses the data from a buffer of exactly the data size.
    virtual int ReadData(CByteArray* buffer);
    virtual int ReadData(CBinaryReader* reader);
    virtual int WriteData(CByteArray* buffer);
    virtual int WriteData(CBinaryWriter* writer);

    // Reads the size and the data; the caller has read the tag.
    int Read(CBinaryReader* reader);
    // Writes tag, size and data.
    int Write(CBinaryWriter* writer);

    uint8_t GetTag() const { return tag; }
    uint32_t GetDataSizeRead() const { return size; }
    // Tag, size bytes and data.
    uint32_t GetFullSize();
    static uint32_t SizeFieldBytes(uint32_t dataSize);

protected:
    uint8_t tag;
    uint32_t size = 0;
};

// DecoderSpecificInfo (tag 5): opaque bytes.
class CMpeg4DecoderSpecificInfoDescriptor : public CMpeg4BaseDescriptor {
public:
    // Holds a reference to bytes (may be null).
    explicit CMpeg4DecoderSpecificInfoDescriptor(CByteArray* bytes = nullptr);
    ~CMpeg4DecoderSpecificInfoDescriptor() override;

    uint32_t GetDataSize() override;
    using CMpeg4BaseDescriptor::ReadData;
    using CMpeg4BaseDescriptor::WriteData;
    int ReadData(CBinaryReader* reader) override;
    int WriteData(CBinaryWriter* writer) override;

    // The bytes with a reference added, or null.
    CByteArray* GetBytes() const;

private:
    CByteArray* bytes;
};

// Any descriptor of a tag nothing here parses: its data kept opaque.
class CMpeg4DarkDescriptor : public CMpeg4BaseDescriptor {
public:
    explicit CMpeg4DarkDescriptor(uint8_t tag);
    ~CMpeg4DarkDescriptor() override;

    uint32_t GetDataSize() override;
    using CMpeg4BaseDescriptor::ReadData;
    using CMpeg4BaseDescriptor::WriteData;
    int ReadData(CBinaryReader* reader) override;
    int WriteData(CBinaryWriter* writer) override;

private:
    CByteArray* bytes = nullptr;
};

// SLConfigDescriptor (tag 6).
class CMpeg4SyncLayerConfigDescriptor : public CMpeg4BaseDescriptor {
public:
    CMpeg4SyncLayerConfigDescriptor();

    uint32_t GetDataSize() override { return 1; }
    using CMpeg4BaseDescriptor::ReadData;
    using CMpeg4BaseDescriptor::WriteData;
    int ReadData(CBinaryReader* reader) override;
    int WriteData(CBinaryWriter* writer) override;

    uint8_t GetPredefined() const { return predefined; }

private:
    uint8_t predefined = 2;
};

// DecoderConfigDescriptor (tag 4).
class CMpeg4DecoderConfigDescriptor : public CMpeg4BaseDescriptor {
public:
    CMpeg4DecoderConfigDescriptor();
    ~CMpeg4DecoderConfigDescriptor() override;

    uint32_t GetDataSize() override;
    using CMpeg4BaseDescriptor::ReadData;
    using CMpeg4BaseDescriptor::WriteData;
    int ReadData(CBinaryReader* reader) override;
    int WriteData(CBinaryWriter* writer) override;

    uint8_t GetObjectType() const { return objectType; }
    void SetObjectType(uint8_t value) { objectType = value; }
    uint8_t GetStreamType() const { return static_cast<uint8_t>(streamByte >> 2); }
    // The value goes to the top six bits of the stream byte; the low two stay.
    void SetStreamType(uint8_t value) { streamByte = static_cast<uint8_t>((value << 2) | (streamByte & 3)); }
    uint8_t GetStreamByte() const { return streamByte; }
    uint32_t GetBufferSize() const { return bufferSize; }
    uint32_t GetMaxBitrate() const { return maxBitrate; }
    uint32_t GetAvgBitrate() const { return avgBitrate; }
    void SetBitrates(uint32_t maximum, uint32_t average) {
        maxBitrate = maximum;
        avgBitrate = average;
    }
    // The decoder-specific bytes with a reference added, or null.
    CByteArray* GetDecoderSpecificInfo() const;
    // Replaces the tag-5 descriptor by one holding bytes; null removes it.
    int SetDecoderSpecificInfo(CByteArray* bytes);

private:
    uint8_t objectType = 64;
    uint8_t streamByte = 0x15;
    uint32_t bufferSize = 6144;
    uint32_t maxBitrate = 128000;
    uint32_t avgBitrate = 128000;
    CMpeg4DecoderSpecificInfoDescriptor* specificInfo = nullptr;
};

// ES_Descriptor (tag 3).
class CMpeg4EsDescriptor : public CMpeg4BaseDescriptor {
public:
    static constexpr uint8_t StreamDependenceFlag = 0x80;
    static constexpr uint8_t UrlFlag = 0x40;
    static constexpr uint8_t OcrStreamFlag = 0x20;

    CMpeg4EsDescriptor();
    ~CMpeg4EsDescriptor() override;

    uint32_t GetDataSize() override;
    using CMpeg4BaseDescriptor::ReadData;
    using CMpeg4BaseDescriptor::WriteData;
    int ReadData(CBinaryReader* reader) override;
    int WriteData(CBinaryWriter* writer) override;

    uint16_t GetEsId() const { return esId; }
    void SetEsId(uint16_t value) { esId = value; }
    uint8_t GetFlags() const { return flags; }
    uint16_t GetDependsOnEsId() const { return dependsOnEsId; }
    const char* GetUrl() const { return url; }
    uint16_t GetOcrEsId() const { return ocrEsId; }
    // With a reference added.
    CMpeg4DecoderConfigDescriptor* GetDecoderConfigDescriptor() const;
    CMpeg4SyncLayerConfigDescriptor* GetSyncLayerConfigDescriptor() const;

private:
    uint16_t esId = 0;
    uint8_t flags = 0;
    uint16_t dependsOnEsId = 0;
    char url[256] = {};
    uint16_t ocrEsId = 0;
    CMpeg4DecoderConfigDescriptor* decoderConfig;
    CMpeg4SyncLayerConfigDescriptor* syncLayerConfig;
};

// 'esds': a full box holding one ES_Descriptor.
class CMpeg4ElementaryStreamDescriptor : public CMpeg4FullBox {
public:
    CMpeg4ElementaryStreamDescriptor();
    CMpeg4ElementaryStreamDescriptor(int64_t position, uint32_t size);
    ~CMpeg4ElementaryStreamDescriptor() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // With a reference added.
    CMpeg4EsDescriptor* GetEsDescriptor() const;

    // A new box whose decoder configuration names the object and stream
    // types, with the decoder-specific bytes when there are any.
    static CMpeg4ElementaryStreamDescriptor* Make(uint8_t objectType, uint8_t streamType,
                                                  CByteArray* decoderSpecificInfo);

private:
    CMpeg4EsDescriptor* descriptor;
};

} // namespace Orvelle::Kiv
