// Shot templates read from a resource folder written by the test: the
// queries, applying templates to shots and layers on a real show, theater
// and asset manager, virtual-set decor pictures, resetting positions, and
// the private preview shots of the template chooser.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bBeam.h"
#include "bShot.h"
#include "bShotTemplateManager.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "clRecordKeys.h"
#include "eResources.h"
#include "patois_test_support.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roSceneList.h"
#include "roTheater.h"
#include "soObjectSettings.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace assets_test;

namespace shot_templates_test {

constexpr const char* kFullScreen = "91550E48-A580-46FB-B949-CBF8494344FA";

// Two plain templates, a note that is no template, and a virtual set whose
// decor has a picture that is not shipped.
constexpr const char* kTemplates = R"(<?xml version="1.0"?>
<shot_templates>
  <template name="tmpl_full" uuid="91550E48-A580-46FB-B949-CBF8494344FA">
    <source template_tag="1" obj_pos="0.0,0.0" obj_scale="1.0,1.0" ro_user_scale="1.0,1.0"/>
  </template>
  <template name="tmpl_two" uuid="TWO-BOX">
    <left template_tag="1" obj_pos="-1.5,0.5" obj_scale="0.5,0.5" ro_user_scale="0.5,0.5"
          ro_respect_aspect_ratio="true"/>
    <right template_tag="2" obj_pos="1.5,-0.5" obj_rot="0.0,15.0" obj_scale="0.4,0.4" ro_user_scale="0.4,0.4"/>
  </template>
  <note text="not a template"/>
  <template name="tmpl_set" uuid="SET" virtual_set="true">
    <decor file="stage.png" layer_name="Stage"/>
    <source template_tag="1" obj_pos="-1.0,0.0" ro_user_scale="0.6,0.6"/>
    <source template_tag="3" obj_pos="1.0,0.0" ro_user_scale="0.3,0.3"/>
    <source obj_pos="0.0,1.0"/>
    <decor file="desk.png" obj_pos="0.0,-1.5"/>
    <decor file="gone.png"/>
  </template>
</shot_templates>
)";

// The full-screen scene of the document.
class Scenes : public roSceneList {
public:
    int GetFullScreenSceneID() override { return 77; }
};

void RegisterNames() {
    zStringID* ids = zStringID::Default();
    for (const ro_event_key_name& key : kRoEventKeyNames)
        ids->Add(static_cast<int>(key.id), key.name, false);
    ids->Add(static_cast<int>(kSoPos), "obj_pos", false);
    ids->Add(static_cast<int>(kSoRot), "obj_rot", false);
    ids->Add(static_cast<int>(kSoScale), "obj_scale", false);
    bBeam::RegisterKeyNames();
}

std::string Text(const char* text) {
    return text ? text : "(null)";
}

