// The AS-03, AS-11 UK DPP and AS-12 descriptive metadata handlers: the tracks
// and sets they add to a header being written, what they read back from a
// header, and an AS-11 file written by the writer core as mediainfo sees it.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/AS11/CAs11UkDppProgramme.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfAs03DescriptiveMetadata.h"
#include "Media/Mxf/CMxfAs11CoreFramework.h"
#include "Media/Mxf/CMxfAs11UkDppDescriptiveMetadata.h"
#include "Media/Mxf/CMxfAs11UkDppFramework.h"
#include "Media/Mxf/CMxfAs12DescriptiveMetadata.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/CMxfWriter.h"
#include "Media/Mxf/MxfLabels.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CString> Text(const char* s) {
    return RObject<CString>(new CString(s));
}

std::string Str(CString* owned) {
    RObject<CString> held(owned);
    return held != nullptr ? held->GetChars() : "<null>";
}

// A header being written: primer, material package and the list of sets.
struct Header {
    RObject<CMxfObjectList> objects{new CMxfObjectList()};
    RObject<CMxfPrimer> primer{new CMxfPrimer()};
    RObject<CMxfMaterialPackage> package{new CMxfMaterialPackage()};
    Header() { EXPECT_EQ(package->Initialize(), 0); }

    // The header as a file holds it, read back by the object list.
    RObject<CMxfObjectList> ReadBack() const {
        CMemoryStream out;
        EXPECT_EQ(primer->Write(&out), 0);
        EXPECT_EQ(objects->Write(&out), 0);
        RObject<CByteArray> bytes(new CByteArray(out.GetData(), static_cast<int>(out.GetLength())));
        RObject<CMxfObjectList> read(new CMxfObjectList());
        EXPECT_EQ(read->Read(bytes), 0);
        return read;
    }
};

struct Track {
    std::string name;
    RObject<CMxfSequence> sequence;
};

// The DM tracks of a header in list order, with their sequences.
std::vector<Track> DmTracks(CMxfObjectList* objects) {
    std::vector<Track> tracks;
    RObject<CMxfObjectList> all(objects->GetObjects(CMxfGenericTrack::kFamilyType));
    for (int i = 0; all != nullptr && i < all->GetCount(); ++i) {
        RObject<CMxfObject> object(all->Get(i));
        auto* track = static_cast<CMxfGenericTrack*>(object.ObjectPointer());
        MxfUUID id;
        if (track->GetSequence(id) != 0) continue;
        RObject<CMxfMetadataSet> found(objects->GetMetadataSet(CMxfSequence::kType, id));
        if (found == nullptr) continue;
        RObject<CMxfSequence> sequence(static_cast<CMxfSequence*>(AddReference(found.ObjectPointer())));
        MxfUL kind;
        if (sequence->GetDataDefinition(kind) != 0 || kind != DESCRIPTIVE_METADATA_TRACK) continue;
        RObject<CString> name;
        track->GetStringItemValue(CMxfGenericTrack::kTrackNameTag, name);
        tracks.push_back({name != nullptr ? name->GetChars() : "", sequence});
    }
    return tracks;
}

// The components of a sequence: 'S' segment or 'F' filler and its duration.
std::string Layout(CMxfObjectList* objects, CMxfSequence* sequence) {
    std::string layout;
    int count = 0;
    sequence->GetStructuralComponentCount(count);
    for (int i = 0; i < count; ++i) {
        MxfUUID id;
        sequence->GetStructuralComponent(i, id);
        RObject<CMxfMetadataSet> found(objects->GetMetadataSet(CMxfStructuralComponent::kFamilyType, id));
        if (found == nullptr) return layout + "?";
        long long duration = 0;
        static_cast<CMxfStructuralComponent*>(found.ObjectPointer())->GetDuration(duration);
        layout += (found->IsType(CMxfDescriptiveMetadataSegment::kType) ? "S" : "F") +
                  std::to_string(duration) + " ";
    }
    return layout;
}

template <typename T> RObject<T> First(CMxfObjectList* objects, uint32_t type) {
    RObject<CMxfObject> object(objects->GetObject(type));
    return RObject<T>(static_cast<T*>(AddReference(object.ObjectPointer())));
}

