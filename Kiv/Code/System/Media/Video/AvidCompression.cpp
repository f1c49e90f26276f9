#include "Media/Video/AvidCompression.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

const AvidCompression::Identifier AvidCompression::identifiers[AvidCompression::IdentifierCount] = {
    {75, FourCharCode("AVDJ"), FourCharCode("jpeg"), "10:1 Interlaced"},
    {76, FourCharCode("AVDJ"), FourCharCode("jpeg"), "2:1 Interlaced"},
    {77, FourCharCode("AVDJ"), FourCharCode("jpeg"), "3:1 Interlaced"},
    {78, FourCharCode("AVDJ"), FourCharCode("jpeg"), "15:1 Single Field"},
    {79, FourCharCode("AVDJ"), FourCharCode("jpeg"), "4:1 Single Field"},
    {80, FourCharCode("AVDJ"), FourCharCode("jpeg"), "2:1 Single Field"},
    {82, FourCharCode("AVDJ"), FourCharCode("jpeg"), "20:1 Interlaced"},
    {97, FourCharCode("AVDJ"), FourCharCode("jpeg"), "3:1 Progressive"},
    {98, FourCharCode("AVDJ"), FourCharCode("jpeg"), "2:1 Progressive"},
    {102, FourCharCode("AVDJ"), FourCharCode("jpeg"), "35:1 Progressive"},
    {103, FourCharCode("AVDJ"), FourCharCode("jpeg"), "14:1 Progressive"},
    {104, FourCharCode("AVDJ"), FourCharCode("jpeg"), "28:1 Progressive"},
    {140, FourCharCode("AVdv"), FourCharCode("dvp "), "DVCPRO 25 Interlaced"},
    {141, FourCharCode("AVdv"), FourCharCode("dv  "), "DVC 25 Interlaced"},
    {142, FourCharCode("AVdv"), FourCharCode("dv50"), "DVCPRO 50 Interlaced"},
    {143, FourCharCode("AVdv"), FourCharCode("dvp "), "DVCPRO 25 Progressive"},
    {144, FourCharCode("AVdv"), FourCharCode("dv  "), "DVC 25 Progressive"},
    {147, FourCharCode("AVdv"), FourCharCode("dv50"), "DVCPRO 50 Progressive"},
    {160, FourCharCode("AVmp"), FourCharCode("mx5 "), "MPEG IMX 50"},
    {161, FourCharCode("AVmp"), FourCharCode("mx4 "), "MPEG IMX 40"},
    {162, FourCharCode("AVmp"), FourCharCode("mx3 "), "MPEG IMX 30"},
    {1235, FourCharCode("AVdn"), FourCharCode("dn10"), "HQ 10-bit 1080p"},
    {1237, FourCharCode("AVdn"), FourCharCode("dn8s"), "SQ 8-bit 1080p"},
    {1238, FourCharCode("AVdn"), FourCharCode("dn8h"), "HQ 8-bit 1080p"},
    {1241, FourCharCode("AVdn"), FourCharCode("dn10"), "HQ 10-bit 1080i"},
    {1242, FourCharCode("AVdn"), FourCharCode("dn8s"), "SQ 8-bit 1080i"},
    {1243, FourCharCode("AVdn"), FourCharCode("dn8h"), "HQ 8-bit 1080i"},
    {1244, FourCharCode("AVdn"), FourCharCode("dn8s"), "SQ 8-bit TR 1080i"},
    {1250, FourCharCode("AVdn"), FourCharCode("dn10"), "HQ 10-bit 720p"},
    {1251, FourCharCode("AVdn"), FourCharCode("dn8h"), "HQ 8-bit 720p"},
    {1252, FourCharCode("AVdn"), FourCharCode("dn8s"), "SQ 8-bit 720p"},
    {1253, FourCharCode("AVdn"), FourCharCode("dn8l"), "LQ 8-bit 1080p"},
    {1256, FourCharCode("AVdn"), FourCharCode("dn44"), "HQ 10-bit 4:4:4 1080p"},
    {1257, FourCharCode("AVdn"), FourCharCode("dn1x"), "HQ 10-bit 4:2:2 1080i"},
    {1258, FourCharCode("AVdn"), FourCharCode("dn81"), "S1 8-bit TR 720p"},
    {1259, FourCharCode("AVdn"), FourCharCode("dn81"), "S1 8-bit TR 1080p"},
    {1260, FourCharCode("AVdn"), FourCharCode("dn81"), "S1 8-bit TR 1080i"},
    {2400, FourCharCode("AVd1"), FourCharCode("dvh5"), "1080i50"},
    {2401, FourCharCode("AVd1"), FourCharCode("dvh6"), "1080i60"},
    {2402, FourCharCode("AVd1"), FourCharCode("dvhp"), "720p24/30/60"},
    {2403, FourCharCode("AVd1"), FourCharCode("dvhq"), "720p25/50"},
    {3400, FourCharCode("AVin"), FourCharCode("ai5q"), "Class 50 720p50"},
    {3401, FourCharCode("AVin"), FourCharCode("ai5p"), "Class 50 720p30"},
    {3402, FourCharCode("AVin"), FourCharCode("ai5q"), "Class 50 720p25"},
    {3403, FourCharCode("AVin"), FourCharCode("ai5p"), "Class 50 720p24"},
    {3404, FourCharCode("AVin"), FourCharCode("ai5p"), "Class 50 720p60"},
    {3405, FourCharCode("AVin"), FourCharCode("ai56"), "Class 50 1080i60"},
    {3406, FourCharCode("AVin"), FourCharCode("ai55"), "Class 50 1080i50"},
    {3407, FourCharCode("AVin"), FourCharCode("ai52"), "Class 50 1080p25"},
    {3408, FourCharCode("AVin"), FourCharCode("ai53"), "Class 50 1080p30"},
    {3409, FourCharCode("AVin"), FourCharCode("ai53"), "Class 50 1080p24"},
    {3410, FourCharCode("AVin"), FourCharCode("ai1q"), "Class 100 720p50"},
    {3411, FourCharCode("AVin"), FourCharCode("ai1p"), "Class 100 720p30"},
    {3412, FourCharCode("AVin"), FourCharCode("ai1q"), "Class 100 720p25"},
    {3413, FourCharCode("AVin"), FourCharCode("ai1p"), "Class 100 720p24"},
    {3414, FourCharCode("AVin"), FourCharCode("ai1p"), "Class 100 720p60"},
    {3415, FourCharCode("AVin"), FourCharCode("ai16"), "Class 100 1080i60"},
    {3416, FourCharCode("AVin"), FourCharCode("ai15"), "Class 100 1080i50"},
    {3417, FourCharCode("AVin"), FourCharCode("ai12"), "Class 100 1080p25"},
    {3418, FourCharCode("AVin"), FourCharCode("ai13"), "Class 100 1080p30"},
    {3419, FourCharCode("AVin"), FourCharCode("ai13"), "Class 100 1080p24"},
    {3427, FourCharCode("AVxa"), FourCharCode("aivx"), "1080p24"},
};

namespace {
const AvidCompression::Identifier* FindIdentifier(unsigned id) {
    for (const AvidCompression::Identifier& row : AvidCompression::identifiers) {
        if (static_cast<uint32_t>(row.id) == id) return &row;
    }
    return nullptr;
}
} // namespace

unsigned AvidCompression::GetFormat(unsigned id) {
    const Identifier* row = FindIdentifier(id);
    return row != nullptr ? row->format : 0;
}

unsigned AvidCompression::GetEquivalentFormat(unsigned id) {
    const Identifier* row = FindIdentifier(id);
    return row != nullptr ? row->equivalentFormat : 0;
}

const char* AvidCompression::GetDetail(unsigned id) {
    const Identifier* row = FindIdentifier(id);
    return row != nullptr ? row->detail : nullptr;
}

} // namespace Orvelle::Kiv
