#include "Media/Metadata/StorePackage/CIpfsAttr.h"
#include "Media/Metadata/StorePackage/CIpfsComment.h"
#include "Media/Metadata/StorePackage/CIpfsElements.h"
#include "Media/Metadata/StorePackage/CIpfsGenericElement.h"
#include "Media/Metadata/StorePackage/CIpfsText.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CaptionTestSupport.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace store_package_test {

using CaptionTest::CapturedLog;

const char* const InvalidDocument = "Error: CIpfsNode* CIpfsNode::CreateIpfsFromFilepath(const char* "
                                    "filepath) : Invalid Ipfs Xml document. \n";
const char* const UnexpectedNode =
    "Error : CIpfsNode* CIpfsNode::Read(CXmlNode* xmlNode) : Should never happen! \n";

// What the node writes, as text; "<failed n>" when Write gives the error n.
std::string Written(CIpfsNode* node) {
    RObject<CMemoryStream> stream = new CMemoryStream();
    const int result = node->Write(stream);
    RObject<CByteArray> bytes = stream->ToByteArray();
    const std::string text(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetLength());
    if (result < 0) return "<failed " + std::to_string(result) + ">" + text;
    EXPECT_EQ(result, bytes->GetLength());
    return text;
}

std::string Name(CIpfsElement* element) {
    RObject<CString> name = element->GetName();
    return name->GetChars();
}

RObject<CIpfsElement> Child(CIpfsElement* parent, const char* name) {
    RObject<CString> wanted = new CString(name);
    return RObject<CIpfsElement>(parent->GetElement(wanted));
}

RObject<CIpfsNode> ReadText(const MediaTest::TempFolder& folder, const std::string& name,
                            const std::string& text) {
    const std::string path = folder.Path(name);
    MediaTest::WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
    return RObject<CIpfsNode>(CIpfsNode::CreateIpfsFromFilepath(path.c_str()));
}

