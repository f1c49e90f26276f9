#pragma once
// Essence elements: the KLV that carries one edit unit (or a whole clip) in
// the body, and the pairing of a track's essence with that KLV, which is what
// a writer writes and a reader reads. The key's last four bytes are the
// track number: item type, element count, element type, element number.
#include "Media/Mxf/CMxfObject.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMxfEssence;
class CMxfEssenceContainer;
class CMxfFileDescriptor;
class CMxfPartition;
class CMxfPrimer;
class CMxfSubDescriptor;
template <typename T> class CList;

class CMxfElement : public CMxfObject {
public:
    static constexpr uint32_t kType = 0x656C656D; // "elem"

    explicit CMxfElement(const MxfUL& key);
    ~CMxfElement() override;

    uint32_t GetTrackNumber() const;
    // Always ends with the key holding the number; a changed item type or
    // element type is logged.
    int SetTrackNumber(uint32_t number);

    int GetLengthSize() override { return lengthSize; }
    // RESULT_ARGUMENT_OUT_OF_RANGE outside 1..9 or below what the length needs.
    int SetLengthSize(int size);
    int64_t GetLength() override { return length; }
    // Raises the length size to what the value needs; above 2^56 refused.
    int SetLength(int64_t value);
    CByteArray* GetBuffer() const; // reference added
    // Holds the array; the length becomes its byte count (a null array
    // clears the value and keeps the length).
    void SetBuffer(CByteArray* value);
    int SetBuffer(int length, CByteArray* value);
    // File position of the first value byte.
    int64_t GetEssencePosition() { return position + lengthSize + 16; }

    // Length and value (the key has been read); values of 16 MiB or more are
    // refused before anything is allocated.
    int Read(CStream* stream) override;
    int Write(CStream* stream) override;

private:
    int lengthSize = 4;
    int64_t length = 0;
    RObject<CByteArray> value;
};

class CMxfEssenceElement : public CObject {
public:
    static constexpr uint32_t kClip = 0x636C6970; // "clip"
    static constexpr uint32_t kUnit = 0x756E6974; // "unit"

    // type is kClip or kUnit: how the element is wrapped.
    CMxfEssenceElement(uint32_t type, const MxfUL& key, CMxfEssence* essence);
    ~CMxfEssenceElement() override;

    virtual bool IsTemporallyReordered();
    virtual bool IsVariableSize() = 0;
    // Bytes one edit unit takes in the body for the key alignment grid, fill included.
    virtual int64_t GetSize(uint32_t kag) = 0;
    virtual MxfUL GetDataDefinition() = 0;
    virtual MxfUL GetEssenceContainer() = 0;
    virtual int SetEssenceContainer(const MxfUL& label);
    virtual MxfUL GetEssenceCoding();
    virtual int SetEssenceCoding(const MxfUL& coding);
    virtual CMxfFileDescriptor* GetEssenceDescriptor(); // reference added
    // Takes the descriptor's Essence Container label, then hands the
    // descriptor to the essence.
    virtual int SetEssenceDescriptor(CMxfFileDescriptor* descriptor);
    virtual int NewEssenceDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                     CMxfFileDescriptor*& descriptor,
                                     CList<CMxfSubDescriptor>*& subDescriptors);
    // A container for this element's wrapping (the caller's reference), null
    // for an unknown wrapping.
    virtual CMxfEssenceContainer* NewEssenceContainer();
    virtual int Read(CStream* stream, CMxfEssenceContainer* container);
    // One edit unit into the partition's essence container.
    virtual int Write(CStream* stream, CMxfPartition* partition);

    CMxfEssence* GetEssence() const; // reference added
    CMxfElement* GetElement() const; // reference added
    void SetElement(CMxfElement* value);
    // Element count (key byte 14) and element number (byte 16); values with
    // bit 7 set are refused.
    int SetElementCount(uint8_t count);
    int SetElementIndex(uint8_t index);
    uint32_t GetElementTrackNumber() const;
    int SetElementTrackNumber(uint32_t number);
    uint32_t GetEssenceTrackNumber() const;
    void SetEssenceTrackNumber(uint32_t number);
    MxfRational GetSampleRate() const;
    int SetSampleRate(MxfRational rate);

protected:
    RObject<CMxfEssence> essence;
    RObject<CMxfElement> element;
};

} // namespace Orvelle::Kiv
