// The source popup over a sources manager with registered sources, grouped
// and filtered by kind, and the media panels opened with their filters in
// the folder the document remembers.
#include <gtest/gtest.h>

#include "asset_test_support.h"
#include "bAssetManager.h"
#include "eAppInfo.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"
#include "eResources.h"
#include "gxApp.h"
#include "gxDocument.h"
#include "gxGUIUtils.h"
#include "gxSourcesManager.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roSourcesPluginMethods.h"
#include "zRecord.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace assets_test;

namespace {

namespace fs = std::filesystem;

class UtilsApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
};

ro_source_description Source(const char* id, bool video, bool audio, const char* group) {
    ro_source_description out{};
    zRecord record;
    record.SetCString(kRoUniqueID, id);
    record.SetCString("localizedDisplayName", id);
    record.SetCString("localizedGroupingName", group);
    record.SetBool("hasVideo", video);
    record.SetBool("hasAudio", audio);
    gxSourcesManager::RecordToDescription(record, out);
    return out;
}

// A panel that keeps what it was asked to show.
class RecordingPanel : public eFilePanel {
public:
    RecordingPanel() : eFilePanel(0, nullptr) {}
    int OpenFile(const zRecord& templ, const char*, const char*, const char* folder) override {
        request.Copy(templ, true, false);
        startFolder = folder ? folder : "";
        ++opened;
        return 0;
    }
    int SaveFile(const zRecord&, const char*, const char*, const char*) override { return -1; }
    int OpenDir(const zRecord&, const char*, const char*, const char*) override { return -1; }
    bool IsPanelOpen() override { return false; }
    std::vector<std::string> FilterExtensions() const {
        std::vector<std::string> out;
        for (const zRecord* filter : Filters().ChildList())
            for (int i = 0; i < filter->VariableCount(); ++i)
                if (const char* text = filter->AsCString(filter->VariableID(i), nullptr))
                    if (std::string(text).find("p_file_panel") != 0) out.push_back(text);
        return out;
    }
    zRecord request;
    std::string startFolder;
    int opened = 0;
};

