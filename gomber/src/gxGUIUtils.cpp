#include "gxGUIUtils.h"

#include "bAssetManager.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePopup_XI.h"
#include "eResources.h"
#include "gxDocument.h"
#include "gxSourcesIterator.h"
#include "gxSourcesManager.h"
#include "roRendererFactory2.h"
#include "roSourcesPluginMethods.h"
#include "zDirectory.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kUniqueID = z4CC("runi");

bool empty(const char* text) {
    return !text || !*text;
}

// The command format filled with the number; formats take it as a long.
std::string format_number(const char* format, long value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value, value);
    return text;
}

std::string format_text(const char* format, const char* value) {
    char text[512];
    std::snprintf(text, sizeof text, format ? format : "%s", value ? value : "");
    return text;
}

bool passes(unsigned mask, const ro_source_description& source, bool isAsset) {
    const unsigned which = mask & (gxGUIUtils::kAssetsOnly | gxGUIUtils::kNotAssetsOnly);
    if (which == gxGUIUtils::kAssetsOnly && !isAsset) return false;
    if (which == gxGUIUtils::kNotAssetsOnly && isAsset) return false;
    if ((mask & gxGUIUtils::kWithAudio) && !source.hasAudio) return false;
    if ((mask & gxGUIUtils::kWithVideo) && !source.hasVideo) return false;
    if ((mask & gxGUIUtils::kWithoutVideo) && source.hasVideo) return false;
    return true;
}

zRecord* dimmed(eMenuRecord& items, const char* title) {
    zRecord* item = items.Item_Add(title, false, "", nullptr);
    if (item) eMenuRecord(*item).SetDimmed(true);
    return item;
}

void open_panel(gxDocument& document, eFilePanel* panel, unsigned options, unsigned replyKind,
                const char* remembered, const std::vector<std::pair<const char*, const char*>>& filters,
                int which) {
    if (!panel) return;
    zRecord request;
    eFilePanelRecord::SetWhat(request, replyKind);
    eFilePanelRecord::SetOptions(request, options);
    panel->EmptyFilters();
    for (const auto& [label, extensions] : filters)
        panel->AddFilter(label, extensions);
    zString folder;
    document.GetMediaDirectory(remembered, folder);
    if (folder.Length() == 0 || !zDirectory::Exists(folder.Str())) {
        folder = "";
        if (eResources* resources = eResources::Default()) {
            if (which == 0)
                resources->GetMoviesDirectory(folder);
            else if (which == 1)
                resources->GetPicturesDirectory(folder);
            else
                resources->GetMusicDirectory(folder);
        }
    }
    panel->OpenFile(request, "", nullptr, folder.Str());
}

} // namespace

