#include "Media/Ttml/TtmlBitmapConverter.h"

#include "CByteArray.h"
#include "CString.h"
#include "CValueList.h"
#include "CXmlDocument.h"
#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/Subtitle/SubtitleGraphicsRenderer.h"
#include "Media/Ttml/TtmlDocument.h"
#include "Media/Ttml/TtmlGraphics.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool ttmlConverterAdded =
    ComponentCatalogue::AddClass<CSubtitleConverter, CTtmlBitmapConverter>(ComponentKind::SubtitleConverter);

constexpr uint32_t Bitmap = FourCharCode("bmap");

} // namespace

CTtmlBitmapConverter::CTtmlBitmapConverter() : queue(new CMediaSampleQueue(QueueCapacity)) {}

CTtmlBitmapConverter::~CTtmlBitmapConverter() {
    ReleaseReference(queue);
    ReleaseReference(document);
    ReleaseReference(parameters);
}

CValueList<unsigned int>* CTtmlBitmapConverter::GetInputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) list->AddValue(FourCharCode("ttml"));
    return list;
}

CValueList<unsigned int>* CTtmlBitmapConverter::GetOutputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) list->AddValue(Bitmap);
    return list;
}

int CTtmlBitmapConverter::Begin() {
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    width = 640;
    height = 480;
    int result = GetProperty(CodeBookProperty::SubtitleBitmapWidth, width);
    if (result < 0) return result;
    result = GetProperty(CodeBookProperty::SubtitleBitmapHeight, height);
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

int CTtmlBitmapConverter::End() { return 0; }

int CTtmlBitmapConverter::ProcessInput(CSubtitleSample* input) {
    while (document != nullptr) {
        int64_t start = 0, end = 0;
        // A document whose parameters could not be read is not drawn.
        if (parameters == nullptr || !document->GetPresentationInterval(nullptr, position, start, end)) {
            document->Release();
            document = nullptr;
            break;
        }
        RObject<CTtmlGraphicsCanvas> canvas = new CTtmlGraphicsCanvas(document, parameters);
        int result = canvas->AddRegions(start, end);
        if (result < 0) return result;
        RObject<CSubtitleSample> sample = new CSubtitleSample(static_cast<int>(static_cast<uint32_t>(end - start)));
        result = sample->SetTime(start);
        if (result < 0) return result;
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
        RObject<CXmlDocument> xml = CXmlDocument::CreateWithBytes(bytes);
        if (xml == nullptr) return RESULT_NULL_POINTER;
        CTtmlDocument* made = nullptr;
        const int created = CTtmlDocument::Create(xml, made);
        ReleaseReference(document);
        document = made;
        ReleaseReference(parameters);
        parameters = nullptr;
        if (document == nullptr) return created < 0 ? created : RESULT_NULL_POINTER;
        int result = document->GetParameters(parameters);
        if (created < 0) result = created;
        if (result < 0) return result;
        result = parameters->SetWidth(width);
        if (result >= 0) result = parameters->SetHeight(height);
        if (result < 0) return result;
        TtmlTimeExpression earliest;
        result = document->GetTiming(earliest);
        return result < 0 ? result : 0;
    }
    RObject<CSubtitleSample> gap = new CSubtitleSample(input->GetDuration());
    position = input->GetTime();
    gap->SetTime(position);
    const int result = queue->Enqueue(gap);
    if (result < 0) return result;
    position += input->GetDuration();
    return 0;
}

int CTtmlBitmapConverter::Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) {
    output = nullptr;
    more = false;
    const int result = ProcessInput(input);
    if (result < 0) return result;
    output = static_cast<CSubtitleSample*>(queue->Dequeue());
    more = queue->GetCount() > 0 || document != nullptr;
    return 0;
}

} // namespace Orvelle::Kiv
