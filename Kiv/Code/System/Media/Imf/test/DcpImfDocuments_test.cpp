// The packaging documents of DCP and IMF packages (asset map, volume index,
// packing list) and the IMF composition playlist: what they write, as another
// XML parser sees it, and how they read documents, bad ones included.
#include "CByteArray.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "Media/Dcp/CDcpAssetMap.h"
#include "Media/Dcp/CDcpPackingList.h"
#include "Media/Dcp/CDcpUuid.h"
#include "Media/Dcp/CDcpVolumeIndex.h"
#include "Media/Imf/CImfCompositionPlaylist.h"
#include "MediaTestFiles.h"
#include "MxfEssenceTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Orvelle::Kiv;

namespace {

const std::string kAm = "http://www.smpte-ra.org/schemas/429-9/2007/AM";
const std::string kPkl = "http://www.smpte-ra.org/schemas/429-8/2007/PKL";
const std::string kCpl = "http://www.smpte-ra.org/schemas/2067-3/2013";
const std::string kCore = "http://www.smpte-ra.org/schemas/2067-2/2013";
const char* const kGuid = "0f8e2a1c-3b4d-4e5f-8a9b-0c1d2e3f4a5b";

std::string Xml(CXmlSerialization* document) {
    RObject<CByteArray> bytes;
    EXPECT_EQ(document->Serialize(bytes), 0);
    if (bytes == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(bytes->GetLength()));
}

int Parse(CXmlSerialization* document, const std::string& xml) {
    RObject<CByteArray> bytes(
        new CByteArray(reinterpret_cast<const unsigned char*>(xml.data()), static_cast<int>(xml.size())));
    return document->DeserializeBytes(bytes);
}

// Python's reading of a document: the root, then each child's local name and
// text (lists as their item count), one line per child.
std::string AsPythonSeesIt(const std::string& xml) {
    MediaTest::TempFolder folder("dcpxml");
    const std::string path = folder.Path("doc.xml");
    MediaTest::WriteFile(path, std::vector<unsigned char>(xml.begin(), xml.end()));
    return MediaTest::RunCommand("python3 -c \"import sys, xml.etree.ElementTree as E\n"
                                 "r = E.parse(sys.argv[1]).getroot()\n"
                                 "print(r.tag)\n"
                                 "for c in r:\n"
                                 "    n = c.tag.split('}')[1]\n"
                                 "    print(n, len(c) if n.endswith('List') else (c.text or ''))\" " +
                                 path);
}

std::string UuidText(const _Guid& guid) {
    char text[_Guid::MaxStringLength + 1];
    return guid.ToString('D', text);
}

TEST(DcpValues, UuidsAndRationalsReadTheirTextForms) {
    struct Case {
        std::string text;
        int result;
        std::string guid; // what is read, empty when nothing is
    } uuids[] = {
        {std::string("urn:uuid:") + kGuid, 0, kGuid},
        {"urn:uuid:0F8E2A1C-3B4D-4E5F-8A9B-0C1D2E3F4A5B", 0, kGuid},
        {std::string("anything:") + kGuid, 0, kGuid},
        {kGuid, RESULT_FORMAT_ERROR, ""},
        {"urn:uuid:0f8e2a1c-3b4d", RESULT_ERROR, ""},
        {"", RESULT_FORMAT_ERROR, ""},
    };
    RObject<CXmlDocument> document(CXmlDocument::Create());
    for (const Case& c : uuids) {
        SCOPED_TRACE(c.text);
        RObject<CXmlElement> element(document->CreateElement("Id", nullptr));
        element->SetValue(c.text.c_str());
        RObject<CDcpUuid> uuid(new CDcpUuid());
        const _Guid before = uuid->GetValue();
        EXPECT_EQ(uuid->Parse(element.ObjectPointer()), c.result);
        EXPECT_EQ(UuidText(uuid->GetValue()), c.guid.empty() ? UuidText(before) : c.guid);
    }
    // Written back in the lower-case form.
    RObject<CXmlElement> written(document->CreateElement("Id", nullptr));
    _Guid guid;
    ASSERT_EQ(guid.Parse(kGuid), 0);
    RObject<CDcpUuid> uuid(new CDcpUuid(guid));
    ASSERT_EQ(uuid->Write(written.ObjectPointer()), 0);
    EXPECT_TRUE(RObject<CString>(written->GetValue())->Equals((std::string("urn:uuid:") + kGuid).c_str()));

    struct RationalCase {
        const char* text;
        int result, numerator, denominator;
    } rationals[] = {
        {"24000 1001", 0, 24000, 1001},
        {"25 1", 0, 25, 1},
        {"1 2 3", 0, 1, 3},
        {"24", RESULT_FORMAT_ERROR, 0, 0},
    };
    for (const RationalCase& c : rationals) {
        SCOPED_TRACE(c.text);
        RObject<CXmlElement> element(document->CreateElement("EditRate", nullptr));
        element->SetValue(c.text);
        RObject<CDcpRational32> rational(new CDcpRational32());
        EXPECT_EQ(rational->Parse(element.ObjectPointer()), c.result);
        EXPECT_EQ(rational->GetNumerator(), c.numerator);
        EXPECT_EQ(rational->GetDenominator(), c.denominator);
    }
}

TEST(DcpDocuments, NewDocumentsWriteTheirDefaultsInOrder) {
    RObject<CDcpAssetMap> map(new CDcpAssetMap());
    const std::string seen = AsPythonSeesIt(Xml(map));
    const std::string id = "urn:uuid:" + UuidText(map->GetIdentifier());
    const size_t date = seen.find("IssueDate ");
    ASSERT_NE(date, std::string::npos) << seen;
    const size_t dateEnd = seen.find('\n', date);
    EXPECT_EQ(seen.substr(0, date),
              "{" + kAm + "}AssetMap\nId " + id +
                  "\nCreator Orvelle Media Framework Local 99.99.999999\nVolumeCount 1\n");
    EXPECT_EQ(seen.substr(dateEnd + 1), "Issuer Orvelle Inc.\nAssetList 0\n");
    EXPECT_EQ(Xml(map).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><AssetMap xmlns=\"" + kAm + "\">", 0),
              0u);

