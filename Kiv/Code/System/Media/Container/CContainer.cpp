#include "Media/Container/CContainer.h"

#include "CByteArray.h"
#include "CPath.h"
#include "CStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/Container/ContainerFormat.h"
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

// A 4-byte int32 setting kept in a member.
int GetInt(int value, int length, unsigned char* buffer) {
    if (length != 4) return RESULT_ERROR;
    if (buffer != nullptr) memcpy(buffer, &value, 4);
    return 0;
}

int SetInt(int* value, int length, const unsigned char* bytes) {
    if (length != 4 || bytes == nullptr) return RESULT_ERROR;
    memcpy(value, bytes, 4);
    return 0;
}

// The container reference (of any container kind) a sample's bytes are still in, with a
// reference; null otherwise.
CContainerDataReference* ContainerReferenceOf(CMediaSample* sample) {
    CMediaSampleDataReference* reference = sample->GetDataReference();
    if (reference == nullptr) return nullptr;
    if (!reference->IsType(FourCharCode("cdr "))) {
        reference->Release();
        return nullptr;
    }
    return static_cast<CContainerDataReference*>(reference);
}

// Steps shared by the three kinds of lazy data loading.
template <typename Load> int LoadData(CMediaSample* sample, Load load) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    CContainerDataReference* reference = ContainerReferenceOf(sample);
    if (reference == nullptr) return 0;
    CMemoryDataReference* memory = nullptr;
    int result = load(reference, memory);
    reference->Release();
    if (result < 0) return result;
    result = sample->SetDataReference(memory);
    ReleaseReference(memory);
    return result < 0 ? result : 0;
}

// Attaches the sample's metadata (made from its atom for video), detaches
// the elements its payload carries, then loads the bytes of every element
// still in the file and decodes it.
template <typename Load>
int LoadMetadata(CMediaProperties* properties, CMediaSample* sample, CByteArray* atom, Load load) {
    if (properties == nullptr) return RESULT_NULL_POINTER;
    RObject<CMetadata> metadata(sample->GetMetadata());
    if (metadata == nullptr) {
        metadata = atom != nullptr ? CMetadata::FromAtom(atom) : nullptr;
        if (metadata == nullptr) metadata = new CMetadata();
        const int result = sample->SetMetadata(metadata);
        if (result < 0) return result;
    }
    int result = metadata->Detach(properties, sample);
    if (result < 0) return result;
    for (int i = 0; i < metadata->GetElementCount(); ++i) {
        RObject<CMetadataElement> element(metadata->GetElementAt(i));
        if (element == nullptr) continue;
        RObject<CContainerDataReference> where(
            element->GetDataReference<CContainerDataReference>(FourCharCode("cdr ")));
        if (where == nullptr) continue;
        CMemoryDataReference* loaded = nullptr;
        result = load(element->GetType(), where.ObjectPointer(), loaded);
        RObject<CMemoryDataReference> bytes(loaded);
        if (result < 0) return result;
        if ((result = element->SetDataReference(bytes)) < 0) return result;
        if ((result = element->Decode(properties)) < 0) return result;
    }
    return 0;
}

// The sample's bytes parsed into the access unit its SEI is split from;
// null when the sample holds one already or its bytes do not parse.
template <typename Reference, typename Record>
CMemoryDataReference* ParseAccessUnit(CVideoProperties* properties, CVideoSample* sample) {
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr || reference->IsType(Reference::TypeId)) return nullptr;
    RObject<Record> record;
    RObject<CMediaPropertiesExtension> extension(
        properties->GetExtension(CDecoderSpecificProperties::TypeId));
    auto* specific = dynamic_cast<CDecoderSpecificProperties*>(extension.ObjectPointer());
    CByteArray* info = nullptr;
    if (specific != nullptr && specific->GetDecoderSpecificInfo(info) >= 0 && info != nullptr) {
        RObject<CByteArray> infoHeld(info);
        record = new Record();
        if (record->Read(info) < 0) record = nullptr;
    }
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr || locked->GetLength() <= 0) return nullptr;
    RObject<CByteArray> bytes(new CByteArray(locked->GetLength()));
    memcpy(bytes->GetData(), locked->GetData(), static_cast<size_t>(locked->GetLength()));
    Reference* made = nullptr;
    const int result = Reference::Create(properties->GetFormat(), record, bytes, made);
    if (result < 0) {
        ReleaseReference(made);
        return nullptr;
    }
    return made;
}

