// The container properties shown to users and their value formatters.
#include "CString.h"
#include "FourString.h"
#include "Media/Container/CContainer.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdio>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// Reads a 4-byte value in host order; the result of the read, 0 when absent.
int ReadWord(const IProperties* properties, const char* key, uint32_t* value) {
    unsigned char bytes[4] = {};
    int result = properties->GetProperty(key, 4, bytes);
    if (result < 0) return result;
    memcpy(value, bytes, 4);
    return 0;
}

// A four-character value stored first character first.
int ReadCode(const IProperties* properties, const char* key, uint32_t* code) {
    unsigned char bytes[4] = {};
    int result = properties->GetProperty(key, 4, bytes);
    if (result < 0) return result;
    *code = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
            static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    return 0;
}

int Unknown(uint32_t code, CString*& text) {
    char printable[13];
    FourString::ToString(code, printable);
    text = CString::WithFormat("Unknown ('%s')", printable);
    return 0;
}

} // namespace

const PropertyAccessor CContainer::Accessors[] = {
    {"timecode", "Starting Timecode", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.album", "Album", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.artist", "Artist", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.author", "Author", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.comment", "Comment", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.copyright", "Copyright", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.creationdate", "Creation Date", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"com.apple.quicktime.description", "Description", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.director", "Director", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.title", "Title", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.genre", "Genre", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.information", "Information", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.keywords", "Keywords", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.location.ISO7609", "Geographic Location", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"com.apple.quicktime.producer", "Producer", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.publisher", "Publisher", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.software", "Software", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.year", "Year", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"com.apple.quicktime.collection.user", "User Collection", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"mov.tmcd", "Timecode Track", GetMovTimeCodeMode, nullptr, static_cast<int>(0)},
    {"mov.clcp", "Caption Track", GetMovCaptionType, nullptr, static_cast<int>(0)},
    {"mpeg2.ts.id", "Stream ID", IProperties::GetUInt16, nullptr, static_cast<int>(0)},
    {"mpeg2.ts.program_number", "Program Number", IProperties::GetUInt16, nullptr, static_cast<int>(0)},
    {"mpeg2.ts.pmt_pid", "Program Map PID", IProperties::GetUInt16, nullptr, static_cast<int>(0)},
    {"mpeg2.ts.pcr_pid", "PCR PID", IProperties::GetUInt16, nullptr, static_cast<int>(0)},
    {"mxf.company_name", "Company", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.product_name", "Product", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.version", "Version", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.platform", "Platform", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.data_container", "Data Track", GetMxfDataContainer, nullptr, static_cast<int>(0)},
    {"mxf.as03.identifier", "AS-03 Program Identifier", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as03.identifier_kind", "AS-03 Program Kind", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as03.shim_name", "AS-03 Shim Name", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as03.signal_standard", "AS-03 Signal Standard", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"mxf.as03.intended_afd", "AS-03 Intended AFD", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as03.slate_title", "AS-03 Slate Title", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as03.nola_code", "AS-03 NOLA Code", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as03.rating", "AS-03 Rating", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as03.nielsen_stream_identifier", "AS-03 Nielsen Identifier", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"mxf.as11.ukdpp.programme", "AS-11 UK DPP Programme", IProperties::GetString, nullptr,
     static_cast<int>(FourCharCode("xml "))},
    {"mxf.as12.shim_name", "AS-12 Shim Name", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.prefix", "AS-12 Ad-ID Prefix", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.code", "AS-12 Ad-ID Code", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.title", "AS-12 Ad-ID Title", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.brand", "AS-12 Ad-ID Brand", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.product", "AS-12 Ad-ID Product", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.advertiser", "AS-12 Ad-ID Advertiser", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"mxf.as12.adid.agency_office_location", "AS-12 Ad-ID Agency Office Location", IProperties::GetString,
     nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.length", "AS-12 Ad-ID Length", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.medium", "AS-12 Ad-ID Medium", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.sd_flag", "AS-12 Ad-ID SD Flag", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"mxf.as12.adid.parent", "AS-12 Ad-ID Parent", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"pavo.version", "Version", IProperties::GetUInt32, nullptr, static_cast<int>(0)},
    {"wav.bext.description", "BWF Description", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"wav.bext.originator", "BWF Originator", IProperties::GetString, nullptr, static_cast<int>(0)},
    {"wav.bext.originator_reference", "BWF Originator Reference", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"wav.bext.origination_date", "BWF Origination Date", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"wav.bext.origination_time", "BWF Origination Time", IProperties::GetString, nullptr,
     static_cast<int>(0)},
    {"wav.bext.umid", "BWF UMID", GetWavUmid, nullptr, static_cast<int>(0)},
    {"wav.bext.coding_history", "BWF Coding History", IProperties::GetString, nullptr, static_cast<int>(0)},
    {nullptr, nullptr, nullptr, nullptr, 0},
};

int CContainer::GetMovTimeCodeMode(const IProperties* properties, const char* key, CString*& text) {
    uint32_t value = 0;
    int result = ReadWord(properties, key, &value);
    if (result < 0) return result;
    switch (value) {
    case 0:
        text = new CString("None");
        break;
    case 1:
        text = new CString("Present");
        break;
    case 3:
        text = new CString("Enabled");
        break;
    case 5:
        text = new CString("Visible");
        break;
    case 7:
        text = new CString("Enabled, Visible");
        break;
    default:
        text = CString::WithFormat("Unknown (0x%02x)", value);
        break;
    }
    return 0;
}

int CContainer::GetMovCaptionType(const IProperties* properties, const char* key, CString*& text) {
    uint32_t code = 0;
    int result = ReadCode(properties, key, &code);
    if (result < 0) return result;
    if (code == FourCharCode("c708")) {
        text = new CString("CEA-708");
        return 0;
    }
    if (code == FourCharCode("c608")) {
        text = new CString("CEA-608");
        return 0;
    }
    return Unknown(code, text);
}

int CContainer::GetMxfDataContainer(const IProperties* properties, const char* key, CString*& text) {
    uint32_t code = 0;
    int result = ReadCode(properties, key, &code);
    if (result < 0) return result;
    if (code == FourCharCode("ANC ")) {
        text = new CString("SMPTE 436M Ancillary Data");
        return 0;
    }
    if (code == FourCharCode("VBI ")) {
        text = new CString("SMPTE 436M Vertical Blanking");
        return 0;
    }
    return Unknown(code, text);
}

int CContainer::GetWavUmid(const IProperties* properties, const char* key, CString*& text) {
    unsigned char umid[64] = {};
    int result = properties->GetProperty(key, 64, umid);
    if (result < 0) return result;
    char shown[16 * 3 * 2 + 1] = {};
    int at = 0;
    for (int i = 0; i < 32; i++) {
        at += snprintf(shown + at, sizeof shown - static_cast<size_t>(at),
                       i == 0    ? "%02x"
                       : i == 16 ? ":%02x"
                                 : ".%02x",
                       umid[i]);
    }
    text = new CString(shown);
    return 0;
}

} // namespace Orvelle::Kiv
