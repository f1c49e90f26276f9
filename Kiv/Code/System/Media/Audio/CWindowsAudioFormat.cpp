#include "Media/Audio/CWindowsAudioFormat.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/ByteReads.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// WAVEFORMAT plus the bits per sample: what precedes the extension size.
constexpr int PlainHeaderSize = 16;

} // namespace

CWindowsAudioFormat::CWindowsAudioFormat() : CObject(FourCharCode("wave")) {}

CWindowsAudioFormat::~CWindowsAudioFormat() {
    ReleaseReference(extension);
}

int CWindowsAudioFormat::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream = new CMemoryStream(bytes);
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::LittleEndian);
    return Read(reader.ObjectPointer(), bytes->length > PlainHeaderSize);
}

int CWindowsAudioFormat::Read(CBinaryReader* reader, bool withExtension) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result;
    if ((result = reader->ReadInt16(&formatTag)) < 0) return result;
    if ((result = reader->ReadInt16(&channels)) < 0) return result;
    if ((result = reader->ReadInt32(&samplesPerSecond)) < 0) return result;
    if ((result = reader->ReadInt32(&bytesPerSecond)) < 0) return result;
    if ((result = reader->ReadInt16(&blockAlignment)) < 0) return result;
    if ((result = reader->ReadInt16(&bitsPerSample)) < 0) return result;

    ReleaseReference(extension);
    extension = nullptr;
    if (!withExtension) return RESULT_OK;

    uint16_t size = 0;
    if ((result = reader->ReadInt16(&size)) < 0) return result;
    if (size == 0) return RESULT_OK;
    CByteArray* rawBytes = nullptr;
    if ((result = ByteReads::ReadNewArray(reader, size, rawBytes)) < 0) return result;
    RObject<CByteArray> bytes = rawBytes;
    RObject<CWindowsAudioFormatExtension> made = CWindowsAudioFormatExtension::New(formatTag);
    // A half-read extension would hand decoders fields that are not in the file.
    if ((result = made->Read(bytes.ObjectPointer())) < 0) return result;
    extension = made.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
