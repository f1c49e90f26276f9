#include "Media/Filter/VideoDecompressors/CVideoToolboxDecompressor.h"

#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CCoreVideoSurface.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CInterlacedMetadata.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "Media/Filter/VideoDecompressors/AvcInput.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "codecs/vtSession.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Orvelle::Kiv {

namespace {

constexpr int RESULT_NO_SPS = -19805;
constexpr const char* TokenKey = "metadata_token";

// The decoder-specific information of the properties (the 'mspe' family), or empty.
std::vector<uint8_t> DecoderSpecificInfoOf(const CVideoProperties* properties) {
    if (properties == nullptr) return {};
    RObject<CMediaPropertiesExtension> extension(
        properties->GetExtension(CDecoderSpecificProperties::TypeId));
    auto* specific = dynamic_cast<CDecoderSpecificProperties*>(extension.ObjectPointer());
    if (specific == nullptr) return {};
    CByteArray* bytes = nullptr;
    if (specific->GetDecoderSpecificInfo(bytes) < 0 || bytes == nullptr) return {};
    RObject<CByteArray> hold(bytes);
    return std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetLength());
}

bool IsDeepProfile(int profile) {
    return profile == 110 || profile == 122 || profile == 244;
}

bool IsDvFamily(unsigned canonical) {
    return canonical == FourCharCode("dv  ") || canonical == FourCharCode("dv1 ") ||
           canonical == FourCharCode("dv50") || canonical == FourCharCode("dvp ");
}

// An ES descriptor for MPEG-4 visual (object type 0x20, stream type 4) around the
// decoder-specific information, as the payload of an 'esds' atom.
std::vector<uint8_t> VisualEsDescriptor(const std::vector<uint8_t>& info) {
    auto descriptor = [](uint8_t tag, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> out{tag};
        const size_t n = body.size();
        out.push_back(uint8_t(0x80 | ((n >> 21) & 0x7F)));
        out.push_back(uint8_t(0x80 | ((n >> 14) & 0x7F)));
        out.push_back(uint8_t(0x80 | ((n >> 7) & 0x7F)));
        out.push_back(uint8_t(n & 0x7F));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    std::vector<uint8_t> config{0x20, 4 << 2 | 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> specific = descriptor(5, info);
    config.insert(config.end(), specific.begin(), specific.end());
    std::vector<uint8_t> es{0, 0, 0}; // ES id, flags
    const std::vector<uint8_t> decoderConfig = descriptor(4, config);
    es.insert(es.end(), decoderConfig.begin(), decoderConfig.end());
    const std::vector<uint8_t> sl = descriptor(6, {2});
    es.insert(es.end(), sl.begin(), sl.end());
    std::vector<uint8_t> payload{0, 0, 0, 0}; // version and flags
    const std::vector<uint8_t> whole = descriptor(3, es);
    payload.insert(payload.end(), whole.begin(), whole.end());
    return payload;
}

// The colour-space code of the matrix the decoder found in the stream; 0 when
// the stream does not name one.
uint32_t DecodedColorSpace(pxBuffer* image) {
    std::string matrix;
    if (pxBufferCopyAttachment(image, kVtYCbCrMatrixKey, &matrix, nullptr) != 0) return 0;
    if (matrix == kVtYCbCrMatrix709) return FourCharCode("r709");
    if (matrix == kVtYCbCrMatrix601) return FourCharCode("r601");
    return 0;
}

void SessionCallback(void* context, void* sourceFrame, int status, unsigned flags, pxBufferRef image,
                     int64_t time, int64_t duration) {
    static_cast<CVideoToolboxDecompressor*>(context)->HandleCallback(
        static_cast<CVideoToolboxSample*>(sourceFrame), status, flags, image, time, duration);
}

} // namespace

CVideoToolboxSample::CVideoToolboxSample(CVideoSample* input) : CObject(0), input(AddReference(input)) {}

CVideoToolboxSample::~CVideoToolboxSample() {
    ReleaseReference(input);
    pxBufferRelease(image);
}

CVideoToolboxDecompressor::CVideoToolboxDecompressor()
    : reorderQueue(new CMinPriorityQueue<int64_t, CVideoSample>()),
      pendingQueue(new CGenericQueue<CVideoToolboxSample>(PendingCapacity)) {}

CVideoToolboxDecompressor::~CVideoToolboxDecompressor() {
    CoreEnd();
    ReleaseReference(reorderQueue);
    ReleaseReference(pendingQueue);
}

int CVideoToolboxDecompressor::Evaluate(const CVideoProperties* properties) const {
    if (CVideoDecompressor::Evaluate(properties) == 0) return 0;
    const unsigned canonical = VideoFormat::GetCanonicalFormat(properties->GetFormat());
    if (canonical == FourCharCode("jpeg") || canonical == FourCharCode("dmb1"))
        return properties->GetSubsampling() == 0x41 ? 0 : 128;
    if (canonical == FourCharCode("avc1")) {
        RObject<CMpeg4AvcDecoderConfiguration> configuration(GetAvcConfiguration(properties));
        if (configuration == nullptr) return 0;
        return IsDeepProfile(configuration->GetProfile()) ? 0 : 128;
    }
    return 128;
}

CValueList<unsigned int>* CVideoToolboxDecompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("avc1"), FourCharCode("jpeg"), FourCharCode("dmb1"),
                         FourCharCode("dv  "), FourCharCode("dvp "), FourCharCode("dv50"),
                         FourCharCode("dv1 "), FourCharCode("h263"), FourCharCode("mp1v"),
                         FourCharCode("mp2v"), FourCharCode("mp4v"), FourCharCode("mpgv"),
                         FourCharCode("ap  "), FourCharCode("hdv ")});
}

