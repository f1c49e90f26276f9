// The RTMP server, Azure and Wowza settings glasses in a window without a
// display: the output record they keep, what the user types, the encoder
// profile imports and the credentials dialog's answer.
#include "gxDestinationTestSupport.h"

#include "../../orim/test/orimapp_test_support.h"
#include "AzureDestinationGlass.h"
#include "bEncoderFormat.h"
#include "eFilePanel.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "FlashAuthDialogGlass.h"
#include "gxEncoderPresets.h"
#include "gxRtmpCredentials.h"
#include "moOutputAccessor.h"
#include "RTMPDestinationGlass.h"
#include "WowzaDestinationGlass.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zObserver.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const char kViews[] =
    R"(<eView name="root"><eTextField name="flash_server_address"/>)"
    R"(<eTextField name="flash_stream_name"/><ePopup name="flash_user_agent_popup"/></eView>)";

class RtmpGlassTest : public testing::Test, public destination_test::GlassWindowHost {
protected:
    template <class Glass> Glass* Open(Glass* glass) { return GlassWindowHost::Open(glass, kViews); }
};

} // namespace

TEST_F(RtmpGlassTest, RecordsAreClaimedByTheirRtmpURLAndTheGlassKeepsItsOwn) {
    ePurse purse;
    RTMPDestinationGlass rtmp(purse, true);
    AzureDestinationGlass azure(purse);
    // The defaults of a new output.
    zRecord created;
    rtmp.CreateEmptyDestinationRecord(created);
    moOutputAccessor c(created);
    EXPECT_TRUE(c.OutputEnabled());
    EXPECT_EQ(c.OutputType(), 2);
    EXPECT_EQ(c.StreamingTransport(), 7);
    EXPECT_STREQ(c.URL(), "rtmp://localhost:1935/live");
    EXPECT_STREQ(c.LocationOnServer(), "myStream");
    EXPECT_STREQ(c.OutputBranding(), rtmp.DestinationBrand());
    EXPECT_STREQ(c.OutputDisplayGroupName(), rtmp.DestinationName());

    struct Case {
        const char* url;
        const char* brand;
        int mode;
        bool rtmpClaims;
        bool azureClaims;
    } cases[] = {
        {"rtmp://h/live", "p_output_rtmp_brand", 1, true, false},
        {"RTMP://h/live", "p_output_rtmp_brand", 1, false, false}, // the scheme compares with case
        {nullptr, "p_output_rtmp_brand", 1, false, false},
        {"rtmp://h/live", "p_output_azure_brand", 0, false, true},
        {"rtmp://h/live", nullptr, 2, true, false}, // Azure always wants its brand
        {"rtmps://h/live", nullptr, 2, false, false},
    };
    for (const Case& k : cases) {
        zRecord r;
        moOutputAccessor o(r);
        if (k.url) o.SetURL(k.url);
        if (k.brand) o.SetOutputBranding(k.brand);
        EXPECT_EQ(rtmp.SupportsSettings(o, k.mode), k.rtmpClaims) << (k.url ? k.url : "") << " " << k.mode;
        EXPECT_EQ(azure.SupportsSettings(o, k.mode), k.azureClaims) << (k.url ? k.url : "") << " " << k.mode;
    }

    // Presets: a streaming codec and the destination's group.
    gxEncoderFormatPreset flash(new bEncoderFormatFlash), azurePreset(new bEncoderFormatFlash),
        other(new bEncoderFormatFlash);
    flash.SetGroupName("Flash");
    azurePreset.SetGroupName("azure");
    other.SetGroupName("Riverlet");
    EXPECT_TRUE(rtmp.SupportsPreset(&flash));
    EXPECT_FALSE(rtmp.SupportsPreset(&azurePreset));
    EXPECT_FALSE(rtmp.SupportsPreset(&other));
    EXPECT_TRUE(azure.SupportsPreset(&azurePreset));
    flash.GetFormat()->GetVideoFormat(0)->SetCodecName("ProRes");
    EXPECT_FALSE(rtmp.SupportsPreset(&flash));

    // Loaded and handed back: a copy, completed with the names.
    zRecord output;
    moOutputAccessor o(output);
    o.SetURL("rtmp://server.invalid/app");
    o.SetLocationOnServer("cam1");
    output.SetCString("extra", "kept");
    rtmp.SetGlassSettings(output);
    zString line;
    ASSERT_TRUE(rtmp.GenerateGUIStatusLine(line));
    EXPECT_STREQ(line.Str(), "rtmp://server.invalid/app/cam1");
    zRecord back;
    back.SetCString("stale", "gone");
    rtmp.GetGlassSettings(back);
    EXPECT_STREQ(back.AsCString("extra", ""), "kept");
    EXPECT_FALSE(back.ExistsName("stale"));
    EXPECT_STREQ(moOutputAccessor(back).OutputBranding(), rtmp.DestinationBrand());
    zRecord empty;
    rtmp.SetGlassSettings(empty);
    EXPECT_FALSE(rtmp.GenerateGUIStatusLine(line));
}

