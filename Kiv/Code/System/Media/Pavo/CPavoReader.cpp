#include "Media/Pavo/CPavoReader.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "Console.h"
#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoTrack.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

CPavoReader::CPavoReader()
    : CObject(0), tracks(new CList<CPavoTrack>()), parameters(new CList<CPavoParameter>()) {}

CPavoReader::~CPavoReader() {
    tracks->Release();
    parameters->Release();
}

int CPavoReader::GetTrackCount() const {
    return tracks->GetCount();
}

CPavoTrack* CPavoReader::GetTrack(int index) const {
    return tracks->Get(index);
}

int CPavoReader::GetParameterCount() const {
    return parameters->GetCount();
}

CPavoParameter* CPavoReader::GetParameter(int index) const {
    return parameters->Get(index);
}

int CPavoReader::ReadHeader(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    unsigned char magic[4];
    int result = reader->ReadBytes(magic, 4);
    if (result < 0) return result;
    if (std::memcmp(magic, "PAVO", 4) != 0) return RESULT_ERROR;
    int32_t length = 0;
    if ((result = reader->ReadInt32(&length)) < 0) return result;
    // The header is parsed from memory: a length the stream cannot hold is
    // a short read, found before anything is allocated for it.
    const int64_t total = stream->GetLength();
    const int64_t position = stream->GetPosition();
    if (length < 0 || (total >= 0 && position >= 0 && length > total - position)) return RESULT_END_OF_STREAM;
    RObject<CByteArray> block(new CByteArray(length));
    if (length > 0 && (result = reader->ReadBytes(block)) < 0) return result;
    RObject<CMemoryStream> memory(new CMemoryStream(block));
    return ParseHeader(memory);
}

int CPavoReader::ParseHeader(CStream* block) {
    RObject<CBinaryReader> reader(new CBinaryReader(block, CBinary::BigEndian));
    int32_t readVersion = 0;
    int result = reader->ReadInt32(&readVersion);
    if (result < 0) return result;
    version = readVersion;
    uint8_t count = 0;
    if ((result = reader->ReadByte(&count)) < 0) return result;
    tracks->Clear();
    for (int i = 0; i < count; i++) {
        uint32_t kind = 0;
        uint32_t format = 0;
        if ((result = reader->ReadFour(&kind)) < 0 || (result = reader->ReadFour(&format)) < 0) return result;
        RObject<CPavoTrack> track;
        switch (kind) {
        case CPavoTrack::VideoKind:
            track = new CPavoVideoTrack(format);
            break;
        case CPavoTrack::MetaKind:
            track = new CPavoMetaTrack(format);
            break;
        case CPavoTrack::AudioKind:
            track = new CPavoAudioTrack(format);
            break;
        default:
            return RESULT_ERROR;
        }
        if ((result = track->SetVersion(version)) < 0) return result;
        track->SetTrackNumber(static_cast<unsigned char>(i));
        if ((result = track->Read(reader)) < 0) return result;
        tracks->Add(track);
    }
    if (version >= 3 && (result = CPavoParameter::ReadList(reader, parameters)) < 0) return result;
    if (version >= 4 && (result = reader->ReadFloat64(&duration)) < 0) return result;
    Console::SystemLog(5, "CPavoReader::ReadTracks: version: %ld, tracks: %d, duration: %f\n",
                       static_cast<long>(version), static_cast<int>(count), duration);
    return 0;
}

int CPavoReader::ReadFrame(CStream* stream, CPavoFrame*& frame) {
    frame = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    // One reader per record, on the stack: the index reads a record per sample.
    CBinaryReader reader(stream, CBinary::BigEndian);
    int32_t size = 0;
    uint8_t number = 0;
    uint32_t kind = 0;
    int result = reader.ReadInt32(&size);
    if (result < 0 || (result = reader.ReadByte(&number)) < 0) return result;
    RObject<CPavoTrack> track(tracks->Get(number));
    if (track == nullptr) return RESULT_ERROR;
    if ((result = reader.ReadFour(&kind)) < 0) return result;
    if (kind == CPavoTrack::VideoKind)
        frame = new CPavoVideoFrame(track);
    else if (kind == CPavoTrack::AudioKind)
        frame = new CPavoAudioFrame(track);
    else
        return RESULT_ERROR;
    return frame->Read(&reader);
}

} // namespace Orvelle::Kiv