CValueList<unsigned int>* CVideoToolboxDecompressor::GetOutputFormats() const {
    const unsigned format = inputProperties != nullptr ? inputProperties->GetFormat() : 0;
    const unsigned canonical = format != 0 ? VideoFormat::GetCanonicalFormat(format) : 0;
    if (canonical == 0)
        return FormatListOf({FourCharCode("y416"), FourCharCode("v410"), FourCharCode("v210"),
                             FourCharCode("BGRA"), FourCharCode("RGBA"), FourCharCode("UYVY")});
    if (canonical == FourCharCode("ap  "))
        return FormatListOf(
            {FourCharCode("y416"), FourCharCode("v210"), FourCharCode("BGRA"), FourCharCode("UYVY")});
    if (canonical == FourCharCode("avc1") || canonical == FourCharCode("jpeg") ||
        canonical == FourCharCode("dmb1") || canonical == FourCharCode("mp2v"))
        return FormatListOf({FourCharCode("BGRA"), FourCharCode("UYVY")});
    if (IsDvFamily(canonical))
        return FormatListOf({FourCharCode("UYVY"), FourCharCode("BGRA"), FourCharCode("RGBA")});
    if (canonical == FourCharCode("h263") || canonical == FourCharCode("mp1v") ||
        canonical == FourCharCode("mp4v"))
        return FormatListOf({FourCharCode("BGRA"), FourCharCode("RGBA"), FourCharCode("UYVY")});
    return FormatListOf({});
}

int CVideoToolboxDecompressor::CreateOutputProperties(unsigned int format, CVideoProperties*& out) const {
    int result = CVideoDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    if (VideoFormat::GetCanonicalFormat(inputProperties->GetFormat()) != FourCharCode("avc1"))
        return RESULT_OK;
    RObject<CMpeg4AvcProperties> avc;
    if (GetAvcProperties(inputProperties, *&avc) < 0) return RESULT_NO_SPS;
    if (avc == nullptr) return RESULT_OK;
    RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
    if (sps == nullptr) return RESULT_NO_SPS;
    Rational<int> aspect;
    if (sps->GetPixelAspectRatio(aspect) && aspect.numerator > 0 && aspect.denominator > 0)
        result = out->SetPixelAspectRatio(aspect);
    if (result >= 0) result = out->SetWidth(sps->GetWidth());
    if (result >= 0) result = out->SetHeight(sps->GetHeight());
    return result;
}

