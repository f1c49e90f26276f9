#pragma once

#include "Media/CDecoderSpecificProperties.h"

#include <bitset>
#include <cstdint>

namespace Orvelle::Kiv {

class CMpeg2VideoAccessUnit;
class CMpeg2VideoCodingUnit;

// What MPEG-1 and MPEG-2 video properties carry: the sequence-level coding
// units of the track, and the small state that stamps samples in decode
// order with their presentation order (the storage reference, counted since
// the last GOP header, and the temporal references met since then). Answers
// 'mpgv' besides its own id and the decoder-specific family.
class CMpegVideoProperties : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("mpgv");

    ~CMpegVideoProperties() override;

    bool IsType(uint32_t type) override;
    // Every coding unit with its start code, one after another.
    int GetDecoderSpecificInfo(CByteArray*& out) override;

    // The units are shared, not copied.
    int SetCodingUnits(const CMpeg2VideoAccessUnit* units);
    // The first unit of the start code, with a reference for the caller, or null.
    CMpeg2VideoCodingUnit* GetCodingUnit(unsigned char unitType) const;
    // The first extension unit of that id, with a reference, or null.
    CMpeg2VideoCodingUnit* GetExtension(int identifier) const;

    uint16_t GetStorageReference() const { return storageReference; }
    void SetStorageReference(uint16_t value) { storageReference = value; }
    // False for references of 1024 and more.
    bool GetDisplayReference(int reference) const;
    // References of 1024 and more are ignored.
    void SetDisplayReference(int reference);
    void ResetTemporalReferences();

    // The units of bytes in place of the list; RESULT_FORMAT_ERROR for bytes
    // that hold something but no start code.
    int ReadCodingUnits(CByteArray* bytes);
    int GetCodingUnitCount() const;

protected:
    explicit CMpegVideoProperties(uint32_t typeId);

private:
    CMpeg2VideoAccessUnit* units;
    uint16_t storageReference = 0;
    std::bitset<1024> seen;
};

class CMpeg1VideoProperties : public CMpegVideoProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("mp1v");
    CMpeg1VideoProperties() : CMpegVideoProperties(TypeId) {}

    // Every start-code unit of the bytes; out stays as it was (result 0)
    // when they hold none.
    static int Create(CByteArray* bytes, CMpeg1VideoProperties*& out);
};

// MPEG-2 adds the temporal cadence: 0 plain frames, 1 field pictures, 2 and
// 3 the two phases of 3:2 pull-down.
class CMpeg2VideoProperties : public CMpegVideoProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("mp2v");
    CMpeg2VideoProperties() : CMpegVideoProperties(TypeId) {}

    // Every start-code unit of the bytes; out stays as it was (result 0)
    // when they hold none.
    static int Create(CByteArray* bytes, CMpeg2VideoProperties*& out);

    uint16_t GetTemporalCadence() const { return cadence; }
    void SetTemporalCadence(uint16_t value) { cadence = value; }

private:
    uint16_t cadence = 0;
};

} // namespace Orvelle::Kiv
