#include "Media/Filter/VideoConverters/CDeinterlaceConverter.h"

#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/PropertyKeys.h"
#include "ipp/pkDeinterlace.h"

namespace Orvelle::Kiv {

namespace {

const bool registered =
    ComponentCatalogue::AddClass<CVideoConverter, CDeinterlaceConverter>(ComponentKind::VideoConverter);

constexpr unsigned int kI422 = FourCharCode("I422");
constexpr int kMedianThreshold = 8;
constexpr int kMotionThreshold = 12;

CValueList<unsigned int>* OnlyI422() {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) list->AddValue(kI422);
    return list;
}

// The locked bytes of a sample, or null.
CLockedDataReference* Lock(CVideoSample* sample) {
    CMediaSampleDataReference* reference = sample->GetDataReference();
    if (reference == nullptr) return nullptr;
    CLockedDataReference* locked = NewFilterObject<CLockedDataReference>(reference);
    reference->Release();
    return locked;
}

struct Plane {
    int64_t offset;
    int width;
};

} // namespace

CDeinterlaceConverter::CDeinterlaceConverter() = default;
CDeinterlaceConverter::~CDeinterlaceConverter() = default;

CValueList<unsigned int>* CDeinterlaceConverter::GetInputFormats() const {
    return OnlyI422();
}

CValueList<unsigned int>* CDeinterlaceConverter::GetOutputFormats() const {
    return OnlyI422();
}

int CDeinterlaceConverter::CreateOutputProperties(unsigned int format, CVideoProperties*& out) const {
    const int result = CVideoConverter::CreateOutputProperties(format, out);
    if (result < 0) return result;
    out->SetFieldOrder(1);
    return RESULT_OK;
}

int CDeinterlaceConverter::CoreBegin() {
    mode = 0;
    counter = 0;
    GetProperty(CodeBookProperty::DeinterlacerMode, mode);
    return RESULT_OK;
}

int CDeinterlaceConverter::CoreEnd() {
    for (RObject<CVideoSample>& slot : ring)
        slot = nullptr;
    return RESULT_OK;
}

int CDeinterlaceConverter::NewOutput(CVideoSample* input, CVideoSample*& out) {
    out = nullptr;
    int result = GetOutputSample(out);
    if (result >= 0) result = CopySampleMetadata(out, input);
    if (result >= 0) result = out->SetPictureType(0);
    if (result < 0) {
        ReleaseReference(out);
        out = nullptr;
    }
    return result;
}

int CDeinterlaceConverter::Convert(CVideoSample* input, int, CVideoSample*& output, int&, int&) {
    output = nullptr;
    if (input == nullptr) return RESULT_OK;
    if (mode == 1) {
        ring[counter % 4] = AddReference(input);
        ++counter;
        return counter <= 3 ? Median(input, output) : MotionAdaptive(output);
    }
    if (mode == 0) return Median(input, output);
    return RESULT_OK;
}

int CDeinterlaceConverter::Median(CVideoSample* input, CVideoSample*& output) {
    CVideoSample* out = nullptr;
    if (int result = NewOutput(input, out); result < 0) return result;
    const int w = inputProperties->GetWidth(), h = inputProperties->GetHeight();
    const int64_t need = int64_t(w) * h * 2;
    CLockedDataReference* source = Lock(input);
    CLockedDataReference* target = Lock(out);
    if (source != nullptr && target != nullptr && source->GetData() != nullptr &&
        target->GetData() != nullptr && source->GetLength() >= need && target->GetLength() >= need) {
        // Kit failures are not reported: the frame goes out either way.
        for (const Plane& p :
             {Plane{0, w}, Plane{int64_t(w) * h, w / 2}, Plane{int64_t(w) * h * 3 / 2, w / 2}})
            if (p.width > 0)
                pkDeinterlaceMedianThreshold(source->GetData() + p.offset, p.width,
                                             target->GetData() + p.offset, p.width, {p.width, h},
                                             kMedianThreshold, 0, 1);
    }
    ReleaseReference(source);
    ReleaseReference(target);
    output = out;
    return RESULT_OK;
}

int CDeinterlaceConverter::MotionAdaptive(CVideoSample*& output) {
    CVideoSample* current = ring[(counter + 3) % 4];
    CVideoSample* out = nullptr;
    if (int result = NewOutput(current, out); result < 0) return result;
    const int w = inputProperties->GetWidth(), h = inputProperties->GetHeight();
    const int fieldOrder = inputProperties->GetFieldOrder();
    const int64_t need = int64_t(w) * h * 2;
    CLockedDataReference* frames[4] = {};
    bool usable = true;
    for (int k = 0; k < 4; ++k) {
        frames[k] = Lock(ring[(counter + k) % 4]);
        usable = usable && frames[k] != nullptr && frames[k]->GetData() != nullptr &&
                 frames[k]->GetLength() >= need;
    }
    CLockedDataReference* target = Lock(out);
    usable = usable && target != nullptr && target->GetData() != nullptr && target->GetLength() >= need;
    if (usable) {
        for (const Plane& p :
             {Plane{0, w}, Plane{int64_t(w) * h, w / 2}, Plane{int64_t(w) * h * 3 / 2, w / 2}}) {
            const uint8_t* planes[4];
            for (int k = 0; k < 4; ++k)
                planes[k] = frames[k]->GetData() + p.offset;
            // A failed plane stops the loop; the frame goes out with what is there.
            if (pkDeinterlaceMotionAdaptive(planes, p.width, target->GetData() + p.offset, p.width,
                                            {p.width, h}, kMotionThreshold, fieldOrder == 2, fieldOrder != 2,
                                            1, 1) != pkOk)
                break;
        }
    }
    for (CLockedDataReference* frame : frames)
        ReleaseReference(frame);
    ReleaseReference(target);
    output = out;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
