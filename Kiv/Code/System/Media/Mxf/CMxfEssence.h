#pragma once
// What a track's essence is (edit rate, coding, descriptor) and the samples
// the media layer hands over: one edit unit, or one block, of essence bytes.
#include "CObject.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMxfFileDescriptor;
class CMxfPrimer;
class CMxfSubDescriptor;
template <typename T> class CList;

// Largest sample or element buffer the essence classes take.
inline constexpr int64_t kMxfMaximumSampleLength = int64_t{1} << 24;

class CMxfEssence : public CObject {
public:
    ~CMxfEssence() override;

    MxfRational GetSampleRate() const { return sampleRate; }
    // The base keeps no rate of its own; the kinds that do override it.
    virtual int SetSampleRate(MxfRational rate);
    virtual bool IsTemporallyReordered();
    virtual MxfUL GetCoding() = 0;
    virtual int SetCoding(const MxfUL& coding) = 0;
    // The held descriptor (reference added), null without one.
    virtual CMxfFileDescriptor* GetDescriptor();
    // Holds the descriptor and takes its Sample Rate as the edit rate.
    virtual int SetDescriptor(CMxfFileDescriptor* descriptor);
    // The kinds build a descriptor (and sub-descriptors) into the outputs and
    // then call this, which holds what they built.
    virtual int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                              CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subDescriptors);

    CList<CMxfSubDescriptor>* GetSubDescriptors() const; // reference added
    uint32_t GetEssenceTrackNumber() const { return essenceTrackNumber; }
    void SetEssenceTrackNumber(uint32_t number) { essenceTrackNumber = number; }

protected:
    explicit CMxfEssence(uint32_t type = 0);

    RObject<CMxfFileDescriptor> descriptor;
    RObject<CList<CMxfSubDescriptor>> subDescriptors;
    uint32_t essenceTrackNumber = 0;
    MxfRational sampleRate{0, 1};
};

class CMxfSample : public CObject {
public:
    CMxfSample();
    CMxfSample(int length, CByteArray* buffer);
    ~CMxfSample() override;

    int GetLength() const { return length; }
    CByteArray* GetBuffer() const; // reference added
    // RESULT_ARGUMENT_OUT_OF_RANGE for a length above 16 MiB (or negative)
    // or a buffer shorter than it; nothing changes then. A null buffer is
    // taken with any length in range.
    int SetBuffer(int length, CByteArray* buffer);

protected:
    int length = 0;
    RObject<CByteArray> buffer;
};

// Checks a length and buffer as CMxfSample::SetBuffer does.
int MxfCheckBuffer(int length, CByteArray* buffer);

// s padded for the key alignment grid so that the fill after it is at least
// 21 bytes (room for a fill's key and length): s itself when the grid is 0
// or s lies on it.
int64_t MxfAlignedSize(int64_t s, uint32_t kag);

} // namespace Orvelle::Kiv
