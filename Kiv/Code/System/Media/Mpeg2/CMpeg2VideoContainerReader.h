#pragma once

#include "Media/Mpeg2/CMpegVideoElementaryStreamContainerReader.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpeg2VideoAccessUnit;

// A bare MPEG-2 video elementary stream ('m2v '): one sample per picture with
// the headers in front of it. A picture's sequence, GOP or picture header
// starts a new access unit once the pending one holds its picture; sequence
// end codes belong to no sample.
class CMpeg2VideoContainerReader : public CMpegVideoElementaryStreamContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("m2v ");

    CMpeg2VideoContainerReader();
    ~CMpeg2VideoContainerReader() override;

    CValueList<uint32_t>* GetVideoFormats() override;
    // 128 for a sequence header followed by a sequence extension; 0 otherwise.
    int Validate(CStream* stream) override;
    int ReadAccessUnit(CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAccessUnits() override;

    // Describes the stream from its first sequence header, then queues the unit's sample.
    int AddAccessUnit(CMpeg2VideoAccessUnit* unit, int64_t position, int length);

protected:
    // The MPEG-1 reader shares the cutting; it keeps sequence end codes.
    CMpeg2VideoContainerReader(uint32_t format, bool mpeg1);

    // Whether the unit after the sequence header (its start code's last byte) says MPEG-2.
    static int Probe(CStream* stream, int& nextUnitType);

private:
    int Finish();

    const bool mpeg1;
    CMpeg2VideoAccessUnit* pending = nullptr;
    int64_t pendingPosition = 0;
    int64_t pendingEnd = 0;
    bool pendingPicture = false;
};

namespace ContainerReaderInventory {
int AddMpeg2VideoContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