    RObject<CDcpVolumeIndex> index(new CDcpVolumeIndex());
    EXPECT_EQ(AsPythonSeesIt(Xml(index)), "{" + kAm + "}VolumeIndex\nIndex 1\n");

    RObject<CImfCompositionPlaylist> cpl(new CImfCompositionPlaylist());
    const std::string xml = Xml(cpl);
    EXPECT_NE(xml.find("<CompositionPlaylist xmlns=\"" + kCpl + "\" xmlns:imf=\"" + kCore +
                       "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"),
              std::string::npos)
        << xml;
    std::string names;
    const std::string cplSeen = AsPythonSeesIt(xml);
    for (size_t at = cplSeen.find('\n') + 1; at < cplSeen.size(); at = cplSeen.find('\n', at) + 1)
        names += cplSeen.substr(at, cplSeen.find_first_of(" \n", at) - at) + " ";
    EXPECT_EQ(names, "Id IssueDate Issuer Creator ContentOriginator ContentTitle ContentVersionList EditRate "
                     "SegmentList ");
    EXPECT_NE(cplSeen.find("EditRate 0 0\n"), std::string::npos);
    EXPECT_NE(cplSeen.find("ContentTitle Title\n"), std::string::npos);
}

TEST(DcpDocuments, APackageWrittenIsReadBack) {
    RObject<CDcpAssetMap> map(new CDcpAssetMap());
    RObject<CDcpAssetMapAsset> pkl(new CDcpAssetMapAsset());
    pkl->SetPackingList(true);
    RObject<CDcpAssetMapChunk> chunk(new CDcpAssetMapChunk());
    chunk->SetPath(RObject<CString>(new CString("PKL_1.xml")));
    chunk->SetLength(1234);
    pkl->AddChunk(chunk);
    RObject<CDcpAssetMapAsset> track(new CDcpAssetMapAsset());
    track->SetPackingList(false);
    RObject<CDcpAssetMapChunk> file(new CDcpAssetMapChunk());
    file->SetPath(RObject<CString>(new CString("video.mxf")));
    track->AddChunk(file);
    map->AddAsset(track);
    map->AddAsset(pkl);
    const std::string xml = Xml(map);
    // Only a true packing-list flag is written.
    EXPECT_EQ(xml.find("<PackingList>"), xml.rfind("<PackingList>"));
    EXPECT_NE(xml.find("<PackingList>true</PackingList>"), std::string::npos);

    RObject<CDcpAssetMap> read(new CDcpAssetMap());
    ASSERT_EQ(Parse(read, xml), 0);
    EXPECT_EQ(UuidText(read->GetIdentifier()), UuidText(map->GetIdentifier()));
    ASSERT_EQ(read->GetAssetCount(), 2);
    RObject<CDcpAssetMapAsset> flagged(read->GetPackingList());
    ASSERT_NE(flagged, nullptr);
    EXPECT_EQ(UuidText(flagged->GetIdentifier()), UuidText(pkl->GetIdentifier()));
    RObject<CDcpAssetMapChunk> first(flagged->GetChunk(0));
    EXPECT_TRUE(RObject<CString>(first->GetPath())->Equals("PKL_1.xml"));
    EXPECT_EQ(RObject<CValue<int64_t>>(first->GetLength())->value, 1234);
    EXPECT_EQ(flagged->GetChunk(1), nullptr);
    EXPECT_EQ(read->GetAsset(2), nullptr);
    EXPECT_EQ(read->GetAsset(-1), nullptr);

    RObject<CDcpPackingList> list(new CDcpPackingList());
    RObject<CDcpPackingListAsset> asset(new CDcpPackingListAsset());
    const unsigned char digest[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0xff};
    asset->SetHash(RObject<CByteArray>(new CByteArray(digest, 6)));
    asset->SetSize(4096);
    asset->SetType(RObject<CString>(new CString("application/mxf")));
    list->AddAsset(asset);
    const std::string pklXml = Xml(list);
    const std::string seen = AsPythonSeesIt(pklXml);
    EXPECT_EQ(seen.rfind("{" + kPkl + "}PackingList\n", 0), 0u) << seen;
    EXPECT_NE(pklXml.find("<Hash>3q2+7wD/</Hash><Size>4096</Size><Type>application/mxf</Type>"),
              std::string::npos);
    RObject<CDcpPackingList> readList(new CDcpPackingList());
    ASSERT_EQ(Parse(readList, pklXml), 0);
    RObject<CDcpPackingListAsset> readAsset(readList->GetAsset(0));
    ASSERT_NE(readAsset, nullptr);
    RObject<CByteArray> hash(readAsset->GetHash());
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(hash->GetData(), hash->GetData() + hash->GetLength()),
              std::vector<unsigned char>(digest, digest + 6));
    EXPECT_EQ(readAsset->GetSize(), 4096);
}

