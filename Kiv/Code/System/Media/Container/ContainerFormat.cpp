#include "Media/Container/ContainerFormat.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

namespace {

struct Row {
    uint32_t code;
    const char* name;
};

const Row kNames[] = {
    {FourCharCode("aac "), "AAC Audio (ADTS)"},
    {FourCharCode("ac3 "), "Dolby Digital"},
    {FourCharCode("aiff"), "Audio Interchange File Format"},
    {FourCharCode("avi "), "Audio Video Interleaved"},
    {FourCharCode("asf "), "Advanced Systems Format"},
    {FourCharCode("qrtz"), "DirectShow Adapter"},
    {FourCharCode("dif "), "Digital Interface Format (DV)"},
    {FourCharCode("flv "), "Flash Video"},
    {FourCharCode("gxf "), "General Exchange Format"},
    {FourCharCode("lxf "), "Leitch Exchange Format"},
    {FourCharCode("mkv "), "Matroska Multimedia Container"},
    {FourCharCode("mov "), "QuickTime Movie"},
    {FourCharCode("mpga"), "MPEG Audio"},
    {FourCharCode("hevc"), "HEVC"},
    {FourCharCode("mpg "), "MPEG-1 System Stream"},
    {FourCharCode("m1v "), "MPEG-1 Video"},
    {FourCharCode("m2v "), "MPEG-2 Video"},
    {FourCharCode("m2ps"), "MPEG-2 Program Stream"},
    {FourCharCode("m2ts"), "MPEG-2 Transport Stream"},
    {FourCharCode("h264"), "AVC"},
    {FourCharCode("mp4 "), "MPEG-4 File Format"},
    {FourCharCode("mzts"), "Manzanita MPEG-2 Transport Stream"},
    {FourCharCode("smts"), "Simplistic MPEG-2 Transport Stream"},
    {FourCharCode("mxf "), "Material Exchange Format"},
    {FourCharCode("as02"), "Material Exchange Format (AMWA AS-02)"},
    {FourCharCode("as03"), "Material Exchange Format (AMWA AS-03)"},
    {FourCharCode("as11"), "Material Exchange Format (AMWA AS-11)"},
    {FourCharCode("as12"), "Material Exchange Format (AMWA AS-12)"},
    {FourCharCode("imf "), "MXF Interoperable Master Package"},
    {FourCharCode("rd25"), "Material Exchange Format (SMPTE RDD25)"},
    {FourCharCode("op1a"), "Material Exchange Format (OP-1a)"},
    {FourCharCode("oi1b"), "MXF (OP-1b Internal Essence)"},
    {FourCharCode("oe1b"), "MXF (OP-1b External Essence)"},
    {FourCharCode("atom"), "Material Exchange Format (OP-Atom)"},
    {FourCharCode("oppd"), "Material Exchange Format (OP-PD Proxy)"},
    {FourCharCode("peta"), "Sony Petasite"},
    {FourCharCode("scc "), "Scenarist Closed Caption"},
    {FourCharCode("pavo"), "Orvelle Intermediate Format"},
    {FourCharCode("ttml"), "Timed Text Markup Language"},
    {FourCharCode("vtt "), "Web Video Text Track"},
    {FourCharCode("wav "), "Windows Audio Format"},
    {FourCharCode("wma "), "Windows Media Audio"},
    {FourCharCode("wmv "), "Windows Media Video"},
    {FourCharCode("y4m "), "YUV4MPEG"},
    {FourCharCode("yuv "), "Raw YUV"},
};

} // namespace

const char* ContainerFormat::GetName(uint32_t code) {
    for (const Row& row : kNames) {
        if (row.code == code) return row.name;
    }
    return nullptr;
}

} // namespace Orvelle::Kiv