// A programme that writes: titles, shim, the required time codes and parts.
RObject<CAs11UkDppProgramme> Programme(const std::vector<std::pair<int, int>>& parts) {
    RObject<CAs11UkDppProgramme> programme(new CAs11UkDppProgramme());
    RObject<CAs11UkDppEditorial> editorial(programme->GetEditorial());
    editorial->SetSeriesTitle(Text("Halvane Kitchen"));
    editorial->SetProgrammeTitle(Text("Tea Time Special"));
    editorial->SetEpisodeTitleNumber(Text("Ep 7"));
    editorial->SetProductionNumber(Text("PN-1234"));
    editorial->SetCopyrightYear(2024);
    editorial->SetGenre(Text("Factual"));
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    technical->SetShimName(Text("UK DPP HD"));
    technical->SetShimVersion(0x0101);
    RObject<CAs11UkDppAudio> audio(technical->GetAudio());
    audio->SetPrimaryAudioLanguage(Text("eng"));
    audio->SetAudioTrackLayout(28);
    RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
    // Line-up at 09:59:30:00 and ident clock at 09:59:50:00 before a 10:00:00:00 start.
    timecodes->SetLineUpStart(-750, 90000 * 10);
    timecodes->SetIdentClockStart(-250, 90000 * 10);
    timecodes->SetTotalProgramDuration(150);
    timecodes->SetTotalNumberOfParts(static_cast<uint16_t>(parts.size()));
    uint16_t number = 1;
    for (const auto& [start, length] : parts) {
        RObject<CAs11UkDppPart> part(new CAs11UkDppPart());
        part->SetPartNumber(number++);
        part->SetPartTotal(static_cast<uint16_t>(parts.size()));
        part->SetPartSOM(start, 90000 * 10);
        part->SetPartDuration(length);
        timecodes->AddPart(part);
    }
    RObject<CAs11UkDppContactInformation> contact(technical->GetContactInformation());
    contact->SetContactEmail(Text("desk@example.org"));
    return programme;
}

CTimeCode StartAtTenHours() {
    CTimeCode start(25);
    start = 90000 * 10;
    return start;
}

TEST(MxfDescriptiveHandlers, As11SegmentationTrackPlacesThePartsOnTheTimeline) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> parts;
        long long duration;
        std::string layout;
    };
    // Part starts are relative to the 10:00:00:00 start of the material.
    const Case cases[] = {
        {"two parts with gaps", {{0, 100}, {150, 50}}, 250, "S100 F50 S50 F50 "},
        {"no parts", {}, 250, "F250 "},
        {"no parts, no duration", {}, 0, ""},
        {"a part ending at the end", {{10, 240}}, 250, "F10 S240 "},
        // The first header pass knows no duration yet: no gap of negative length.
        {"header before the duration is known", {{0, 100}, {150, 50}}, 0, "S100 F50 S50 "},
        {"overlapping parts", {{0, 100}, {50, 50}}, 250, "S100 S50 F150 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMxfAs11UkDppDescriptiveMetadata> dm(new CMxfAs11UkDppDescriptiveMetadata());
        RObject<CByteArray> document;
        ASSERT_EQ(Programme(c.parts)->Serialize(document), 0);
        ASSERT_EQ(dm->Deserialize(document), 0);
        Header header;
        ASSERT_EQ(dm->AddFrameworks(header.objects, header.primer, header.package, 3, MxfRational(25, 1),
                                    c.duration, StartAtTenHours()),
                  0);
        RObject<CMxfObjectList> read = header.ReadBack();
        const std::vector<Track> tracks = DmTracks(read);
        ASSERT_EQ(tracks.size(), 3u);
        EXPECT_EQ(tracks[0].name, "AS_11_Core");
        EXPECT_EQ(tracks[1].name, "AS_11_Segmentation");
        EXPECT_EQ(tracks[2].name, "UK_DPP");
        EXPECT_EQ(Layout(read, tracks[1].sequence), c.layout);
        int count = 0;
        ASSERT_EQ(header.package->GetTrackCount(count), 0);
        EXPECT_EQ(count, 3);
    }
}

