#include "Media/Flv/FlvReader.h"

#include "CBinaryReader.h"
#include "CStream.h"
#include "Console.h"
#include "Media/Flv/FlvMedia.h"
#include "Media/Flv/FlvScriptData.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CFlvReader::CFlvReader() : CObject(0) {}

CFlvReader::~CFlvReader() {
    ReleaseReference(header);
    ReleaseReference(lastTag);
}

int CFlvReader::ReadHeader(CStream* stream, CFlvHeader*& out) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryReader reader(stream, CBinary::BigEndian);
    ReleaseReference(header);
    header = new CFlvHeader();
    const int result = header->Read(&reader);
    if (result < 0) return result;
    out = AddReference(header);
    return 0;
}

int CFlvReader::ReadTag(CStream* stream, CFlvTag*& out) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (stream->GetPosition() >= stream->GetLength()) return 0;
    CBinaryReader reader(stream, CBinary::BigEndian);
    uint32_t previousSize = 0;
    int result = reader.ReadInt32(&previousSize);
    if (result < 0) return result;
    if (lastTag != nullptr && static_cast<uint32_t>(lastTag->GetFileSize()) != previousSize) {
        Console::SystemLog(5, "CFlvReader::ReadTag: previous tag size mismatch (%d : %d)\n",
                           static_cast<int>(previousSize), lastTag->GetFileSize());
    }
    uint8_t type = 0;
    if ((result = reader.ReadByte(&type)) < 0) return result;
    ReleaseReference(lastTag);
    lastTag = nullptr;
    switch (type) {
    case CFlvTag::ScriptDataTagType:
        lastTag = new CFlvScriptDataTag();
        break;
    case CFlvTag::VideoTagType:
        lastTag = new CFlvVideoTag();
        break;
    case CFlvTag::AudioTagType:
        lastTag = new CFlvAudioTag();
        break;
    default:
        Console::SystemLog(5, "CFlvReader::ReadTag: unknown tag type (%d)\n", type);
        return RESULT_ERROR;
    }
    if ((result = lastTag->Read(&reader)) < 0) return result;
    out = AddReference(lastTag);
    return 0;
}

} // namespace Orvelle::Kiv
