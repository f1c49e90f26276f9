#include "Media/Mpeg4/CMpeg4RecordBox.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

template <typename Record> CMpeg4RecordBox<Record>::CMpeg4RecordBox(uint32_t type) : CMpeg4Box(type) {}

template <typename Record>
CMpeg4RecordBox<Record>::CMpeg4RecordBox(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

template <typename Record> CMpeg4RecordBox<Record>::~CMpeg4RecordBox() {
    ReleaseReference(configuration);
}

template <typename Record> Record* CMpeg4RecordBox<Record>::GetDecoderConfiguration() const {
    return AddReference(configuration);
}

template <typename Record> int CMpeg4RecordBox<Record>::SetDecoderConfiguration(Record* value) {
    Record* previous = configuration;
    configuration = AddReference(value);
    ReleaseReference(previous);
    return RESULT_OK;
}

template <typename Record> uint32_t CMpeg4RecordBox<Record>::GetSize() {
    return 8 + (configuration != nullptr ? uint32_t(configuration->GetLength()) : 0);
}

template <typename Record> int CMpeg4RecordBox<Record>::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    const int64_t rest = GetRemaining(reader);
    if (rest < 0 || rest > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(rest)));
    if (rest > 0 && (result = reader->ReadBytes(bytes->GetData(), static_cast<int>(rest))) < 0) return result;
    RObject<Record> record(new Record());
    SetDecoderConfiguration(record.ObjectPointer());
    result = record->Read(bytes.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

template <typename Record> int CMpeg4RecordBox<Record>::Write(CBinaryWriter* writer) {
    if (configuration == nullptr) return RESULT_NULL_POINTER;
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    RObject<CByteArray> bytes;
    if ((result = configuration->Write(bytes)) < 0) return result;
    return writer->WriteBytes(bytes->GetData(), bytes->GetLength());
}

template class CMpeg4RecordBox<CMpeg4AvcDecoderConfiguration>;
template class CMpeg4RecordBox<CMpegHevcDecoderConfiguration>;

} // namespace Orvelle::Kiv
