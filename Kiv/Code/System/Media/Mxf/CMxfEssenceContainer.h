#pragma once
// The essence of a partition's body: frame ("unit") wrapping puts one KLV per
// edit unit, each followed by fill up to its size; clip wrapping puts all
// edit units inside one KLV, whose header the writer rewrites at the end.
#include "CObject.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMxfElement;
class CMxfFill;
class CMxfObject;
class CMxfPartition;
class CStream;

class CMxfEssenceContainer : public CObject {
public:
    ~CMxfEssenceContainer() override;

    // Where the essence bytes begin in the stream.
    virtual int64_t GetEssencePosition() = 0;
    // Bytes the container occupies in the stream.
    virtual int64_t GetSize() = 0;
    virtual int Read(CStream* stream) = 0;
    // Starts the container at the stream's position.
    virtual int Write(CStream* stream) = 0;
    virtual int WriteObject(CStream* stream, CMxfObject* object) = 0;
    // One edit unit of the element taking size bytes, fill included.
    virtual int WriteEssence(CStream* stream, CMxfElement* element, int64_t size) = 0;
    virtual int WriteFill(CStream* stream, int64_t size) = 0;

    // The container for a partition being read, chosen by the first of its
    // Essence Containers labels that a known wrapping matches; null when none
    // does (the caller's reference).
    static CMxfEssenceContainer* Create(CMxfPartition* partition);

protected:
    explicit CMxfEssenceContainer(uint32_t type) : CObject(type) {}
};

class CMxfUnitEssenceContainer : public CMxfEssenceContainer {
public:
    static constexpr uint32_t kType = 0x756E6974; // "unit"

    CMxfUnitEssenceContainer();

    int64_t GetEssencePosition() override { return essencePosition; }
    int64_t GetSize() override { return size; }
    int Read(CStream* stream) override;
    int Write(CStream* stream) override;
    int WriteObject(CStream* stream, CMxfObject* object) override;
    int WriteEssence(CStream* stream, CMxfElement* element, int64_t size) override;
    // Nothing for 0 or less; 1 to 19 bytes cannot be a fill and are refused.
    int WriteFill(CStream* stream, int64_t size) override;

private:
    int64_t essencePosition = -1;
    int64_t size = 0;
};

class CMxfClipEssenceContainer : public CMxfEssenceContainer {
public:
    static constexpr uint32_t kType = 0x636C6970; // "clip"

    CMxfClipEssenceContainer();
    explicit CMxfClipEssenceContainer(const MxfUL& key);
    ~CMxfClipEssenceContainer() override;

    const MxfUL& GetKey() const { return key; }
    int GetLengthSize() const { return lengthSize; }
    int64_t GetLength() const { return length; }
    int64_t GetPosition() const { return position; }
    int64_t GetEssencePosition() override { return position + lengthSize + 16; }
    // The clip's KLV and the fill after it.
    int64_t GetSize() override;
    // Key and length of the clip; the stream is left at its first value byte.
    int Read(CStream* stream) override;
    // Key and length (in the length size) at the stream's position.
    int Write(CStream* stream) override;
    // Nothing but essence goes inside a clip: RESULT_NOT_IMPLEMENTED.
    int WriteObject(CStream* stream, CMxfObject* object) override;
    // The element's value bytes, then zeros up to size.
    int WriteEssence(CStream* stream, CMxfElement* element, int64_t size) override;
    // The one fill after the clip.
    int WriteFill(CStream* stream, int64_t size) override;

private:
    MxfUL key;
    int64_t position = -1;
    int lengthSize = 8;
    int64_t length = 0;
    RObject<CMxfFill> trailingFill;
    RObject<CByteArray> zeros;
};

} // namespace Orvelle::Kiv