// Readers of files keep H.264 and HEVC samples as their plain bytes (length
// prefixed in MP4); the SEI splitter needs them parsed.
CMemoryDataReference* ParseForSei(CVideoProperties* properties, CVideoSample* sample) {
    if (properties == nullptr || !sample->HasDataReference()) return nullptr;
    switch (VideoFormat::GetCanonicalFormat(properties->GetFormat())) {
    case FourCharCode("avc1"):
    case FourCharCode("h264"):
        return ParseAccessUnit<CMpeg4AvcDataReference, CMpeg4AvcDecoderConfiguration>(properties, sample);
    case FourCharCode("hvc1"):
    case FourCharCode("h265"):
        return ParseAccessUnit<CMpegHevcDataReference, CMpegHevcDecoderConfiguration>(properties, sample);
    default:
        return nullptr;
    }
}

} // namespace

// --- container ---

CContainer::CContainer(uint32_t format) : CObject(format) {}

CContainer::~CContainer() {
    ReleaseReference(context);
}

const char* CContainer::GetFormatName() {
    return ContainerFormat::GetName(GetType());
}

int CContainer::GetProperty(const char* key, int length, unsigned char* buffer) const {
    if (key != nullptr && strcmp(key, "queue_size") == 0) return GetInt(queueSize, length, buffer);
    if (key != nullptr && strcmp(key, "cache_size") == 0) return GetInt(cacheSize, length, buffer);
    if (key != nullptr && strcmp(key, "silence_limit") == 0) return GetInt(silenceLimit, length, buffer);
    return IProperties::GetProperty(key, length, buffer);
}

int CContainer::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key != nullptr && strcmp(key, "queue_size") == 0) return SetInt(&queueSize, length, bytes);
    if (key != nullptr && strcmp(key, "cache_size") == 0) return SetInt(&cacheSize, length, bytes);
    if (key != nullptr && strcmp(key, "silence_limit") == 0) return SetInt(&silenceLimit, length, bytes);
    return IProperties::SetProperty(key, length, bytes);
}

int CContainer::SetContext(CContainerContext* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    AddReference(value);
    ReleaseReference(context);
    context = value;
    return 0;
}

CContainerContext* CContainer::GetContext() const {
    return AddReference(context);
}

CValueList<uint32_t>* CContainer::GetVideoFormats() {
    return nullptr;
}
int CContainer::GetVideoMediaCount() {
    return 0;
}
CVideoProperties* CContainer::GetVideoProperties(int) {
    return nullptr;
}
CValueList<uint32_t>* CContainer::GetAudioFormats() {
    return nullptr;
}
int CContainer::GetAudioMediaCount() {
    return 0;
}
CAudioProperties* CContainer::GetAudioProperties(int) {
    return nullptr;
}
CValueList<uint32_t>* CContainer::GetSubtitleFormats() {
    return nullptr;
}
int CContainer::GetSubtitleMediaCount() {
    return 0;
}
CSubtitleProperties* CContainer::GetSubtitleProperties(int) {
    return nullptr;
}
bool CContainer::IsVideoReady(int) {
    return true;
}
bool CContainer::IsAudioReady(int) {
    return true;
}
bool CContainer::IsSubtitleReady(int) {
    return true;
}

bool CContainer::AnyTrackReady() {
    for (int i = 0; i < GetVideoMediaCount(); i++) {
        if (IsVideoReady(i)) return true;
    }
    for (int i = 0; i < GetAudioMediaCount(); i++) {
        if (IsAudioReady(i)) return true;
    }
    for (int i = 0; i < GetSubtitleMediaCount(); i++) {
        if (IsSubtitleReady(i)) return true;
    }
    return false;
}

bool CContainer::WaitForMedia(int milliseconds) {
    CAutoLock lock(this);
    if (AnyTrackReady()) return true;
    Wait(milliseconds);
    return AnyTrackReady();
}

bool CContainer::IsReady() {
    CAutoLock lock(this);
    return ready;
}

int CContainer::SetReady(bool value) {
    CAutoLock lock(this);
    ready = value;
    return NotifyAll();
}

const PropertyAccessor* CContainer::GetPropertyAccessors() const {
    return Accessors;
}

// --- reader ---

CContainerReader::CContainerReader(uint32_t format) : CContainer(format) {}

CContainerReader::~CContainerReader() = default;

int CContainerReader::GetProperty(const char* key, int length, unsigned char* buffer) const {
    if (key != nullptr && strcmp(key, "read_timeout") == 0) return GetInt(readTimeout, length, buffer);
    return CContainer::GetProperty(key, length, buffer);
}

int CContainerReader::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key != nullptr && strcmp(key, "read_timeout") == 0) return SetInt(&readTimeout, length, bytes);
    return CContainer::SetProperty(key, length, bytes);
}

int CContainerReader::Validate(CStream*) {
    return 0;
}

int CContainerReader::ReadVideoSample(CVideoSample*& sample) {
    return ReadVideoSample(0, sample);
}

int CContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    if (media != 0) return RESULT_NOT_SUPPORTED;
    return ReadVideoSample(sample);
}

int CContainerReader::ReadVideoData(CVideoSample* sample) {
    return ReadVideoData(0, sample);
}

int CContainerReader::ReadVideoMetadata(CVideoSample* sample) {
    return ReadVideoMetadata(0, sample);
}

int CContainerReader::ReadVideoData(int, CContainerDataReference*, CMemoryDataReference*&) {
    return RESULT_NOT_IMPLEMENTED;
}
int CContainerReader::ReadVideoMetadata(int, uint32_t, CContainerDataReference*, CMemoryDataReference*&) {
    return RESULT_NOT_IMPLEMENTED;
}
int CContainerReader::ReadAudioSample(int, CAudioSample*&) {
    return RESULT_NOT_SUPPORTED;
}
int CContainerReader::ReadAudioData(int, CContainerDataReference*, CMemoryDataReference*&) {
    return RESULT_NOT_IMPLEMENTED;
}
int CContainerReader::ReadAudioMetadata(int, uint32_t, CContainerDataReference*, CMemoryDataReference*&) {
    return RESULT_NOT_IMPLEMENTED;
}
int CContainerReader::ReadSubtitleSample(int, CSubtitleSample*&) {
    return RESULT_NOT_SUPPORTED;
}
int CContainerReader::ReadSubtitleData(int, CContainerDataReference*, CMemoryDataReference*&) {
    return RESULT_NOT_IMPLEMENTED;
}
int CContainerReader::ReadSubtitleMetadata(int, uint32_t, CContainerDataReference*, CMemoryDataReference*&) {
    return RESULT_NOT_IMPLEMENTED;
}

int CContainerReader::ReadVideoData(int media, CVideoSample* sample) {
    return LoadData(sample, [&](CContainerDataReference* reference, CMemoryDataReference*& out) {
        return ReadVideoData(media, reference, out);
    });
}

int CContainerReader::ReadAudioData(int media, CAudioSample* sample) {
    return LoadData(sample, [&](CContainerDataReference* reference, CMemoryDataReference*& out) {
        return ReadAudioData(media, reference, out);
    });
}

int CContainerReader::ReadSubtitleData(int media, CSubtitleSample* sample) {
    return LoadData(sample, [&](CContainerDataReference* reference, CMemoryDataReference*& out) {
        return ReadSubtitleData(media, reference, out);
    });
}

int CContainerReader::ReadVideoMetadata(int media, CVideoSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    CVideoProperties* properties = GetVideoProperties(media);
    CByteArray* atom = sample->GetAtom();
    RObject<CMediaSampleDataReference> plain;
    RObject<CMemoryDataReference> parsed(ParseForSei(properties, sample));
    // The parsed unit stands in while the metadata is split, then the sample
    // gets back the bytes it came with.
    if (parsed != nullptr) {
        plain = sample->GetDataReference();
        sample->SetDataReference(parsed);
    }
    int result =
        LoadMetadata(properties, sample, atom,
                     [&](uint32_t type, CContainerDataReference* reference, CMemoryDataReference*& out) {
                         return ReadVideoMetadata(media, type, reference, out);
                     });
    if (parsed != nullptr) sample->SetDataReference(plain);
    ReleaseReference(atom);
    ReleaseReference(properties);
    return result;
}

int CContainerReader::ReadAudioMetadata(int media, CAudioSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    CAudioProperties* properties = GetAudioProperties(media);
    int result =
        LoadMetadata(properties, sample, nullptr,
                     [&](uint32_t type, CContainerDataReference* reference, CMemoryDataReference*& out) {
                         return ReadAudioMetadata(media, type, reference, out);
                     });
    ReleaseReference(properties);
    return result;
}

int CContainerReader::OpenStream(CStream*& stream) {
    CContainerContext* context = GetContext();
    if (context == nullptr) return RESULT_BAD_ORDER_ERROR;
    context->ResetFiles();
    int result = RESULT_BAD_ORDER_ERROR;
    if (context->MoveNextFile()) {
        CString* name = context->GetCurrentFileName();
        result = name == nullptr ? RESULT_NULL_POINTER : context->OpenStream(this, name, stream);
        ReleaseReference(name);
    }
    context->Release();
    return result;
}

int CContainerReader::OpenStream(const CString* name, CStream*& stream) {
    if (name == nullptr) return RESULT_ARGUMENT_NULL;
    CContainerContext* context = GetContext();
    if (context == nullptr) return RESULT_BAD_ORDER_ERROR;
    int result = context->OpenStream(this, name, stream);
    context->Release();
    return result;
}