int CVideoToolboxDecompressor::CreateDecompressionSession(unsigned int format) {
    if (format == 0) return RESULT_ERROR;
    const unsigned canonical = VideoFormat::GetCanonicalFormat(format);
    unsigned codecType = 0;
    if (canonical == FourCharCode("ap  "))
        codecType = format == FourCharCode("ap4x") ? FourCharCode("ap4h") : format;
    else if (IsDvFamily(canonical))
        codecType = format == FourCharCode("dvpn") ? FourCharCode("dvc ") : format;
    else if (canonical == FourCharCode("avc1") || canonical == FourCharCode("dmb1") ||
             canonical == FourCharCode("h263") || canonical == FourCharCode("jpeg") ||
             canonical == FourCharCode("mp1v") || canonical == FourCharCode("mp2v") ||
             canonical == FourCharCode("mp4v"))
        codecType = canonical;
    else
        return RESULT_ERROR;

    auto* description = new vtFormatDescription;
    description->codecType = codecType;
    description->width = inputProperties->GetWidth();
    description->height = inputProperties->GetHeight();
    description->fieldCount = inputProperties->GetFieldOrder() == 1 ? 1 : 2;
    if (codecType == FourCharCode("mp4v")) {
        const std::vector<uint8_t> info = DecoderSpecificInfoOf(inputProperties);
        if (info.empty()) {
            delete description;
            return RESULT_ERROR;
        }
        description->esds = VisualEsDescriptor(info);
    } else if (codecType == FourCharCode("avc1")) {
        RObject<CMpeg4AvcProperties> avc;
        RObject<CByteArray> record;
        if (GetAvcProperties(inputProperties, *&avc) < 0 || avc == nullptr ||
            avc->GetDecoderSpecificInfo(*&record) < 0 || record == nullptr) {
            delete description;
            return RESULT_ERROR;
        }
        description->avcC.assign(record->GetData(), record->GetData() + record->GetLength());
        RObject<CMpeg4AvcDecoderConfiguration> configuration(avc->GetDecoderConfiguration());
        const int profile = configuration->GetProfile();
        if (IsDeepProfile(profile)) {
            Console::SystemLog(1, "CVideoToolboxDecompressor::CoreBegin: unsupported avcC profile %d\n",
                               profile);
            delete description;
            return RESULT_NOT_SUPPORTED;
        }
    }
    uint32_t pixelFormat = pxFormat2vuy;
    switch (outputProperties->GetFormat()) {
    case FourCharCode("BGRA"):
        pixelFormat = pxFormatBGRA;
        break;
    case FourCharCode("RGBA"):
        pixelFormat = pxFormatRGBA;
        break;
    case FourCharCode("v210"):
        pixelFormat = pxFormatV210;
        break;
    case FourCharCode("v410"):
        pixelFormat = pxFormatV410;
        break;
    case FourCharCode("y416"):
        pixelFormat = pxFormatY416;
        break;
    default:
        break;
    }
    if (session != nullptr) {
        vtDecompressionSessionInvalidate(session);
        vtDecompressionSessionRelease(session);
        session = nullptr;
    }
    delete formatDescription;
    formatDescription = description;
    const int status =
        vtDecompressionSessionCreate(*description, pixelFormat, 0, SessionCallback, this, &session);
    if (status != 0) {
        Console::SystemLog(1, "CVideoToolboxSoftware::Begin: VTDecompressionSessionCreate failed, %d\n",
                           status);
        session = nullptr;
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

int CVideoToolboxDecompressor::CoreBegin() {
    const unsigned format = inputProperties->GetFormat();
    int result = CreateDecompressionSession(format);
    if (result < 0 && result != RESULT_NOT_SUPPORTED && format == FourCharCode("ap4x"))
        result = CreateDecompressionSession(FourCharCode("ap4h"));
    if (result < 0) return result;
    Console::SystemLog(3, "CVideoToolboxDecompressor::CoreBegin: using %s decoder\n",
                       vtDecompressionSessionUsesHardware(session) ? "hardware" : "software");
    return RESULT_OK;
}

int CVideoToolboxDecompressor::CoreWriteSample(CVideoSample* sample) {
    if (session == nullptr || sample == nullptr) return RESULT_ERROR;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr || !reference->IsType(FourCharCode("mdr "))) return RESULT_ERROR;
    {
        CAutoLock lock(pendingQueue);
        // A frame that could not wait in the pending queue would never come out.
        if (pendingQueue->GetCount() >= PendingCapacity) return RESULT_ARRAY_FULL;
    }
    std::vector<uint8_t> converted;
    RObject<CLockedDataReference> locked;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    if (reference->IsType(FourCharCode("h264"))) {
        // Annex B bytes into the length-prefixed form the session takes.
        RObject<CMpeg4AvcDecoderConfiguration> configuration(GetAvcConfiguration(inputProperties));
        if (configuration == nullptr) return RESULT_ERROR;
        const int result = RewriteAvcSample(sample, FourCharCode("h264"), configuration, FourCharCode("avc1"),
                                            false, converted);
        if (result < 0) return result;
        bytes = converted.data();
        length = converted.size();
    } else {
        locked = sample->GetLockedDataReference();
        bytes = locked->GetData();
        length = size_t(std::max(locked->GetLength(), 0));
        if (bytes == nullptr && length > 0) return RESULT_ERROR;
    }
    const int64_t decodeTime = sample->GetTime();
    const int64_t presentationTime = decodeTime + sample->GetCompositionOffset();
    const unsigned flags = (unsigned(sample->GetHint()) >> 30 & 3u) | vtDecodeAsynchronous;

    RObject<CVideoToolboxSample> frame(NewFilterObject<CVideoToolboxSample>(sample));
    if (frame == nullptr) return RESULT_OUT_OF_MEMORY;
    frame->AddRef(); // the session's reference, dropped by the call-back
    int status = vtDecompressionSessionDecodeFrame(session, bytes, length, presentationTime, decodeTime,
                                                   sample->GetDuration(), flags, frame.ObjectPointer());
    if (status == int(0x10000004) || status == int(0x10004003)) {
        Console::SystemLog(
            1,
            "CVideoToolboxSoftware::DecompressFrame: VTDecompressionSessionDecodeFrame returned %ld "
            "-- RETRY\n",
            long(status));
        frame->Release();
        frame = RObject<CVideoToolboxSample>(NewFilterObject<CVideoToolboxSample>(sample));
        if (frame == nullptr) return RESULT_OUT_OF_MEMORY;
        frame->AddRef();
        status = vtDecompressionSessionDecodeFrame(session, bytes, length, presentationTime, decodeTime,
                                                   sample->GetDuration(), flags, frame.ObjectPointer());
    }
    if (status != 0) {
        Console::SystemLog(
            1, "CVideoToolboxSoftware::DecompressFrame: VTDecompressionSessionDecodeFrame returned %ld\n",
            long(status));
        frame->Release(); // no call-back comes for a refused frame
        return RESULT_ERROR;
    }
    CAutoLock lock(pendingQueue);
    return pendingQueue->Enqueue(frame.ObjectPointer());
}

bool CVideoToolboxDecompressor::IsBusy() const {
    return session != nullptr && vtDecompressionSessionIsBusy(session);
}

void CVideoToolboxDecompressor::WaitForOutput(int milliseconds) {
    CAutoLock lock(pendingQueue);
    if (!calledBack) pendingQueue->Wait(milliseconds);
    calledBack = false;
}

void CVideoToolboxDecompressor::HandleCallback(CVideoToolboxSample* frame, int status, unsigned flags,
                                               pxBuffer* image, int64_t time, int64_t duration) {
    if (status != 0)
        Console::SystemLog(1,
                           "CVideoToolboxDecompressor::HandleCallback: OS error %d, decompressor_context=%p, "
                           "source_context=%p, flags=%x, buffer=%p, time=%lld, duration=%lld\n",
                           status, static_cast<void*>(this), static_cast<void*>(frame), flags,
                           static_cast<void*>(image), static_cast<long long>(time),
                           static_cast<long long>(duration));
    if (frame == nullptr) return;
    {
        CAutoLock lock(pendingQueue);
        frame->done = true;
        pxBufferRelease(frame->image);
        frame->image = pxBufferRetain(image);
        DeliverDoneFrames();
        calledBack = true;
        pendingQueue->NotifyAll();
    }
    frame->Release();
}

// Under the pending queue's monitor: the done frames at the front, in decode order.
void CVideoToolboxDecompressor::DeliverDoneFrames() {
    while (CVideoToolboxSample* front = pendingQueue->Dequeue()) {
        if (!front->done) {
            pendingQueue->Requeue(front);
            front->Release();
            return;
        }
        BufferReceived(front->input, front->image);
        front->Release();
    }
}

int CVideoToolboxDecompressor::BufferReceived(CVideoSample* input, pxBuffer* image) {
    if (input == nullptr) return RESULT_ARGUMENT_NULL;
    int token = 0;
    int result = SplitAndEnqueueSampleMetadata(input, &token);
    if (result < 0) return result;
    CVideoSample* made = nullptr;
    result = GetOutputSample(made);
    if (result < 0) return result;
    RObject<CVideoSample> sample(made);
    result = CopySampleMetadata(sample, input);
    if (result >= 0) result = sample->SetDuration(input->GetDuration());
    if (result >= 0) result = sample->SetDataReference(nullptr);
    if (result >= 0) result = sample->SetProperty(TokenKey, int32_t(token));
    if (result < 0) return result;
    if (image != nullptr) {
        CMediaSampleDataReference* reference = nullptr;
        RObject<CGraphicsContextExtension> extension(
            outputProperties->GetExtension<CGraphicsContextExtension>());
        RObject<CGraphicsContext> context(extension != nullptr ? extension->GetContext() : nullptr);
        if (context != nullptr && context->IsType(FourCharCode("cvc "))) {
            RObject<CCoreVideoSurface> surface(NewFilterObject<CCoreVideoSurface>(image));
            if (surface != nullptr)
                reference = NewFilterObject<CGraphicsSurfaceDataReference>(surface.ObjectPointer());
        } else {
            reference = NewFilterObject<CCVImageBufferDataReference>(image);
        }
        if (reference == nullptr) return RESULT_OUT_OF_MEMORY;
        result = sample->SetDataReference(reference);
        reference->Release();
        if (result < 0) return result;
        if (const uint32_t space = DecodedColorSpace(image); space != 0)
            result = sample->SetProperty("decode_colorspace", space);
        if (result < 0) return result;
    }
    const int structure = sample->GetPictureStructure();
    if (structure == 1 || structure == 2) {
        if (pendingField == nullptr || pendingField->GetFrameNumber() != sample->GetFrameNumber()) {
            // A field without its partner gives way to the new one.
            if (pendingField != nullptr) {
                int32_t dropped = 0;
                if (pendingField->GetProperty(TokenKey, dropped) >= 0) {
                    CVideoSampleMetadata* record = metadataQueue->Dequeue(dropped);
                    ReleaseReference(record);
                }
            }
            ReleaseReference(pendingField);
            pendingField = AddReference(sample.ObjectPointer());
            return RESULT_OK;
        }
        RObject<CVideoSample> first(pendingField);
        pendingField = nullptr;
        result = InterleaveFields(first, sample);
        // Both fields' metadata records give way to one of the joined frame.
        for (CVideoSample* field : {first.ObjectPointer(), sample.ObjectPointer()}) {
            int32_t old = 0;
            if (field->GetProperty(TokenKey, old) >= 0) ReleaseReference(metadataQueue->Dequeue(old));
        }
        if (result < 0) return result;
        int joined = 0;
        result = SplitAndEnqueueSampleMetadata(first, &joined);
        if (result >= 0) result = first->SetProperty(TokenKey, int32_t(joined));
        if (result < 0) return result;
        return Reorder(first);
    }
    return Reorder(sample);
}

int CVideoToolboxDecompressor::InterleaveFields(CVideoSample* first, CVideoSample* second) {
    RObject<CLockedDataReference> a(first->GetLockedDataReference());
    RObject<CLockedDataReference> b(second->GetLockedDataReference());
    const int fieldOrder = inputProperties->GetFieldOrder();
    int startRow = 0;
    if (fieldOrder == 2) {
        startRow = 1;
    } else if (fieldOrder != 3) {
        Console::SystemLog(
            2, "Bad field order? sample is field encoded, but source properties sugest otheriwse.\n");
    }
    unsigned char* target = a->GetData();
    const unsigned char* source = b->GetData();
    const int strideA = a->GetStride(), strideB = b->GetStride();
    if (target != nullptr && source != nullptr && strideA > 0 && strideB > 0) {
        const int row = std::min(strideA, strideB);
        const int pairs = inputProperties->GetHeight() / 2;
        for (int i = 0; i < pairs; ++i) {
            const int64_t to = int64_t(2 * i + startRow) * strideA;
            const int64_t from = int64_t(2 * i) * strideB;
            if (to + row > a->GetLength() || from + row > b->GetLength()) break;
            std::memcpy(target + to, source + from, size_t(row));
        }
    }
    RObject<CMetadata> metadataA(first->GetMetadata());
    RObject<CMetadata> metadataB(second->GetMetadata());
    RObject<CInterlacedMetadata> both(
        NewFilterObject<CInterlacedMetadata>(metadataA.ObjectPointer(), metadataB.ObjectPointer()));
    if (both == nullptr) return RESULT_OUT_OF_MEMORY;
    int result = first->SetMetadata(both.ObjectPointer());
    if (result >= 0) result = first->SetPictureStructure(0);
    if (result >= 0) result = first->SetDuration(first->GetDuration() + second->GetDuration());
    return result;
}

int CVideoToolboxDecompressor::Reorder(CVideoSample* sample) {
    const int64_t time = sample->GetTime();
    int result = reorderQueue->Enqueue(time, sample);
    if (result < 0) return result;
    if (lastReceived != nullptr) {
        int64_t last = lastReceived->GetTime();
        while (last < time || reorderQueue->GetCount() > ReorderDepth) {
            int64_t key = 0;
            CVideoSample* earliest = reorderQueue->Dequeue(&key);
            if (earliest == nullptr) break;
            if (key < time || reorderQueue->GetCount() >= ReorderDepth)
                result = ToOutput(earliest);
            else
                result = reorderQueue->Enqueue(key, earliest);
            earliest->Release();
            last = key;
            if (result < 0) break;
        }
    }
    ReleaseReference(lastReceived);
    lastReceived = AddReference(sample);
    return result;
}

int CVideoToolboxDecompressor::ToOutput(CVideoSample* sample) {
    int32_t token = 0;
    int result = sample->GetProperty(TokenKey, token);
    // The fields are joined already: the plain merge, without the decompressor's field pairing.
    if (result >= 0) result = CVideoFilter::DequeueAndMergeSampleMetadata(sample, token);
    if (result >= 0) result = sample->AdjustTime(sample->GetCompositionOffset()); // the presentation time
    sample->RemoveProperty(TokenKey);
    if (result >= 0) result = EnqueueOutputSample(sample);
    return result;
}

void CVideoToolboxDecompressor::Drain() {
    if (session != nullptr) vtDecompressionSessionWaitForAsynchronousFrames(session);
    {
        CAutoLock lock(pendingQueue);
        while (CVideoToolboxSample* front = pendingQueue->Dequeue()) {
            if (front->done) BufferReceived(front->input, front->image);
            front->Release();
        }
    }
    while (CVideoSample* earliest = reorderQueue->Dequeue()) {
        ToOutput(earliest);
        earliest->Release();
    }
    ReleaseReference(lastReceived);
    lastReceived = nullptr;
}

void CVideoToolboxDecompressor::ClearQueues() {
    {
        CAutoLock lock(pendingQueue);
        pendingQueue->Clear();
    }
    while (CVideoSample* entry = reorderQueue->Dequeue())
        entry->Release();
    ReleaseReference(lastReceived);
    lastReceived = nullptr;
    ReleaseReference(pendingField);
    pendingField = nullptr;
}

void CVideoToolboxDecompressor::Flush() {
    if (session != nullptr) vtDecompressionSessionWaitForAsynchronousFrames(session);
    CVideoDecompressor::Flush();
    ClearQueues();
}

int CVideoToolboxDecompressor::CoreEnd() {
    delete formatDescription;
    formatDescription = nullptr;
    if (session != nullptr) {
        vtDecompressionSessionInvalidate(session);
        vtDecompressionSessionRelease(session);
        session = nullptr;
    }
    ClearQueues();
    return RESULT_OK;
}

namespace {
const bool videoToolboxAdded = ComponentCatalogue::AddClass<CVideoDecompressor, CVideoToolboxDecompressor>(
    ComponentKind::VideoDecompressor);
}

} // namespace Orvelle::Kiv
