#pragma once

#include "Media/Mpeg2/CMpegVideoElementaryStreamContainerReader.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpeg4AvcAccessUnit;

// A raw H.264 byte stream ('h264'): NAL units behind start codes, access units
// opened by delimiters, or in a stream without them (as most encoders write
// one) by what may only begin an access unit after a picture: a parameter
// set, an SEI message, or the first slice of the next picture. Each access
// unit is one sample; the stream is described by the first one that carries
// a sequence parameter set.
class CMpeg4AvcContainerReader : public CMpegVideoElementaryStreamContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("h264");

    CMpeg4AvcContainerReader();
    ~CMpeg4AvcContainerReader() override;

    CValueList<uint32_t>* GetVideoFormats() override;
    // 128 for a file that opens with an access unit delimiter behind a
    // four-byte start code; 64 for one that opens with a sequence parameter
    // set of a known profile behind a start code.
    int Validate(CStream* stream) override;
    int ReadAccessUnit(CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAccessUnits() override;

    int AddAccessUnit(CMpeg4AvcAccessUnit* unit);

private:
    CMpeg4AvcAccessUnit* pending = nullptr;
};

namespace ContainerReaderInventory {
int AddMpeg4AvcContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