TEST(MxfDescriptiveHandlers, As11ProgrammeComesBackFromItsTracks) {
    RObject<CMxfAs11UkDppDescriptiveMetadata> dm(new CMxfAs11UkDppDescriptiveMetadata());
    RObject<CByteArray> document;
    ASSERT_EQ(Programme({{0, 100}, {150, 50}})->Serialize(document), 0);
    ASSERT_EQ(dm->Deserialize(document), 0);
    RObject<CValueList<MxfUL>> schemes(new CValueList<MxfUL>());
    ASSERT_EQ(dm->GetDescriptiveMetadataSchemes(schemes), 0);
    ASSERT_EQ(schemes->GetCount(), 3);
    EXPECT_EQ(RObject<CValue<MxfUL>>(schemes->Get(2))->value, DM_AS_11_UKDPP_SCHEME);
    Header header;
    ASSERT_EQ(dm->AddFrameworks(header.objects, header.primer, header.package, 3, MxfRational(25, 1), 250,
                                StartAtTenHours()),
              0);
    RObject<CMxfObjectList> read = header.ReadBack();
    // The handler the model makes for the file's schemes reads every DM track.
    RObject<CMxfDescriptiveMetadata> made(CMxfDescriptiveMetadata::Create(schemes));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsType(CMxfAs11UkDppDescriptiveMetadata::kType));
    for (const Track& track : DmTracks(read))
        ASSERT_GE(made->GetFrameworks(read, track.sequence, StartAtTenHours()), 0) << track.name;
    RObject<CAs11UkDppProgramme> programme(
        static_cast<CMxfAs11UkDppDescriptiveMetadata*>(made.ObjectPointer())->GetProgramme());
    ASSERT_NE(programme, nullptr);
    RObject<CAs11UkDppEditorial> editorial(programme->GetEditorial());
    EXPECT_EQ(Str(editorial->GetProgrammeTitle()), "Tea Time Special");
    EXPECT_EQ(Str(editorial->GetSeriesTitle()), "Halvane Kitchen");
    EXPECT_EQ(Str(editorial->GetProductionNumber()), "PN-1234");
    EXPECT_EQ(Str(editorial->GetGenre()), "Factual");
    EXPECT_EQ(Str(editorial->GetDistributor()), "<null>");
    EXPECT_EQ(editorial->GetCopyrightYear(), 2024);
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    EXPECT_EQ(technical->GetShimVersion(), 0x0101);
    EXPECT_EQ(Str(technical->GetShimName()), "UK DPP HD");
    RObject<CAs11UkDppAudio> audio(technical->GetAudio());
    EXPECT_EQ(audio->GetAudioTrackLayout(), 28);
    EXPECT_EQ(Str(audio->GetPrimaryAudioLanguage()), "eng");
    RObject<CAs11UkDppVideo> video(technical->GetVideo());
    EXPECT_EQ(video->GetPsePass(), 2);
    RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
    EXPECT_EQ(timecodes->GetLineUpStart(90000 * 10), -750);
    EXPECT_EQ(timecodes->GetIdentClockStart(90000 * 10), -250);
    EXPECT_EQ(timecodes->GetTotalProgramDuration(), 150);
    ASSERT_EQ(timecodes->GetPartCount(), 2);
    timecodes->ResetParts();
    const int starts[] = {0, 150}, lengths[] = {100, 50};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(timecodes->MoveNextPart());
        RObject<CAs11UkDppPart> part;
        ASSERT_EQ(timecodes->GetCurrentPart(part), 0);
        EXPECT_EQ(part->GetPartNumber(), i + 1);
        EXPECT_EQ(part->GetPartTotal(), 2);
        EXPECT_EQ(part->GetPartSOM(90000 * 10), starts[i]);
        EXPECT_EQ(part->GetPartDuration(), lengths[i]);
    }
    RObject<CAs11UkDppContactInformation> contact(technical->GetContactInformation());
    EXPECT_EQ(Str(contact->GetContactEmail()), "desk@example.org");
    // The document the reader would set as the container property.
    RObject<CByteArray> again;
    ASSERT_EQ(static_cast<CMxfAs11UkDppDescriptiveMetadata*>(made.ObjectPointer())->Serialize(again), 0);
    ASSERT_NE(again, nullptr);
    const std::string xml(reinterpret_cast<const char*>(again->GetData()),
                          static_cast<size_t>(again->GetLength()));
    EXPECT_NE(xml.find("<ProgrammeTitle>Tea Time Special</ProgrammeTitle>"), std::string::npos) << xml;
}