bool HaveXmllint() {
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// A package as a provider delivers it: namespaces, a prefixed attribute,
// typed and untyped elements at several depths, and text with markup characters.
const std::string Delivered =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<package xmlns=\"http://example.com/store/importer\" version=\"film5.0\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"urn:a b.xsd\">\n"
    "  <!-- made by hand -->\n"
    "  <language>en-US</language>\n"
    "  <provider>Example Pictures</provider>\n"
    "  <video>\n"
    "    <type>film</type>\n"
    "    <title>Fish &amp; Chips &lt;3</title>\n"
    "    <genres><genre code=\"DRAMA\"/></genres>\n"
    "    <ratings><rating system=\"mpaa\" reason=\"mild\">PG</rating></ratings>\n"
    "    <cast><cast_member billing=\"top\"><display_name>A. Actor</display_name>"
    "<locales><locale name=\"fr-FR\"><display_name>A. Acteur</display_name></locale></locales>"
    "</cast_member></cast>\n"
    "    <bonus_material kind=\"trailer\"><title>Extra</title></bonus_material>\n"
    "    <products><product><territory>US</territory><cleared_for_hd_vod>true</cleared_for_hd_vod></product>"
    "</products>\n"
    "    <assets><asset type=\"full\"><data_file role=\"source\"><locale name=\"en-US\"/>"
    "<file_name>film.mov</file_name><size>123</size><checksum type=\"md5\">abc</checksum>"
    "<attribute name=\"image.burned_subtitles.locale\">en-US</attribute></data_file></asset></assets>\n"
    "  </video>\n"
    "</package>\n";

// The same package as this system writes it back: white space between
// elements and the comment are not kept, and the XML layer hands out the
// namespace declarations ahead of the other attributes.
const std::string DeliveredWritten =
    "<package xmlns=\"http://example.com/store/importer\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " version=\"film5.0\" xsi:schemaLocation=\"urn:a b.xsd\">"
    "<language>en-US</language><provider>Example Pictures</provider>"
    "<video><type>film</type><title>Fish &amp; Chips &lt;3</title>"
    "<genres><genre code=\"DRAMA\"/></genres>"
    "<ratings><rating system=\"mpaa\" reason=\"mild\">PG</rating></ratings>"
    "<cast><cast_member billing=\"top\"><display_name>A. Actor</display_name>"
    "<locales><locale name=\"fr-FR\"><display_name>A. Acteur</display_name></locale></locales>"
    "</cast_member></cast>"
    "<bonus_material kind=\"trailer\"><title>Extra</title></bonus_material>"
    "<products><product><territory>US</territory><cleared_for_hd_vod>true</cleared_for_hd_vod></product>"
    "</products>"
    "<assets><asset type=\"full\"><data_file role=\"source\"><locale name=\"en-US\"/>"
    "<file_name>film.mov</file_name><size>123</size><checksum type=\"md5\">abc</checksum>"
    "<attribute name=\"image.burned_subtitles.locale\">en-US</attribute></data_file></asset></assets>"
    "</video></package>";

TEST(StorePackage, ReadsChangesWritesAndReadsBackADeliveredPackage) {
    MediaTest::TempFolder folder("store_package");
    CapturedLog log(1);
    RObject<CIpfsNode> root = ReadText(folder, "metadata.xml", Delivered);
    ASSERT_NE(root, nullptr);
    // The comment is the only node dropped, with one log line.
    EXPECT_EQ(log.Count(UnexpectedNode), 1);
    ASSERT_EQ(root->GetNodeType(), CIpfsNode::NodeTypeElement);
    auto* package = dynamic_cast<CIpfsPackage*>(root.ObjectPointer());
    ASSERT_NE(package, nullptr);

    // Typed classes wherever their names occur; everything else generic.
    RObject<CIpfsElement> video = Child(package, "video");
    ASSERT_NE(dynamic_cast<CIpfsVideo*>(video.ObjectPointer()), nullptr);
    RObject<CIpfsElement> ratings = Child(video, "ratings");
    ASSERT_NE(dynamic_cast<CIpfsRatings*>(ratings.ObjectPointer()), nullptr);
    RObject<CIpfsElement> rating = Child(ratings, "rating");
    EXPECT_NE(dynamic_cast<CIpfsGenericElement*>(rating.ObjectPointer()), nullptr);
    RObject<CIpfsElement> bonus = Child(video, "bonus_material");
    ASSERT_NE(dynamic_cast<CIpfsGenericElement*>(bonus.ObjectPointer()), nullptr);
    RObject<CIpfsElement> cast = Child(video, "cast");
    RObject<CIpfsElement> member = Child(cast, "cast_member");
    RObject<CIpfsElement> locales = Child(member, "locales");
    RObject<CIpfsElement> locale = Child(locales, "locale");
    EXPECT_NE(dynamic_cast<CIpfsLocale*>(locale.ObjectPointer()), nullptr);
    EXPECT_EQ(Child(video, "no_such_element"), nullptr);

    // Attributes in the order read, with their prefixes; text decoded.
    RObject<CList<CIpfsAttr>> attributes = package->GetAttributes();
    ASSERT_EQ(attributes->GetCount(), 4);
    const char* const names[] = {"xmlns", "xmlns:xsi", "version", "xsi:schemaLocation"};
    for (int i = 0; i < 4; ++i) {
        RObject<CIpfsAttr> attribute = attributes->Get(i);
        RObject<CString> name = attribute->GetName();
        EXPECT_STREQ(name->GetChars(), names[i]);
    }
    RObject<CIpfsElement> title = Child(video, "title");
    RObject<CList<CIpfsNode>> titleNodes = title->GetChildNodes();
    ASSERT_EQ(titleNodes->GetCount(), 1);
    RObject<CIpfsNode> titleText = titleNodes->Get(0);
    ASSERT_EQ(titleText->GetNodeType(), CIpfsNode::NodeTypeText);
    RObject<CString> text = static_cast<CIpfsText*>(titleText.ObjectPointer())->GetText();
    EXPECT_STREQ(text->GetChars(), "Fish & Chips <3");

    EXPECT_EQ(Written(root), DeliveredWritten);

    // Change it through the typed classes and read the change back.
    package->SetVersion("film5.3");
    RObject<CIpfsProducts> products = static_cast<CIpfsVideo*>(video.ObjectPointer())->AddProducts();
    RObject<CIpfsProduct> product = products->AddProduct();
    product->SetTerritory("CA");
    product->SetWholesalePriceTier("2");
    static_cast<CIpfsVideo*>(video.ObjectPointer())->SetSynopsis("Two \"quoted\" words & more");
    const std::string changed = Written(root);
    std::string expected = DeliveredWritten;
    expected.replace(expected.find("film5.0"), 7, "film5.3");
    expected.insert(
        expected.find("</video>"),
        "<products><product><territory>CA</territory><wholesale_price_tier>2</wholesale_price_tier>"
        "</product></products><synopsis>Two &quot;quoted&quot; words &amp; more</synopsis>");
    EXPECT_EQ(changed, expected);

    RObject<CIpfsNode> again = ReadText(folder, "changed.xml", changed);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(dynamic_cast<CIpfsPackage*>(again.ObjectPointer()), nullptr);
    EXPECT_EQ(Written(again), changed);
    EXPECT_EQ(log.Count(UnexpectedNode), 1);

    if (HaveXmllint()) MediaTest::RunCommand("xmllint --noout '" + folder.Path("changed.xml") + "'");
}

TEST(StorePackage, RefusesWhatIsNotAPackageDocument) {
    MediaTest::TempFolder folder("store_package");
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"truncated", Delivered.substr(0, Delivered.size() / 2)},
        {"mismatched tags", "<package><video></package></video>"},
        {"another root", "<tt xmlns=\"http://www.w3.org/ns/ttml\"><package/></tt>"},
        {"empty", ""},
        {"entity declaration", "<!DOCTYPE package [<!ENTITY x \"y\">]><package>&x;</package>"},
        {"not XML", "package: yes\n"},
        // Deeper than the XML parser nests: refused before the tree is built.
        {"nested too deep",
         [] {
             std::string deep = "<package>";
             for (int i = 0; i < 5000; ++i)
                 deep += "<video>";
             for (int i = 0; i < 5000; ++i)
                 deep += "</video>";
             return deep + "</package>";
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedLog log(1);
        RObject<CIpfsNode> root = ReadText(folder, "broken.xml", c.text);
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(log.Count(InvalidDocument), 1);
    }
    CapturedLog log(1);
    EXPECT_EQ(CIpfsNode::CreateIpfsFromFilepath(folder.Path("missing.xml").c_str()), nullptr);
    EXPECT_EQ(CIpfsNode::CreateIpfsFromFilepath(nullptr), nullptr);
    EXPECT_EQ(log.Count(InvalidDocument), 2);
}

TEST(StorePackage, FindsTheRootIgnoringCaseButTypesNamesExactly) {
    MediaTest::TempFolder folder("store_package");
    RObject<CIpfsNode> root = ReadText(
        folder, "upper.xml", "<PACKAGE version=\"1\"><VIDEO><title>T</title></VIDEO><video/></PACKAGE>");
    ASSERT_NE(root, nullptr);
    auto* package = dynamic_cast<CIpfsGenericElement*>(root.ObjectPointer());
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(Name(package), "PACKAGE");
    RObject<CIpfsElement> upper = Child(package, "VIDEO");
    EXPECT_NE(dynamic_cast<CIpfsGenericElement*>(upper.ObjectPointer()), nullptr);
    RObject<CIpfsElement> lower = Child(package, "video");
    EXPECT_NE(dynamic_cast<CIpfsVideo*>(lower.ObjectPointer()), nullptr);
    EXPECT_EQ(Written(root), "<PACKAGE version=\"1\"><VIDEO><title>T</title></VIDEO><video/></PACKAGE>");
}

TEST(StorePackage, FactoryTypesEveryStoreNameAndOnlyThose) {
    const std::vector<std::pair<const char*, std::function<bool(CIpfsElement*)>>> typed = {
        {"package", [](CIpfsElement* e) { return dynamic_cast<CIpfsPackage*>(e) != nullptr; }},
        {"video", [](CIpfsElement* e) { return dynamic_cast<CIpfsVideo*>(e) != nullptr; }},
        {"assets", [](CIpfsElement* e) { return dynamic_cast<CIpfsAssets*>(e) != nullptr; }},
        {"asset", [](CIpfsElement* e) { return dynamic_cast<CIpfsAsset*>(e) != nullptr; }},
        {"data_file", [](CIpfsElement* e) { return dynamic_cast<CIpfsDataFile*>(e) != nullptr; }},
        {"artwork_file", [](CIpfsElement* e) { return dynamic_cast<CIpfsArtworkFile*>(e) != nullptr; }},
        {"attribute", [](CIpfsElement* e) { return dynamic_cast<CIpfsAttribute*>(e) != nullptr; }},
        {"cast", [](CIpfsElement* e) { return dynamic_cast<CIpfsCast*>(e) != nullptr; }},
        {"cast_member", [](CIpfsElement* e) { return dynamic_cast<CIpfsCastMember*>(e) != nullptr; }},
        {"crew", [](CIpfsElement* e) { return dynamic_cast<CIpfsCrew*>(e) != nullptr; }},
        {"crew_member", [](CIpfsElement* e) { return dynamic_cast<CIpfsCrewMember*>(e) != nullptr; }},
        {"roles", [](CIpfsElement* e) { return dynamic_cast<CIpfsRoles*>(e) != nullptr; }},
        {"chapters", [](CIpfsElement* e) { return dynamic_cast<CIpfsChapters*>(e) != nullptr; }},
        {"chapter", [](CIpfsElement* e) { return dynamic_cast<CIpfsChapter*>(e) != nullptr; }},
        {"timecode_format", [](CIpfsElement* e) { return dynamic_cast<CIpfsTimecodeFormat*>(e) != nullptr; }},
        {"titles", [](CIpfsElement* e) { return dynamic_cast<CIpfsTitles*>(e) != nullptr; }},
        {"title", [](CIpfsElement* e) { return dynamic_cast<CIpfsTitle*>(e) != nullptr; }},
        {"genres", [](CIpfsElement* e) { return dynamic_cast<CIpfsGenres*>(e) != nullptr; }},
        {"ratings", [](CIpfsElement* e) { return dynamic_cast<CIpfsRatings*>(e) != nullptr; }},
        {"locales", [](CIpfsElement* e) { return dynamic_cast<CIpfsLocales*>(e) != nullptr; }},
        {"locale", [](CIpfsElement* e) { return dynamic_cast<CIpfsLocale*>(e) != nullptr; }},
        {"products", [](CIpfsElement* e) { return dynamic_cast<CIpfsProducts*>(e) != nullptr; }},
        {"product", [](CIpfsElement* e) { return dynamic_cast<CIpfsProduct*>(e) != nullptr; }},
        {"regions", [](CIpfsElement* e) { return dynamic_cast<CIpfsRegions*>(e) != nullptr; }},
        {"region", [](CIpfsElement* e) { return dynamic_cast<CIpfsRegion*>(e) != nullptr; }},
        {"territories", [](CIpfsElement* e) { return dynamic_cast<CIpfsTerritories*>(e) != nullptr; }},
    };
    for (const auto& [name, isClass] : typed) {
        SCOPED_TRACE(name);
        RObject<CString> wanted = new CString(name);
        RObject<CIpfsElement> element = CIpfsElement::Create(wanted);
        EXPECT_TRUE(isClass(element));
        EXPECT_EQ(dynamic_cast<CIpfsGenericElement*>(element.ObjectPointer()), nullptr);
        EXPECT_EQ(Name(element), name);
    }
    for (const char* name : {"rating", "Video", "PACKAGE", "bonus_material", "genre", "", "x:video"}) {
        SCOPED_TRACE(name);
        RObject<CString> wanted = new CString(name);
        RObject<CIpfsElement> element = CIpfsElement::Create(wanted);
        EXPECT_NE(dynamic_cast<CIpfsGenericElement*>(element.ObjectPointer()), nullptr);
        EXPECT_EQ(Name(element), name);
    }
}

// Each operation of the element classes, on a new element of its class, and what it writes.
TEST(StorePackage, ElementOperationsWriteTheStoreVocabulary) {
    struct Case {
        const char* what;
        std::function<CIpfsElement*()> build;
        const char* xml;
    };
    const std::vector<Case> cases = {
        {"package",
         [] {
             auto* p = new CIpfsPackage();
             p->SetXmlns("http://example.com/store/importer");
             p->SetVersion("film5.3");
             p->SetLanguage("en");
             p->SetProvider("P");
             RObject<CIpfsVideo> v = p->AddVideo();
             v->SetTitle("T");
             RObject<CIpfsAssets> a = p->AddAssets();
             return p;
         },
         "<package xmlns=\"http://example.com/store/importer\" version=\"film5.3\"><language>en</language>"
         "<provider>P</provider><video><title>T</title></video><assets/></package>"},
        {"video text children",
         [] {
             auto* v = new CIpfsVideo();
             v->SetType("film");
             v->SetSubtype("feature");
             v->SetVendorOfferCode("o");
             v->SetVendorId("vid");
             v->SetProductionCompany("pc");
             v->SetTheatricalReleaseDate("2020-01-02");
             v->SetIsan("isan");
             v->SetUpc("upc");
             v->SetCountry("US");
             v->SetOriginalSpokenLocale("en");
             v->SetTitle("One");
             v->SetTitle("Two");
             v->SetCopyrightCline("c");
             v->SetSynopsis("s");
             return v;
         },
         "<video><type>film</type><subtype>feature</subtype><vendor_offer_code>o</vendor_offer_code>"
         "<vendor_id>vid</vendor_id><production_company>pc</production_company>"
         "<theatrical_release_date>2020-01-02</theatrical_release_date><isan>isan</isan><upc>upc</upc>"
         "<country>US</country><original_spoken_locale>en</original_spoken_locale><title>One</title>"
         "<title>Two</title><copyright_cline>c</copyright_cline><synopsis>s</synopsis></video>"},
        {"video children",
         [] {
             auto* v = new CIpfsVideo();
             RObject<CIpfsGenres> g = v->AddGenres();
             g->AddGenre("DRAMA");
             g->AddGenre("COMEDY");
             RObject<CIpfsRatings> r = v->AddRatings();
             RObject<CIpfsRating> rating = r->AddRating("PG");
             rating->SetSystem("mpaa");
             rating->SetReason("r");
             RObject<CIpfsRating> empty = r->AddRating();
             empty->SetRating("G");
             RObject<CIpfsCast> c = v->AddCast();
             RObject<CIpfsCrew> w = v->AddCrew();
             RObject<CIpfsChapters> ch = v->AddChapters();
             RObject<CIpfsAssets> a = v->AddAssets();
             RObject<CIpfsProducts> p = v->AddProducts();
             RObject<CIpfsRegions> re = v->AddRegions();
             return v;
         },
         "<video><genres><genre>DRAMA</genre><genre>COMEDY</genre></genres>"
         "<ratings><rating system=\"mpaa\" reason=\"r\">PG</rating><rating>G</rating></ratings>"
         "<cast/><crew/><chapters/><assets/><products/><regions/></video>"},
        {"assets and asset",
         [] {
             auto* a = new CIpfsAssets();
             a->SetMediaType("video");
             a->SetVendorId("v1");
             a->SetMediaType("audio");
             RObject<CIpfsTerritories> t = a->AddTerritories();
             t->AddTerritory("US");
             t->AddTerritory("CA");
             RObject<CIpfsAsset> asset = a->AddAsset();
             asset->SetType("full");
             RObject<CIpfsTerritories> at = asset->AddTerritories();
             RObject<CIpfsDataFile> d = asset->AddDataFile();
             RObject<CIpfsChapters> c = asset->AddChapters();
             return a;
         },
         "<assets media_type=\"audio\" vendor_id=\"v1\"><territories><territory>US</territory>"
         "<territory>CA</territory></territories><asset type=\"full\"><territories/><data_file/><chapters/>"
         "</asset></assets>"},
        {"data file",
         [] {
             auto* d = new CIpfsDataFile();
             d->SetLocale("en-US");
             d->SetFileName("f.mov");
             d->SetSize("42");
             d->SetRole("source");
             d->SetChecksum("0123", "md5");
             RObject<CIpfsAttribute> empty = d->AddAttribute();
             RObject<CIpfsAttribute> later = d->AddAttribute();
             later->Set("k", "v");
             d->AddAttribute("crop.top", "4");
             return d;
         },
         "<data_file role=\"source\"><locale name=\"en-US\"/><file_name>f.mov</file_name><size>42</size>"
         "<checksum type=\"md5\">0123</checksum><attribute/><attribute name=\"k\">v</attribute>"
         "<attribute name=\"crop.top\">4</attribute></data_file>"},
        {"artwork file",
         [] {
             auto* a = new CIpfsArtworkFile();
             a->SetFileName("a.jpg");
             a->SetSize("7");
             a->SetChecksum("ff", "md5");
             return a;
         },
         "<artwork_file><file_name>a.jpg</file_name><size>7</size><checksum type=\"md5\">ff</checksum>"
         "</artwork_file>"},
        {"attribute",
         [] {
             auto* a = new CIpfsAttribute("n", "one");
             a->SetName("m");
             a->SetValue("two");
             return a;
         },
         "<attribute name=\"m\">onetwo</attribute>"},
        {"cast",
         [] {
             auto* c = new CIpfsCast();
             RObject<CIpfsCastMember> m = c->AddCastMember();
             m->SetBilling("top");
             m->SetDisplayName("D");
             m->SetCharacterName("C");
             RObject<CIpfsLocales> l = m->AddLocales();
             RObject<CIpfsLocale> fr = l->AddLocale("fr");
             fr->SetCharacterName("Ch");
             fr->SetDisplayName("Di");
             return c;
         },
         "<cast><cast_member billing=\"top\"><display_name>D</display_name><character_name>C</character_name>"
         "<locales><locale name=\"fr\"><character_name>Ch</character_name><display_name>Di</display_name>"
         "</locale></locales></cast_member></cast>"},
        {"crew",
         [] {
             auto* c = new CIpfsCrew();
             RObject<CIpfsCrewMember> m = c->AddCrewMember();
             m->SetDisplayName("D");
             m->SetBilling("1");
             RObject<CIpfsRoles> r = m->AddRoles();
             r->AddRole("Director");
             r->AddRole("Writer");
             return c;
         },
         "<crew><crew_member billing=\"1\"><display_name>D</display_name><roles><role>Director</role>"
         "<role>Writer</role></roles></crew_member></crew>"},
        {"chapters",
         [] {
             auto* c = new CIpfsChapters();
             c->SetTimecodeFormat("qt_text");
             RObject<CIpfsChapter> one = c->AddChapter();
             one->SetStartTime("00:00:00:00");
             RObject<CIpfsTitles> titles = one->AddTitles();
             RObject<CIpfsTitle> title = titles->AddTitle();
             title->SetLocale("en");
             title->SetTitle("Start");
             RObject<CIpfsArtworkFile> art = one->AddArtworkFile();
             art->SetFileName("1.jpg");
             RObject<CIpfsChapter> two = c->AddChapter();
             two->AddArtworkFile("2.jpg", "aa", "md5", "9");
             return c;
         },
         "<chapters><timecode_format>qt_text</timecode_format><chapter><start_time>00:00:00:00</start_time>"
         "<titles><title locale=\"en\">Start</title></titles><artwork_file><file_name>1.jpg</file_name>"
         "</artwork_file></chapter><chapter><filename>2.jpg</filename><checksum type=\"md5\">aa</checksum>"
         "<size>9</size></chapter></chapters>"},
        {"timecode format",
         [] {
             auto* t = new CIpfsTimecodeFormat();
             t->SetTimecodeFormat("qt_text");
             return t;
         },
         "<timecode_format>qt_text</timecode_format>"},
        {"locale",
         [] {
             auto* l = new CIpfsLocale();
             l->SetName("de");
             l->SetTitle("Titel");
             l->SetSynopsis("S");
             l->SetName("de-DE");
             return l;
         },
         "<locale name=\"de-DE\"><title>Titel</title><synopsis>S</synopsis></locale>"},
        {"locales",
         [] {
             auto* l = new CIpfsLocales();
             RObject<CIpfsLocale> empty = l->AddLocale();
             RObject<CIpfsLocale> named = l->AddLocale("ja");
             return l;
         },
         "<locales><locale/><locale name=\"ja\"/></locales>"},
        {"product",
         [] {
             auto* p = new CIpfsProduct();
             p->SetTerritory("US");
             p->SetClearedForSale("true");
             p->SetWholesalePriceTier("1");
             p->SetSalesStartDate("2021-01-01");
             p->SetClearedForVod("false");
             p->SetVodType("New Release");
             p->SetAvailableForVodDate("2021-02-01");
             p->SetUnavailableForVodDate("2022-02-01");
             p->SetPhysicalReleaseDate("2021-03-01");
             p->SetClearedForHqVod("true");
             return p;
         },
         "<product><territory>US</territory><cleared_for_sale>true</cleared_for_sale>"
         "<wholesale_price_tier>1</wholesale_price_tier><sales_start_date>2021-01-01</sales_start_date>"
         "<cleared_for_vod>false</cleared_for_vod><vod_type>New Release</vod_type>"
         "<available_for_vod_date>2021-02-01</available_for_vod_date>"
         "<unavailable_for_vod_date>2022-02-01</unavailable_for_vod_date>"
         "<physical_release_date>2021-03-01</physical_release_date><cleared_for_hd_vod>true</"
         "cleared_for_hd_vod>"
         "</product>"},
        {"regions",
         [] {
             auto* r = new CIpfsRegions();
             RObject<CIpfsRegion> region = r->AddRegion();
             region->SetTerritory("GB");
             region->SetCopyrightCline("c");
             region->SetTheatricalReleaseDate("2019");
             return r;
         },
         "<regions><region><territory>GB</territory><copyright_cline>c</copyright_cline>"
         "<theatrical_release_date>2019</theatrical_release_date></region></regions>"},
        {"generic operations",
         [] {
             auto* e = new CIpfsGenericElement("bonus_material");
             e->SetAttribute("kind", "a");
             e->SetAttribute("id", "1");
             e->SetAttribute("kind", "b");
             e->SetText("x");
             e->SetText("y");
             RObject<CString> more = new CString("<z>");
             e->AddText(more);
             e->AddComment("note");
             e->AddTextElement("t", "1");
             e->AddGenericElement("g", "2");
             RObject<CIpfsLocales> l = e->AddLocales();
             e->SetName("extra");
             return e;
         },
         "<extra kind=\"b\" id=\"1\">xy&lt;z&gt;<!--note--><t>1</t><g>2</g><locales/></extra>"},
    };
    MediaTest::TempFolder folder("store_package");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<CIpfsElement> element = c.build();
        EXPECT_EQ(Written(element), c.xml);
        // Every operation writes well-formed XML that reads back unchanged
        // (the comment aside): wrapped in a package, the file is read again.
        RObject<CIpfsPackage> package = new CIpfsPackage();
        package->AddChildNode(element);
        const std::string text = Written(package);
        RObject<CIpfsNode> again = ReadText(folder, "case.xml", text);
        ASSERT_NE(again, nullptr);
        std::string withoutComment = text;
        if (size_t at = withoutComment.find("<!--note-->"); at != std::string::npos)
            withoutComment.erase(at, 11);
        EXPECT_EQ(Written(again), withoutComment);
    }
}

