#include "bShotTemplateManager.h"

#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bIcon.h"
#include "bIconManager.h"
#include "bMediaIcons.h"
#include "bSceneList.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "ePatois.h"
#include "eResources.h"
#include "moMediaRecord.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roTheater.h"
#include "soObjectSettings.h"
#include "zFSPath.h"
#include "zIDGenerator.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr const char* kTemplatesFile = "shot_templates.xml";
constexpr const char* kDecorFolder = "VirtualSets";
constexpr const char* kFullScreenUUID = "91550E48-A580-46FB-B949-CBF8494344FA";

// Attributes of templates and their sources that have no registered key.
constexpr const char* kUUIDAttribute = "uuid";
constexpr const char* kVirtualSetAttribute = "virtual_set";
constexpr const char* kFileAttribute = "file";
constexpr const char* kLayerNameAttribute = "layer_name";

// Kind mask of the show's asset-to-channel operation: sound and pictures.
constexpr int kSoundAndPictures = 6;

bool has_text(const char* text) {
    return text && *text;
}

bool tag_is(const zRecord& record, const char* tag) {
    const char* own = record.AsCString(zXML::kTagID, nullptr);
    return own && std::strcmp(own, tag) == 0;
}

// The theater's write lock, taken through a view of one of its events.
class timeline_write_lock {
public:
    explicit timeline_write_lock(roEventAccessor& view) : fTheater(view.Theater()) {
        if (fTheater) fTheater->LockWrite();
    }
    ~timeline_write_lock() {
        if (fTheater) fTheater->UnlockWrite();
    }
    timeline_write_lock(const timeline_write_lock&) = delete;
    timeline_write_lock& operator=(const timeline_write_lock&) = delete;

private:
    roTheater* fTheater;
};

class show_write_lock {
public:
    explicit show_write_lock(bTheaterShow& show) : fShow(show) { fShow.LockWrite(); }
    ~show_write_lock() { fShow.UnlockWrite(); }
    show_write_lock(const show_write_lock&) = delete;
    show_write_lock& operator=(const show_write_lock&) = delete;

private:
    bTheaterShow& fShow;
};

// Copies the source's scale, user scale, position and rotation into the
// settings; what the source leaves out gets the settings' default.
void copy_position(const zRecord& source, roPositionSettings& settings) {
    zRecord empty;
    roPositionSettings defaults(empty, nullptr);
    settings.SetScale(source.AsFloatPoint(kSoScale, defaults.GetScale()));
    settings.SetUserScale(source.AsFloatPoint(kRoUserScale, defaults.GetUserScale()));
    settings.SetPosition(source.AsFloatPoint(kSoPos, defaults.GetPosition()));
    settings.SetRotation(source.AsFloatPoint(kSoRot, defaults.GetRotation()));
}

int source_tag(const zRecord& source) {
    return source.AsInt32(kRoTemplateTag, 0);
}

// An asset with the unique id, public or private; 0 when none.
int find_any_asset(bAssetManager& assets, const char* uniqueID) {
    if (!has_text(uniqueID)) return 0;
    const int id = assets.FindAssetForUniqueID(uniqueID);
    return id != 0 ? id : assets.FindPrivateAssetForUniqueID(uniqueID);
}

} // namespace

struct bShotTemplateManager::_templates {
    std::unique_ptr<zRecord> root;
    std::vector<zRecord*> list; // file order
    std::map<int, zRecord*> byID;
    std::map<const zRecord*, int> idOf;
};

bShotTemplateManager::bShotTemplateManager() : fTemplates(new _templates) {}

bShotTemplateManager::~bShotTemplateManager() = default;

// ---------------------------------------------------------------------------
// Loading and questions

void bShotTemplateManager::LoadTemplatesFromXML(eResources* resources) {
    fResources = resources;
    if (!resources) return;
    zString path;
    if (resources->GetResourcePath(kTemplatesFile, path) != 0) return;
    // The lists point into the root: they go before it is replaced.
    fTemplates->list.clear();
    fTemplates->byID.clear();
    fTemplates->idOf.clear();
    fTemplates->root.reset(new zRecord);
    if (zXML::ParseFile(zXML::kAttributes, fTemplates->root.get(), path.Str()) != 0) {
        // What a failed parse left behind is no template list.
        fTemplates->root.reset(new zRecord);
        return;
    }
    for (zRecord* element : fTemplates->root->ChildList()) {
        if (!tag_is(*element, "template")) continue;
        const int id = static_cast<int>(zIDGenerator::Generate('t'));
        if (const char* key = element->AsCString(kRoName, nullptr)) {
            const zString localised(ePatois::Lookup(key));
            element->SetCString(kRoName, localised.Str());
        }
        fTemplates->list.push_back(element);
        fTemplates->byID[id] = element;
        fTemplates->idOf[element] = id;
    }
}