std::string AssetMap(const std::string& body, const std::string& root = "AssetMap") {
    return "<" + root + " xmlns=\"" + kAm + "\">" + body + "</" + root + ">";
}

const std::string kHead =
    std::string("<Id>urn:uuid:") + kGuid +
    "</Id><Creator>c</Creator><VolumeCount>1</VolumeCount><IssueDate>2024-01-01T00:00:00+00:"
    "00</IssueDate>";

TEST(DcpDocuments, BadDocumentsAreRefusedWithTheirReasons) {
    struct Case {
        const char* name;
        std::function<CObject*()> make;
        std::string xml;
        int result;
        std::string logged;
    };
    auto map = [] { return static_cast<CObject*>(new CDcpAssetMap()); };
    auto pkl = [] { return static_cast<CObject*>(new CDcpPackingList()); };
    auto chunk = [](const std::string& inner) { return "<Chunk>" + inner + "</Chunk>"; };
    const std::string asset = std::string("<Asset><Id>urn:uuid:") + kGuid + "</Id><ChunkList>";
    const Case cases[] = {
        {"valid", map, AssetMap(kHead + "<Issuer>i</Issuer><AssetList/>"), 0, ""},
        {"no issuer", map, AssetMap(kHead + "<AssetList/>"), RESULT_NULL_POINTER,
         "CDcpAssetMap::Parse: <Issuer> is a required element\n"},
        {"no id", map, AssetMap("<Creator>c</Creator>"), RESULT_NULL_POINTER,
         "CDcpAssetMap::Parse: <Id> is a required element\n"},
        {"second chunk without a path", map,
         AssetMap(kHead + "<Issuer>i</Issuer><AssetList>" + asset + chunk("<Path>a.mxf</Path>") +
                  chunk("<Length>5</Length>") + "</ChunkList></Asset></AssetList>"),
         RESULT_NULL_POINTER, "CDcpAssetMapChunk::Parse: <Path> is a required element\n"},
        {"asset without chunk list", map,
         AssetMap(kHead + "<Issuer>i</Issuer><AssetList><Asset><Id>urn:uuid:" + kGuid +
                  "</Id></Asset></AssetList>"),
         RESULT_NULL_POINTER, "CDcpAssetMapAsset::Parse: <ChunkList> is a required element\n"},
        {"bad asset id", map,
         AssetMap(kHead +
                  "<Issuer>i</Issuer><AssetList><Asset><Id>nocolon</Id><ChunkList/></Asset></AssetList>"),
         RESULT_FORMAT_ERROR, ""},
        {"a date that is no date", map,
         AssetMap(std::string("<Id>urn:uuid:") + kGuid +
                  "</Id><Creator>c</Creator><VolumeCount>1</VolumeCount><IssueDate>soon</IssueDate>"
                  "<Issuer>i</Issuer><AssetList/>"),
         0, ""},
        {"prefixed root", map,
         "<am:AssetMap xmlns:am=\"" + kAm + "\">" + kHead + "<Issuer>i</Issuer><AssetList/></am:AssetMap>",
         RESULT_ERROR, ""},
        {"not xml", map, "<AssetMap>", RESULT_NULL_POINTER, ""},
        {"packing list asset without hash", pkl,
         "<PackingList><Id>urn:uuid:" + std::string(kGuid) +
             "</Id><IssueDate>x</IssueDate><Issuer>i</Issuer><Creator>c</"
             "Creator><AssetList><Asset><Id>urn:uuid:" +
             kGuid + "</Id><Size>1</Size><Type>t</Type></Asset></AssetList></PackingList>",
         RESULT_NULL_POINTER, "CDcpPackingListAsset::Parse: <Hash> is a required element\n"},
        {"packing list with a bad group", pkl,
         "<PackingList><Id>urn:uuid:" + std::string(kGuid) +
             "</Id><IssueDate>x</IssueDate><Issuer>i</Issuer><Creator>c</Creator><GroupId>none</GroupId>"
             "<AssetList/></PackingList>",
         RESULT_FORMAT_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MxfEssenceTest::Log log;
        RObject<CObject> made(c.make());
        EXPECT_EQ(Parse(dynamic_cast<CXmlSerialization*>(made.ObjectPointer()), c.xml), c.result);
        if (!c.logged.empty()) EXPECT_TRUE(log.Has(c.logged)) << log.Text();
    }
    RObject<CDcpVolumeIndex> index(new CDcpVolumeIndex());
    index->SetIndex(7);
    EXPECT_EQ(Parse(index, "<VolumeIndex xmlns=\"" + kAm + "\"/>"), 0);
    EXPECT_EQ(index->GetIndex(), 7);
    EXPECT_EQ(Parse(index, "<VolumeIndex><Index>3</Index></VolumeIndex>"), 0);
    EXPECT_EQ(index->GetIndex(), 3);
    EXPECT_EQ(Parse(index, "<Other/>"), RESULT_ERROR);
}

std::string Cpl(const std::string& segments, const std::string& extra = "",
                const std::string& declarations = "xmlns:imf=\"" + kCore + "\"") {
    return "<CompositionPlaylist xmlns=\"" + kCpl + "\" " + declarations + "><Id>urn:uuid:" + kGuid +
           "</Id><IssueDate>2024-01-01T00:00:00Z</IssueDate><ContentTitle>T</ContentTitle>" + extra +
           "<EditRate>24 1</EditRate><SegmentList>" + segments + "</SegmentList></CompositionPlaylist>";
}

std::string Resource(const std::string& inner) {
    return "<Resource><Id>urn:uuid:" + std::string(kGuid) + "</Id>" + inner + "</Resource>";
}

const std::string kFullResource =
    Resource("<EditRate>24 1</EditRate><IntrinsicDuration>10</IntrinsicDuration>"
             "<SourceEncoding>urn:uuid:" +
             std::string(kGuid) + "</SourceEncoding><TrackFileId>urn:uuid:" + kGuid + "</TrackFileId>");

std::string Sequence(const std::string& name, const std::string& resources) {
    return "<" + name + "><Id>urn:uuid:" + kGuid + "</Id><TrackId>urn:uuid:" + kGuid +
           "</TrackId><ResourceList>" + resources + "</ResourceList></" + name + ">";
}

std::string Segment(const std::string& sequences) {
    return "<Segment><Id>urn:uuid:" + std::string(kGuid) + "</Id><SequenceList>" + sequences +
           "</SequenceList></Segment>";
}

TEST(ImfCompositionPlaylist, PlaylistsAreReadByTheirRules) {
    struct Case {
        const char* name;
        std::string xml;
        int result;
        std::string logged;
        std::function<void(CImfCompositionPlaylist*)> check;
    };
    auto kinds = [](CImfCompositionPlaylist* cpl) {
        std::string seen;
        RObject<CImfSegment> segment(cpl->GetSegment(0));
        for (int i = 0; segment != nullptr && i < segment->GetSequenceCount(); ++i) {
            RObject<CImfSequence> sequence(segment->GetSequence(i));
            seen += sequence->IsType(CImfMainImageSequence::kType) ? "V" : "A";
        }
        return seen;
    };
    const Case cases[] = {
        {"audio before image",
         Cpl(Segment(Sequence("imf:MainAudioSequence", kFullResource) +
                     Sequence("imf:MainImageSequence", kFullResource) + "<imf:Other/>")),
         0, "", [&](CImfCompositionPlaylist* cpl) { EXPECT_EQ(kinds(cpl), "VA"); }},
        {"a prefix of its own",
         Cpl(Segment(Sequence("cc:MainImageSequence", kFullResource)), "", "xmlns:cc=\"" + kCore + "\""), 0,
         "", [&](CImfCompositionPlaylist* cpl) { EXPECT_EQ(kinds(cpl), "V"); }},
        {"undeclared prefix", Cpl(Segment(Sequence("imf:MainImageSequence", kFullResource)), "", ""), 0, "",
         [&](CImfCompositionPlaylist* cpl) { EXPECT_EQ(kinds(cpl), ""); }},
        {"undeclared, unprefixed", Cpl(Segment(Sequence("MainImageSequence", kFullResource)), "", ""), 0, "",
         [&](CImfCompositionPlaylist* cpl) { EXPECT_EQ(kinds(cpl), "V"); }},
        {"resource without edit rate",
         Cpl(Segment(
             Sequence("imf:MainImageSequence", Resource("<IntrinsicDuration>1</IntrinsicDuration>")))),
         RESULT_NULL_POINTER, "CImfResource::Parse: <EditRate> is a required element\n", nullptr},
        {"another resource type",
         Cpl(Segment(Sequence(
                 "imf:MainImageSequence",
                 "<Resource xsi:type=\"MarkerResourceType\"><Id>urn:uuid:" + std::string(kGuid) +
                     "</Id><EditRate>24 1</EditRate><IntrinsicDuration>1</IntrinsicDuration></Resource>")),
             "", "xmlns:imf=\"" + kCore + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""),
         RESULT_NULL_POINTER, "CImfTrackFileResource::Parse: <SourceEncoding> is a required element\n",
         nullptr},
        {"no time code", Cpl(""), 0, "",
         [&](CImfCompositionPlaylist* cpl) {
             EXPECT_EQ(RObject<CImfCompositionTimecode>(cpl->GetCompositionTimecode()), nullptr);
             EXPECT_EQ(cpl->GetSegmentCount(), 0);
         }},
        {"the separator decides drop frame",
         Cpl("", "<CompositionTimecode><TimecodeDropFrame>false</TimecodeDropFrame><TimecodeRate>30</"
                 "TimecodeRate>"
                 "<TimecodeStartAddress>01:00:00;00</TimecodeStartAddress></CompositionTimecode>"),
         0, "",
         [&](CImfCompositionPlaylist* cpl) {
             RObject<CImfCompositionTimecode> code(cpl->GetCompositionTimecode());
             ASSERT_NE(code, nullptr);
             EXPECT_TRUE(code->GetTimeCode().IsDropFrame());
             EXPECT_EQ(code->GetTimeCode().GetHours(), 1);
         }},
        {"a time code without rate",
         Cpl("", "<CompositionTimecode><TimecodeDropFrame>false</TimecodeDropFrame>"
                 "<TimecodeStartAddress>01:00:00:00</TimecodeStartAddress></CompositionTimecode>"),
         RESULT_NULL_POINTER, "CImfCompositionTimecode::Parse: <TimecodeRate> is a required element\n",
         nullptr},
        {"a time code at rate 0",
         Cpl("",
             "<CompositionTimecode><TimecodeDropFrame>false</TimecodeDropFrame><TimecodeRate>0</TimecodeRate>"
             "<TimecodeStartAddress>01:00:00:00</TimecodeStartAddress></CompositionTimecode>"),
         RESULT_FORMAT_ERROR, "", nullptr},
        {"two versions and a segment",
         Cpl(Segment(""), "<ContentVersionList><ContentVersion><Id>urn:uuid:" + std::string(kGuid) +
                              "</Id><LabelText>a</LabelText></ContentVersion><ContentVersion><Id>urn:uuid:" +
                              kGuid + "</Id><LabelText>b</LabelText></ContentVersion></ContentVersionList>"),
         0, "",
         [&](CImfCompositionPlaylist* cpl) {
             EXPECT_EQ(cpl->GetContentVersionCount(), 2);
             EXPECT_EQ(cpl->GetSegmentCount(), 1);
         }},
        {"a version without label",
         Cpl(Segment(""), "<ContentVersionList><ContentVersion><Id>urn:uuid:" + std::string(kGuid) +
                              "</Id></ContentVersion></ContentVersionList>"),
         RESULT_NULL_POINTER, "CImfContentVersion::Parse: <LabelText> is a required element\n", nullptr},
        {"no segment list",
         "<CompositionPlaylist><Id>urn:uuid:" + std::string(kGuid) +
             "</Id><IssueDate>x</IssueDate><ContentTitle>T</ContentTitle><EditRate>24 1</EditRate>"
             "</CompositionPlaylist>",
         RESULT_NULL_POINTER, "CImfCompositionPlaylist::Parse: <SegmentList> is a required element\n",
         nullptr},
        {"no root", "<PackingList/>", RESULT_ERROR, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MxfEssenceTest::Log log;
        RObject<CImfCompositionPlaylist> cpl(new CImfCompositionPlaylist());
        EXPECT_EQ(Parse(cpl, c.xml), c.result);
        if (!c.logged.empty()) EXPECT_TRUE(log.Has(c.logged)) << log.Text();
        if (c.check) c.check(cpl);
    }
}

TEST(ImfCompositionPlaylist, AWrittenPlaylistIsReadBackAndSeenByAnotherParser) {
    RObject<CImfCompositionPlaylist> cpl(new CImfCompositionPlaylist());
    cpl->SetEditRate(24, 1);
    CTimeCode start(24);
    start = 24 * 3600;
    cpl->SetCompositionTimecode(RObject<CImfCompositionTimecode>(new CImfCompositionTimecode(start)));
    RObject<CImfSegment> segment(new CImfSegment());
    RObject<CImfMainImageSequence> image(new CImfMainImageSequence());
    RObject<CImfTrackFileResource> resource(new CImfTrackFileResource());
    resource->SetIntrinsicDuration(100);
    resource->SetEntryPoint(5);
    resource->SetRepeatCount(2);
    image->AddResource(resource);
    RObject<CImfMainAudioSequence> audio(new CImfMainAudioSequence());
    audio->AddResource(RObject<CImfTrackFileResource>(new CImfTrackFileResource()));
    segment->AddSequence(image);
    segment->AddSequence(audio);
    cpl->AddSegment(segment);
    const std::string xml = Xml(cpl);
    EXPECT_NE(xml.find("<imf:MainImageSequence>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Resource xsi:type=\"TrackFileResourceType\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<TimecodeDropFrame>false</TimecodeDropFrame><TimecodeRate>24</TimecodeRate>"
                       "<TimecodeStartAddress>01:00:00:00</TimecodeStartAddress>"),
              std::string::npos)
        << xml;
    // Python resolves the sequence and the type attribute to their namespaces.
    MediaTest::TempFolder folder("imfcpl");
    const std::string path = folder.Path("cpl.xml");
    MediaTest::WriteFile(path, std::vector<unsigned char>(xml.begin(), xml.end()));
    const std::string seen = MediaTest::RunCommand(
        "python3 -c \"import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "for s in r.iter('{" +
        kCore +
        "}MainImageSequence'):\n"
        "    for x in s.iter('{" +
        kCpl +
        "}Resource'):\n"
        "        print(x.get('{http://www.w3.org/2001/XMLSchema-instance}type'), "
        "x.find('{" +
        kCpl + "}IntrinsicDuration').text, x.find('{" + kCpl + "}EditRate').text)\" " + path);
    EXPECT_EQ(seen, "TrackFileResourceType 100 30000 1001\n");

    RObject<CImfCompositionPlaylist> read(new CImfCompositionPlaylist());
    ASSERT_EQ(Parse(read, xml), 0);
    ASSERT_EQ(read->GetSegmentCount(), 1);
    RObject<CImfSegment> readSegment(read->GetSegment(0));
    ASSERT_EQ(readSegment->GetSequenceCount(), 2);
    RObject<CImfSequence> readImage(readSegment->GetSequence(0));
    EXPECT_TRUE(readImage->IsType(CImfMainImageSequence::kType));
    RObject<CImfResource> readResource(readImage->GetResource(0));
    ASSERT_NE(readResource, nullptr);
    EXPECT_TRUE(readResource->IsType(CImfTrackFileResource::kType));
    EXPECT_EQ(UuidText(static_cast<CImfTrackFileResource*>(readResource.ObjectPointer())->GetTrackFile()),
              UuidText(resource->GetTrackFile()));
    EXPECT_EQ(readResource->GetIntrinsicDuration(), 100);
    EXPECT_EQ(readImage->GetResource(1), nullptr);
    EXPECT_EQ(Xml(read), xml);
}

} // namespace
