#include "Media/Metadata/StorePackage/CIpfsElements.h"

#include "CString.h"
#include "RObject.h"

namespace Orvelle::Kiv {

// The operations the element classes are made of.
#define IPFS_NAME(Class, Name)                                                                               \
    CString* Class::GetName() {                                                                              \
        return new CString(Name);                                                                            \
    }
#define IPFS_TEXT_CHILD(Class, Method, Name)                                                                 \
    void Class::Method(const char* value) {                                                                  \
        AddTextElement(Name, value);                                                                         \
    }
#define IPFS_ATTRIBUTE(Class, Method, Name)                                                                  \
    void Class::Method(const char* value) {                                                                  \
        SetAttribute(Name, value);                                                                           \
    }
#define IPFS_ADD(Class, Method, Child)                                                                       \
    Child* Class::Method() {                                                                                 \
        return AppendNew<Child>();                                                                           \
    }

IPFS_NAME(CIpfsPackage, "package")
IPFS_ADD(CIpfsPackage, AddVideo, CIpfsVideo)
IPFS_ADD(CIpfsPackage, AddAssets, CIpfsAssets)
IPFS_TEXT_CHILD(CIpfsPackage, SetLanguage, "language")
IPFS_TEXT_CHILD(CIpfsPackage, SetProvider, "provider")
IPFS_ATTRIBUTE(CIpfsPackage, SetXmlns, "xmlns")
IPFS_ATTRIBUTE(CIpfsPackage, SetVersion, "version")

IPFS_NAME(CIpfsVideo, "video")
IPFS_TEXT_CHILD(CIpfsVideo, SetType, "type")
IPFS_TEXT_CHILD(CIpfsVideo, SetSubtype, "subtype")
IPFS_TEXT_CHILD(CIpfsVideo, SetVendorOfferCode, "vendor_offer_code")
IPFS_TEXT_CHILD(CIpfsVideo, SetVendorId, "vendor_id")
IPFS_TEXT_CHILD(CIpfsVideo, SetProductionCompany, "production_company")
IPFS_TEXT_CHILD(CIpfsVideo, SetTheatricalReleaseDate, "theatrical_release_date")
IPFS_TEXT_CHILD(CIpfsVideo, SetIsan, "isan")
IPFS_TEXT_CHILD(CIpfsVideo, SetUpc, "upc")
IPFS_TEXT_CHILD(CIpfsVideo, SetCountry, "country")
IPFS_TEXT_CHILD(CIpfsVideo, SetOriginalSpokenLocale, "original_spoken_locale")
IPFS_TEXT_CHILD(CIpfsVideo, SetTitle, "title")
IPFS_TEXT_CHILD(CIpfsVideo, SetCopyrightCline, "copyright_cline")
IPFS_TEXT_CHILD(CIpfsVideo, SetSynopsis, "synopsis")
IPFS_ADD(CIpfsVideo, AddGenres, CIpfsGenres)
IPFS_ADD(CIpfsVideo, AddRatings, CIpfsRatings)
IPFS_ADD(CIpfsVideo, AddCast, CIpfsCast)
IPFS_ADD(CIpfsVideo, AddCrew, CIpfsCrew)
IPFS_ADD(CIpfsVideo, AddChapters, CIpfsChapters)
IPFS_ADD(CIpfsVideo, AddAssets, CIpfsAssets)
IPFS_ADD(CIpfsVideo, AddProducts, CIpfsProducts)
IPFS_ADD(CIpfsVideo, AddRegions, CIpfsRegions)

IPFS_NAME(CIpfsAssets, "assets")
IPFS_ADD(CIpfsAssets, AddTerritories, CIpfsTerritories)
IPFS_ADD(CIpfsAssets, AddAsset, CIpfsAsset)
IPFS_ATTRIBUTE(CIpfsAssets, SetMediaType, "media_type")
IPFS_ATTRIBUTE(CIpfsAssets, SetVendorId, "vendor_id")

IPFS_NAME(CIpfsAsset, "asset")
IPFS_ADD(CIpfsAsset, AddTerritories, CIpfsTerritories)
IPFS_ADD(CIpfsAsset, AddDataFile, CIpfsDataFile)
IPFS_ADD(CIpfsAsset, AddChapters, CIpfsChapters)
IPFS_ATTRIBUTE(CIpfsAsset, SetType, "type")

IPFS_NAME(CIpfsDataFile, "data_file")
IPFS_TEXT_CHILD(CIpfsDataFile, SetFileName, "file_name")
IPFS_TEXT_CHILD(CIpfsDataFile, SetSize, "size")
IPFS_ATTRIBUTE(CIpfsDataFile, SetRole, "role")
IPFS_ADD(CIpfsDataFile, AddAttribute, CIpfsAttribute)

void CIpfsDataFile::SetLocale(const char* value) {
    RObject<CIpfsElement> locale = AppendTextElement("locale", nullptr, "name", value);
}

void CIpfsDataFile::SetChecksum(const char* value, const char* checksumType) {
    RObject<CIpfsElement> checksum = AppendTextElement("checksum", value, "type", checksumType);
}

IPFS_NAME(CIpfsArtworkFile, "artwork_file")
IPFS_TEXT_CHILD(CIpfsArtworkFile, SetFileName, "file_name")
IPFS_TEXT_CHILD(CIpfsArtworkFile, SetSize, "size")

void CIpfsArtworkFile::SetChecksum(const char* value, const char* checksumType) {
    RObject<CIpfsElement> checksum = AppendTextElement("checksum", value, "type", checksumType);
}

CIpfsAttribute::CIpfsAttribute() = default;

CIpfsAttribute::CIpfsAttribute(const char* name, const char* value) {
    Set(name, value);
}

IPFS_NAME(CIpfsAttribute, "attribute")
IPFS_ATTRIBUTE(CIpfsAttribute, SetName, "name")

void CIpfsAttribute::Set(const char* name, const char* value) {
    SetName(name);
    SetValue(value);
}

void CIpfsAttribute::SetValue(const char* value) {
    AddText(value);
}

IPFS_NAME(CIpfsCast, "cast")
IPFS_ADD(CIpfsCast, AddCastMember, CIpfsCastMember)

IPFS_NAME(CIpfsCastMember, "cast_member")
IPFS_TEXT_CHILD(CIpfsCastMember, SetDisplayName, "display_name")
IPFS_TEXT_CHILD(CIpfsCastMember, SetCharacterName, "character_name")
IPFS_ATTRIBUTE(CIpfsCastMember, SetBilling, "billing")

IPFS_NAME(CIpfsCrew, "crew")
IPFS_ADD(CIpfsCrew, AddCrewMember, CIpfsCrewMember)

IPFS_NAME(CIpfsCrewMember, "crew_member")
IPFS_TEXT_CHILD(CIpfsCrewMember, SetDisplayName, "display_name")
IPFS_ATTRIBUTE(CIpfsCrewMember, SetBilling, "billing")
IPFS_ADD(CIpfsCrewMember, AddRoles, CIpfsRoles)

IPFS_NAME(CIpfsRoles, "roles")
IPFS_TEXT_CHILD(CIpfsRoles, AddRole, "role")

IPFS_NAME(CIpfsChapters, "chapters")
IPFS_ADD(CIpfsChapters, AddChapter, CIpfsChapter)
IPFS_TEXT_CHILD(CIpfsChapters, SetTimecodeFormat, "timecode_format")

IPFS_NAME(CIpfsChapter, "chapter")
IPFS_TEXT_CHILD(CIpfsChapter, SetStartTime, "start_time")
IPFS_ADD(CIpfsChapter, AddTitles, CIpfsTitles)
IPFS_ADD(CIpfsChapter, AddArtworkFile, CIpfsArtworkFile)

void CIpfsChapter::AddArtworkFile(const char* fileName, const char* checksum, const char* checksumType,
                                  const char* size) {
    AddTextElement("filename", fileName);
    RObject<CIpfsElement> checksumElement = AppendTextElement("checksum", checksum, "type", checksumType);
    AddTextElement("size", size);
}

IPFS_NAME(CIpfsTimecodeFormat, "timecode_format")

void CIpfsTimecodeFormat::SetTimecodeFormat(const char* value) {
    AddText(value);
}

IPFS_NAME(CIpfsTitles, "titles")
IPFS_ADD(CIpfsTitles, AddTitle, CIpfsTitle)

IPFS_NAME(CIpfsTitle, "title")
IPFS_ATTRIBUTE(CIpfsTitle, SetLocale, "locale")

void CIpfsTitle::SetTitle(const char* value) {
    AddText(value);
}

IPFS_NAME(CIpfsGenres, "genres")
IPFS_TEXT_CHILD(CIpfsGenres, AddGenre, "genre")

IPFS_NAME(CIpfsRatings, "ratings")
IPFS_ADD(CIpfsRatings, AddRating, CIpfsRating)

CIpfsRating* CIpfsRatings::AddRating(const char* value) {
    CIpfsRating* rating = AddRating();
    rating->SetRating(value);
    return rating;
}

IPFS_NAME(CIpfsRating, "rating")
IPFS_ATTRIBUTE(CIpfsRating, SetSystem, "system")
IPFS_ATTRIBUTE(CIpfsRating, SetReason, "reason")

void CIpfsRating::SetRating(const char* value) {
    AddText(value);
}

IPFS_NAME(CIpfsLocales, "locales")
IPFS_ADD(CIpfsLocales, AddLocale, CIpfsLocale)

CIpfsLocale* CIpfsLocales::AddLocale(const char* name) {
    CIpfsLocale* locale = AddLocale();
    locale->SetName(name);
    return locale;
}

IPFS_NAME(CIpfsLocale, "locale")
IPFS_TEXT_CHILD(CIpfsLocale, SetTitle, "title")
IPFS_TEXT_CHILD(CIpfsLocale, SetSynopsis, "synopsis")
IPFS_TEXT_CHILD(CIpfsLocale, SetDisplayName, "display_name")
IPFS_TEXT_CHILD(CIpfsLocale, SetCharacterName, "character_name")
IPFS_ATTRIBUTE(CIpfsLocale, SetName, "name")

IPFS_NAME(CIpfsProducts, "products")
IPFS_ADD(CIpfsProducts, AddProduct, CIpfsProduct)

IPFS_NAME(CIpfsProduct, "product")
IPFS_TEXT_CHILD(CIpfsProduct, SetTerritory, "territory")
IPFS_TEXT_CHILD(CIpfsProduct, SetClearedForSale, "cleared_for_sale")
IPFS_TEXT_CHILD(CIpfsProduct, SetWholesalePriceTier, "wholesale_price_tier")
IPFS_TEXT_CHILD(CIpfsProduct, SetSalesStartDate, "sales_start_date")
IPFS_TEXT_CHILD(CIpfsProduct, SetClearedForVod, "cleared_for_vod")
IPFS_TEXT_CHILD(CIpfsProduct, SetVodType, "vod_type")
IPFS_TEXT_CHILD(CIpfsProduct, SetAvailableForVodDate, "available_for_vod_date")
IPFS_TEXT_CHILD(CIpfsProduct, SetUnavailableForVodDate, "unavailable_for_vod_date")
IPFS_TEXT_CHILD(CIpfsProduct, SetPhysicalReleaseDate, "physical_release_date")
IPFS_TEXT_CHILD(CIpfsProduct, SetClearedForHqVod, "cleared_for_hd_vod")

IPFS_NAME(CIpfsRegions, "regions")
IPFS_ADD(CIpfsRegions, AddRegion, CIpfsRegion)

IPFS_NAME(CIpfsRegion, "region")
IPFS_TEXT_CHILD(CIpfsRegion, SetTerritory, "territory")
IPFS_TEXT_CHILD(CIpfsRegion, SetCopyrightCline, "copyright_cline")
IPFS_TEXT_CHILD(CIpfsRegion, SetTheatricalReleaseDate, "theatrical_release_date")

IPFS_NAME(CIpfsTerritories, "territories")
IPFS_TEXT_CHILD(CIpfsTerritories, AddTerritory, "territory")

#undef IPFS_NAME
#undef IPFS_TEXT_CHILD
#undef IPFS_ATTRIBUTE
#undef IPFS_ADD

} // namespace Orvelle::Kiv