const zRecord* bShotTemplateManager::template_for_id(int id) const {
    const auto found = fTemplates->byID.find(id);
    return found != fTemplates->byID.end() ? found->second : nullptr;
}

const zRecord* bShotTemplateManager::template_at(int index) const {
    if (index < 0 || index >= CountTemplates()) return nullptr;
    return fTemplates->list[static_cast<size_t>(index)];
}

int bShotTemplateManager::CountTemplates() const {
    return static_cast<int>(fTemplates->list.size());
}

int bShotTemplateManager::TemplateAt(int index) const {
    const zRecord* found = template_at(index);
    return found ? fTemplates->idOf.at(found) : 0;
}

bool bShotTemplateManager::TemplateName(int index, zString& out) const {
    const zRecord* found = template_at(index);
    const char* name = found ? found->AsCString(kRoName, nullptr) : nullptr;
    if (!name) return false;
    out = name;
    return true;
}

bool bShotTemplateManager::TemplateUUID(int index, zString& out) const {
    const zRecord* found = template_at(index);
    const char* uuid = found ? found->AsCString(kUUIDAttribute, nullptr) : nullptr;
    if (!uuid) return false;
    out = uuid;
    return true;
}

int bShotTemplateManager::TemplateForUUID(const char* uuid) const {
    if (!uuid) return 0;
    for (const zRecord* entry : fTemplates->list) {
        const char* own = entry->AsCString(kUUIDAttribute, nullptr);
        if (own && std::strcmp(own, uuid) == 0) return fTemplates->idOf.at(entry);
    }
    return 0;
}

void bShotTemplateManager::FullScreenTemplateUUID(zString& out) {
    out = kFullScreenUUID;
}

const char* bShotTemplateManager::FullScreenTemplateUUID() {
    return kFullScreenUUID;
}

int bShotTemplateManager::GetTemplate(int id, zRecord& out) const {
    const zRecord* found = template_for_id(id);
    if (!found) return -1;
    out.Copy(*found, true, false);
    return 0;
}

int bShotTemplateManager::TemplateSourceCount(int id) const {
    const zRecord* found = template_for_id(id);
    return found ? found->ChildCount() : 0;
}

bool bShotTemplateManager::TemplateIsVirtualSet(int id) const {
    const zRecord* found = template_for_id(id);
    return found && found->AsBool(kVirtualSetAttribute, false);
}

// ---------------------------------------------------------------------------
// Applying templates

void bShotTemplateManager::ApplyTemplateTo(int id, bShot& shot, bTheaterShow& show) {
    if (const zRecord* found = template_for_id(id)) apply_template(*found, shot, show, 0);
}

