#pragma once

#include "Media/Mpeg2/CMpegVideoElementaryStreamContainerReader.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpegHevcAccessUnit;

// A raw H.265 byte stream ('hevc'). A unit that may begin an access unit
// (delimiter, parameter set, prefix SEI, first slice of a picture) closes the
// pending one once that holds a slice. The first access unit with an SPS
// describes the stream.
class CMpegHevcContainerReader : public CMpegVideoElementaryStreamContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("hevc");

    CMpegHevcContainerReader();
    ~CMpegHevcContainerReader() override;

    CValueList<uint32_t>* GetVideoFormats() override;
    // 128 for a file that opens with a VPS, SPS or delimiter behind a four-byte start code.
    int Validate(CStream* stream) override;
    int ReadAccessUnit(CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAccessUnits() override;

    int AddAccessUnit(CMpegHevcAccessUnit* unit);

private:
    int Finish(int64_t end);

    CMpegHevcAccessUnit* pending = nullptr;
};

namespace ContainerReaderInventory {
int AddMpegHevcContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