TEST(MxfDescriptiveHandlers, As11SetsLeaveOutItemsTheirGuardsExclude) {
    RObject<CMxfAs11UkDppDescriptiveMetadata> dm(new CMxfAs11UkDppDescriptiveMetadata());
    RObject<CByteArray> document;
    RObject<CAs11UkDppProgramme> programme = Programme({});
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    RObject<CAs11UkDppVideo> video(technical->GetVideo());
    video->SetPseManufacturer(Text("ignored while untested"));
    ASSERT_EQ(programme->Serialize(document), 0);
    ASSERT_EQ(dm->Deserialize(document), 0);
    Header header;
    ASSERT_EQ(dm->AddFrameworks(header.objects, header.primer, header.package, 3, MxfRational(25, 1), 0,
                                StartAtTenHours()),
              0);
    RObject<CMxfAs11UkDppFramework> dpp =
        First<CMxfAs11UkDppFramework>(header.objects, CMxfAs11UkDppFramework::kType);
    ASSERT_NE(dpp, nullptr);
    RObject<CString> text(new CString("kept"));
    unsigned char code = 9;
    MxfRational ratio(7, 7);
    EXPECT_EQ(dpp->GetPseManufacturer(text), 1);
    EXPECT_EQ(dpp->GetPseVersion(text), 1);
    EXPECT_EQ(dpp->GetSignLanguage(code), 1);
    EXPECT_EQ(dpp->Get3DType(code), 1);
    EXPECT_EQ(dpp->GetPictureRatio(ratio), 1);
    EXPECT_EQ(dpp->GetDistributor(text), 1);
    EXPECT_EQ(dpp->GetGenre(text), 0);
    EXPECT_TRUE(text->Equals("Factual"));
    // Line-up and ident clock are stored as offsets from the start time code.
    long long lineUp = 0;
    ASSERT_EQ(dpp->GetLineUpStart(lineUp), 0);
    EXPECT_EQ(lineUp, -750);

    // Without a programme nothing is added.
    RObject<CMxfAs11UkDppDescriptiveMetadata> empty(new CMxfAs11UkDppDescriptiveMetadata());
    Header untouched;
    RObject<CValueList<MxfUL>> schemes(new CValueList<MxfUL>());
    EXPECT_EQ(empty->GetDescriptiveMetadataSchemes(schemes), 0);
    EXPECT_EQ(empty->AddFrameworks(untouched.objects, untouched.primer, untouched.package, 3,
                                   MxfRational(25, 1), 10, StartAtTenHours()),
              0);
    RObject<CByteArray> none;
    EXPECT_EQ(empty->Serialize(none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(schemes->GetCount(), 0);
    EXPECT_EQ(untouched.objects->GetCount(), 0);
    EXPECT_EQ(untouched.primer->GetEntryCount(), 0);
}

TEST(MxfDescriptiveHandlers, As11DefaultsStandInForItemsAFileLacks) {
    // A file whose sets hold only what AddLocalTags and Initialize gave them,
    // less the shim version and the PSE pass.
    Header header;
    RObject<CMxfAs11CoreFramework> core(new CMxfAs11CoreFramework());
    ASSERT_EQ(core->AddLocalTags(header.primer), 0);
    ASSERT_EQ(core->GetLocalTags(header.primer), 0);
    RObject<CMxfAs11UkDppFramework> dpp(new CMxfAs11UkDppFramework());
    ASSERT_EQ(dpp->AddLocalTags(header.primer), 0);
    ASSERT_EQ(dpp->Initialize(), 0);
    ASSERT_EQ(core->CMxfMetadataSet::Initialize(), 0);
    ASSERT_EQ(CMxfDescriptiveMetadata::AddFramework(header.objects, header.package, 3, "AS_11_Core", core),
              0);
    ASSERT_EQ(CMxfDescriptiveMetadata::AddFramework(header.objects, header.package, 5, "UK_DPP", dpp), 0);
    for (bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture);
        RObject<CMxfObjectList> read = header.ReadBack();
        if (withPicture) {
            RObject<CMxfCdciPictureEssenceDescriptor> picture(new CMxfCdciPictureEssenceDescriptor());
            ASSERT_EQ(picture->Initialize(), 0);
            ASSERT_EQ(picture->SetActiveFormatDescriptor(0x50), 0);
            read->Add(picture);
        }
        RObject<CMxfAs11UkDppDescriptiveMetadata> dm(new CMxfAs11UkDppDescriptiveMetadata());
        const std::string xml = "<Programme><Technical><Video><AFD>3</AFD></Video></Technical></Programme>";
        RObject<CByteArray> bytes(
            new CByteArray(reinterpret_cast<const unsigned char*>(xml.data()), static_cast<int>(xml.size())));
        ASSERT_EQ(dm->Deserialize(bytes), 0);
        for (const Track& track : DmTracks(read))
            ASSERT_GE(dm->GetFrameworks(read, track.sequence, StartAtTenHours()), 0);
        RObject<CAs11UkDppProgramme> programme(dm->GetProgramme());
        RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
        EXPECT_EQ(technical->GetShimVersion(), 0x0100); // version 1.0 stands in for the missing item
        RObject<CAs11UkDppVideo> video(technical->GetVideo());
        EXPECT_EQ(video->GetPsePass(), 2);
        EXPECT_EQ(video->GetAFD(), withPicture ? 0x50 >> 3 : 3);
        RObject<CAs11UkDppAudio> audio(technical->GetAudio());
        EXPECT_EQ(audio->GetAudioTrackLayout(), 3);
        RObject<CAs11UkDppAccessServices> access(technical->GetAccessServices());
        EXPECT_EQ(access->GetSigningPresent(), 0);
        RObject<CAs11UkDppEditorial> editorial(programme->GetEditorial());
        EXPECT_EQ(editorial->GetCopyrightYear(), 2013);
    }
}

TEST(MxfDescriptiveHandlers, As03TextsTravelThroughTheirTrack) {
    RObject<CMxfAs03DescriptiveMetadata> dm(new CMxfAs03DescriptiveMetadata());
    dm->SetIdentifierKind(Text("ISCI"));
    dm->SetShimName(Text("AS-03 shim"));
    dm->SetRating(Text("TV-G"));
    Header header;
    ASSERT_EQ(dm->AddFrameworks(header.objects, header.primer, header.package, 4, MxfRational(25, 1), 0,
                                CTimeCode()),
              0);
    RObject<CMxfAs03Framework> set = First<CMxfAs03Framework>(header.objects, CMxfAs03Framework::kType);
    ASSERT_NE(set, nullptr);
    // A null identifier writes an empty item; a null slate title writes none.
    EXPECT_NE(RObject<CMxfMetadataItem>(set->GetItem(0x8000)), nullptr);
    EXPECT_EQ(RObject<CMxfMetadataItem>(set->GetItem(0x8005)), nullptr);
    EXPECT_NE(RObject<CMxfMetadataItem>(set->GetItem(0x8007)), nullptr);

    RObject<CMxfObjectList> read = header.ReadBack();
    const std::vector<Track> tracks = DmTracks(read);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].name, "AS_03");
    RObject<CMxfAs03DescriptiveMetadata> back(new CMxfAs03DescriptiveMetadata());
    back->SetSlateTitle(Text("kept"));
    ASSERT_EQ(back->GetFrameworks(read, tracks[0].sequence, CTimeCode()), 0);
    EXPECT_EQ(Str(back->GetIdentifierKind()), "ISCI");
    EXPECT_EQ(Str(back->GetShimName()), "AS-03 shim");
    EXPECT_EQ(Str(back->GetRating()), "TV-G");
    EXPECT_EQ(Str(back->GetIdentifier()), "");
    EXPECT_EQ(Str(back->GetSlateTitle()), "kept");

    // A sequence that opens with a filler is not read, whatever follows it.
    RObject<CMxfSequence> sequence(new CMxfSequence());
    ASSERT_EQ(sequence->Initialize(), 0);
    ASSERT_EQ(CMxfDescriptiveMetadata::AddFiller(read, sequence, 5), 0);
    MxfUUID segment;
    ASSERT_EQ(tracks[0].sequence->GetStructuralComponent(0, segment), 0);
    ASSERT_EQ(sequence->AddStructuralComponent(segment), 0);
    RObject<CMxfAs03DescriptiveMetadata> none(new CMxfAs03DescriptiveMetadata());
    EXPECT_EQ(none->GetFrameworks(read, sequence, CTimeCode()), 0);
    EXPECT_EQ(Str(none->GetRating()), "<null>");
}