void bShotTemplateManager::apply_template(const zRecord& templateRecord, bShot& shot, bTheaterShow& show,
                                          int) {
    timeline_write_lock lock(shot);
    roTheater* theater = shot.Theater();
    zUndo* undo = shot.Undo();
    if (const char* uuid = templateRecord.AsCString(kUUIDAttribute, nullptr)) shot.SetTemplateUUID(uuid);

    // The shot's layers as they were, by event id.
    std::vector<int> tagged, decor;
    {
        bShot::Layer layer;
        for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
            if (layer.TemplateTag() >= 1)
                tagged.push_back(layer.EventID());
            else if (layer.AsInt32(kRoIsVirtualSetDecor, 0) != 0)
                decor.push_back(layer.EventID());
        }
    }
    auto take_tagged = [&](int tag) {
        for (auto it = tagged.begin(); it != tagged.end(); ++it) {
            bShot::Layer candidate(*it, theater, roEventAccessor::kLockPerCall, undo);
            if (candidate.TemplateTag() != tag) continue;
            const int id = *it;
            tagged.erase(it);
            return id;
        }
        return 0;
    };

    // Each source first picks its layer: the first old layer left with its
    // tag, else a new one.
    const zList<zRecord*>& sources = templateRecord.ChildList();
    std::vector<int> layers;
    for (const zRecord* source : sources) {
        const int tag = source_tag(*source);
        int id = tag > 0 ? take_tagged(tag) : 0;
        if (id == 0) {
            bShot::Layer made;
            if (shot.CreateLayer(made) == 0) id = made.EventID();
        }
        layers.push_back(id);
    }

    bAssetManager& assets = show.AssetManager();
    roSceneList* scenes = show.SceneList();
    const int fullScreenScene = scenes ? scenes->GetFullScreenSceneID() : 0;
    const float aspect = show.OutputAspectRatio();
    int z = 1;
    size_t n = 0;
    for (const zRecord* source : sources) {
        const int layerID = layers[n++];
        const int order = z++;
        if (layerID == 0) continue;
        bShot::Layer layer(layerID, theater, roEventAccessor::kLockPerCall, undo);
        bShot::Channel channel;
        if (layer.ChannelA(channel, true) != 0) continue;
        roPositionSettings settings;
        if (channel.AssignToPositionSettings(settings) != 0) continue;
        copy_position(*source, settings);
        channel.SetFloatPoint(kBeScaleFromVirtualSet, settings.GetUserScale());
        channel.SetFloatPoint(kBePosFromVirtualSet, settings.GetPosition());

        const int tag = source_tag(*source);
        layer.SetSceneID(fullScreenScene);
        layer.SetZOrder(order, true);
        channel.SetChannelID(1, true);
        if (tag >= 0) layer.SetTemplateTag(tag);

        if (has_text(source->AsCString(kFileAttribute, nullptr))) {
            const int decorAsset = load_set_decor(assets, *source);
            if (decorAsset != 0) show.SetAssetToChannel(decorAsset, channel, kSoundAndPictures);
            // Marked also without its picture: the next template replaces it.
            layer.SetInt32(kRoIsVirtualSetDecor, 1);
        } else if (channel.AssetID() == 0) {
            const int placeholder = assets.AssetIDForChannelImages(tag > 0 ? tag - 1 : 0);
            if (placeholder != 0) show.SetAssetToChannel(placeholder, channel, kSoundAndPictures);
            if (source->ExistsID(kRoRespectAspectRatio))
                settings.SetRespectAspectRatio(source->AsBool(kRoRespectAspectRatio, false));
        }

        int width = 0, height = 0;
        if (bShotUtils::GetChannelMediaSize(show, channel, &width, &height))
            settings.RecalculateActualFromUser(width, height, aspect, nullptr);
    }

    for (const std::vector<int>* leftover : {&tagged, &decor})
        for (int id : *leftover) {
            bShot::Layer layer(id, theater, roEventAccessor::kLockPerCall, undo);
            shot.DeleteLayer(layer);
        }
    shot.SetFloat(kBeVirtualSetZoom, 0.0f);
}

void bShotTemplateManager::ApplyTemplateToLayerForTag(int id, int tag, bShot::Layer& layer,
                                                      bTheaterShow& show) {
    const zRecord* found = template_for_id(id);
    if (!found) return;
    timeline_write_lock lock(layer);
    const zRecord* source = nullptr;
    for (const zRecord* candidate : found->ChildList())
        if (candidate->AsInt32(kRoTemplateTag, 0) == tag) {
            source = candidate;
            break;
        }
    if (!source) return;
    bShot::Channel channel;
    if (layer.ChannelA(channel, true) != 0) return;
    roPositionSettings settings;
    if (channel.AssignToPositionSettings(settings) != 0) return;
    copy_position(*source, settings);
    if (source->ExistsID(kRoRespectAspectRatio))
        settings.SetRespectAspectRatio(source->AsBool(kRoRespectAspectRatio, false));

    int width = 0, height = 0;
    if (!bShotUtils::GetChannelMediaSize(show, channel, &width, &height)) return;
    moMediaRecord format;
    bShot::RenderInfo info;
    if (channel.VideoInfo(info, 0) != 0 || show.OutputFormatFor(info, format) != 0) {
        format.SetInt32(kMoWidth, 0);
        format.SetInt32(kMoHeight, 0);
    }
    int outputWidth = format.Width();
    int outputHeight = format.Height();
    float aspect = show.OutputAspectRatio();
    format.AlignChannelAndCanvasCoordinates(outputWidth, outputHeight, width, height, aspect);
    settings.RecalculateActualFromUser(width, height, aspect, nullptr);
}

// ---------------------------------------------------------------------------
// Virtual-set decor

int bShotTemplateManager::load_set_decor(bAssetManager& assets, const zRecord& source) {
    const char* file = source.AsCString(kFileAttribute, nullptr);
    if (!has_text(file)) return 0;
    if (const int existing = find_any_asset(assets, file)) return existing;
    if (!fResources) return 0;
    zString relative(kDecorFolder);
    relative += zFSPath::fDirString;
    relative += file;
    zString path;
    if (fResources->GetResourcePath(relative.Str(), path) != 0) return 0;
    const char* name = source.AsCString(kLayerNameAttribute, file);
    int id = 0;
    if (bAssetUtils::AddPrivateFileAsset(&assets, path.Str(), has_text(name) ? name : file, file, &id, 0) !=
        0)
        return 0;
    return id;
}