class gxGUIUtilsTest : public testing::Test {
protected:
    void SetUp() override {
        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        document = std::make_unique<gxDocument>(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(document->Initialize(group, &rig.factory, nullptr), 0);
        group->Release();
        sources = std::make_unique<gxSourcesManager>(&app, nullptr, "");
        for (const auto& s :
             {Source("cam-a", true, true, "Cameras"), Source("cam-b", true, false, "Cameras"),
              Source("mic-a", false, true, "Microphones"), Source("screen", true, false, "Screens")})
            sources->register_source(s, 0, false, nullptr);
        // cam-b is already an asset of the document.
        rig.mold->Set("cam-b-url", {{Video()}});
        ASSERT_EQ(document->AssetManager()->AddAsset(Describe("capture", "cam-b-url", "cam-b", "cam-b"),
                                                     &camB, nullptr, false),
                  0);
    }
    std::vector<std::string> Titles(const zRecord& menu) {
        std::vector<std::string> out;
        eMenuRecord items(const_cast<zRecord&>(menu));
        for (int i = 0; i < items.ItemCount(); ++i)
            out.push_back(std::string(items.Item_Dimmed(i) ? "#" : "") + items.Item_Title(i));
        return out;
    }

    UtilsApp app;
    FactoryRig rig;
    std::unique_ptr<gxDocument> document;
    std::unique_ptr<gxSourcesManager> sources;
    int camB = 0;
};

TEST_F(gxGUIUtilsTest, SourcePopupsListTheSourcesTheMaskLetsThroughByGroup) {
    const struct {
        unsigned mask;
        std::vector<std::string> titles;
    } cases[] = {
        {0x23, {"#Cameras", "cam-a", "cam-b", "#", "#Screens", "screen"}},
        {0x43, {"#Microphones", "mic-a"}},
        {0x10, {"#Cameras", "cam-a", "#", "#Microphones", "mic-a"}},
        {0x03, {"#Cameras", "cam-a", "cam-b", "#", "#Microphones", "mic-a", "#", "#Screens", "screen"}},
        {0x01, {"#Cameras", "cam-b"}},
        {0x22, {"#Cameras", "cam-a", "#", "#Screens", "screen"}},
    };
    for (const auto& c : cases) {
        zRecord menu, list;
        const int added = gxGUIUtils::BuildSourcePopup(
            menu, list, sources.get(), c.mask, document->AssetManager(), "%s", "cmd_add_source_shot_%ld",
            nullptr, nullptr, nullptr, false, 0, false);
        EXPECT_EQ(Titles(menu), c.titles) << std::hex << c.mask;
        EXPECT_EQ(added, static_cast<int>(c.titles.size()));
    }

    // Commands index the source list, which names the sources again; the
    // source that is the checked asset is ticked.
    zRecord menu, list;
    gxGUIUtils::BuildSourcePopup(menu, list, sources.get(), 0x23, document->AssetManager(), "%s",
                                 "cmd_add_source_shot_%ld", nullptr, nullptr, nullptr, true, camB, false);
    eMenuRecord items(menu);
    ASSERT_EQ(list.ChildCount(), 3);
    EXPECT_STREQ(items.Item_Command(1), "cmd_add_source_shot_0");
    EXPECT_STREQ(items.Item_Command(2), "cmd_add_source_shot_1");
    EXPECT_STREQ(list.Child(1)->AsCString(kRoUniqueID, ""), "cam-b");
    EXPECT_FALSE(items.Item_Checked(1));
    EXPECT_TRUE(items.Item_Checked(2));
    // The settings item closes the menu after a separator.
    EXPECT_STREQ(items.Item_Title(items.ItemCount() - 2), "---");
    EXPECT_STREQ(items.Item_Command(items.ItemCount() - 1), "cmd_open_source_settings");

    // A kept list grows; one group alone has no headers and no settings item.
    zRecord only;
    const int added =
        gxGUIUtils::BuildSourcePopup(only, list, sources.get(), 0x03, nullptr, "%s", "cmd_x_%ld", nullptr,
                                     "Microphones", nullptr, true, 0, true);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(Titles(only), std::vector<std::string>{"mic-a"});
    EXPECT_EQ(list.ChildCount(), 4);
    EXPECT_STREQ(eMenuRecord(only).Item_Command(0), "cmd_x_3");
    // An excluded group is left out.
    zRecord without, fresh;
    gxGUIUtils::BuildSourcePopup(without, fresh, sources.get(), 0x03, nullptr, "%s", "cmd_x_%ld", nullptr,
                                 nullptr, "Cameras", false, 0, false);
    EXPECT_EQ(Titles(without),
              (std::vector<std::string>{"#Microphones", "mic-a", "#", "#Screens", "screen"}));
}

TEST_F(gxGUIUtilsTest, PanelsOpenWithTheirFiltersInTheRememberedFolder) {
    char tmpl[] = "/tmp/gxguiutils_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    document->SetMediaDirectory("import_images_default_dir", folder.c_str());
    RecordingPanel panel;
    gxGUIUtils::OpenPicturePanel(*document, &panel, 1, z4CC("+pic"));
    EXPECT_EQ(panel.opened, 1);
    EXPECT_EQ(panel.startFolder, folder);
    EXPECT_EQ(eFilePanelRecord::GetWhat(panel.request), z4CC("+pic"));
    EXPECT_EQ(eFilePanelRecord::GetOptions(panel.request), 1u);
    EXPECT_EQ(panel.FilterExtensions(),
              (std::vector<std::string>{"jpeg;jpg;png;gif;tiff;tif;bmp;psd", "jpeg", "jpg", "png", "gif",
                                        "tiff", "tif", "bmp", "psd"}));

    // A remembered folder that is gone: the user's pictures folder.
    fs::remove_all(folder);
    gxGUIUtils::OpenPicturePanel(*document, &panel, 0, z4CC("*pic"));
    zString pictures;
    eResources::Default()->GetPicturesDirectory(pictures);
    EXPECT_EQ(panel.startFolder, pictures.Str());
    EXPECT_EQ(eFilePanelRecord::GetWhat(panel.request), z4CC("*pic"));

    gxGUIUtils::OpenVideoPanel(*document, &panel, 0, z4CC("+vid"));
    EXPECT_EQ(panel.FilterExtensions(), (std::vector<std::string>{"mov;mp4", "mov", "mp4"}));
    gxGUIUtils::OpenMusicPanel(*document, &panel, 0, z4CC("*aud"));
    EXPECT_EQ(panel.FilterExtensions(),
              (std::vector<std::string>{"mp3;aiff;aif;wav;wma;m4a", "mp3", "aiff", "aif", "wav", "m4a"}));
    // Without a panel nothing happens.
    gxGUIUtils::OpenMusicPanel(*document, nullptr, 0, z4CC("*aud"));
    EXPECT_EQ(panel.opened, 4);
}

} // namespace
