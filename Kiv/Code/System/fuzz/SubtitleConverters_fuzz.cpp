// Feeds arbitrary bytes as subtitle samples to the subtitle converters and
// draws every picture they hand out; the first byte picks the converter and
// its input format (WebVTT, TTML, line-21 pairs as SCC, 608 or 708 caption
// data, or DVB display sets of pages 1 and 2), the second the canvas size,
// and the rest is cut into samples at form feeds. Nothing may crash or hang.
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CLockedDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Dvb/DvbSubtitleBitmapConverter.h"
#include "Media/Dvb/DvbSubtitleDataReference.h"
#include "Media/Dvb/DvbSubtitleProperties.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/CaptionBitmapConverter.h"
#include "Media/Ttml/TtmlBitmapConverter.h"
#include "Media/Vtt/VttBitmapConverter.h"
#include "RObject.h"
#include "fuzz/PlainScheduling.h"

#include <cstddef>
#include <cstdint>

using namespace Orvelle::Kiv;

namespace {

// Converters may hold many pictures; a bound keeps one input from running long.
constexpr int MaxOutputs = 256;

void Take(CSubtitleSample* out, int& outputs) {
    if (out == nullptr) return;
    outputs++;
    RObject<CSubtitleSample> held(out);
    RObject<CMediaSampleDataReference> reference(out->GetDataReference());
    if (reference != nullptr) {
        RObject<CLockedDataReference> locked(new CLockedDataReference(reference));
        const unsigned char* pixels = locked->GetData();
        if (pixels != nullptr && locked->GetLength() > 0) {
            volatile unsigned char last = pixels[locked->GetLength() - 1];
            (void)last;
        }
    }
    CString* text = nullptr;
    out->GetProperty("text", text);
    ReleaseReference(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 15)) return 0;
    static const struct {
        uint32_t format;
        int64_t timeScale;
    } inputs[] = {{FourCharCode("vtt "), 1000},  {FourCharCode("ttml"), 1000},
                  {FourCharCode("scc "), 30000}, {FourCharCode("c608"), 30000},
                  {FourCharCode("c708"), 30000}, {FourCharCode("dvbs"), 90000}};
    const auto& input = inputs[data[0] % 6];
    const bool dvb = input.format == FourCharCode("dvbs");
    RObject<CSubtitleConverter> converter;
    if (input.format == FourCharCode("vtt "))
        converter = new CVttBitmapConverter();
    else if (input.format == FourCharCode("ttml"))
        converter = new CTtmlBitmapConverter();
    else if (dvb)
        converter = new CDvbSubtitleBitmapConverter();
    else
        converter = new CCaptionBitmapConverter();
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    converter->SetGraphicsContext(context);
    // Small canvases keep the drawing cheap; a zero size must be refused or survived.
    converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, int32_t((data[1] & 15) * 24));
    converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, int32_t((data[1] >> 4) * 16));
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    properties->SetFormat(input.format);
    properties->SetTimeScale(input.timeScale);
    if (dvb) {
        RObject<CDvbSubtitleProperties> pages(new CDvbSubtitleProperties(1, 2));
        properties->AddExtension(pages);
    }
    if (converter->SetInputProperties(properties) < 0 ||
        converter->SetOutputFormat(FourCharCode("bmap")) < 0 || converter->Begin() < 0)
        return 0;
    int outputs = 0;
    int64_t time = 0;
    const uint8_t* at = data + 2;
    const uint8_t* end = data + size;
    while (at < end && outputs < MaxOutputs) {
        const uint8_t* stop = at;
        while (stop < end && *stop != '\f')
            stop++;
        const int length = int(stop - at);
        const int duration = 1 + (length > 0 ? at[0] : 0) * 100;
        RObject<CSubtitleSample> sample(new CSubtitleSample(duration));
        sample->SetTime(time);
        time += duration;
        if (length > 0) {
            RObject<CBufferDataReference> reference(
                new CBufferDataReference(RObject<CByteArray>(new CByteArray(at, length))));
            sample->SetDataReference(reference);
        }
        bool more = false;
        CSubtitleSample* out = nullptr;
        int result = converter->Convert(sample, out, more);
        Take(out, outputs);
        while (result >= 0 && more && outputs < MaxOutputs) {
            out = nullptr;
            result = converter->Convert(nullptr, out, more);
            Take(out, outputs);
        }
        at = stop < end ? stop + 1 : end;
    }
    converter->End();
    return 0;
}
