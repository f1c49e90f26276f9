#pragma once

#include "Media/Metadata/StorePackage/CIpfsElement.h"

// The store package elements that have structure of their own. Each has a
// fixed name; text children are appended as generic elements holding one
// text node (a second call appends a second child), attributes are set in
// place, and every Add...() appends a new empty element that the caller
// releases. Values are written exactly as passed.

namespace Orvelle::Kiv {

class CIpfsArtworkFile;
class CIpfsAsset;
class CIpfsAssets;
class CIpfsAttribute;
class CIpfsCast;
class CIpfsCastMember;
class CIpfsChapter;
class CIpfsChapters;
class CIpfsCrew;
class CIpfsCrewMember;
class CIpfsDataFile;
class CIpfsGenres;
class CIpfsLocale;
class CIpfsProduct;
class CIpfsProducts;
class CIpfsRating;
class CIpfsRatings;
class CIpfsRegion;
class CIpfsRegions;
class CIpfsRoles;
class CIpfsTerritories;
class CIpfsTitle;
class CIpfsTitles;
class CIpfsVideo;

class CIpfsPackage : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsVideo* AddVideo();
    CIpfsAssets* AddAssets();
    void SetLanguage(const char* value);
    void SetProvider(const char* value);
    void SetXmlns(const char* value);
    void SetVersion(const char* value);
};

class CIpfsVideo : public CIpfsElement {
public:
    CString* GetName() override;
    void SetType(const char* value);
    void SetSubtype(const char* value);
    void SetVendorOfferCode(const char* value);
    void SetVendorId(const char* value);
    void SetProductionCompany(const char* value);
    void SetTheatricalReleaseDate(const char* value);
    void SetIsan(const char* value);
    void SetUpc(const char* value);
    void SetCountry(const char* value);
    void SetOriginalSpokenLocale(const char* value);
    void SetTitle(const char* value);
    void SetCopyrightCline(const char* value);
    void SetSynopsis(const char* value);
    CIpfsGenres* AddGenres();
    CIpfsRatings* AddRatings();
    CIpfsCast* AddCast();
    CIpfsCrew* AddCrew();
    CIpfsChapters* AddChapters();
    CIpfsAssets* AddAssets();
    CIpfsProducts* AddProducts();
    CIpfsRegions* AddRegions();
};

class CIpfsAssets : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsTerritories* AddTerritories();
    CIpfsAsset* AddAsset();
    void SetMediaType(const char* value);
    void SetVendorId(const char* value);
};

class CIpfsAsset : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsTerritories* AddTerritories();
    CIpfsDataFile* AddDataFile();
    CIpfsChapters* AddChapters();
    void SetType(const char* value);
};

class CIpfsDataFile : public CIpfsElement {
public:
    CString* GetName() override;
    // A "locale" child whose "name" attribute is the value, without text.
    void SetLocale(const char* value);
    void SetFileName(const char* value);
    void SetSize(const char* value);
    void SetRole(const char* value);
    // A "checksum" child holding the value, with the type as its "type" attribute.
    void SetChecksum(const char* value, const char* checksumType);
    using CIpfsElement::AddAttribute;
    CIpfsAttribute* AddAttribute();
};

class CIpfsArtworkFile : public CIpfsElement {
public:
    CString* GetName() override;
    void SetFileName(const char* value);
    void SetSize(const char* value);
    void SetChecksum(const char* value, const char* checksumType);
};

class CIpfsAttribute : public CIpfsElement {
public:
    CIpfsAttribute();
    // The "name" attribute set to the name and the value appended as text.
    CIpfsAttribute(const char* name, const char* value);
    CString* GetName() override;
    void Set(const char* name, const char* value);
    void SetName(const char* name);
    void SetValue(const char* value);
};

class CIpfsCast : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsCastMember* AddCastMember();
};

class CIpfsCastMember : public CIpfsElement {
public:
    CString* GetName() override;
    void SetDisplayName(const char* value);
    void SetCharacterName(const char* value);
    void SetBilling(const char* value);
};

class CIpfsCrew : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsCrewMember* AddCrewMember();
};

class CIpfsCrewMember : public CIpfsElement {
public:
    CString* GetName() override;
    void SetDisplayName(const char* value);
    void SetBilling(const char* value);
    CIpfsRoles* AddRoles();
};

class CIpfsRoles : public CIpfsElement {
public:
    CString* GetName() override;
    void AddRole(const char* value);
};

class CIpfsChapters : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsChapter* AddChapter();
    // A generic "timecode_format" child holding the value.
    void SetTimecodeFormat(const char* value);
};

class CIpfsChapter : public CIpfsElement {
public:
    CString* GetName() override;
    void SetStartTime(const char* value);
    CIpfsTitles* AddTitles();
    CIpfsArtworkFile* AddArtworkFile();
    // Appends "filename", "checksum" (with its "type") and "size" directly
    // to the chapter, without an enclosing "artwork_file".
    void AddArtworkFile(const char* fileName, const char* checksum, const char* checksumType,
                        const char* size);
};

class CIpfsTimecodeFormat : public CIpfsElement {
public:
    CString* GetName() override;
    void SetTimecodeFormat(const char* value);
};

class CIpfsTitles : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsTitle* AddTitle();
};

class CIpfsTitle : public CIpfsElement {
public:
    CString* GetName() override;
    void SetTitle(const char* value);
    void SetLocale(const char* value);
};

class CIpfsGenres : public CIpfsElement {
public:
    CString* GetName() override;
    void AddGenre(const char* value);
};

class CIpfsRatings : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsRating* AddRating();
    // A rating holding the value as text.
    CIpfsRating* AddRating(const char* value);
};

class CIpfsRating : public CIpfsElement {
public:
    CString* GetName() override;
    void SetRating(const char* value);
    void SetSystem(const char* value);
    void SetReason(const char* value);
};

class CIpfsLocales : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsLocale* AddLocale();
    // A locale whose "name" attribute is the name.
    CIpfsLocale* AddLocale(const char* name);
};

class CIpfsLocale : public CIpfsElement {
public:
    CString* GetName() override;
    void SetTitle(const char* value);
    void SetSynopsis(const char* value);
    void SetDisplayName(const char* value);
    void SetCharacterName(const char* value);
    void SetName(const char* value);
};

class CIpfsProducts : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsProduct* AddProduct();
};

class CIpfsProduct : public CIpfsElement {
public:
    CString* GetName() override;
    void SetTerritory(const char* value);
    void SetClearedForSale(const char* value);
    void SetWholesalePriceTier(const char* value);
    void SetSalesStartDate(const char* value);
    void SetClearedForVod(const char* value);
    void SetVodType(const char* value);
    void SetAvailableForVodDate(const char* value);
    void SetUnavailableForVodDate(const char* value);
    void SetPhysicalReleaseDate(const char* value);
    // The store's element for this is "cleared_for_hd_vod".
    void SetClearedForHqVod(const char* value);
};

class CIpfsRegions : public CIpfsElement {
public:
    CString* GetName() override;
    CIpfsRegion* AddRegion();
};

class CIpfsRegion : public CIpfsElement {
public:
    CString* GetName() override;
    void SetTerritory(const char* value);
    void SetCopyrightCline(const char* value);
    void SetTheatricalReleaseDate(const char* value);
};

class CIpfsTerritories : public CIpfsElement {
public:
    CString* GetName() override;
    void AddTerritory(const char* value);
};

} // namespace Orvelle::Kiv
