#include "Media/MediaValues.h"

#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "RObject.h"

#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv {

PixelBufferDataReference PixelBufferDataReference::Create(const ByteArray& bytes, int stride) {
    return PixelBufferDataReference(new CPixelBufferDataReference(static_cast<CByteArray*>(bytes), stride));
}

int Metadata::Attach(const MediaProperties& properties, const MediaSample& sample) {
    return typed->Attach(static_cast<CMediaProperties*>(properties), static_cast<CMediaSample*>(sample));
}

int Metadata::Detach(const MediaProperties& properties, const MediaSample& sample) {
    return typed->Detach(static_cast<CMediaProperties*>(properties), static_cast<CMediaSample*>(sample));
}

namespace {

// The decoder configuration bytes with a reference for the caller; null when
// the properties carry none.
CByteArray* DecoderSpecificBytes(const CMediaProperties* properties) {
    RObject<CMediaPropertiesExtension> extension =
        properties->GetExtension(CDecoderSpecificProperties::TypeId);
    auto* specific = dynamic_cast<CDecoderSpecificProperties*>(extension.ObjectPointer());
    if (specific == nullptr) return nullptr;
    CByteArray* bytes = nullptr;
    if (specific->GetDecoderSpecificInfo(bytes) < 0) return nullptr;
    return bytes;
}

} // namespace

ByteArray MediaProperties::GetDecoderSpecificInfo() const {
    return ByteArray(DecoderSpecificBytes(typed));
}

int MediaProperties::GetDecoderSpecificInfo(long& length, unsigned char* bytes) const {
    RObject<CByteArray> info = DecoderSpecificBytes(typed);
    if (info == nullptr) {
        length = 0;
        return RESULT_OK;
    }
    const int size = info->GetLength();
    if (bytes != nullptr) {
        if (length < size) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (size > 0) std::memcpy(bytes, info->GetData(), static_cast<size_t>(size));
    }
    length = size;
    return size;
}

int MediaProperties::SetDecoderSpecificInfo(const ByteArray& bytes) {
    if (static_cast<CByteArray*>(bytes) == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMediaPropertiesExtension> extension =
        new CDecoderBufferProperties(static_cast<CByteArray*>(bytes));
    return typed->AddExtension(extension);
}

int MediaProperties::SetDecoderSpecificInfo(long length, const unsigned char* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > INT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return SetDecoderSpecificInfo(ByteArray(bytes, static_cast<int>(length)));
}

int MediaSample::SetBufferDataReference(const unsigned char* bytes, int length) {
    if (bytes == nullptr) return typed->SetDataReference(nullptr);
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> array = new CByteArray(bytes, length);
    RObject<CMediaSampleDataReference> reference = new CBufferDataReference(array);
    return typed->SetDataReference(reference);
}

int MediaSample::SetPixelBufferDataReference(const unsigned char* bytes, int stride, int length) {
    if (bytes == nullptr) return typed->SetDataReference(nullptr) < 0 ? RESULT_ERROR : RESULT_OK;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> array = new CByteArray(bytes, length);
    RObject<CMediaSampleDataReference> reference = new CPixelBufferDataReference(array, stride);
    const int result = typed->SetDataReference(reference);
    return result < 0 ? result : RESULT_OK;
}

int MediaSample::GetLockedDataReference(const MediaProperties& properties, LockedDataReference& out) const {
    const unsigned format = properties.GetFormat();
    if (format == FourCharCode("avc1") || format == FourCharCode("h264")) {
        // Rewriting an access unit with delimiter and parameter sets is the
        // H.264 writer's job; without it nothing is produced and out stays.
        unsigned char delimiter = 0;
        unsigned char parameters = 0;
        int result = properties.GetProperties()->GetProperty<unsigned char>("delimiter", delimiter);
        if (result < 0) return result;
        result = properties.GetProperties()->GetProperty<unsigned char>("parameters", parameters);
        if (result < 0) return result;
        return RESULT_NOT_SUPPORTED;
    }
    out = typed->GetLockedDataReference();
    return RESULT_OK;
}

PixelBufferDataReference VideoSample::GetPixelBufferDataReference() const {
    RObject<CMediaSampleDataReference> reference = typed->GetDataReference();
    if (reference == nullptr || !reference->IsType(FourCharCode("pbdr"))) return PixelBufferDataReference();
    auto* pixels = dynamic_cast<CPixelBufferDataReference*>(reference.ObjectPointer());
    return PixelBufferDataReference::FromObject(pixels);
}

} // namespace Orvelle::Kiv
