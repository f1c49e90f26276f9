#include "Media/MediaValues.h"

#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "RObject.h"

#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv {

PixelBufferDataReference PixelBufferDataReference::Create(const ByteArray& bytes, int stride) {
    return PixelBufferDataReference(new CPixelBufferDataReference(static_cast<CByteArray*>(bytes), stride));
}

namespace {

// A locked view over a written reference; the view holds its own reference.
LockedDataReference LockedView(CMemoryDataReference* written) {
    LockedDataReference view(new CLockedDataReference(written));
    ReleaseReference(written);
    return view;
}

} // namespace

Mpeg4AvcDataReference Mpeg4AvcDataReference::Create(const ByteArray& bytes) {
    if (static_cast<CByteArray*>(bytes) == nullptr) return Mpeg4AvcDataReference();
    CMpeg4AvcDataReference* made = nullptr;
    const int result = CMpeg4AvcDataReference::Create(static_cast<CByteArray*>(bytes), made);
    // The parser hands a reference back even when the bytes do not parse.
    if (result < 0) {
        ReleaseReference(made);
        return Mpeg4AvcDataReference();
    }
    return Mpeg4AvcDataReference(made);
}

int Mpeg4AvcDataReference::ToDataReference(unsigned int format, const MediaProperties& properties,
                                           bool addDelimiter, bool addParameterSets,
                                           LockedDataReference& out) const {
    const CMediaProperties* media = static_cast<CMediaProperties*>(properties);
    if (media == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AvcProperties> extension(media->GetExtension<CMpeg4AvcProperties>());
    if (extension == nullptr) return RESULT_ERROR;
    RObject<CMpeg4AvcDecoderConfiguration> configuration(extension->GetDecoderConfiguration());
    CMemoryDataReference* written = nullptr;
    const int result = typed->ToDataReference(format, configuration, addDelimiter, addParameterSets, written);
    if (result < 0) {
        ReleaseReference(written);
        return result;
    }
    out = LockedView(written);
    return result;
}

Mpeg2VideoDataReference Mpeg2VideoDataReference::Create(const ByteArray& bytes) {
    if (static_cast<CByteArray*>(bytes) == nullptr) return Mpeg2VideoDataReference();
    CMpeg2VideoDataReference* made = nullptr;
    if (CMpeg2VideoDataReference::Create(static_cast<CByteArray*>(bytes), made) < 0) {
        ReleaseReference(made);
        return Mpeg2VideoDataReference();
    }
    return Mpeg2VideoDataReference(made);
}

int Mpeg2VideoDataReference::ToDataReference(unsigned int format, LockedDataReference& out) const {
    CMemoryDataReference* written = nullptr;
    const int result = typed->ToDataReference(format, written);
    if (result < 0) {
        ReleaseReference(written);
        return result;
    }
    out = LockedView(written);
    return result;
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
        RObject<CMediaSampleDataReference> reference(typed->GetDataReference());
        auto* unit = dynamic_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer());
        if (unit == nullptr || !unit->IsType(CMpeg4AvcDataReference::TypeId)) return RESULT_ERROR;
        return Mpeg4AvcDataReference::FromObject(unit).ToDataReference(format, properties, delimiter != 0,
                                                                       parameters != 0, out);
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
