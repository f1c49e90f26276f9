// Feeds arbitrary bytes to the audio decoders: the first byte picks the
// decoder and the output size, the rest is one input sample. Every output
// must hold exactly the bytes its duration says.
#include "CByteArray.h"
#include "Media/Audio/Acm/CAdpcmDecompressor.h"
#include "Media/Audio/Acm/CG711Decompressor.h"
#include "Media/Audio/Acm/CG726Decompressor.h"
#include "Media/Audio/Acm/CImaAdpcmDecompressor.h"
#include "Media/CBufferDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioDecompressors/CFramedAudioDecompressor.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "RObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

RObject<CAudioProperties> Properties(unsigned format, int channels, const std::vector<uint8_t>& wave) {
    RObject<CAudioProperties> p(new CAudioProperties());
    p->SetFormat(format);
    p->SetChannels(channels);
    p->SetSampleRate(wave.empty() ? 48000 : 22050);
    if (!wave.empty()) {
        RObject<CByteArray> bytes(new CByteArray(wave.data(), int(wave.size())));
        RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
        p->AddExtension(extension.ObjectPointer());
    }
    RObject<CMpeg4Ac3SpecificBox> box(new CMpeg4Ac3SpecificBox());
    RObject<CMpeg4Ac3Properties> ac3(new CMpeg4Ac3Properties(box));
    if (format == FourCharCode("ac-3")) p->AddExtension(ac3.ObjectPointer());
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int which = data[0] % 7;
    const int duration = (data[1] << 4) | (data[0] >> 4);
    RObject<CAudioDecompressor> d;
    RObject<CAudioProperties> p;
    switch (which) {
    case 0:
        d = new CImaAdpcmDecompressor();
        p = Properties(WaveFormatCode(0x11), 2,
                       {0x11, 0, 2, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 2, 4, 0, 2, 0, 0xF9, 1});
        break;
    case 1:
        d = new CAdpcmDecompressor();
        p = Properties(WaveFormatCode(2), 2, {2, 0,  2, 0,    0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 2, 4,
                                              0, 12, 0, 0xF4, 1,    2,    0, 0, 1, 0, 0, 0, 2, 0, 0xFF});
        break;
    case 2:
        d = new CG711Decompressor();
        p = Properties(WaveFormatCode(6), 1, {6, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0});
        break;
    case 3:
        d = new CG726Decompressor();
        p = Properties(WaveFormatCode(0x45), 1, {0x45, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 1, 0, 5, 0});
        break;
    case 4:
        d = new CMp3Decompressor();
        p = Properties(FourCharCode(".mp3"), 2, {});
        break;
    case 5:
        d = new CAc3Decompressor();
        p = Properties(FourCharCode("ac-3"), 2, {});
        break;
    default:
        d = new CSmpte331Decompressor();
        p = Properties(FourCharCode("331m"), 6, {});
        break;
    }
    if (d->SetInputProperties(p.ObjectPointer()) < 0 || d->Begin() < 0) abort();
    const int channels = d->GetOutputProperties()->GetChannels();
    const int width = CAudioProperties::GetBytesPerSample(d->GetOutputFormat());
    RObject<CAudioSample> sample(new CAudioSample(duration, 1));
    RObject<CByteArray> bytes(new CByteArray(data + 2, int(size - 2)));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    d->WriteSample(sample.ObjectPointer());
    d->WriteSample(nullptr);
    CAudioSample* out = nullptr;
    while (d->ReadSample(out) == 0 && out != nullptr) {
        RObject<CLockedDataReference> locked(out->GetLockedDataReference());
        if (locked->GetLength() != out->GetDuration() * channels * width) abort();
        out->Release();
        out = nullptr;
    }
    return 0;
}