TEST(MxfDescriptiveHandlers, As12SlateTravelsThroughTheFrameworkThatPointsToIt) {
    for (bool withTexts : {false, true}) {
        SCOPED_TRACE(withTexts);
        RObject<CMxfAs12DescriptiveMetadata> dm(new CMxfAs12DescriptiveMetadata());
        if (withTexts) {
            dm->SetCode(Text("ABCD1234000H"));
            dm->SetTitle(Text("Spring Sale"));
            dm->SetParent(Text("ABCD0000000H"));
        }
        Header header;
        ASSERT_EQ(dm->AddFrameworks(header.objects, header.primer, header.package, 2, MxfRational(25, 1), 0,
                                    CTimeCode()),
                  0);
        RObject<CMxfAs12AdidSlate> slate = First<CMxfAs12AdidSlate>(header.objects, CMxfAs12AdidSlate::kType);
        ASSERT_NE(slate, nullptr);
        EXPECT_EQ(slate->GetItems()->GetCount(), 12);
        RObject<CMxfObjectList> read = header.ReadBack();
        const std::vector<Track> tracks = DmTracks(read);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].name, "AS_12");
        RObject<CMxfAs12DescriptiveMetadata> back(new CMxfAs12DescriptiveMetadata());
        ASSERT_EQ(back->GetFrameworks(read, tracks[0].sequence, CTimeCode()), 0);
        EXPECT_EQ(Str(back->GetShimName()), "Ad-ID Digital Identification");
        EXPECT_EQ(Str(back->GetCode()), withTexts ? "ABCD1234000H" : "");
        EXPECT_EQ(Str(back->GetTitle()), withTexts ? "Spring Sale" : "");
        EXPECT_EQ(Str(back->GetParent()), withTexts ? "ABCD0000000H" : "");
        EXPECT_EQ(Str(back->GetBrand()), "");
    }

    // A framework pointing to a slate the header lacks gives its shim name only.
    RObject<CMxfAs12DescriptiveMetadata> dm(new CMxfAs12DescriptiveMetadata());
    dm->SetTitle(Text("lost"));
    Header header;
    ASSERT_EQ(dm->AddFrameworks(header.objects, header.primer, header.package, 2, MxfRational(25, 1), 0,
                                CTimeCode()),
              0);
    RObject<CMxfObject> slate(header.objects->GetObject(CMxfAs12AdidSlate::kType));
    ASSERT_EQ(header.objects->Remove(header.objects->IndexOf(slate)), 0);
    RObject<CMxfObjectList> read = header.ReadBack();
    RObject<CMxfAs12DescriptiveMetadata> back(new CMxfAs12DescriptiveMetadata());
    ASSERT_EQ(back->GetFrameworks(read, DmTracks(read)[0].sequence, CTimeCode()), 0);
    EXPECT_EQ(Str(back->GetShimName()), "Ad-ID Digital Identification");
    EXPECT_EQ(Str(back->GetTitle()), "<null>");
}

