#include "Media/Filter/VideoCompressors/CVideoToolboxCompressor.h"

#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "codecs/vtSession.h"

#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

void CompressionCallback(void* context, void* sourceFrame, int status, unsigned, const uint8_t* data,
                         size_t length) {
    static_cast<CVideoToolboxCompressor*>(context)->BufferReceived(
        status, int(reinterpret_cast<intptr_t>(sourceFrame)), data, length);
}

uint32_t WrapFormat(unsigned int inputFormat) {
    switch (inputFormat) {
    case FourCharCode("24BG"):
        return pxFormat24RGB;
    case FourCharCode("BGRA"):
        return pxFormatBGRA;
    case FourCharCode("v210"):
        return pxFormatV210;
    case FourCharCode("v410"):
        return pxFormatV410;
    case FourCharCode("y416"):
        return pxFormatY416;
    default:
        return pxFormat2vuy;
    }
}

} // namespace

CVideoToolboxCompressorSoftwareAPI::CVideoToolboxCompressorSoftwareAPI(CVideoToolboxCompressor* compressor)
    : CObject(0), compressor(compressor) {}

CVideoToolboxCompressorSoftwareAPI::~CVideoToolboxCompressorSoftwareAPI() {
    End();
}

int CVideoToolboxCompressorSoftwareAPI::Begin(unsigned int codecType, int width, int height, CByteArray*) {
    End();
    if (codecType == 0) return RESULT_ERROR;
    if (VideoFormat::GetCanonicalFormat(codecType) == FourCharCode("ap  "))
        pixelTransfer = vtSystemMinorVersion() <= 8;
    if (vtCompressionSessionCreate(width, height, codecType, CompressionCallback, compressor, &session) !=
        0) {
        session = nullptr;
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

int CVideoToolboxCompressorSoftwareAPI::End() {
    if (session != nullptr) {
        vtCompressionSessionCompleteFrames(session);
        vtCompressionSessionRelease(session);
        session = nullptr;
    }
    return RESULT_OK;
}

int CVideoToolboxCompressorSoftwareAPI::FlushFrames() {
    if (session != nullptr) vtCompressionSessionCompleteFrames(session);
    return RESULT_OK;
}

int CVideoToolboxCompressorSoftwareAPI::CompressFrame(CVideoSample* sample, int token) {
    if (session == nullptr || sample == nullptr) return RESULT_NULL_POINTER;
    const CVideoProperties* input = compressor->GetInputProperties();
    if (input == nullptr) return RESULT_NULL_POINTER;
    pxBufferRef image = nullptr;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference != nullptr && reference->IsType(CCVImageBufferDataReference::TypeId)) {
        image = static_cast<CCVImageBufferDataReference*>(reference.ObjectPointer())->GetBuffer();
    } else {
        const int result = CCVImageBufferDataReference::CreateCVImageBufferRef(
            image, sample, input, WrapFormat(input->GetFormat()));
        if (result < 0) return result;
    }
    if (image == nullptr) return RESULT_NULL_POINTER;
    const int width = pxBufferGetWidth(image), height = pxBufferGetHeight(image);
    if (width != input->GetWidth() || height != input->GetHeight()) {
        Console::SystemLog(
            1, "CVideoToolboxCompressor::CompressFrame Bad Frame Width/Height %dx%d expected %dx%d\n", width,
            height, input->GetWidth(), input->GetHeight());
        pxBufferRelease(image);
        return CVideoToolboxCompressor::RESULT_BAD_FRAME_SIZE;
    }
    if (pixelTransfer && pxBufferGetPixelFormat(image) == pxFormatBGRA) {
        pxBufferRef converted = nullptr;
        const int status = vtPixelTransferImage(image, pxFormat32ARGB, &converted);
        pxBufferRelease(image);
        if (status != 0) return RESULT_ERROR;
        image = converted;
    }
    const int status =
        vtCompressionSessionEncodeFrame(session, image, sample->GetCompositionTime(), sample->GetDuration(),
                                        reinterpret_cast<void*>(intptr_t(token)));
    pxBufferRelease(image);
    return status != 0 ? RESULT_ERROR : RESULT_OK;
}

CVideoToolboxCompressor::CVideoToolboxCompressor() {
    SetProperty("net.orvelle.acceptNonKivBuffers", int32_t(1));
}

CVideoToolboxCompressor::~CVideoToolboxCompressor() {
    CoreEnd();
}

CValueList<unsigned int>* CVideoToolboxCompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("UYVY"), FourCharCode("y416"), FourCharCode("v410"),
                         FourCharCode("BGRA"), FourCharCode("v210")});
}