// A resource folder with the template file (when given) and the decor
// pictures, removed with the rig.
class Folder {
public:
    explicit Folder(const char* templates) {
        char name[] = "/tmp/beam_templates_XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
        std::error_code error;
        std::filesystem::create_directories(path + "/VirtualSets", error);
        if (templates) write("shot_templates.xml", templates);
        write("VirtualSets/stage.png", "picture");
        write("VirtualSets/desk.png", "picture");
        resources.SetBasePaths(path.c_str(), nullptr);
    }
    ~Folder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    void write(const std::string& name, const char* text) {
        FILE* f = std::fopen((path + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        std::fputs(text, f);
        std::fclose(f);
    }
    std::string decor(const char* file) const { return path + "/VirtualSets/" + file; }

    std::string path;
    eResources resources;
};

struct Rig {
    explicit Rig(const char* file = kTemplates) : folder(file) {
        RegisterNames();
        for (const char* file : {"stage.png", "desk.png"})
            factory.mold->Set(folder.decor(file), SourceRecipe{{Video()}, 0});
        zList<zString> placeholders;
        for (const char* path : {"/res/A.png", "/res/B.png", "/res/C.png"}) {
            factory.mold->Set(path, SourceRecipe{{Video()}, 0});
            placeholders.Append(zString(path));
        }
        EXPECT_EQ(assets.SetUpChannelImages(placeholders), 0);
        templates.LoadTemplatesFromXML(&folder.resources);
    }

    int media(const char* url) {
        factory.mold->Set(url, SourceRecipe{{Video()}, 0});
        int id = 0;
        EXPECT_EQ(assets.AddAsset(Describe("file", url, url), &id, nullptr, false), 0) << url;
        return id;
    }
    // A shot with one layer per tag, each showing the asset given (0: an
    // empty channel A).
    bShot shot(std::vector<std::pair<int, int>> tagsAndAssets) {
        bShot s;
        EXPECT_EQ(show.CreateNewShot(s, false), 0);
        for (const auto& [tag, asset] : tagsAndAssets) {
            bShot::Layer layer;
            EXPECT_EQ(s.CreateLayer(layer), 0);
            layer.SetTemplateTag(tag);
            bShot::Channel a;
            EXPECT_EQ(layer.ChannelA(a, true), 0);
            if (asset) show.SetAssetToChannel(asset, a, 6);
        }
        return s;
    }
    int id(const char* uuid) { return templates.TemplateForUUID(uuid); }

    Folder folder;
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{1000000};
    Scenes scenes;
    bTheaterShow show{assets, &scenes, theater};
    bShotTemplateManager templates;
};

// What one layer of a shot looks like.
struct LayerView {
    int tag = 0, z = 0, scene = 0, asset = 0, decor = 0, channelID = 0;
    zFloatPoint pos, userScale, rot;
    bool respect = true;
};

LayerView Look(bShot& shot, int index) {
    LayerView v;
    bShot::Layer layer;
    EXPECT_EQ(shot.LayerByIndex(layer, index), 0) << index;
    v.tag = layer.TemplateTag();
    v.z = layer.ZOrder();
    v.scene = layer.SceneID();
    v.decor = layer.AsInt32(kRoIsVirtualSetDecor, 0);
    bShot::Channel a;
    if (layer.ChannelA(a, false) != 0) return v;
    v.asset = a.AssetID();
    v.channelID = a.ChannelID();
    roPositionSettings settings;
    EXPECT_EQ(a.AssignToPositionSettings(settings), 0);
    v.pos = settings.GetPosition();
    v.userScale = settings.GetUserScale();
    v.rot = settings.GetRotation();
    v.respect = settings.RespectAspectRatio();
    return v;
}

std::vector<int> Tags(bShot& shot) {
    std::vector<int> tags;
    for (int n = 0; n < shot.LayerCount(); ++n)
        tags.push_back(Look(shot, n).tag);
    return tags;
}

void ExpectPoint(const zFloatPoint& p, float x, float y) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
}

// ---------------------------------------------------------------------------
// Loading and questions

TEST(ShotTemplates, TemplatesAreReadInFileOrderWithLocalisedNames) {
    // The key names go first: the localisation tables name variables too.
    RegisterNames();
    patois_test::PatoisTexts texts(
        std::vector<std::pair<std::string, std::string>>{{"tmpl_two", "Two boxes"}});
    Rig r;
    ASSERT_EQ(r.templates.CountTemplates(), 3);
    const std::vector<std::string> uuids = {kFullScreen, "TWO-BOX", "SET"};
    const std::vector<std::string> names = {"tmpl_full", "Two boxes", "tmpl_set"};
    const std::vector<int> sources = {1, 2, 6};
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int id = r.templates.TemplateAt(i);
        ASSERT_NE(id, 0);
        for (int seen : ids)
            EXPECT_NE(seen, id);
        ids.push_back(id);
        zString name, uuid;
        ASSERT_TRUE(r.templates.TemplateName(i, name));
        ASSERT_TRUE(r.templates.TemplateUUID(i, uuid));
        EXPECT_EQ(Text(name.Str()), names[i]);
        EXPECT_EQ(Text(uuid.Str()), uuids[i]);
        EXPECT_EQ(r.templates.TemplateForUUID(uuids[i].c_str()), id);
        EXPECT_EQ(r.templates.TemplateSourceCount(id), sources[i]);
        EXPECT_EQ(r.templates.TemplateIsVirtualSet(id), i == 2);
        zRecord copy;
        ASSERT_EQ(r.templates.GetTemplate(id, copy), 0);
        EXPECT_EQ(copy.ChildCount(), sources[i]);
        EXPECT_EQ(Text(copy.AsCString(kRoName, nullptr)), names[i]);
    }
    // A copy is the caller's: changing it leaves the template alone.
    zRecord copy;
    ASSERT_EQ(r.templates.GetTemplate(ids[1], copy), 0);
    delete copy.RemoveChild(0);
    EXPECT_EQ(r.templates.TemplateSourceCount(ids[1]), 2);

