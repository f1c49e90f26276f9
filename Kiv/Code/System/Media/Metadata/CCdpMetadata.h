#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CCdpSection;
template <typename T> class CList;

// One caption distribution packet ('cdp '): frame-rate code, flags, the
// header and footer sequence counters and its sections in the order added.
// Flags: bit 7 time_code_present, 6 ccdata_present, 5 svcinfo_present,
// 4 svc_info_start, 3 svc_info_change, 2 svc_info_complete,
// 1 caption_service_active, 0 reserved (1). Always a display-order element.
// The section cursor is the list's own: one walk at a time.
class CCdpMetadata : public COrderedMetadataElement {
public:
    CCdpMetadata();
    ~CCdpMetadata() override;

    bool IsDisplayOrder() const override { return true; }

    // 1 23.976, 2 24, 3 25, 4 29.97, 5 30, 6 50, 7 59.94, 8 60 (within
    // 0.01); 0 for any other rate.
    static int GetFrameRateCode(double frameRate);
    int GetFrameRateCode() const { return frameRateCode; }
    // RESULT_ARGUMENT_OUT_OF_RANGE outside 1-8, the old code kept.
    int SetFrameRateCode(int code);
    uint8_t GetFlags() const { return flags; }
    void SetFlags(uint8_t value) { flags = value; }
    uint16_t GetHeaderSequenceCount() const { return headerSequence; }
    uint16_t GetFooterSequenceCount() const { return footerSequence; }
    // Both counters.
    void SetSequenceCount(uint16_t count);

    // Appends a section (a reference added).
    int AddSection(CCdpSection* section);
    int GetSectionCount() const;
    // With a reference; null outside the list.
    CCdpSection* GetSection(int index) const;

    // A 'c708' element becomes a new cc_data section (flags gain 0x42);
    // anything else is RESULT_NOT_SUPPORTED.
    int AddElement(CMetadataElement* element) override;
    // True when a section holding that very element was removed.
    bool RemoveElement(CMetadataElement* element) override;
    // One entry per section: its element, or an empty entry.
    CList<CMetadataElement>* GetElements() override;
    // 0: nothing to put into a packet this way.
    int Insert(CMetadataElement* element) override;
    // For 'c708' the element of the first cc_data section holding one;
    // out untouched otherwise. Always 0.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    // Bytes of the packet as written: the header, the first time-code,
    // cc_data and service-information sections, every future section, the footer.
    int GetDataCount();
    // The packet bytes in a new array (the caller's); RESULT_ERROR above 255 bytes.
    int GetUserDataWords(CByteArray*& out);
    // Parses packet bytes, appending the sections found. Flag
    // inconsistencies and a wrong checksum are logged only; a section id out
    // of range is RESULT_ERROR, cut input the reader's result.
    int SetUserDataWords(CByteArray* words);

    int GetLength() override;
    using COrderedMetadataElement::Read;
    using COrderedMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint8_t frameRateCode = 0;
    uint8_t flags = 0x01;
    uint16_t headerSequence = 0;
    uint16_t footerSequence = 0;
    CList<CCdpSection>* sections;
};

} // namespace Orvelle::Kiv
