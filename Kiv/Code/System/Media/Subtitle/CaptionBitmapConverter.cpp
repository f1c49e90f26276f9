#include "Media/Subtitle/CaptionBitmapConverter.h"

#include "CByteArray.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/CMetadata.h"
#include "Media/CVideoSample.h"
#include "Media/Caption/CaptionDecoder.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/Subtitle/SubtitleGraphicsRenderer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool captionConverterAdded =
    ComponentCatalogue::AddClass<CSubtitleConverter, CCaptionBitmapConverter>(
        ComponentKind::SubtitleConverter);

constexpr uint32_t C708 = FourCharCode("c708");
constexpr uint32_t C608 = FourCharCode("c608");
constexpr uint32_t Scc = FourCharCode("scc ");
constexpr uint32_t C618 = FourCharCode("c618");
constexpr uint32_t C628 = FourCharCode("c628");
constexpr uint32_t Bitmap = FourCharCode("bmap");

int ClampDuration(int64_t value) {
    return value > INT_MAX ? INT_MAX : value < 0 ? 0 : static_cast<int>(value);
}

std::string FormatText(uint32_t format) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((format >> shift) & 0xFF);
    return text;
}

} // namespace

CCaptionBitmapConverter::CCaptionBitmapConverter() : queue(new CMediaSampleQueue(QueueCapacity)) {}

CCaptionBitmapConverter::~CCaptionBitmapConverter() {
    End();
    ReleaseReference(pendingOutput);
    ReleaseReference(queue);
}

CValueList<unsigned int>* CCaptionBitmapConverter::GetInputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr)
        for (uint32_t format : {C708, C608, Scc, C618, C628})
            list->AddValue(format);
    return list;
}

CValueList<unsigned int>* CCaptionBitmapConverter::GetOutputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) list->AddValue(Bitmap);
    return list;
}

int CCaptionBitmapConverter::Begin() {
    End();
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    if (graphicsContext == nullptr) {
        RObject<CGraphicsContext> context = new CGraphicsContext_CoreVideo();
        SetGraphicsContext(context);
    }
    width = 640;
    height = 480;
    int channel = 0;
    bool xds = false;
    int result = GetProperty(CodeBookProperty::SubtitleBitmapWidth, width);
    if (result >= 0) result = GetProperty(CodeBookProperty::SubtitleBitmapHeight, height);
    if (result >= 0) result = GetProperty(CodeBookProperty::SubtitleCaptionChannel, channel);
    if (result >= 0) result = GetProperty(CodeBookProperty::SubtitleCaptionXDS, xds);
    if (result < 0) return result;

    RObject<CSubtitleProperties> output = new CSubtitleProperties(inputProperties);
    result = output->SetFormat(Bitmap);
    if (result < 0) return result;
    RObject<CBitmapSubtitleProperties> bitmap =
        new CBitmapSubtitleProperties(FourCharCode("BGRA"), width, height);
    result = output->AddExtension(bitmap);
    if (result < 0) return result;
    ReleaseReference(outputProperties);
    outputProperties = AddReference(static_cast<CSubtitleProperties*>(output));

    decoder = new CCaptionDecoder();
    renderer = new CCaptionGraphicsRenderer(width, height, this);
    decoder->ConnectRenderer(renderer);
    result = renderer->SetDecodeChannel(channel);
    if (result >= 0) result = renderer->SetDisplayXDS(xds);
    if (result < 0) return result;
    ReleaseReference(pendingOutput);
    pendingOutput = nullptr;
    currentTime = 0;
    queueError = 0;
    return 0;
}

int CCaptionBitmapConverter::End() {
    if (decoder != nullptr && renderer != nullptr) decoder->DisconnectRenderer(renderer);
    ReleaseReference(renderer);
    renderer = nullptr;
    ReleaseReference(decoder);
    decoder = nullptr;
    pendingBytes.clear();
    pendingPosition = 0;
    hasPendingInput = false;
    return 0;
}

int CCaptionBitmapConverter::Enqueue(CSubtitleSample* sample) {
    const int result = queue->Enqueue(sample);
    if (result < 0 && queueError == 0) queueError = result;
    return result;
}