TEST(MxfDescriptiveHandlers, TheFirstKnownSchemeChoosesTheHandler) {
    const MxfUL unknown(6, 0x0e, 0x2b, 0x34, 4, 1, 1, 1, 0x0d, 1, 7, 1, 0x0f, 1, 0, 0);
    struct Case {
        std::vector<MxfUL> schemes;
        uint32_t type;
    } cases[] = {
        {{}, 0},
        {{unknown}, 0},
        {{unknown, DM_AS_12_SCHEME, DM_AS_03_SCHEME}, CMxfAs12DescriptiveMetadata::kType},
        {{DM_AS_03_SCHEME}, CMxfAs03DescriptiveMetadata::kType},
        {{DM_AS_11_SEGMENTATION_SCHEME}, CMxfAs11UkDppDescriptiveMetadata::kType},
        {{DM_AS_11_UKDPP_SCHEME, DM_AS_03_SCHEME}, CMxfAs11UkDppDescriptiveMetadata::kType},
    };
    for (const Case& c : cases) {
        RObject<CValueList<MxfUL>> list(new CValueList<MxfUL>());
        for (const MxfUL& label : c.schemes)
            list->AddValue(label);
        RObject<CMxfDescriptiveMetadata> made(CMxfDescriptiveMetadata::Create(list));
        if (c.type == 0) {
            EXPECT_EQ(made, nullptr);
        } else {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetType(), c.type);
        }
    }
}

} // namespace

