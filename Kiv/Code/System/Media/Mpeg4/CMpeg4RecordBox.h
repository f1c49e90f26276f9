#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;

// A box whose whole payload is one decoder configuration record ('avcC',
// 'hvcC'). The record is a counted object that knows its length and reads
// itself from, and writes itself into, a byte array. Instantiated in the
// .cpp for the records there are.
template <typename Record> class CMpeg4RecordBox : public CMpeg4Box {
public:
    explicit CMpeg4RecordBox(uint32_t type);
    CMpeg4RecordBox(int64_t position, uint32_t size, uint32_t type);
    ~CMpeg4RecordBox() override;

    Record* GetDecoderConfiguration() const;
    int SetDecoderConfiguration(Record* configuration);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    // RESULT_NULL_POINTER without a record: a box without one is not valid.
    int Write(CBinaryWriter* writer) override;

private:
    Record* configuration = nullptr;
};

} // namespace Orvelle::Kiv
