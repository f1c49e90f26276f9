#pragma once
// The JPEG 2000 picture sub-descriptor: the fields of the codestream's SIZ
// marker, every item under a tag the primer hands out.
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfMetadataItem.h"

#include <vector>

namespace Orvelle::Kiv {

class CByteArray;
class CJpeg2000SizeMarker;

extern const MxfUL MXF_JPEG2000_RSIZ_ID;
extern const MxfUL MXF_JPEG2000_XSIZ_ID;
extern const MxfUL MXF_JPEG2000_YSIZ_ID;
extern const MxfUL MXF_JPEG2000_XOSIZ_ID;
extern const MxfUL MXF_JPEG2000_YOSIZ_ID;
extern const MxfUL MXF_JPEG2000_XTSIZ_ID;
extern const MxfUL MXF_JPEG2000_YTSIZ_ID;
extern const MxfUL MXF_JPEG2000_XTOSIZ_ID;
extern const MxfUL MXF_JPEG2000_YTOSIZ_ID;
extern const MxfUL MXF_JPEG2000_CSIZ_ID;
extern const MxfUL MXF_JPEG2000_CSIZ_ARRAY_ID;
extern const MxfUL MXF_JPEG2000_CODING_STYLE_DEFAULT_ID;

// One component's precision and sign, and its horizontal and vertical separation.
struct MxfJpeg2000ComponentSizingEntry {
    unsigned char Ssiz = 0;
    unsigned char XRsiz = 0;
    unsigned char YRsiz = 0;
};

class CMxfJpeg2000ComponentSizingArrayItem : public CMxfMetadataItem {
public:
    static constexpr uint32_t kType = 0x6A326B61; // "j2ka"
    explicit CMxfJpeg2000ComponentSizingArrayItem(uint16_t tag) : CMxfMetadataItem(kType, tag) {}

    uint16_t GetLength() override { return static_cast<uint16_t>(GetValueSize()); }
    size_t GetValueSize() override { return 8 + 3 * entries.size(); }
    int Read(CBinaryReader* reader, uint16_t length) override;
    int Write(CBinaryWriter* writer) override;

    int GetCount() const { return static_cast<int>(entries.size()); }
    const MxfJpeg2000ComponentSizingEntry& Get(int i) const { return entries[static_cast<size_t>(i)]; }
    void Add(const MxfJpeg2000ComponentSizingEntry& entry) { entries.push_back(entry); }

private:
    std::vector<MxfJpeg2000ComponentSizingEntry> entries;
};

class CMxfJpeg2000PictureSubDescriptor : public CMxfSubDescriptor {
public:
    static constexpr uint32_t kType = 0x6A706732; // "jpg2"

    CMxfJpeg2000PictureSubDescriptor();
    int AddLocalTags(CMxfPrimer* primer) override;
    // Needs the primer of AddLocalTags for its items' tags.
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetRsiz(unsigned short& value);
    int SetRsiz(unsigned short value);
    int GetXsiz(unsigned int& value);
    int SetXsiz(unsigned int value);
    int GetYsiz(unsigned int& value);
    int SetYsiz(unsigned int value);
    int GetXOsiz(unsigned int& value);
    int SetXOsiz(unsigned int value);
    int GetYOsiz(unsigned int& value);
    int SetYOsiz(unsigned int value);
    int GetXTsiz(unsigned int& value);
    int SetXTsiz(unsigned int value);
    int GetYTsiz(unsigned int& value);
    int SetYTsiz(unsigned int value);
    int GetXTOsiz(unsigned int& value);
    int SetXTOsiz(unsigned int value);
    int GetYTOsiz(unsigned int& value);
    int SetYTOsiz(unsigned int value);
    int GetCsiz(unsigned short& value);
    int SetCsiz(unsigned short value);
    // Makes an empty array first when the set has none.
    int GetComponent(int index, MxfJpeg2000ComponentSizingEntry& entry);
    int AddComponent(MxfJpeg2000ComponentSizingEntry entry);
    // The body of the codestream's COD marker (Scod, SGcod, SPcod) as raw
    // bytes; the getter gives a new reference, and 1 with null when absent.
    int GetCodingStyleDefault(CByteArray*& value);
    int SetCodingStyleDefault(CByteArray* value);
    // Whether the bytes are a COD body: Scod, SGcod, SPcod and, when Scod
    // says so, one precinct size per resolution.
    static bool IsCodingStyleBody(const unsigned char* body, int length);
    // Copies the fields into a SIZ marker, Rsiz to Csiz and then the
    // components; the first failure ends the copy. An item the set lacks
    // gives 0. More than four components fail at Csiz.
    int GetProperties(CJpeg2000SizeMarker* marker);

private:
    int FindComponents(CMxfJpeg2000ComponentSizingArrayItem*& array);
};

} // namespace Orvelle::Kiv