int bShotTemplateManager::load_virtual_set_decor_for_uuid(bAssetManager& assets, const char* uuid) {
    const zRecord* found = template_for_id(TemplateForUUID(uuid));
    if (!found) return -1;
    for (const zRecord* source : found->ChildList())
        if (has_text(source->AsCString(kFileAttribute, nullptr))) load_set_decor(assets, *source);
    return 0;
}

int bShotTemplateManager::ResolveAllVirtualSetDecorInShow(bTheaterShow& show) {
    bAssetManager& assets = show.AssetManager();
    show_write_lock lock(show);
    const int count = show.ShotCount();
    for (int n = 0; n < count; ++n) {
        bShot shot;
        if (show.ShotAt(n, shot) != 0) continue;
        zString uuid;
        if (shot.TemplateUUID(uuid) != 0) continue;
        load_virtual_set_decor_for_uuid(assets, uuid.Str());
        bShot::Layer layer;
        for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
            if (layer.AsInt32(kRoIsVirtualSetDecor, 0) == 0) continue;
            bShot::Channel channel;
            if (layer.ChannelA(channel, false) != 0) continue;
            const int decor = find_any_asset(assets, channel.UniqueID());
            if (decor != 0) show.SetAssetToChannel(decor, channel, kSoundAndPictures);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Preview shots of the templates

int bShotTemplateManager::GeneratePrivateShotsAndIconsForTemplates(int kinds, bTheaterShow& iconShow,
                                                                   bSceneList* scenes, zList<int>& shotAssets,
                                                                   zList<int>& templateIDs, bIconManager* icons) {
    bAssetManager& assets = iconShow.AssetManager();
    for (zRecord* entry : fTemplates->list) {
        const bool virtualSet = entry->AsBool(kVirtualSetAttribute, false);
        if (!(kinds & (virtualSet ? kWantVirtualSets : kWantOthers))) continue;
        if (scenes) scenes->GetOrCreateSceneIDForObjectCount(entry->ChildCount());
        int shotID = 0, shotAsset = 0;
        bShotUtils::CreateBlankShot(assets, iconShow, &shotID, &shotAsset, 0, nullptr, false, true);
        bShot shot;
        if (shotID == 0 || shotAsset == 0 || iconShow.GetShotForID(shotID, shot) != 0) continue;
        const char* name = entry->AsCString(kRoName, nullptr);
        assets.SetAssetPrettyName(shotAsset, name ? name : "Template");
        apply_template(*entry, shot, iconShow, 0);
        shotAssets.Append(shotAsset);
        templateIDs.Append(fTemplates->idOf.at(entry));
    }
    if (icons)
        for (int shotAsset : shotAssets) {
            bIcon* icon = nullptr;
            be_returned_icon kind = kBeReturnedNotBuilt;
            icons->GetIconFor(shotAsset, &icon, &kind, kBeIconBuild, false);
            if (icon) icon->Release();
        }
    return 0;
}

int bShotTemplateManager::GeneratePrivateShotsAndIconsForTemplates(int kinds, bMediaIcons& icons,
                                                                   bSceneList* scenes, zList<int>& shotAssets,
                                                                   zList<int>& templateIDs) {
    bTheaterShow* show = icons.ShotShow();
    if (!show) return -1;
    const int status = GeneratePrivateShotsAndIconsForTemplates(kinds, *show, scenes, shotAssets, templateIDs);
    for (int shotAsset : shotAssets) {
        bIcon* icon = nullptr;
        icons.GetIconFor(shotAsset, &icon, false);
        if (icon) icon->Release();
    }
    return status;
}

void bShotTemplateManager::CleanUpPrivateShotsAndIconsForTemplates(bMediaIcons& icons,
                                                                   const zList<int>& shotAssets) {
    if (icons.ShotShow()) CleanUpPrivateShotsAndIconsForTemplates(*icons.ShotShow(), shotAssets);
}

void bShotTemplateManager::CleanUpPrivateShotsAndIconsForTemplates(bTheaterShow& iconShow,
                                                                   const zList<int>& shotAssets) {
    for (int shotAsset : shotAssets)
        bShotUtils::DeleteShot(iconShow.AssetManager(), iconShow, shotAsset);
}
