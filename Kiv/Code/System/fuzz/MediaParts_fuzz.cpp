// Feeds arbitrary bytes to the parsers of what media files carry besides
// their samples; the first byte picks one: CEA-608/708 caption data in its
// four carriages, a DVB subtitle display set drawn on a page, an ID3 tag,
// FLV script data (AMF0) as a value and as a tag body, and the DCP and IMF
// packaging documents. Nothing may crash or hang.
#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Caption/CaptionDecoder.h"
#include "Media/Caption/CaptionRenderer.h"
#include "Media/Dcp/CDcpAssetMap.h"
#include "Media/Dcp/CDcpPackingList.h"
#include "Media/Dcp/CDcpVolumeIndex.h"
#include "Media/Dvb/DvbSubtitleGraphics.h"
#include "Media/Dvb/DvbSubtitleProperties.h"
#include "Media/Flv/FlvScriptData.h"
#include "Media/Id3/CId3Tag.h"
#include "Media/Imf/CImfCompositionPlaylist.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "RObject.h"

#include <cstddef>
#include <cstdint>

using namespace Orvelle::Kiv;

namespace {

void Captions(const uint8_t* data, int size) {
    if (size < 2) return;
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    RObject<CCaptionRenderer> renderer(new CCaptionRenderer());
    // Channels 1-4 are the 608 ones, above them the 708 services.
    renderer->SetDecodeChannel(data[0] % 12);
    renderer->SetDisplayXDS(true);
    decoder->ConnectRenderer(renderer);
    const int carriage = data[1] % 4;
    data += 2;
    size -= 2;
    // Frames of up to 64 bytes, as they arrive one per picture.
    int64_t frame = 0;
    for (int at = 0; at < size; frame++) {
        const int length = size - at < 64 ? size - at : 1 + data[at] % 64;
        const uint8_t* bytes = data + at;
        const int used = length < size - at ? length : size - at;
        switch (carriage) {
        case 0:
            decoder->DecodeRawData(frame, bytes, used);
            break;
        case 1:
            decoder->Decode708(frame, bytes, used);
            break;
        case 2:
            decoder->DecodeCDP(frame, bytes, used);
            break;
        default:
            for (int i = 0; i + 1 < used; i += 2)
                decoder->DecodeVBI(frame, bytes[i] & 1, bytes[i], bytes[i + 1]);
            break;
        }
        at += used;
    }
    decoder->ConnectRenderer(nullptr);
}

void DvbSubtitles(const uint8_t* data, int size) {
    if (size < 8) return;
    const uint16_t composition = uint16_t(data[0] << 8 | data[1]);
    const uint16_t ancillary = uint16_t(data[2] << 8 | data[3]);
    const int width = 1 + (data[4] << 2);
    const int height = 1 + (data[5] << 2);
    RObject<CDvbSubtitleProperties> properties(new CDvbSubtitleProperties(composition, ancillary));
    RObject<CByteArray> bytes(new CByteArray(data + 6, size - 6));
    RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
    if (set->Read(bytes) < 0) return;
    RObject<CDvbSubtitleGraphicsCanvas> canvas(new CDvbSubtitleGraphicsCanvas(width, height, properties));
    canvas->AddDisplaySet(set);
    RObject<CDvbSubtitleGraphicsCanvas> frozen(canvas->Copy());
    for (int i = 0; i < canvas->GetRegionCount(); i++) {
        RObject<CSubtitleGraphicsRegion> region(canvas->GetRegion(i));
        for (int b = 0; region != nullptr && b < region->GetBitmapCount(); b++) {
            RObject<CSubtitleGraphicsBitmap> bitmap(region->GetBitmap(b));
            if (bitmap == nullptr) continue;
            uint32_t format = 0;
            int w = 0, stride = 0, h = 0;
            CByteArray* pixels = nullptr;
            bitmap->GetBitmap(format, w, stride, h, pixels);
            ReleaseReference(pixels);
        }
    }
}

void Id3(const uint8_t* data, int size) {
    RObject<CMemoryStream> stream(new CMemoryStream(size, const_cast<unsigned char*>(data)));
    RObject<CId3Tag> tag(new CId3Tag());
    tag->Read(stream);
}

void ScriptData(const uint8_t* data, int size) {
    {
        RObject<CMemoryStream> stream(new CMemoryStream(size, const_cast<unsigned char*>(data)));
        CBinaryReader reader(stream, CBinary::BigEndian);
        CFlvScriptDataValue* value = nullptr;
        CFlvScriptDataValue::ReadValue(&reader, value);
        ReleaseReference(value);
    }
    RObject<CMemoryStream> stream(new CMemoryStream(size, const_cast<unsigned char*>(data)));
    CBinaryReader reader(stream, CBinary::BigEndian);
    RObject<CFlvScriptDataTag> tag(new CFlvScriptDataTag());
    tag->ReadData(&reader);
}

template <class T> void Document(const uint8_t* data, int size) {
    RObject<CByteArray> bytes(new CByteArray(data, size));
    RObject<T> document(new T());
    document->DeserializeBytes(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    const int rest = int(size - 1);
    switch (data[0] % 8) {
    case 0:
        Captions(data + 1, rest);
        break;
    case 1:
        DvbSubtitles(data + 1, rest);
        break;
    case 2:
        Id3(data + 1, rest);
        break;
    case 3:
        ScriptData(data + 1, rest);
        break;
    case 4:
        Document<CImfCompositionPlaylist>(data + 1, rest);
        break;
    case 5:
        Document<CDcpAssetMap>(data + 1, rest);
        break;
    case 6:
        Document<CDcpPackingList>(data + 1, rest);
        break;
    default:
        Document<CDcpVolumeIndex>(data + 1, rest);
        break;
    }
    return 0;
}