TEST_F(RtmpGlassTest, TypingIntoTheViewsChangesTheSettings) {
    auto* glass = Open(new RTMPDestinationGlass(*Purse(), true));
    zRecord output;
    moOutputAccessor o(output);
    o.SetURL("rtmp://server.invalid/app");
    o.SetLocationOnServer("cam1");
    output.SetCString("flash_user_agent", "FMLE/3.0");
    glass->SetGlassSettings(output);
    EXPECT_STREQ(View("flash_server_address")->AsCString(kText, ""), "rtmp://server.invalid/app");
    EXPECT_STREQ(View("flash_stream_name")->AsCString(kText, ""), "cam1");
    EXPECT_EQ(View("flash_user_agent_popup")->AsInt32(kSelected, -1), 2);
    changes_seen();

    UserEdits("flash_stream_name", [](eView& v) { v.SetCString(kText, "cam2", 1); });
    EXPECT_STREQ(moOutputAccessor(glass->Settings()).LocationOnServer(), "cam2");
    EXPECT_GE(changes_seen(), 1);
    UserEdits("flash_user_agent_popup", [](eView& v) { v.SetInt32(kSelected, 0, 1); });
    EXPECT_STREQ(glass->Settings().AsCString("flash_user_agent", ""), "Halvane/FM 1.0");
    EXPECT_FALSE(glass->Settings().AsBool("impersonate_fme_2_5", true));
    UserEdits("flash_user_agent_popup", [](eView& v) { v.SetInt32(kSelected, 1, 1); });
    EXPECT_STREQ(glass->Settings().AsCString("flash_user_agent", ""), "FME/2.5");

    // Clearing the address leaves it empty, the output enabled and the transport RTMP.
    zRecord disabled;
    moOutputAccessor d(disabled);
    d.SetURL("rtmp://x/y");
    d.SetStreamingTransport(2);
    disabled.SetBool("output_enabled", false);
    glass->SetGlassSettings(disabled);
    UserEdits("flash_server_address", [](eView& v) { v.SetCString(kText, "", 1); });
    moOutputAccessor s(glass->Settings());
    EXPECT_STREQ(s.URL(), "");
    EXPECT_TRUE(s.OutputEnabled());
    EXPECT_EQ(s.StreamingTransport(), 7);
}

