#include "Media/Dvb/DvbSubtitleBitmapConverter.h"

#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Dvb/DvbSubtitleDataReference.h"
#include "Media/Dvb/DvbSubtitleGraphics.h"
#include "Media/Dvb/DvbSubtitleProperties.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/Subtitle/SubtitleGraphicsRenderer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool dvbConverterAdded =
    ComponentCatalogue::AddClass<CSubtitleConverter, CDvbSubtitleBitmapConverter>(
        ComponentKind::SubtitleConverter);

constexpr uint32_t Bitmap = FourCharCode("bmap");

} // namespace

CDvbSubtitleBitmapConverter::CDvbSubtitleBitmapConverter() : queue(new CMediaSampleQueue(QueueCapacity)) {}

CDvbSubtitleBitmapConverter::~CDvbSubtitleBitmapConverter() {
    ReleaseReference(page);
    ReleaseReference(queue);
}

CValueList<unsigned int>* CDvbSubtitleBitmapConverter::GetInputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) list->AddValue(FourCharCode("dvbs"));
    return list;
}

CValueList<unsigned int>* CDvbSubtitleBitmapConverter::GetOutputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) list->AddValue(Bitmap);
    return list;
}

int CDvbSubtitleBitmapConverter::Begin() {
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    width = 640;
    height = 480;
    int result = GetProperty(CodeBookProperty::SubtitleBitmapWidth, width);
    if (result >= 0) result = GetProperty(CodeBookProperty::SubtitleBitmapHeight, height);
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
    RObject<CDvbSubtitleProperties> service(inputProperties->GetExtension<CDvbSubtitleProperties>());
    if (service == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(page);
    page = new CDvbSubtitleGraphicsCanvas(width, height, service);
    return 0;
}

int CDvbSubtitleBitmapConverter::End() {
    return 0;
}

int CDvbSubtitleBitmapConverter::ProcessInput(CSubtitleSample* input) {
    if (input == nullptr) return 0;
    if (page == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CSubtitleSample> sample = new CSubtitleSample(input->GetDuration());
    sample->SetTime(input->GetTime());
    RObject<CMediaSampleDataReference> data = input->GetDataReference();
    if (data != nullptr) {
        auto* carried = dynamic_cast<CDvbSubtitleDataReference*>(data.ObjectPointer());
        if (carried == nullptr) return RESULT_NULL_POINTER;
        RObject<CMpeg2DvbSubtitleDisplaySet> set(carried->GetDisplaySet());
        if (set == nullptr) return RESULT_NULL_POINTER;
        int result = page->AddDisplaySet(set);
        if (result < 0) return result;
        // The picture keeps the page as it stands now; later sets change only the live page.
        RObject<CDvbSubtitleGraphicsCanvas> frozen = page->Copy();
        RObject<CSubtitleGraphicsRenderer> renderer = GetGraphicsRenderer();
        RObject<CSubtitleGraphicsDataReference> reference =
            new CSubtitleGraphicsDataReference(renderer, frozen);
        result = sample->SetDataReference(reference);
        if (result < 0) return result;
    }
    const int queued = queue->Enqueue(sample);
    return queued < 0 ? queued : 0;
}

int CDvbSubtitleBitmapConverter::Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) {
    output = nullptr;
    more = false;
    const int result = ProcessInput(input);
    if (result < 0) {
        more = queue->GetCount() > 0;
        return result;
    }
    output = static_cast<CSubtitleSample*>(queue->Dequeue());
    more = queue->GetCount() > 0;
    return 0;
}

} // namespace Orvelle::Kiv
