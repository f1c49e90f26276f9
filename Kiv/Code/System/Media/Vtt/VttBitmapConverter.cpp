#include "Media/Vtt/VttBitmapConverter.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/Subtitle/SubtitleGraphicsRenderer.h"
#include "Media/Vtt/VttDocument.h"
#include "Media/Vtt/VttGraphics.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool vttConverterAdded =
    ComponentCatalogue::AddClass<CSubtitleConverter, CVttBitmapConverter>(ComponentKind::SubtitleConverter);

constexpr uint32_t Bitmap = FourCharCode("bmap");

} // namespace

CVttBitmapConverter::CVttBitmapConverter() : queue(new CMediaSampleQueue(QueueCapacity)) {}

CVttBitmapConverter::~CVttBitmapConverter() {
    ReleaseReference(document);
    ReleaseReference(queue);
}

CValueList<unsigned int>* CVttBitmapConverter::GetInputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) list->AddValue(FourCharCode("vtt "));
    return list;
}

CValueList<unsigned int>* CVttBitmapConverter::GetOutputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) list->AddValue(Bitmap);
    return list;
}

int CVttBitmapConverter::Begin() {
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    width = 640;
    height = 480;
    int result = GetProperty(CodeBookProperty::SubtitleBitmapWidth, width);
    if (result >= 0) result = GetProperty(CodeBookProperty::SubtitleBitmapHeight, height);
    if (result < 0) return result;
    RObject<CSubtitleProperties> output = new CSubtitleProperties(inputProperties);
    result = output->SetFormat(Bitmap);
    if (result < 0) return result;
    RObject<CBitmapSubtitleProperties> bitmap = new CBitmapSubtitleProperties(FourCharCode("BGRA"), width, height);
    result = output->AddExtension(bitmap);
    if (result < 0) return result;
    ReleaseReference(outputProperties);
    outputProperties = AddReference(static_cast<CSubtitleProperties*>(output));
    position = 0;
    return 0;
}

int CVttBitmapConverter::End() { return 0; }

int CVttBitmapConverter::ProcessInput(CSubtitleSample* input) {
    while (document != nullptr) {
        int64_t start = 0, end = 0;
        if (!document->GetPresentationInterval(position, start, end)) {
            document->Release();
            document = nullptr;
            break;
        }
        RObject<CVttGraphicsCanvas> canvas = new CVttGraphicsCanvas(width, height, document);
        int result = canvas->AddRegions(start, end);
        if (result < 0) return result;
        RObject<CSubtitleSample> sample = new CSubtitleSample(static_cast<int>(static_cast<uint32_t>(end - start)));
        sample->SetTime(start);
        RObject<CSubtitleGraphicsRenderer> renderer = GetGraphicsRenderer();
        RObject<CSubtitleGraphicsDataReference> reference = new CSubtitleGraphicsDataReference(renderer, canvas);
        result = sample->SetDataReference(reference);
        if (result < 0) return result;
        RObject<CString> text = canvas->GetText();
        if (!CString::IsNullOrEmpty(text)) {
            result = sample->SetProperty("text", static_cast<CString*>(text));
            if (result < 0) return result;
        }
        result = queue->Enqueue(sample);
        if (result < 0) return result;
        // An interval that does not move on would repeat for ever.
        position = end > position ? end : position + 1;
        if (input == nullptr) return 0;
    }
    if (input == nullptr) return 0;
    RObject<CMediaSampleDataReference> data = input->GetDataReference();
    if (data != nullptr) {
        RObject<CLockedDataReference> locked = new CLockedDataReference(data);
        RObject<CByteArray> bytes = new CByteArray(locked->GetData(), locked->GetLength());
        RObject<CMemoryStream> stream = new CMemoryStream(bytes);
        document = new CVttDocument();
        const int result = document->Read(stream);
        return result < 0 ? result : 0;
    }
    RObject<CSubtitleSample> gap = new CSubtitleSample(input->GetDuration());
    gap->SetTime(input->GetTime());
    position = input->GetTime();
    const int result = queue->Enqueue(gap);
    if (result < 0) return result;
    position += input->GetDuration();
    return 0;
}

int CVttBitmapConverter::Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) {
    output = nullptr;
    more = false;
    const int result = ProcessInput(input);
    if (result < 0) {
        more = queue->GetCount() > 0 || document != nullptr;
        return result;
    }
    output = static_cast<CSubtitleSample*>(queue->Dequeue());
    more = queue->GetCount() > 0 || document != nullptr;
    return 0;
}

} // namespace Orvelle::Kiv
