#pragma once
// The AS-11 core framework: programme titles, shim identity, audio layout and
// caption summary of a programme file. Every item takes its local tag from
// the header's primer, so AddLocalTags comes before Initialize.
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"

namespace Orvelle::Kiv {

class CString;
template <typename T> class RObject;

class CMxfAs11CoreFramework : public CMxfDescriptiveMetadataFramework {
public:
    static constexpr uint32_t kType = 0x61733131; // "as11"

    CMxfAs11CoreFramework();
    ~CMxfAs11CoreFramework() override;

    int AddLocalTags(CMxfPrimer* primer) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
    MxfUL GetScheme() override;

    int GetSeriesTitle(RObject<CString>& value);
    int SetSeriesTitle(CString* value);
    int GetProgramTitle(RObject<CString>& value);
    int SetProgramTitle(CString* value);
    int GetEpisodeTitleNumber(RObject<CString>& value);
    int SetEpisodeTitleNumber(CString* value);
    int GetShimName(RObject<CString>& value);
    int SetShimName(CString* value);
    int GetAudioTrackLayout(unsigned char& value);
    int SetAudioTrackLayout(unsigned char value);
    int GetPrimaryAudioLanguage(RObject<CString>& value);
    int SetPrimaryAudioLanguage(CString* value);
    int GetClosedCaptionsPresent(bool& value);
    int SetClosedCaptionsPresent(bool value);
    int GetClosedCaptionsType(unsigned char& value);
    int SetClosedCaptionsType(unsigned char value);
    int GetCaptionLanguage(RObject<CString>& value);
    int SetCaptionLanguage(CString* value);
    int GetShimVersion(unsigned short& value);
    int SetShimVersion(unsigned short value);
};

// One programme part of the AS-11 segmentation track. Its position and
// duration (edit units of the material package) are kept in memory only: the
// segment that carries the set on the timeline says where the part lies.
class CMxfAs11SegmentationFramework : public CMxfDescriptiveMetadataFramework {
public:
    static constexpr uint32_t kType = 0x61313173; // "a11s"

    CMxfAs11SegmentationFramework();
    ~CMxfAs11SegmentationFramework() override;

    int AddLocalTags(CMxfPrimer* primer) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
    MxfUL GetScheme() override;

    int GetPartNumber(unsigned short& value);
    int SetPartNumber(unsigned short value);
    int GetPartTotal(unsigned short& value);
    int SetPartTotal(unsigned short value);
    int GetStartPosition(long long& value) {
        value = startPosition;
        return 0;
    }
    int SetStartPosition(long long value) {
        startPosition = value;
        return 0;
    }
    int GetDuration(long long& value) {
        value = duration;
        return 0;
    }
    int SetDuration(long long value) {
        duration = value;
        return 0;
    }

private:
    long long startPosition = 0;
    long long duration = 0;
};

} // namespace Orvelle::Kiv