namespace {

// An OP1a file of a time code track and the DM tracks of one handler, written
// by the writer core: header, footer and random index pack.
// The header metadata of a file's header partition, as the model reads it.
RObject<CMxfObjectList> HeaderOf(const std::string& path) {
    CStream* opened = nullptr;
    if (CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened) < 0) return nullptr;
    RObject<CStream> in(opened);
    MxfUL key;
    if (key.Read(in) != 16) return nullptr;
    RObject<CMxfPartition> partition(new CMxfPartition(key));
    if (partition->Read(in) < 0) return nullptr;
    const int64_t size = partition->GetHeaderByteCount();
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(size)));
    if (in->Read(bytes) != size) return nullptr;
    RObject<CMxfObjectList> list(new CMxfObjectList());
    return list->Read(bytes) == 0 ? list : nullptr;
}

class DmFile : public CMxfSinglePackageWriter {
public:
    explicit DmFile(CMxfDescriptiveMetadata* handler) : dm(AddReference(handler)) {}

    MxfUL GetOperationalPattern() override { return MXF_OPERATIONAL_PATTERN_1A_UNITRACK; }
    MxfRational GetEditRate() override { return MxfRational(25, 1); }
    int GetEssenceContainers(CValueList<MxfUL>* labels) override {
        labels->Clear();
        return RESULT_OK;
    }
    int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) override {
        schemes->Clear();
        return dm->GetDescriptiveMetadataSchemes(schemes);
    }
    CMxfEssenceContainer* NewEssenceContainer() override { return nullptr; }
    int AddDeltaEntries(CMxfIndexTableSegment*) override { return RESULT_OK; }
    int AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                  CMxfSourcePackage* file, CMxfSourcePackage*) override {
        int result =
            AddTimeCodeTrack(objects, material, 1, GetEditRate(), GetDuration(), GetStartingTimeCode());
        if (result >= 0)
            result = AddTimeCodeTrack(objects, file, 1, GetEditRate(), GetDuration(), GetStartingTimeCode());
        if (result >= 0)
            result = dm->AddFrameworks(objects, primer, material, 2, GetEditRate(), GetDuration(),
                                       GetStartingTimeCode());
        return result;
    }

    int WriteTo(const std::string& path) {
        CStream* opened = nullptr;
        int result = CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, opened);
        if (result < 0) return result;
        RObject<CStream> out(opened);
        RObject<CMxfPartition> header(GetHeaderPartition());
        RObject<CMxfPartition> footer(GetFooterPartition());
        if (result >= 0) result = AddHeaderMetadata(header);
        if (result >= 0) result = WritePartition(out, header);
        if (result >= 0) result = AddHeaderMetadata(footer);
        if (result >= 0) result = WritePartition(out, footer);
        if (result >= 0) result = WriteRandomIndex(out);
        out->Close();
        return result;
    }

private:
    RObject<CMxfDescriptiveMetadata> dm;
};