int gxGUIUtils::BuildSourcePopup(zRecord& menu, zRecord& sourceList, gxSourcesManager* sources,
                                 unsigned kindMask, bAssetManager* assets, const char* nameFormatKey,
                                 const char* commandFormat, const char* newSourceCommandFormat,
                                 const char* onlyGroup, const char* excludedGroup, bool settingsItem,
                                 int checkedAsset, bool keepList) {
    if (!keepList) sourceList.RemoveAndDeleteAllChildren();
    if (!sources) return 0;
    eMenuRecord items(menu);
    int added = 0;
    bool listedAny = false;
    std::vector<std::string> factoriesSeen;
    const char* nameFormat = ePatois::Lookup(nameFormatKey ? nameFormatKey : "%s");

    gxGroupedSourcesIterator* grouped = sources->CreateGroupedIterator();
    zList<ro_source_description*>* group = nullptr;
    zString groupName;
    while (grouped && grouped->GetNextGroup(&group, groupName) == 0) {
        if (!empty(onlyGroup) && std::strcmp(onlyGroup, groupName.Str()) != 0) continue;
        if (!empty(excludedGroup) && std::strcmp(excludedGroup, groupName.Str()) == 0) continue;
        bool first = true;
        bool userCanAdd = false;
        std::string guid;
        for (ro_source_description* source : *group) {
            const int asset = assets ? assets->FindAssetForUniqueID(source->uniqueID) : 0;
            if (!passes(kindMask, *source, asset != 0)) continue;
            if (first) {
                if (listedAny) {
                    dimmed(items, "");
                    ++added;
                }
                if (empty(onlyGroup)) {
                    dimmed(items, groupName.Str());
                    ++added;
                }
                ro_factory_description factory{};
                if (sources->GetSourceFactoryDescription(source->uniqueID, factory) == 0) {
                    userCanAdd = factory.userCanAdd != 0;
                    guid = factory.factoryGUID;
                    factoriesSeen.push_back(guid);
                }
                first = false;
                listedAny = true;
            }
            zString name(source->localizedDisplayName);
            if (name.Length() == 0) sources->GetSourceName(source->uniqueID, name);
            const std::string command =
                format_number(commandFormat, static_cast<long>(sourceList.ChildCount()));
            zRecord* item =
                items.Item_Add(format_text(nameFormat, name.Str()).c_str(),
                               checkedAsset != 0 && asset == checkedAsset, command.c_str(), nullptr);
            if (item) item->SetCString(kUniqueID, source->uniqueID);
            auto* entry = new zRecord;
            entry->SetCString(kUniqueID, source->uniqueID);
            sourceList.AddChild(entry);
            ++added;
        }
        if (!first && newSourceCommandFormat && userCanAdd && !guid.empty()) {
            items.Item_Add(format_text(ePatois::Lookup("p_new_S_source"), groupName.Str()).c_str(), false,
                           format_text(newSourceCommandFormat, guid.c_str()).c_str(), nullptr);
            ++added;
        }
    }
    if (grouped) grouped->Release();

    if (newSourceCommandFormat) {
        zList<roRendererFactory2*> factories;
        sources->GetRendererFactories(factories);
        // By name: the plug-ins load in the order their folders are listed.
        std::vector<ro_factory_description> described;
        for (roRendererFactory2* factory : factories) {
            described.emplace_back();
            factory->GetDescription(described.back());
        }
        std::stable_sort(described.begin(), described.end(),
                         [](const ro_factory_description& a, const ro_factory_description& b) {
                             return std::strncmp(a.name, b.name, sizeof a.name) < 0;
                         });
        for (const ro_factory_description& description : described) {
            bool seen = false;
            for (const std::string& guid : factoriesSeen)
                seen = seen || guid == description.factoryGUID;
            if (!seen) {
                if (listedAny) {
                    dimmed(items, "");
                    ++added;
                }
                dimmed(items, description.name);
                ++added;
                listedAny = true;
                if (description.userCanAdd) {
                    items.Item_Add(
                        format_text(ePatois::Lookup("p_new_S_source"), description.name).c_str(), false,
                        format_text(newSourceCommandFormat, description.factoryGUID).c_str(), nullptr);
                    ++added;
                }
            }
        }
    }

    if (settingsItem && empty(onlyGroup)) {
        if (listedAny) {
            items.Item_Add("---", false, "", nullptr);
            ++added;
        }
        items.Item_Add("p_show_source_settings", false, "cmd_open_source_settings", nullptr);
        ++added;
    }
    return added;
}

void gxGUIUtils::OpenVideoPanel(gxDocument& document, eFilePanel* panel, unsigned options,
                                unsigned replyKind) {
    open_panel(
        document, panel, options, replyKind, "import_video_default_dir",
        {{"p_file_panel_all_video", "mov;mp4"}, {"p_file_panel_MOV", "mov"}, {"p_file_panel_MP4", "mp4"}}, 0);
}

void gxGUIUtils::OpenPicturePanel(gxDocument& document, eFilePanel* panel, unsigned options,
                                  unsigned replyKind) {
    open_panel(document, panel, options, replyKind, "import_images_default_dir",
               {{"p_file_panel_all_picture", "jpeg;jpg;png;gif;tiff;tif;bmp;psd"},
                {"p_file_panel_JPEG", "jpeg"},
                {"p_file_panel_JPG", "jpg"},
                {"p_file_panel_PNG", "png"},
                {"p_file_panel_GIF", "gif"},
                {"p_file_panel_TIFF", "tiff"},
                {"p_file_panel_TIF", "tif"},
                {"p_file_panel_BMP", "bmp"},
                {"p_file_panel_PSD", "psd"}},
               1);
}

void gxGUIUtils::OpenMusicPanel(gxDocument& document, eFilePanel* panel, unsigned options,
                                unsigned replyKind) {
    open_panel(document, panel, options, replyKind, "import_music_default_dir",
               {{"p_file_panel_all_audio", "mp3;aiff;aif;wav;wma;m4a"},
                {"p_file_panel_MP3", "mp3"},
                {"p_file_panel_AIFF", "aiff"},
                {"p_file_panel_AIF", "aif"},
                {"p_file_panel_WAV", "wav"},
                {"p_file_panel_MP3", "m4a"}},
               2);
}

bool gxGUIUtils::PopUpMenuAt(eView* view, const zRecord& menu) {
    void* xi = nullptr;
    if (!view || view->QueryInterface(ePopup_XI::kName, &xi) != 0 || !xi) return false;
    auto* popup = static_cast<ePopup_XI*>(xi);
    popup->SelectItem(-1);
    popup->SetItems(menu);
    popup->PopupNow();
    popup->SetItems(zRecord());
    popup->Release();
    return true;
}