CValueList<unsigned int>* CVideoToolboxCompressor::GetOutputFormats() const {
    const unsigned format = inputProperties != nullptr ? inputProperties->GetFormat() : 0;
    switch (format) {
    case FourCharCode("24BG"):
    case FourCharCode("BGRA"):
    case FourCharCode("UYVY"):
    case FourCharCode("v210"):
    case FourCharCode("v410"):
    case FourCharCode("y416"):
        return FormatListOf({FourCharCode("apcn"), FourCharCode("apch"), FourCharCode("apcs"),
                             FourCharCode("apco"), FourCharCode("ap4h")});
    default:
        return FormatListOf({});
    }
}

int CVideoToolboxCompressor::Begin_Software() {
    ReleaseReference(binding);
    binding = nullptr;
    RObject<CByteArray> info;
    RObject<CMediaPropertiesExtension> extension(
        inputProperties->GetExtension(CDecoderSpecificProperties::TypeId));
    if (auto* specific = dynamic_cast<CDecoderSpecificProperties*>(extension.ObjectPointer())) {
        CByteArray* bytes = nullptr;
        const int result = specific->GetDecoderSpecificInfo(bytes);
        if (result < 0) return result;
        info = RObject<CByteArray>(bytes);
    }
    binding = NewFilterObject<CVideoToolboxCompressorSoftwareAPI>(this);
    if (binding == nullptr) return RESULT_OUT_OF_MEMORY;
    const int result = binding->Begin(outputProperties->GetFormat(), outputProperties->GetWidth(),
                                      outputProperties->GetHeight(), info.ObjectPointer());
    if (result != 0) {
        ReleaseReference(binding);
        binding = nullptr;
    }
    return result;
}

int CVideoToolboxCompressor::CoreBegin() {
    errorCount.store(0);
    return Begin_Software();
}

int CVideoToolboxCompressor::CoreWriteSample(CVideoSample* sample) {
    if (binding == nullptr) return RESULT_NULL_POINTER;
    int token = 0;
    int result = SplitAndEnqueueSampleMetadata(sample, &token);
    if (result < 0) return result;
    result = binding->CompressFrame(sample, token);
    if (result < 0) {
        // The frame never comes back: its metadata is not waited for.
        ReleaseReference(metadataQueue->Dequeue(token));
        return result;
    }
    int pending = errorCount.load();
    while (pending > 0) {
        if (errorCount.compare_exchange_weak(pending, pending - 1)) return RESULT_CALLBACK_FAILED;
    }
    return RESULT_OK;
}

void CVideoToolboxCompressor::BufferReceived(int status, int token, const unsigned char* data,
                                             size_t length) {
    if (status != 0) {
        Console::SystemLog(1, "CVideoToolboxCompressor::BufferReceived Error %d\n", status);
        errorCount.fetch_add(1);
    }
    if (data == nullptr || length == 0 || length > 0x7FFFFFFF) {
        ReleaseReference(metadataQueue->Dequeue(token));
        return;
    }
    CVideoSample* made = nullptr;
    if (GetOutputSample(int(length), made) < 0 || made == nullptr) {
        ReleaseReference(metadataQueue->Dequeue(token));
        return;
    }
    RObject<CVideoSample> sample(made);
    sample->SetPictureType(0);
    bool copied = false;
    {
        RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
        if (locked->GetData() != nullptr && size_t(locked->GetLength()) >= length) {
            std::memcpy(locked->GetData(), data, length);
            copied = true;
        }
    }
    if (!copied || DequeueAndMergeSampleMetadata(sample, token) < 0) {
        if (!copied) ReleaseReference(metadataQueue->Dequeue(token));
        return;
    }
    sample->SetPictureType(0);
    EnqueueOutputSample(sample);
}

void CVideoToolboxCompressor::Drain() {
    if (binding != nullptr) binding->FlushFrames();
}

void CVideoToolboxCompressor::Flush() {
    if (binding != nullptr) binding->FlushFrames();
    CVideoCompressor::Flush();
}

int CVideoToolboxCompressor::CoreEnd() {
    if (binding == nullptr) return RESULT_OK;
    const int result = binding->End();
    ReleaseReference(binding);
    binding = nullptr;
    return result < 0 ? result : RESULT_OK;
}

namespace {
const bool videoToolboxCompressorAdded =
    ComponentCatalogue::AddClass<CVideoCompressor, CVideoToolboxCompressor>(ComponentKind::VideoCompressor);
}

} // namespace Orvelle::Kiv