TEST(MxfDescriptiveHandlers, MediainfoShowsTheAs11MetadataOfAWrittenFile) {
    RObject<CMxfAs11UkDppDescriptiveMetadata> dm(new CMxfAs11UkDppDescriptiveMetadata());
    RObject<CByteArray> document;
    ASSERT_EQ(Programme({{0, 100}, {150, 50}})->Serialize(document), 0);
    ASSERT_EQ(dm->Deserialize(document), 0);
    RObject<DmFile> writer(new DmFile(dm));
    writer->SetStartingTimeCode(StartAtTenHours());
    ASSERT_EQ(writer->SetDuration(250), 0);
    MediaTest::TempFolder folder("mxfdm");
    const std::string path = folder.Path("as11.mxf");
    ASSERT_EQ(writer->WriteTo(path), 0);
    const std::string info = MediaTest::RunCommand("mediainfo --Output=XML '" + path + "'");
    for (const char* shown :
         {"<Format_Profile>OP-1a</Format_Profile>", "<Format>AS-11 Core</Format>",
          "<Title>AS_11_Core</Title>", "<ProgrammeTitle>Tea Time Special</ProgrammeTitle>",
          "<SeriesTitle>Halvane Kitchen</SeriesTitle>", "<ShimVersion>1.1</ShimVersion>",
          "<AudioTrackLayout>EBU R 123: 4b</AudioTrackLayout>", "<Format>AS-11 Segmentation</Format>",
          "<PartTotal>2</PartTotal>", "00:00:00:00 + 00:00:04:00", "00:00:06:00 + 00:00:02:00",
          "<Format>AS-11 UKDPP</Format>", "<ProductionNumber>PN-1234</ProductionNumber>",
          "<LineUpStart>-00:00:30:00</LineUpStart>", "<IdentClockStart>-00:00:10:00</IdentClockStart>",
          "<TotalProgrammeDuration>00:00:06:00</TotalProgrammeDuration>",
          "<ContactEmail>desk@example.org</ContactEmail>"})
        EXPECT_NE(info.find(shown), std::string::npos) << shown << "\n" << info;
}

TEST(MxfDescriptiveHandlers, As03AndAs12MetadataComeBackFromAWrittenFile) {
    RObject<CMxfAs03DescriptiveMetadata> as03(new CMxfAs03DescriptiveMetadata());
    as03->SetIdentifier(Text("ABCD1234"));
    as03->SetShimName(Text("AS-03 shim"));
    RObject<CMxfAs12DescriptiveMetadata> as12(new CMxfAs12DescriptiveMetadata());
    as12->SetTitle(Text("Spring Sale"));
    CMxfDescriptiveMetadata* handlers[] = {as03, as12};
    MediaTest::TempFolder folder("mxfdm");
    for (CMxfDescriptiveMetadata* handler : handlers) {
        RObject<DmFile> writer(new DmFile(handler));
        ASSERT_EQ(writer->SetDuration(25), 0);
        const std::string path = folder.Path("dm.mxf");
        ASSERT_EQ(writer->WriteTo(path), 0);
        // mediainfo takes the file but shows neither scheme; the model reads
        // the header partition's metadata back from the file.
        const std::string info = MediaTest::RunCommand("mediainfo --Output=XML '" + path + "'");
        EXPECT_NE(info.find("<Format_Profile>OP-1a</Format_Profile>"), std::string::npos) << info;
        RObject<CMxfObjectList> read = HeaderOf(path);
        ASSERT_NE(read, nullptr);
        const std::vector<Track> tracks = DmTracks(read);
        ASSERT_EQ(tracks.size(), 1u);
        RObject<CMxfPreface> preface = First<CMxfPreface>(read, CMxfPreface::kType);
        ASSERT_NE(preface, nullptr);
        RObject<CValueList<MxfUL>> schemes(new CValueList<MxfUL>());
        ASSERT_EQ(preface->GetDescriptiveMetadataSchemes(schemes), 0);
        RObject<CMxfDescriptiveMetadata> made(CMxfDescriptiveMetadata::Create(schemes));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetType(), handler->GetType());
        ASSERT_EQ(made->GetFrameworks(read, tracks[0].sequence, CTimeCode()), 0);
        if (handler == as03.ObjectPointer()) {
            auto* back = static_cast<CMxfAs03DescriptiveMetadata*>(made.ObjectPointer());
            EXPECT_EQ(Str(back->GetIdentifier()), "ABCD1234");
            EXPECT_EQ(Str(back->GetShimName()), "AS-03 shim");
        } else {
            auto* back = static_cast<CMxfAs12DescriptiveMetadata*>(made.ObjectPointer());
            EXPECT_EQ(Str(back->GetTitle()), "Spring Sale");
        }
    }
}

} // namespace
