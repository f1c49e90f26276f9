#include "KivcoreRegistration.h"

#include "ComponentCatalogue.h"
#include "Console.h"
#include "ObjectReferences.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace Orvelle::Kiv {

namespace {

struct ListEntry {
    ComponentKind kind;
    uint32_t id;
    const char* name;
};

using K = ComponentKind;

// The parts one after another, as one list.
template <std::size_t... N> constexpr auto Join(const ListEntry (&... parts)[N]) {
    std::array<ListEntry, (N + ...)> joined{};
    auto at = joined.begin();
    ((at = std::copy(std::begin(parts), std::end(parts), at)), ...);
    return joined;
}

// Runs that several lists share, each in the order all of them register it.
// Only the order within one kind matters: each kind has its own inventory,
// and within a kind the earlier registration wins lookups.
constexpr ListEntry kMpegReaders[] = {
    {K::ContainerReader, FourCharCode("mov "), "Mov Container Reader"},
    {K::ContainerReader, FourCharCode("mpg "), "Mpeg1 System Container Reader"},
    {K::ContainerReader, FourCharCode("m1v "), "Mpeg1 Video Container Reader"},
    {K::ContainerReader, FourCharCode("m2ps"), "Mpeg2 Program Container Reader"},
    {K::ContainerReader, FourCharCode("m2ts"), "Mpeg2 Transport Container Reader"},
    {K::ContainerReader, FourCharCode("m2v "), "Mpeg2 Video Container Reader"},
    {K::ContainerReader, FourCharCode("h264"), "Mpeg4 Avc Container Reader"},
    {K::ContainerReader, FourCharCode("mp4 "), "Mpeg4 Container Reader"},
    {K::ContainerReader, FourCharCode("mpga"), "Mpeg Audio Container Reader"},
};
constexpr ListEntry kHevcAndMxfReaders[] = {
    {K::ContainerReader, FourCharCode("hevc"), "Mpeg Hevc Container Reader"},
    {K::ContainerReader, FourCharCode("imf "), "Mxf IMF Container Reader"},
    {K::ContainerReader, FourCharCode("op1a"), "Mxf Op1a Container Reader"},
    {K::ContainerReader, FourCharCode("oe1b"), "Mxf Op1b External Container Reader"},
    {K::ContainerReader, FourCharCode("oi1b"), "Mxf Op1b Internal Container Reader"},
    {K::ContainerReader, FourCharCode("atom"), "Mxf Op Atom Container Reader"},
    {K::ContainerReader, FourCharCode("oppd"), "Mxf Op Proxy Container Reader"},
};
constexpr ListEntry kFileReaders[] = {
    {K::ContainerReader, FourCharCode("pavo"), "Pavo Container Reader"},
    {K::ContainerReader, FourCharCode("wv64"), "Wav64 Container Reader"},
    {K::ContainerReader, FourCharCode("wav "), "Wav Container Reader"},
    {K::ContainerReader, FourCharCode("y4m "), "Y4m Container Reader"},
    {K::ContainerReader, FourCharCode("yuv "), "Yuv Container Reader"},
};
constexpr ListEntry kWriters[] = {
    {K::ContainerWriter, FourCharCode("flv "), "Flv Container Writer"},
    {K::ContainerWriter, FourCharCode("mkv "), "Mkv Container Writer"},
    {K::ContainerWriter, FourCharCode("mov "), "Mov Container Writer"},
    {K::ContainerWriter, FourCharCode("hevc"), "Mpeg Hevc Container Writer"},
    {K::ContainerWriter, FourCharCode("m1v "), "Mpeg1 Video Container Writer"},
    {K::ContainerWriter, FourCharCode("m2v "), "Mpeg2 Video Container Writer"},
    {K::ContainerWriter, FourCharCode("h264"), "Mpeg4 Avc Container Writer"},
    {K::ContainerWriter, FourCharCode("mp4 "), "Mpeg4 Container Writer"},
    {K::ContainerWriter, FourCharCode("as02"), "Mxf As02 Container Writer"},
    {K::ContainerWriter, FourCharCode("as03"), "Mxf As03 Container Writer"},
    {K::ContainerWriter, FourCharCode("as11"), "Mxf As11 Container Writer"},
    {K::ContainerWriter, FourCharCode("as12"), "Mxf As12 Container Writer"},
    {K::ContainerWriter, FourCharCode("op1a"), "Mxf Op1a Container Writer"},
    {K::ContainerWriter, FourCharCode("atom"), "Mxf Op Atom Container Writer"},
    {K::ContainerWriter, FourCharCode("rd25"), "Mxf Rd25 Container Writer"},
    {K::ContainerWriter, FourCharCode("scc "), "Scc Container Writer"},
    {K::ContainerWriter, FourCharCode("smts"), "Simple Ts Container Writer"},
    {K::ContainerWriter, FourCharCode("pavo"), "Pavo Container Writer"},
    {K::ContainerWriter, FourCharCode("y4m "), "Y4m Container Writer"},
    {K::ContainerWriter, FourCharCode("yuv "), "Yuv Container Writer"},
};

constexpr ListEntry kHalvaneComponents[] = {
    {K::VideoCompressor, FourCharCode("h64f"), "V624 Fanout"},
    {K::VideoCompressor, FourCharCode("vtbx"), "VideoToolbox"},
    {K::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox"},
    {K::VideoDecompressor, FourCharCode("ANIM"), "Apple Animation Decompressor"},
    {K::VideoDecompressor, FourCharCode("PSD "), "PSD decompressor"},
    {K::VideoDecompressor, FourCharCode("DVSD"), "Intel DVC PRO"},
    {K::VideoDecompressor, FourCharCode("DVHD"), "Intel DVC PRO HD"},
    {K::AudioCompressor, FourCharCode("caac"), "Core Audio Compressor"},
    {K::AudioDecompressor, FourCharCode("CORA"), "CoreAudio"},
    {K::VideoConverter, FourCharCode("vfc "), "Video Format Converter"},
    {K::VideoConverter, FourCharCode("vdic"), "Video Deinterlace Converter"},
    {K::AudioConverter, FourCharCode("afc "), "Audio Format Converter"},
    {K::AudioConverter, FourCharCode("asrc"), "Audio Sample Rate Converter"},
    {K::ContainerReader, FourCharCode("aac "), "Aac Container Reader"},
    {K::ContainerReader, FourCharCode("aiff"), "Aiff Container Reader"},
};
constexpr ListEntry kHalvaneRest[] = {
    {K::ContainerReader, FourCharCode("wav "), "Wav Container Reader"},
    {K::ContainerReader, FourCharCode("img "), "Image Container Reader"},
    {K::ContainerWriter, FourCharCode("mov "), "Mov Container Writer"},
    {K::ContainerWriter, FourCharCode("mp4 "), "Mpeg4 Container Writer"},
};
constexpr auto kHalvane = Join(kHalvaneComponents, kMpegReaders, kHalvaneRest);

constexpr ListEntry kGlimmerpostComponents[] = {
    {K::VideoCompressor, FourCharCode("mjpg"), "Motion JPEG"},
    {K::VideoCompressor, FourCharCode("vtbx"), "VideoToolbox"},
    {K::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox"},
    {K::VideoDecompressor, FourCharCode("MC64"), "Main Concept H.264"},
    {K::VideoDecompressor, FourCharCode("DVSD"), "Intel DVC PRO"},
    {K::VideoDecompressor, FourCharCode("DVHD"), "Intel DVC PRO HD"},
    {K::VideoDecompressor, FourCharCode("ADNH"), "Avid DNxHD"},
    {K::VideoDecompressor, FourCharCode("O265"), "Orvelle H.265"},
    {K::AudioCompressor, FourCharCode("mp4a"), "Intel AAC"},
    {K::AudioDecompressor, FourCharCode("CORA"), "CoreAudio"},
    {K::AudioDecompressor, FourCharCode("MP3 "), "MP3"},
    {K::AudioDecompressor, FourCharCode("AC3 "), "AC3"},
    {K::AudioDecompressor, FourCharCode("331M"), "SMPTE 331M"},
    {K::AudioDecompressor, FourCharCode("MP4A"), "MPEG4 AAC"},
    {K::SubtitleConverter, FourCharCode("ccbm"), "CC"},
    {K::SubtitleConverter, FourCharCode("ttbm"), "TTML"},
    {K::SubtitleConverter, FourCharCode("dvbm"), "DVB"},
    {K::ContainerReader, FourCharCode("aac "), "Aac Container Reader"},
    {K::ContainerReader, FourCharCode("ac3 "), "Ac3 Container Reader"},
    {K::ContainerReader, FourCharCode("aiff"), "Aiff Container Reader"},
    {K::ContainerReader, FourCharCode("avi "), "Avi Container Reader"},
    {K::ContainerReader, FourCharCode("dfxp"), "Dfxp Container Reader"},
    {K::ContainerReader, FourCharCode("dif "), "Dv Container Reader"},
    {K::ContainerReader, FourCharCode("flv "), "Flv Container Reader"},
    {K::ContainerReader, FourCharCode("gxf "), "Gxf Container Reader"},
    {K::ContainerReader, FourCharCode("lxf "), "Lxf Container Reader"},
};
constexpr ListEntry kGlimmerpostSiteReaders[] = {
    {K::ContainerReader, FourCharCode("peta"), "Peta Site Container Reader"},
    {K::ContainerReader, FourCharCode("scc "), "Scc Container Reader"},
};
constexpr auto kGlimmerpost = Join(kGlimmerpostComponents, kMpegReaders, kHevcAndMxfReaders,
                                   kGlimmerpostSiteReaders, kFileReaders, kWriters);

constexpr ListEntry kMirelightComponents[] = {
    {K::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox"},
    {K::AudioDecompressor, FourCharCode("CORA"), "CoreAudio"},
    {K::ContainerReader, FourCharCode("aac "), "Aac Container Reader"},
    {K::ContainerReader, FourCharCode("ac3 "), "Ac3 Container Reader"},
    {K::ContainerReader, FourCharCode("aiff"), "Aiff Container Reader"},
    {K::ContainerReader, FourCharCode("avi "), "Avi Container Reader"},
    {K::ContainerReader, FourCharCode("dif "), "Dv Container Reader"},
    {K::ContainerReader, FourCharCode("flv "), "Flv Container Reader"},
};
constexpr auto kMirelight = Join(kMirelightComponents, kMpegReaders, kHevcAndMxfReaders, kFileReaders);

constexpr ListEntry kRozuzaComponents[] = {
    {K::VideoCompressor, FourCharCode("vtbx"), "VideoToolbox"},
    {K::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox"},
    {K::VideoDecompressor, FourCharCode("MC64"), "Main Concept H.264"},
    {K::VideoDecompressor, FourCharCode("MCM4"), "Main Concept MPEG-4 Part 2"},
    {K::VideoDecompressor, FourCharCode("DVSD"), "Intel DVC PRO"},
    {K::VideoDecompressor, FourCharCode("DVHD"), "Intel DVC PRO HD"},
    {K::VideoDecompressor, FourCharCode("ADNH"), "Avid DNxHD"},
    {K::VideoDecompressor, FourCharCode("O265"), "Orvelle H.265"},
    {K::AudioDecompressor, FourCharCode("CORA"), "CoreAudio"},
    {K::AudioDecompressor, FourCharCode("IMA "), "Microsoft IMA ADPCM Audio Decompressor"},
    {K::AudioDecompressor, FourCharCode("DPCM"), "Microsoft ADPCM Audio Decompressor"},
    {K::AudioDecompressor, FourCharCode("G711"), "Microsoft G.711 Audio Decompressor"},
    {K::AudioDecompressor, FourCharCode("G726"), "Microsoft G.726 Audio Decompressor"},
    {K::AudioDecompressor, FourCharCode("MP3 "), "MP3"},
    {K::AudioDecompressor, FourCharCode("MPGA"), "MainConcept Mpeg Audio"},
    {K::AudioDecompressor, FourCharCode("AC3 "), "AC3"},
    {K::AudioDecompressor, FourCharCode("331M"), "SMPTE 331M"},
    {K::SubtitleConverter, FourCharCode("ccbm"), "CC"},
    {K::SubtitleConverter, FourCharCode("dvbm"), "DVB"},
    {K::SubtitleConverter, FourCharCode("ttbm"), "TTML"},
    {K::SubtitleConverter, FourCharCode("vtbm"), "VTT"},
    {K::ContainerReader, FourCharCode("aac "), "Aac Container Reader"},
    {K::ContainerReader, FourCharCode("ac3 "), "Ac3 Container Reader"},
    {K::ContainerReader, FourCharCode("aiff"), "Aiff Container Reader"},
    {K::ContainerReader, FourCharCode("avi "), "Avi Container Reader"},
    {K::ContainerReader, FourCharCode("dif "), "Dv Container Reader"},
    {K::ContainerReader, FourCharCode("flv "), "Flv Container Reader"},
    {K::ContainerReader, FourCharCode("gxf "), "Gxf Container Reader"},
    {K::ContainerReader, FourCharCode("lxf "), "Lxf Container Reader"},
};
constexpr ListEntry kRozuzaCaptionReader[] = {
    {K::ContainerReader, FourCharCode("scc "), "Scc Container Reader"},
};
constexpr ListEntry kRozuzaSubtitleReaders[] = {
    {K::ContainerReader, FourCharCode("ttml"), "Ttml Container Reader"},
    {K::ContainerReader, FourCharCode("vtt "), "WebVTT Container Reader"},
};
constexpr auto kRozuza = Join(kRozuzaComponents, kMpegReaders, kHevcAndMxfReaders, kRozuzaCaptionReader,
                              kFileReaders, kRozuzaSubtitleReaders, kWriters);

// Registers what this build carries and says once, in one message, which
// entries it passed over: a program missing a codec should not fail in silence.
template <std::size_t N> void RegisterList(const char* listName, const std::array<ListEntry, N>& list) {
    std::size_t missing = 0;
    std::string ids;
    for (const ListEntry& entry : list) {
        if (ComponentCatalogue::Register(entry.kind, entry.id, entry.name)) continue;
        ++missing;
        const char text[] = {
            ' ',  '\'', char(entry.id >> 24), char(entry.id >> 16), char(entry.id >> 8), char(entry.id),
            '\'', 0};
        ids += text;
    }
    if (missing == 0) return;
    Console::SystemLog(2, "%s: %zu of %zu components are not in this build:%s\n", listName, missing, N,
                       ids.c_str());
}

} // namespace

void AddHalvaneComponentDependancies(CCodecInventory*) {
    RegisterList("AddHalvaneComponentDependancies", kHalvane);
}

void AddGlimmerpostComponentDependancies(CCodecInventory*) {
    RegisterList("AddGlimmerpostComponentDependancies", kGlimmerpost);
}

void AddMirelightComponentDependencies() {
    RegisterList("AddMirelightComponentDependencies", kMirelight);
}

void AddRozuzaComponentDependancies(CCodecInventory*) {
    RegisterList("AddRozuzaComponentDependancies", kRozuza);
}

} // namespace Orvelle::Kiv