int CCaptionBitmapConverter::DecodeFrame(unsigned format, int field, int64_t frame) {
    const size_t left = pendingBytes.size() - pendingPosition;
    const uint8_t* bytes = pendingBytes.data() + pendingPosition;
    if (format == C608) {
        if (left < 4) return RESULT_END_OF_STREAM;
        decoder->DecodeVBI(frame, 0, bytes[0], bytes[1]);
        decoder->DecodeVBI(frame, 1, bytes[2], bytes[3]);
        pendingPosition += 4;
    } else if (format == C618 || format == C628 || format == Scc) {
        if (left < 2) return RESULT_END_OF_STREAM;
        decoder->DecodeVBI(frame, field, bytes[0], bytes[1]);
        pendingPosition += 2;
    } else if (format == C708) {
        if (left < 2) return RESULT_END_OF_STREAM;
        const size_t length = 2 + 3 * static_cast<size_t>(bytes[0] & 0x1F);
        if (left < length) return RESULT_END_OF_STREAM;
        decoder->Decode708(frame, bytes, static_cast<int>(length));
        pendingPosition += length;
    } else {
        Console::SystemLog(1, "CCaptionBitmapConverter::ProcessInput: unsupported ssample format '%s'\n",
                           FormatText(format).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    return 0;
}

int CCaptionBitmapConverter::ProcessInput(CSubtitleSample* sample) {
    if (decoder == nullptr || inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    int64_t frameDuration = 1001;
    RObject<CCaptionProperties> caption = inputProperties->GetExtension<CCaptionProperties>();
    if (caption != nullptr && caption->GetFrameDuration() > 0) frameDuration = caption->GetFrameDuration();
    int64_t frame = currentTime / frameDuration;
    const unsigned format = inputProperties->GetFormat();
    int field = 0;
    if (format == Scc) {
        int channel = 0;
        GetProperty(CodeBookProperty::SubtitleCaptionChannel, channel);
        field = channel == 2 || channel == 3 ? 1 : 0;
    } else if (format == C628) {
        field = 1;
    }
    while (hasPendingInput && pendingPosition < pendingBytes.size()) {
        const int result = DecodeFrame(format, field, frame);
        if (result < 0) {
            // What is left cannot be decoded: it is dropped with the stream.
            pendingBytes.clear();
            pendingPosition = 0;
            hasPendingInput = false;
            return result;
        }
        currentTime += frameDuration;
        ++frame;
        if (sample == nullptr && queue->GetCount() > 0) break;
    }
    if (hasPendingInput && pendingPosition >= pendingBytes.size()) {
        pendingBytes.clear();
        pendingPosition = 0;
        hasPendingInput = false;
    }
    if (sample == nullptr) return 0;

    currentTime = sample->GetTime();
    pendingBytes.clear();
    pendingPosition = 0;
    {
        RObject<CMediaSampleDataReference> reference = sample->GetDataReference();
        if (reference != nullptr) {
            // Locked while its bytes are copied, by a guard on the stack: an
            // input comes every frame.
            struct Locked {
                CMediaSampleDataReference* reference;
                explicit Locked(CMediaSampleDataReference* held) : reference(held) { reference->Lock(); }
                ~Locked() { reference->Unlock(); }
                Locked(const Locked&) = delete;
                Locked& operator=(const Locked&) = delete;
            } locked(reference.ObjectPointer());
            const unsigned char* data = reference->GetData();
            const int length = reference->GetLength();
            if (data != nullptr && length > 0) pendingBytes.assign(data, data + length);
        }
    }
    hasPendingInput = !pendingBytes.empty();

    if (pendingOutput != nullptr) {
        if (!pendingOutput->HasDataReference() &&
            currentTime - pendingOutput->GetTime() > 10 * inputProperties->GetTimeScale()) {
            pendingOutput->SetDuration(ClampDuration(currentTime - pendingOutput->GetTime()));
            const int result = Enqueue(pendingOutput);
            pendingOutput->Release();
            pendingOutput = nullptr;
            if (result < 0) return result;
        }
    }
    if (pendingOutput == nullptr) {
        pendingOutput = new CSubtitleSample(0);
        pendingOutput->SetTime(currentTime);
    }
    return 0;
}

void CCaptionBitmapConverter::OnCaptionRendered(CCaptionGraphicsCanvas* canvas) {
    if (pendingOutput != nullptr) {
        if (currentTime > pendingOutput->GetTime()) {
            pendingOutput->SetDuration(ClampDuration(currentTime - pendingOutput->GetTime()));
            Enqueue(pendingOutput);
        }
        pendingOutput->Release();
        pendingOutput = nullptr;
    }
    pendingOutput = new CSubtitleSample(0);
    pendingOutput->SetTime(currentTime);
    if (canvas == nullptr) return;
    RObject<CSubtitleGraphicsRenderer> drawer = GetGraphicsRenderer();
    RObject<CSubtitleGraphicsDataReference> reference = new CSubtitleGraphicsDataReference(drawer, canvas);
    pendingOutput->SetDataReference(reference);
    RObject<CString> text = canvas->GetText();
    if (!CString::IsNullOrEmpty(text)) pendingOutput->SetProperty("text", static_cast<CString*>(text));
}

int CCaptionBitmapConverter::Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) {
    output = nullptr;
    more = false;
    const int result = ProcessInput(input);
    if (result < 0) return result;
    if (queueError < 0) {
        const int error = queueError;
        queueError = 0;
        return error;
    }
    CMediaSample* next = queue->Dequeue();
    output = static_cast<CSubtitleSample*>(next);
    more = (hasPendingInput && pendingPosition < pendingBytes.size()) || queue->GetCount() > 0;
    return 0;
}

int CCaptionBitmapConverter::SetInputProperties(const CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CSubtitleProperties> input = new CSubtitleProperties();
    int result = input->SetFormat(C708);
    if (result >= 0) result = input->SetTimeScale(properties->GetTimeScale());
    if (result < 0) return result;
    RObject<CCaptionProperties> caption = new CCaptionProperties(properties->GetFrameDuration());
    result = input->AddExtension(caption);
    if (result < 0) return result;
    return CSubtitleConverter::SetInputProperties(input);
}

int CCaptionBitmapConverter::Convert(CVideoSample* input, CSubtitleSample*& output, bool& more) {
    output = nullptr;
    more = false;
    if (input == nullptr) return RESULT_NULL_POINTER;
    RObject<CMetadata> metadata(input->GetMetadata());
    if (metadata == nullptr) return RESULT_NULL_POINTER;
    RObject<CMetadataElement> element = metadata->GetElement(C708);
    if (element == nullptr) {
        RObject<CC708Metadata> block = new CC708Metadata();
        RObject<CMetadataElement> first = metadata->GetElement(C618);
        RObject<CMetadataElement> second = metadata->GetElement(C628);
        for (int type = 0; type < 2; ++type) {
            auto* pair = dynamic_cast<CC608Metadata*>((type == 0 ? first : second).ObjectPointer());
            RObject<CC708Caption> triplet = pair != nullptr ? new CC708Caption(pair) : new CC708Caption();
            triplet->SetCaptionType(type);
            triplet->SetValid(pair != nullptr);
            if (pair == nullptr) triplet->SetData(0x80, 0x80);
            const int result = block->AddCaption(triplet);
            if (result < 0) return result;
        }
        element = AddReference(static_cast<CMetadataElement*>(static_cast<CC708Metadata*>(block)));
    }
    CByteArray* bytes = nullptr;
    int result = element->Write(bytes);
    RObject<CByteArray> held = bytes;
    if (result < 0) return result;
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    RObject<CSubtitleSample> sample = new CSubtitleSample(input->GetDuration());
    sample->SetTime(input->GetTime());
    RObject<CBufferDataReference> reference = new CBufferDataReference(bytes);
    sample->SetDataReference(reference);
    return Convert(sample, output, more);
}

} // namespace Orvelle::Kiv