TEST_F(RtmpGlassTest, EncoderProfilesImportAndCredentialsAreKeptOutOfTheRecord) {
    destination_test::PrivateHome home;
    auto* rtmp = Open(new RTMPDestinationGlass(*Purse(), true));
    const fs::path fme = home.dir / "fme.xml";
    std::ofstream(fme) << "<?xml version='1.0'?><flashmedialiveencoder_profile><preset/><output><rtmp>"
                          "<url>\n  rtmp://ingest.invalid/live  \n</url><stream>show</stream></rtmp></output>"
                          "</flashmedialiveencoder_profile>";
    zRecord reply;
    eFilePanelRecord::AppendFile(reply, fme.c_str());
    changes_seen();
    EXPECT_TRUE(rtmp->handle_Default(RTMPDestinationGlass::kOpenFMEReply, &reply, nullptr, nullptr));
    moOutputAccessor s(rtmp->Settings());
    EXPECT_STREQ(s.URL(), "rtmp://ingest.invalid/live");
    EXPECT_STREQ(s.LocationOnServer(), "show");
    EXPECT_STREQ(View("flash_server_address")->AsCString(kText, ""), "rtmp://ingest.invalid/live");
    EXPECT_EQ(changes_seen(), 1);
    // A file that does not parse, or no file at all, changes nothing.
    std::ofstream(home.dir / "bad.xml") << "<flashmediaencoder_profile><output>";
    zRecord bad, none;
    eFilePanelRecord::AppendFile(bad, (home.dir / "bad.xml").c_str());
    EXPECT_TRUE(rtmp->handle_Default(RTMPDestinationGlass::kOpenFMEReply, &bad, nullptr, nullptr));
    EXPECT_TRUE(rtmp->handle_Default(RTMPDestinationGlass::kOpenFMEReply, &none, nullptr, nullptr));
    EXPECT_STREQ(s.URL(), "rtmp://ingest.invalid/live");
    EXPECT_EQ(changes_seen(), 0);

    // The credentials dialog's answer: stored for a broadcast record only, and a cancelled one changes
    // nothing.
    zRecord cancelled;
    cancelled.SetCString("username", "only-a-name");
    rtmp->WindowModalCustom_Response(FlashAuthDialogGlass::kRequestKind, cancelled);
    EXPECT_FALSE(rtmp->Settings().ExistsName("output_username"));
    zRecord answer;
    answer.SetCString("username", "caster");
    answer.SetCString("password", "s3cret-pass");
    rtmp->WindowModalCustom_Response(FlashAuthDialogGlass::kRequestKind, answer);
    EXPECT_STREQ(rtmp->Settings().AsCString("output_username", ""), "caster");
    zString password;
    ASSERT_TRUE(FlashAuthAdobe::GetPassword(rtmp->Settings(), password));
    EXPECT_STREQ(password.Str(), "s3cret-pass");
    zRecord handedBack;
    rtmp->GetGlassSettings(handedBack);
    zBuffer xml;
    zXML::RecordToBuffer(xml, handedBack, zXML::kAttributes, true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(xml.GetData())).find("s3cret"), std::string::npos);

    // Wowza's file also brings the credentials.
    auto* wowza = Open(new WowzaDestinationGlass(*Purse()));
    const fs::path wowzaFile = home.dir / "wowza.xml";
    std::ofstream(wowzaFile)
        << "<root><encoder_profile><output><rtmp><url>rtmp://w.invalid/app</url>"
           "<stream>feed</stream><username>wuser</username><password>wpass-123</password>"
           "</rtmp></output></encoder_profile></root>";
    zRecord wreply;
    eFilePanelRecord::AppendFile(wreply, wowzaFile.c_str());
    EXPECT_TRUE(wowza->handle_Default(WowzaDestinationGlass::kOpenWowzaReply, &wreply, nullptr, nullptr));
    EXPECT_STREQ(moOutputAccessor(wowza->Settings()).URL(), "rtmp://w.invalid/app");
    EXPECT_STREQ(wowza->Settings().AsCString("output_username", ""), "wuser");
    ASSERT_TRUE(FlashAuthAdobe::GetPassword(wowza->Settings(), password));
    EXPECT_STREQ(password.Str(), "wpass-123");
    // Commands: the shared one, and one that is nobody's.
    EXPECT_FALSE(wowza->HandleCommand("cmd_unknown"));
}

TEST_F(RtmpGlassTest, CredentialsDialogAnswersWithWhatWasTypedUnlessCancelled) {
    const char* views =
        R"(<eView name="root"><eTextField name="auth_user"/><eTextField name="auth_pwd"/></eView>)";
    for (bool cancel : {false, true}) {
        auto* dialog = GlassWindowHost::Open(new FlashAuthDialogGlass(*Purse(), 0), views);
        UserEdits("auth_user", [](eView& v) { v.SetCString(kText, "caster", 1); });
        UserEdits("auth_pwd", [](eView& v) { v.SetCString(kText, "typed secret", 1); });
        EXPECT_TRUE(dialog->HandleCommand(cancel ? "cmd_cancel" : "cmd_ok"));
        EXPECT_FALSE(dialog->HandleCommand("cmd_other"));
        std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->ExistsName("username"), !cancel);
        EXPECT_EQ(result->ExistsName("password"), !cancel);
        if (!cancel) {
            EXPECT_STREQ(result->AsCString("password", ""), "typed secret");
        }

        // The glass's answer handling: a cancelled dialog leaves the record untouched.
        ePurse purse;
        RTMPDestinationGlass rtmp(purse, true);
        destination_test::PrivateHome home;
        rtmp.WindowModalCustom_Response(FlashAuthDialogGlass::kRequestKind, *result);
        EXPECT_EQ(rtmp.Settings().ExistsName("output_username"), !cancel);
        // Another kind of answer, or a record that is not a broadcast, changes nothing.
        RTMPDestinationGlass other(purse, true);
        other.WindowModalCustom_Response(z4CC("othr"), *result);
        EXPECT_FALSE(other.Settings().ExistsName("output_username"));
        zRecord disk;
        moOutputAccessor(disk).SetOutputType(1);
        other.SetGlassSettings(disk);
        other.WindowModalCustom_Response(FlashAuthDialogGlass::kRequestKind, *result);
        EXPECT_FALSE(other.Settings().ExistsName("output_username"));
    }
    // Without the movie-writer bundle's description no dialog opens, and the command is still handled.
    ePurse purse;
    RTMPDestinationGlass rtmp(purse, true);
    EXPECT_TRUE(rtmp.HandleCommand("cmd_flash_destination_authenticate"));
}
