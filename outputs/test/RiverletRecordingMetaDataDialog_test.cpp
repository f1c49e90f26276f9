// The recording metadata dialog built from its real description in a window
// without a display: the title check, the confirmation before a recording is
// given up, the private box and the result record.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "gxDestinationTestSupport.h"
#include "output_settings_test_support.h"

#include "RiverletRecordingMetaDataDialog.h"
#include "eDialog.h"
#include "eFlow.h"

namespace {

namespace fs = std::filesystem;
constexpr unsigned kText = z4CC("text");
constexpr unsigned kValue = z4CC("valu");

class TestDialog : public RiverletRecordingMetaDataDialog {
public:
    using RiverletRecordingMetaDataDialog::RiverletRecordingMetaDataDialog;
    std::vector<std::string> asked;
    int answer = 2;

protected:
    int alert(eDialogOptions& options) override {
        asked.push_back(options.message.Str() ? options.message.Str() : "");
        return answer;
    }
};

class MetaDataDialogTest : public testing::Test {
protected:
    void SetUp() override {
        wm = std::make_unique<orimapp_test::TestWindowManager>(&app, app.Purse());
        for (const char* kind : {"eView", "eTextField", "eButton", "eStaticText", "eCheckBox"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
    }
    TestDialog* Open(const zRecord& metadata) {
        const std::string xml = outsettings_test::gui_of(
            outsettings_test::kAppResources / RiverletRecordingMetaDataDialog::kGuiFile, "gui_request");
        EXPECT_FALSE(xml.empty()) << "the application's resources are not built";
        auto* dialog = new TestDialog(*app.Purse(), 0, metadata);
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='420' height='260'/></window>");
        eWindow* window = wm->NewWindow(description, zRecord(), 0);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), xml.c_str(), &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(dialog);
        wm->Drain();
        return dialog;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }

    orimapp_test::TestApp app;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    ePhoenix store;
    eSash* sash = nullptr;
};

TEST(RiverletRecordingTitle, ATitleNeedsOneCharacterBesidesBlanksAndMarks) {
    const struct {
        const char* title;
        bool valid;
    } cases[] = {
        {"", false},        {"   ", false}, {";:'\"<>,.?/{}[]|\\-_=+)(*&^%$#@!~ ", false},
        {"#1", true},       {"a", true},    {" - x - ", true},
        {"\xC3\xA9", true}, {"`", true},    {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RiverletRecordingMetaDataDialog::IsValidTitle(c.title), c.valid)
            << (c.title ? c.title : "(null)");
}

TEST_F(MetaDataDialogTest, OKNeedsATitleAndReturnsTheFieldsAndThePrivateBox) {
    zRecord metadata;
    metadata.SetCString("title", "   ");
    metadata.SetCString("description", "Sunday");
    metadata.SetBool("private", false);
    TestDialog* d = Open(metadata);
    EXPECT_STREQ(View("meta_data_description")->AsCString(kText, ""), "Sunday");
    ASSERT_TRUE(d->HandleCommand("cmd_ok"));
    EXPECT_EQ(d->asked, std::vector<std::string>{"rv_title_field_required"});
    EXPECT_FALSE(d->Accepted());

    sash->LockWrite();
    View("meta_data_title")->SetCString(kText, "#1", 0);
    View("meta_data_tags")->SetCString(kText, "a,b", 0);
    sash->UnlockWrite();
    ASSERT_TRUE(d->HandleCommand("cmd_meta_data_toggle_private_recording"));
    EXPECT_TRUE(View("meta_data_private")->AsBool(kValue, false));
    ASSERT_TRUE(d->HandleCommand("cmd_ok"));
    EXPECT_TRUE(d->Accepted());
    d->State_CloseRequest();
    EXPECT_EQ(d->asked.size(), 1u) << "an accepted dialog closes without asking";
    std::unique_ptr<zRecord> result(d->BuildResultRecord());
    EXPECT_EQ(result->AsInt32(z4CC("bttn"), 0), 1);
    ASSERT_EQ(result->ChildCount(), 1);
    const zRecord& saved = *result->Child(0);
    EXPECT_STREQ(saved.AsCString("title", ""), "#1");
    EXPECT_STREQ(saved.AsCString("description", ""), "Sunday");
    EXPECT_STREQ(saved.AsCString("tags", ""), "a,b");
    EXPECT_TRUE(saved.AsBool("private", false));
}

TEST_F(MetaDataDialogTest, ClosingWithoutOKAsksBeforeTheRecordingIsGivenUp) {
    zRecord metadata;
    metadata.SetCString("title", "Kept");
    TestDialog* d = Open(metadata);
    d->answer = 2;
    d->State_CloseRequest();
    EXPECT_EQ(d->asked, std::vector<std::string>{"rv_confirm_delete_recording"});
    EXPECT_STREQ(View("meta_data_title")->AsCString(kText, ""), "Kept") << "answering no keeps the fields";
    ASSERT_TRUE(d->HandleCommand("cmd_cancel"));
    std::unique_ptr<zRecord> result(d->BuildResultRecord());
    EXPECT_EQ(result->AsInt32(z4CC("bttn"), 0), 2);
    EXPECT_EQ(result->ChildCount(), 0);
}

} // namespace