int CContainerReader::ReadData(CStream* stream, int64_t position, CByteArray* buffer) {
    if (stream == nullptr || buffer == nullptr) return RESULT_ARGUMENT_NULL;
    CAutoLock lock(stream);
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    // The whole array or an error: bytes the file does not hold are never handed out as read.
    const int length = buffer->GetLength();
    for (int filled = 0; filled < length; filled += result) {
        result = stream->Read(buffer->GetData() + filled, length - filled);
        if (result < 0) return result;
        if (result == 0) return RESULT_END_OF_STREAM;
    }
    return 0;
}

int CContainerReader::ReadDataPadded(CStream* stream, int64_t position, CByteArray* buffer) {
    if (stream == nullptr || buffer == nullptr) return RESULT_ARGUMENT_NULL;
    CAutoLock lock(stream);
    const int64_t end = stream->GetLength();
    const int length = buffer->GetLength();
    int kept = length;
    if (end >= 0 && position + length > end) kept = end > position ? static_cast<int>(end - position) : 0;
    unsigned char* data = buffer->GetData();
    if (kept < length) std::memset(data + kept, 0, static_cast<size_t>(length - kept));
    if (kept == 0) return 0;
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    for (int filled = 0; filled < kept; filled += result) {
        result = stream->Read(data + filled, kept - filled);
        if (result < 0) return result;
        if (result == 0) {
            std::memset(data + filled, 0, static_cast<size_t>(kept - filled));
            break;
        }
    }
    return 0;
}

int CContainerReader::ReadData(CStream* stream, CContainerDataReference* reference, CByteArray*& bytes) {
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (reference->GetLength() < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bytes = new CByteArray(reference->GetLength());
    return ReadData(stream, reference->GetPosition(), bytes);
}

int CContainerReader::ReadData(CStream* stream, CContainerDataReference* reference,
                               CMemoryDataReference*& out) {
    CByteArray* bytes = nullptr;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (reference->GetLength() < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bytes = new CByteArray(reference->GetLength());
    int result = ReadData(stream, reference->GetPosition(), bytes);
    out = result < 0 ? nullptr : new CBufferDataReference(bytes);
    bytes->Release();
    return result;
}

int CContainerReader::ReadVideoData(CStream* stream, CVideoProperties* properties,
                                    CContainerDataReference* reference, CMemoryDataReference*& out) {
    CByteArray* bytes = nullptr;
    int result = ReadData(stream, reference, bytes);
    if (result >= 0) result = CMemoryDataReference::Create(properties, bytes, out);
    ReleaseReference(bytes);
    return result < 0 ? result : 0;
}

// --- writer ---

CContainerWriter::CContainerWriter(uint32_t format) : CContainer(format) {}

CContainerWriter::~CContainerWriter() {
    ReleaseReference(name);
    ReleaseReference(extension);
}

CString* CContainerWriter::GetName() {
    return AddReference(name);
}

int CContainerWriter::SetName(CString* value) {
    AddReference(value);
    ReleaseReference(name);
    name = value;
    return 0;
}

CString* CContainerWriter::GetExtension() {
    return AddReference(extension);
}

int CContainerWriter::SetExtension(CString* value) {
    AddReference(value);
    ReleaseReference(extension);
    extension = value;
    return 0;
}

int CContainerWriter::AddVideoMedia(CVideoProperties*) {
    return 1;
}
int CContainerWriter::AddAudioMedia(CAudioProperties*) {
    return 1;
}
int CContainerWriter::AddSubtitleMedia(CSubtitleProperties*) {
    return 1;
}
int CContainerWriter::WriteVideoSample(int, CVideoSample*) {
    return 1;
}
int CContainerWriter::WriteAudioSample(int, CAudioSample*) {
    return 1;
}
int CContainerWriter::WriteSubtitleSample(int, CSubtitleSample*) {
    return 1;
}

int CContainerWriter::OpenStream(CStream*& stream) {
    CString* base = GetName();
    if (base == nullptr) return RESULT_NULL_POINTER;
    CString* ending = GetExtension();
    if (ending == nullptr) {
        ending = new CString(GetDefaultExtension());
        SetExtension(ending);
    }
    CString* fileName = CPath::AddExtension(base, ending);
    int result = OpenStream(fileName, stream);
    ReleaseReference(fileName);
    ending->Release();
    base->Release();
    return result;
}

int CContainerWriter::OpenStream(const CString* fileName, CStream*& stream) {
    if (fileName == nullptr) return RESULT_ARGUMENT_NULL;
    CContainerContext* context = GetContext();
    if (context == nullptr) return RESULT_BAD_ORDER_ERROR;
    int result = context->OpenStream(this, fileName, stream);
    context->Release();
    return result;
}

} // namespace Orvelle::Kiv