TEST(StorePackage, AttributesAndNodesKeepTheirReferencesAndOrder) {
    RObject<CIpfsGenericElement> element = new CIpfsGenericElement("e");
    RObject<CString> name = new CString("a");
    RObject<CString> first = new CString("1");
    RObject<CString> second = new CString("2");
    element->SetAttribute(name.ObjectPointer(), first.ObjectPointer());
    element->SetAttribute("b", "x");
    element->SetAttribute(name.ObjectPointer(), second.ObjectPointer());
    EXPECT_EQ(element->SetAttribute(nullptr, "v"), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(element->SetAttribute("c", nullptr), RESULT_ARGUMENT_NULL);
    RObject<CList<CIpfsAttr>> attributes = element->GetAttributes();
    ASSERT_EQ(attributes->GetCount(), 2);
    RObject<CIpfsAttr> kept = attributes->Get(0);
    RObject<CString> keptValue = kept->GetValue();
    // The value is the caller's string itself, referenced, not a copy.
    EXPECT_EQ(keptValue.ObjectPointer(), second.ObjectPointer());
    EXPECT_EQ(first->GetReferenceCount(), 1);

    RObject<CIpfsLocales> locales = element->AddLocales();
    // One reference for the caller, one for the child list.
    EXPECT_EQ(locales->GetReferenceCount(), 2);
    RObject<CIpfsText> text = new CIpfsText("t");
    element->AddChildNode(text);
    text->SetText("changed later");
    RObject<CIpfsComment> comment = new CIpfsComment();
    comment->Set(" c ");
    element->AddChildNode(comment);
    element->AddChildNode(nullptr);
    RObject<CList<CIpfsNode>> nodes = element->GetChildNodes();
    ASSERT_EQ(nodes->GetCount(), 3);
    RObject<CIpfsNode> node0 = nodes->Get(0);
    RObject<CIpfsNode> node2 = nodes->Get(2);
    EXPECT_EQ(node0->GetNodeType(), CIpfsNode::NodeTypeElement);
    EXPECT_EQ(node2->GetNodeType(), CIpfsNode::NodeTypeComment);
    EXPECT_EQ(Written(element), "<e a=\"2\" b=\"x\"><locales/>changed later<!-- c --></e>");
    // The first child element, whatever its name, for no name.
    RObject<CIpfsElement> any = element->GetElement(nullptr);
    EXPECT_EQ(any.ObjectPointer(), static_cast<CIpfsElement*>(locales.ObjectPointer()));
}

TEST(StorePackage, WriteRefusesWhatCannotBeWellFormed) {
    struct Case {
        const char* what;
        std::function<CIpfsNode*()> build;
    };
    const std::vector<Case> cases = {
        {"comment with two dashes",
         [] {
             auto* p = new CIpfsPackage();
             p->AddComment("a -- b");
             return p;
         }},
        {"element name with a space", [] { return new CIpfsGenericElement("bad name"); }},
        {"empty element name deep down",
         [] {
             auto* p = new CIpfsPackage();
             RObject<CIpfsVideo> v = p->AddVideo();
             v->AddTextElement("", "x");
             return p;
         }},
        {"attribute name starting with a digit",
         [] {
             auto* p = new CIpfsPackage();
             p->SetAttribute("1st", "x");
             return p;
         }},
        {"control character in text",
         [] {
             auto* p = new CIpfsPackage();
             p->SetLanguage("a\x01");
             return p;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<CIpfsNode> node = c.build();
        const std::string written = Written(node);
        EXPECT_EQ(written, "<failed " + std::to_string(RESULT_FORMAT_ERROR) + ">");
    }
    RObject<CIpfsPackage> package = new CIpfsPackage();
    EXPECT_EQ(package->Write(nullptr), RESULT_ARGUMENT_NULL);
}

} // namespace store_package_test