    // Out of range, unknown and inexact answers.
    zString out("kept");
    for (int index : {-1, 3}) {
        EXPECT_EQ(r.templates.TemplateAt(index), 0);
        EXPECT_FALSE(r.templates.TemplateName(index, out));
        EXPECT_FALSE(r.templates.TemplateUUID(index, out));
    }
    EXPECT_EQ(Text(out.Str()), "kept");
    EXPECT_EQ(r.templates.TemplateForUUID("two-box"), 0);
    EXPECT_EQ(r.templates.TemplateForUUID(nullptr), 0);
    const int unknown = ids[0] + ids[1] + ids[2];
    EXPECT_EQ(r.templates.GetTemplate(unknown, copy), -1);
    EXPECT_EQ(r.templates.TemplateSourceCount(unknown), 0);
    EXPECT_FALSE(r.templates.TemplateIsVirtualSet(unknown));
}

TEST(ShotTemplates, AMissingOrDamagedFileLeavesNoTemplates) {
    const struct {
        const char* name;
        const char* file; // null: no file
    } cases[] = {
        {"no file", nullptr},
        {"damaged", "<shot_templates><template uuid='A'><source </template>"},
        {"empty", ""},
        {"without the full-screen template", "<t><template name='x' uuid='A'><s/></template></t>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.file);
        const bool one = c.file && std::string(c.file).find("<t>") == 0;
        EXPECT_EQ(r.templates.CountTemplates(), one ? 1 : 0);
        EXPECT_EQ(r.templates.TemplateAt(r.templates.CountTemplates()), 0);
        // The full-screen uuid is known whether or not the file has it.
        EXPECT_EQ(r.templates.TemplateForUUID(kFullScreen), 0);
        zString uuid;
        bShotTemplateManager::FullScreenTemplateUUID(uuid);
        EXPECT_EQ(Text(uuid.Str()), kFullScreen);

        // Applying what is not there changes nothing.
        bShot shot = r.shot({{1, 0}, {3, 0}});
        r.templates.ApplyTemplateTo(r.templates.TemplateForUUID("SET"), shot, r.show);
        EXPECT_EQ(Tags(shot), (std::vector<int>{1, 3}));
        EXPECT_EQ(shot.TemplateUUID(uuid), -1);
    }
    // Without resources nothing is read and nothing breaks.
    bShotTemplateManager none;
    none.LoadTemplatesFromXML(nullptr);
    EXPECT_EQ(none.CountTemplates(), 0);
}

// ---------------------------------------------------------------------------
// Applying templates

TEST(ShotTemplates, TaggedLayersKeepTheirAssetsAndMoveToTheTemplate) {
    Rig r;
    const int camera = r.media("/m/camera.mov");
    const int slides = r.media("/m/slides.mov");
    const int extra = r.media("/m/extra.mov");
    const int plain = r.media("/m/plain.mov");
    // Layer order: tag 2, a plain layer, tag 3, tag 1.
    bShot shot = r.shot({{2, slides}, {0, plain}, {3, extra}, {1, camera}});
    shot.SetFloat(kBeVirtualSetZoom, 2.5f);

    r.templates.ApplyTemplateTo(r.id("TWO-BOX"), shot, r.show);

    zString uuid;
    ASSERT_EQ(shot.TemplateUUID(uuid), 0);
    EXPECT_EQ(Text(uuid.Str()), "TWO-BOX");
    EXPECT_FLOAT_EQ(shot.AsFloat(kBeVirtualSetZoom, -1.0f), 0.0f);
    // The layer tagged 3 is gone; the plain layer stays as it was.
    ASSERT_EQ(Tags(shot), (std::vector<int>{2, 0, 1}));
    const LayerView right = Look(shot, 0), untouched = Look(shot, 1), left = Look(shot, 2);
    EXPECT_EQ(left.asset, camera);
    EXPECT_EQ(right.asset, slides);
    EXPECT_EQ(untouched.asset, plain);
    EXPECT_EQ(untouched.scene, 0);

    EXPECT_EQ(left.z, 1);
    EXPECT_EQ(right.z, 2);
    for (const LayerView* v : {&left, &right}) {
        EXPECT_EQ(v->scene, 77);
        EXPECT_EQ(v->channelID, 1);
        EXPECT_EQ(v->decor, 0);
    }
    ExpectPoint(left.pos, -1.5f, 0.5f);
    ExpectPoint(left.userScale, 0.5f, 0.5f);
    ExpectPoint(right.pos, 1.5f, -0.5f);
    ExpectPoint(right.rot, 0.0f, 15.0f);
    ExpectPoint(right.userScale, 0.4f, 0.4f);
    // A channel that shows an asset keeps its own aspect handling: the
    // source's flag is for empty channels.
    EXPECT_FALSE(left.respect);

    // The template's values are kept beside the channel's for the virtual-set zoom.
    bShot::Layer layer;
    bShot::Channel a;
    ASSERT_EQ(shot.LayerByIndex(layer, 2), 0);
    ASSERT_EQ(layer.ChannelA(a, false), 0);
    ExpectPoint(a.AsFloatPoint(kBeScaleFromVirtualSet, zFloatPoint(9, 9)), 0.5f, 0.5f);
    ExpectPoint(a.AsFloatPoint(kBePosFromVirtualSet, zFloatPoint(9, 9)), -1.5f, 0.5f);
}

TEST(ShotTemplates, NewLayersShowThePlaceholderOfTheirTag) {
    Rig r;
    bShot shot = r.shot({});
    r.templates.ApplyTemplateTo(r.id("TWO-BOX"), shot, r.show);
    ASSERT_EQ(Tags(shot), (std::vector<int>{1, 2}));
    const LayerView left = Look(shot, 0), right = Look(shot, 1);
    EXPECT_EQ(left.asset, r.assets.AssetIDForChannelImages(0));
    EXPECT_EQ(right.asset, r.assets.AssetIDForChannelImages(1));
    // The source's aspect flag goes onto an empty channel.
    EXPECT_TRUE(left.respect);
    EXPECT_FALSE(right.respect);
    ExpectPoint(left.pos, -1.5f, 0.5f);
}

TEST(ShotTemplates, AVirtualSetBringsItsDecorAndIsReplacedWhenAppliedAgain) {
    Rig r;
    const int camera = r.media("/m/camera.mov");
    bShot shot = r.shot({{1, camera}});
    const int set = r.id("SET");
    r.templates.ApplyTemplateTo(set, shot, r.show);

    // The camera's layer first, then new layers in source order: decor,
    // tag 3, untagged, decor, decor.
    ASSERT_EQ(Tags(shot), (std::vector<int>{1, 0, 3, 0, 0, 0}));
    const int stage = r.assets.FindPrivateAssetForUniqueID("stage.png");
    const int desk = r.assets.FindPrivateAssetForUniqueID("desk.png");
    ASSERT_NE(stage, 0);
    ASSERT_NE(desk, 0);
    EXPECT_EQ(r.assets.FindAssetForUniqueID("stage.png"), 0); // private, not public
    zRecord record;
    ASSERT_EQ(r.assets.GetAssetInformation(stage, record), 0);
    EXPECT_EQ(Text(bAssetAccessorRO(&record).Name()), "Stage");
    EXPECT_EQ(Text(bAssetAccessorRO(&record).URL()), r.folder.decor("stage.png"));
    ASSERT_EQ(r.assets.GetAssetInformation(desk, record), 0);
    EXPECT_EQ(Text(bAssetAccessorRO(&record).Name()), "desk.png");

    const struct {
        int index, z, asset, decor;
    } expected[] = {
        {0, 2, camera, 0},                              // tag 1
        {1, 1, stage, 1},                               // decor
        {2, 3, r.assets.AssetIDForChannelImages(2), 0}, // tag 3: placeholder C
        {3, 4, r.assets.AssetIDForChannelImages(0), 0}, // untagged: placeholder A
        {4, 5, desk, 1},                                // decor
        {5, 6, 0, 1},                                   // decor not shipped
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        const LayerView v = Look(shot, e.index);
        EXPECT_EQ(v.z, e.z);
        EXPECT_EQ(v.asset, e.asset);
        EXPECT_EQ(v.decor, e.decor);
        EXPECT_EQ(v.scene, 77);
    }
    ExpectPoint(Look(shot, 4).pos, 0.0f, -1.5f);

    // Again: the tagged layers are found, the decor is made anew, the
    // untagged layer of the first time stays as a plain layer and the
    // untagged source gets a new one.
    int firstUntagged = 0;
    {
        bShot::Layer layer;
        ASSERT_EQ(shot.LayerByIndex(layer, 3), 0);
        firstUntagged = layer.EventID();
    }
    r.templates.ApplyTemplateTo(set, shot, r.show);
    ASSERT_EQ(Tags(shot), (std::vector<int>{1, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Look(shot, 0).asset, camera);
    bShot::Layer kept;
    ASSERT_EQ(shot.LayerByIndex(kept, 2), 0);
    EXPECT_EQ(kept.EventID(), firstUntagged);
    EXPECT_EQ(Look(shot, 2).decor, 0);
    // New decor layers, showing the decor assets found again, not added twice.
    std::vector<int> decorAssets;
    for (int n = 0; n < shot.LayerCount(); ++n)
        if (Look(shot, n).decor) decorAssets.push_back(Look(shot, n).asset);
    EXPECT_EQ(decorAssets, (std::vector<int>{stage, desk, 0}));

    // A plain template afterwards deletes the decor and keeps tag 1.
    r.templates.ApplyTemplateTo(r.id("TWO-BOX"), shot, r.show);
    EXPECT_EQ(Tags(shot), (std::vector<int>{1, 0, 0, 2}));
    for (int n = 0; n < shot.LayerCount(); ++n)
        EXPECT_EQ(Look(shot, n).decor, 0) << n;
}

TEST(ShotTemplates, DecorIsReconnectedAfterADocumentWasOpened) {
    Rig r;
    bShot templated = r.shot({});
    r.templates.ApplyTemplateTo(r.id("SET"), templated, r.show);
    const int stage = r.assets.FindPrivateAssetForUniqueID("stage.png");
    ASSERT_NE(stage, 0);

    // As a document reads it: decor layers keep the unique ids of their
    // pictures, which are not assets of the new document yet.
    std::vector<int> decorLayers;
    for (int n = 0; n < templated.LayerCount(); ++n) {
        bShot::Layer layer;
        bShot::Channel a;
        ASSERT_EQ(templated.LayerByIndex(layer, n), 0);
        if (!layer.AsInt32(kRoIsVirtualSetDecor, 0)) continue;
        ASSERT_EQ(layer.ChannelA(a, false), 0);
        decorLayers.push_back(n);
        const std::vector<const char*> ids = {"stage.png", "desk.png", "gone.png"};
        a.SetUniqueID(ids[decorLayers.size() - 1]);
        a.RemoveSourceID();
    }
    ASSERT_EQ(decorLayers.size(), 3u);
    ASSERT_EQ(r.assets.RemoveAsset(stage), 0);
    ASSERT_EQ(r.assets.RemoveAsset(r.assets.FindPrivateAssetForUniqueID("desk.png")), 0);
    // A shot without a template and one of a template nobody has.
    bShot plain = r.shot({{1, 0}});
    bShot foreign = r.shot({{1, 0}});
    foreign.SetTemplateUUID("NOT-SHIPPED");

    EXPECT_EQ(r.templates.ResolveAllVirtualSetDecorInShow(r.show), 0);
    const int newStage = r.assets.FindPrivateAssetForUniqueID("stage.png");
    const int newDesk = r.assets.FindPrivateAssetForUniqueID("desk.png");
    ASSERT_NE(newStage, 0);
    ASSERT_NE(newDesk, 0);
    EXPECT_EQ(Look(templated, decorLayers[0]).asset, newStage);
    EXPECT_EQ(Look(templated, decorLayers[1]).asset, newDesk);
    EXPECT_EQ(Look(templated, decorLayers[2]).asset, 0);
    EXPECT_EQ(Look(plain, 0).asset, 0);
    EXPECT_EQ(r.templates.load_virtual_set_decor_for_uuid(r.assets, "NOT-SHIPPED"), -1);
    EXPECT_EQ(r.templates.load_virtual_set_decor_for_uuid(r.assets, "SET"), 0);
}

TEST(ShotTemplates, ALayoutIsFittedToTheSizeOfTheMediaItShows) {
    Rig r;
    RendererRecipe square = Video();
    square.squareWidth = 1000;
    square.squareHeight = 1000;
    r.factory.mold->Set("/m/square.mov", SourceRecipe{{square}, 0});
    int asset = 0;
    ASSERT_EQ(r.assets.AddAsset(Describe("file", "/m/square.mov", "Square"), &asset, nullptr, false), 0);
    bShot shot = r.shot({{1, asset}});
    bShot::Layer layer;
    bShot::Channel a;
    roPositionSettings settings;
    ASSERT_EQ(shot.LayerByIndex(layer, 0), 0);
    ASSERT_EQ(layer.ChannelA(a, false), 0);
    ASSERT_EQ(a.AssignToPositionSettings(settings), 0);
    settings.SetRespectAspectRatio(true);

    r.templates.ApplyTemplateTo(r.id("TWO-BOX"), shot, r.show);
    // A square picture in a 3:2 frame keeps its shape: the box's user scale
    // of 0.5 becomes two thirds of that across.
    ASSERT_EQ(a.AssignToPositionSettings(settings), 0);
    const zFloatPoint scale = settings.GetScale();
    EXPECT_NEAR(scale.x, 0.5f / 1.5f, 1e-5);
    EXPECT_NEAR(scale.y, 0.5f, 1e-5);
    ExpectPoint(settings.GetUserScale(), 0.5f, 0.5f);
}

// ---------------------------------------------------------------------------
// Resetting positions

TEST(ShotTemplates, ResettingALayerPutsItWhereItsTemplateOrItsKindSays) {
    Rig r;
    const int camera = r.media("/m/camera.mov");
    const int title = [&] {
        r.factory.mold->Set("title.xml", SourceRecipe{{Video()}, 0});
        int id = 0;
        EXPECT_EQ(r.assets.AddAsset(Describe("veil", "title.xml", "Lower third"), &id, nullptr, false), 0);
        return id;
    }();
    bShot shot = r.shot({{1, camera}, {2, 0}, {0, camera}});
    r.templates.ApplyTemplateTo(r.id("TWO-BOX"), shot, r.show);
    ASSERT_EQ(Tags(shot), (std::vector<int>{1, 2, 0}));

    // The operator moves every layer away.
    auto move_away = [&](int index) {
        bShot::Layer layer;
        bShot::Channel a;
        ASSERT_EQ(shot.LayerByIndex(layer, index), 0);
        ASSERT_EQ(layer.ChannelA(a, false), 0);
        roPositionSettings settings;
        ASSERT_EQ(a.AssignToPositionSettings(settings), 0);
        settings.SetPosition(zFloatPoint(3, 3));
        settings.SetUserScale(zFloatPoint(2, 2));
        settings.SetRotation(zFloatPoint(45, 45));
    };
    auto reset = [&](int index) {
        bShot::Layer layer;
        ASSERT_EQ(shot.LayerByIndex(layer, index), 0);
        EXPECT_EQ(bShotUtils::ResetPosition(r.show, r.templates, shot, layer), 0);
    };
    for (int n = 0; n < 3; ++n) {
        move_away(n);
        reset(n);
    }
    // Tagged layers go back to their template's sources.
    ExpectPoint(Look(shot, 0).pos, -1.5f, 0.5f);
    ExpectPoint(Look(shot, 0).userScale, 0.5f, 0.5f);
    ExpectPoint(Look(shot, 0).rot, 0.0f, 0.0f);
    ExpectPoint(Look(shot, 1).pos, 1.5f, -0.5f);
    ExpectPoint(Look(shot, 1).rot, 0.0f, 15.0f);
    // An untagged layer is centred at its own size.
    ExpectPoint(Look(shot, 2).pos, 0.0f, 0.0f);
    ExpectPoint(Look(shot, 2).userScale, 1.0f, 1.0f);
    ExpectPoint(Look(shot, 2).rot, 0.0f, 0.0f);
    // The template's scene, order and assets stay.
    EXPECT_EQ(Look(shot, 0).asset, camera);
    EXPECT_EQ(Look(shot, 0).z, 1);

    // A tag the template lacks, and a shot whose template is unknown, leave
    // the layer where it is.
    bShot::Layer layer;
    ASSERT_EQ(shot.LayerByIndex(layer, 0), 0);
    move_away(0);
    r.templates.ApplyTemplateToLayerForTag(r.id("TWO-BOX"), 9, layer, r.show);
    r.templates.ApplyTemplateToLayerForTag(0, 1, layer, r.show);
    ExpectPoint(Look(shot, 0).pos, 3.0f, 3.0f);
    shot.SetTemplateUUID("NOT-SHIPPED");
    reset(0);
    ExpectPoint(Look(shot, 0).pos, 3.0f, 3.0f);

    // A title is anchored where its position string says, even on a tagged
    // layer of a templated shot.
    shot.SetTemplateUUID("TWO-BOX");
    bShot::Channel a;
    ASSERT_EQ(shot.LayerByIndex(layer, 1), 0);
    ASSERT_EQ(layer.ChannelA(a, false), 0);
    r.show.SetAssetToChannel(title, a, 6);
    zRecord veil("veil_graphic");
    veil.SetCString(clKeys::kDefaultPosition, "tl");
    veil.SetInt32(clKeys::kWidth, 100);
    veil.SetInt32(clKeys::kHeight, 200);
    ASSERT_EQ(a.SetVeilRecord(veil), 0);
    move_away(1);
    reset(1);
    const LayerView titled = Look(shot, 1);
    ExpectPoint(titled.userScale, 1.0f, 1.0f);
    ExpectPoint(titled.rot, 0.0f, 0.0f);
    EXPECT_TRUE(titled.respect);
    // Anchored to the left edge: a third of the frame wide at this aspect
    // ratio, so its centre is 2.4 units left of the frame's; as tall as the
    // frame, so the top anchor leaves it centred.
    ExpectPoint(titled.pos, -2.4f, 0.0f);
}

// ---------------------------------------------------------------------------
// Preview shots

TEST(ShotTemplates, PreviewShotsArePrivateAndFollowTheKindsAskedFor) {
    const struct {
        const char* name;
        int kinds;
        std::vector<const char*> uuids;
    } cases[] = {
        {"others", bShotTemplateManager::kWantOthers, {kFullScreen, "TWO-BOX"}},
        {"virtual sets", bShotTemplateManager::kWantVirtualSets, {"SET"}},
        {"both",
         bShotTemplateManager::kWantOthers | bShotTemplateManager::kWantVirtualSets,
         {kFullScreen, "TWO-BOX", "SET"}},
        {"none", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int publicAssets = r.assets.CountAssets(0);
        zList<int> shots, ids;
        ASSERT_EQ(r.templates.GeneratePrivateShotsAndIconsForTemplates(c.kinds, r.show, nullptr, shots, ids),
                  0);
        ASSERT_EQ(shots.Count(), c.uuids.size());
        ASSERT_EQ(ids.Count(), c.uuids.size());
        EXPECT_EQ(r.assets.CountAssets(0), publicAssets);
        size_t n = 0;
        auto id = ids.begin();
        for (int shotAsset : shots) {
            const int templateID = *id;
            ++id;
            EXPECT_EQ(templateID, r.id(c.uuids[n++]));
            bShot shot;
            ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show, shotAsset, shot), 0);
            EXPECT_EQ(shot.LayerCount(), r.templates.TemplateSourceCount(templateID));
            zString uuid;
            ASSERT_EQ(shot.TemplateUUID(uuid), 0);
            EXPECT_EQ(r.templates.TemplateForUUID(uuid.Str()), templateID);
            zRecord record;
            ASSERT_EQ(r.assets.GetAssetInformation(shotAsset, record), 0);
            EXPECT_EQ(Text(bAssetAccessorRO(&record).Name()).substr(0, 5), "tmpl_");
        }
        const int shotsBefore = r.show.ShotCount();
        r.templates.CleanUpPrivateShotsAndIconsForTemplates(r.show, shots);
        EXPECT_EQ(r.show.ShotCount(), shotsBefore - static_cast<int>(shots.Count()));
        for (int shotAsset : shots) {
            zRecord record;
            EXPECT_NE(r.assets.GetAssetInformation(shotAsset, record), 0);
        }
    }
}

// ---------------------------------------------------------------------------
// The templates the application ships

// The application's resource folder of the source tree the test program was built from
// (this folder's test data lies in it at beam/test/data), wherever the build folder is.
std::string ShippedResources() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path candidate = fs::path(HALVANE_TEST_DATA).parent_path().parent_path().parent_path() /
                               "gomber/applications/halvane/Resources";
    return fs::exists(candidate / "shot_templates.xml", error) ? candidate.string() : std::string();
}

TEST(ShotTemplates, TheShippedTemplatesAreUsableAndKeepSourcesOnTheirTags) {
    const std::string folder = ShippedResources();
    ASSERT_FALSE(folder.empty()) << "the source tree's resources are missing";
    Rig r;
    eResources shipped;
    shipped.SetBasePaths(folder.c_str(), nullptr);
    bShotTemplateManager templates;
    templates.LoadTemplatesFromXML(&shipped);
    ASSERT_GT(templates.CountTemplates(), 1);

    // The full-screen layout is there, as shots made from one asset say.
    const int fullScreen = templates.TemplateForUUID(kFullScreen);
    ASSERT_NE(fullScreen, 0);
    ASSERT_EQ(templates.TemplateSourceCount(fullScreen), 1);

    const int camera = r.media("/m/camera.mov");
    const int slides = r.media("/m/slides.mov");
    std::set<std::string> uuids;
    for (int i = 0; i < templates.CountTemplates(); ++i) {
        zString uuid, name;
        ASSERT_TRUE(templates.TemplateUUID(i, uuid)) << i;
        ASSERT_TRUE(templates.TemplateName(i, name)) << i;
        SCOPED_TRACE(Text(name.Str()));
        EXPECT_TRUE(uuids.insert(uuid.Str()).second) << "uuid used twice";
        const int id = templates.TemplateAt(i);
        zRecord record;
        ASSERT_EQ(templates.GetTemplate(id, record), 0);
        // Every source of a layout has a tag of its own, from 1 up, so that
        // re-templating a shot keeps each source on its layer; a virtual set's
        // decor has none, and its picture is shipped.
        std::set<int> tags;
        int decor = 0;
        for (const zRecord* source : record.ChildList()) {
            const int tag = source->AsInt32(kRoTemplateTag, 0);
            if (source->ExistsName("file")) {
                ++decor;
                EXPECT_TRUE(templates.TemplateIsVirtualSet(id)) << "decor in a plain layout";
                EXPECT_EQ(tag, 0);
                // The media reader of the rig opens the picture where the resources find it.
                const std::string file = source->AsCString("file", "");
                r.factory.mold->Set(folder + "/VirtualSets/" + file, SourceRecipe{{Video()}, 0});
                EXPECT_NE(templates.load_set_decor(r.assets, *source), 0) << file << " is not shipped";
                continue;
            }
            EXPECT_GE(tag, 1);
            EXPECT_TRUE(tags.insert(tag).second) << "tag " << tag << " used twice";
            const zFloatPoint pos = source->AsFloatPoint(kSoPos, zFloatPoint(99, 99));
            EXPECT_LE(std::abs(pos.x), roPositionSettings::kFrameWidth / 2);
            EXPECT_LE(std::abs(pos.y), roPositionSettings::kFrameHeight / 2);
        }
        if (templates.TemplateIsVirtualSet(id)) EXPECT_GT(decor, 0) << "a virtual set without decor";
        // The camera and the slides stay on tags 1 and 2 from one layout to the next.
        bShot shot = r.shot({{1, camera}, {2, slides}});
        templates.ApplyTemplateTo(id, shot, r.show);
        // A layout without tag 2 lets the slides' layer go.
        EXPECT_EQ(shot.LayerCount(), templates.TemplateSourceCount(id));
        bShot::Layer layer;
        bShot::Channel a;
        ASSERT_EQ(shot.LayerByTemplateTag(layer, 1), 0);
        ASSERT_EQ(layer.ChannelA(a, false), 0);
        EXPECT_EQ(a.AssetID(), camera);
        if (tags.count(2)) {
            ASSERT_EQ(shot.LayerByTemplateTag(layer, 2), 0);
            ASSERT_EQ(layer.ChannelA(a, false), 0);
            EXPECT_EQ(a.AssetID(), slides);
        } else {
            EXPECT_NE(shot.LayerByTemplateTag(layer, 2), 0);
        }
    }
}

} // namespace shot_templates_test
