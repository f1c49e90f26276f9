// The settings glass of a partner destination over a partner read from its
// document, with the channel discovery answered by a loopback HTTPS server:
// names, input checks, the output record it writes and reads back, and the
// discovery run from its command on the request thread.
#include "gxDestinationTestSupport.h"

#include "ePurse.h"
#include "gxDynamicDestination.h"
#include "gxPartnerDestinationGlass.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zXML.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

using destination_test::GlassWindowHost;
using destination_test::PartnerServer;
using destination_test::PrivateHome;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "@" stands for the server's address; "#GUI#" for the gui element.
const char kDocument[] = R"(<partner>
  <channel_discovery_service url="@/discover"/>
  <branding>
    <entry location="destination" click="https://partner.invalid/" image="@/logo.png">
      <title language="en" text="Partner TV"/>
    </entry>
  </branding>
  #GUI#
</partner>)";

const char kViews[] = R"(<eView name="flash_partner_parent">
  <eTextField name="partner_username"/><eTextField name="partner_optional_password_val"/>
  <eTextField name="partner_url"/><ePopup name="partner_popup"/><eView name="channel"/>
  <eView name="partner_icon"/><eView name="sel_user"/><eView name="apply_btn"/><eView name="optional_password"/>
  <eView name="authenticate_btn"/>
  <eView name="input_1"><eView name="input_1_label"/><eTextField name="input_1_value"/></eView>
  <eView name="input_2"><eView name="input_2_label"/><eTextField name="input_2_value"/></eView>
  <eView name="input_3"><eView name="input_3_label"/><eTextField name="input_3_value"/></eView>
  <eView name="input_4"><eView name="input_4_label"/><eTextField name="input_4_value"/></eView>
</eView>)";

class TestPartnerGlass : public gxDynamicDestinationGlass {
public:
    using gxDynamicDestinationGlass::gxDynamicDestinationGlass;
    std::vector<std::string> alerts;

protected:
    void show_alert(const char* title, const char* text) override {
        alerts.push_back(std::string(title) + "|" + text);
    }
};

class PartnerGlassTest : public testing::Test {
protected:
    void SetUp() override { server = std::make_unique<PartnerServer>(home.dir / "server"); }
    // A partner read from the document with the given gui element.
    std::unique_ptr<gxDynamicDestination> Partner(const std::string& gui, bool branded = true) {
        auto partner = std::make_unique<gxDynamicDestination>("EN", "partner.tv", nullptr, 1.0f);
        std::string text = replace_all(replace_all(kDocument, "@", server->url("")), "#GUI#", gui);
        if (!branded) text = replace_all(text, "location=\"destination\"", "location=\"main\"");
        zRecord record;
        EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &record, text.c_str(), int(text.size())), 0);
        EXPECT_EQ(partner->Read(record), 0);
        return partner;
    }
    zRecord Output(gxDynamicDestinationGlass& glass) {
        zRecord out;
        moOutputAccessor(out).SetOutputBranding(glass.DestinationBrand());
        glass.GetGlassSettings(out);
        return out;
    }

    PrivateHome home;
    std::unique_ptr<PartnerServer> server;
    ePurse purse;
};

TEST_F(PartnerGlassTest, ItIsNamedByThePartnersBrandingAndChecksInputsInOrder) {
    auto unbranded = Partner("", false);
    TestPartnerGlass plain(purse, unbranded.get());
    EXPECT_STREQ(plain.DestinationName(), "Dynamic Partner");
    EXPECT_STREQ(plain.DestinationBrand(), "Partner");
    EXPECT_STREQ(plain.AffiliateID(), "partner.tv");
    EXPECT_EQ(plain.InternalType(), 0);

    auto partner = Partner(R"(<gui require_password="true">
        <input name="username" required="false"><title language="en" text="Name"/></input>
        <input name="region" required="true"><title language="en" text="Region"/></input></gui>)");
    TestPartnerGlass glass(purse, partner.get());
    EXPECT_STREQ(glass.DestinationName(), "Partner TV");
    const struct {
        const char* user;
        const char* password;
        const char* region;
        bool valid;
        const char* named;
    } cases[] = {
        // The user name is not required by this partner; the password is.
        {"", "pw", "eu", true, ""},
        {"ann", "", "eu", false, "enc_password"},
        {"ann", "pw", "", false, "Region"},
        {"ann", "pw", "eu", true, ""},
    };
    for (const auto& c : cases) {
        partner->SetChannelDiscoveryUsername(c.user);
        partner->SetChannelDiscoveryPassword(c.password);
        ASSERT_EQ(partner->GUIInputCount(), 1) << "the user name is no input";
        partner->GetGUIInput(0)->SetValue(c.region);
        zString message;
        EXPECT_EQ(glass.IsInputValid(message), c.valid) << c.user << "/" << c.password << "/" << c.region;
        if (!c.valid) EXPECT_NE(std::string(message.Str()).find(c.named), std::string::npos) << message.Str();
    }
}

TEST_F(PartnerGlassTest, TheChosenChannelIsWrittenWithItsAgentAndCredentials) {
    server->serve("/discover", R"X(<response><error code="0"/>
        <channel stream="s1" rtmp="rtmp://a.invalid/live" user_agent="CURRENTVERSION (x)"><title language="en" text="One"/></channel>
        <channel stream="s2" rtmp="rtmp://b.invalid/live" type="limelight" username="lee" password="s3cret"/>
        <channel stream="s3" rtmp="rtmp://c.invalid/live" type="limelight"/>
        </response>)X");
    auto partner = Partner(R"(<gui require_password="false"><input name="region" default_value="eu"><title language="en" text="Region"/></input></gui>)");
    TestPartnerGlass glass(purse, partner.get());
    partner->SetChannelDiscoveryUsername("ann");
    partner->SetChannelDiscoveryPassword("p&ss");
    ASSERT_EQ(partner->RequestUserData(), 0) << partner->GetErrorMessage();
    ASSERT_EQ(partner->ChannelCount(), 3);

    const struct {
        int channel;
        const char* agent;
        bool keep;
        const char* hash;
    } cases[] = {
        {0, "Halvane/6.0.4 (x)", true, nullptr},
        {1, "Halvane/FM 1.0", false, "272a33179f96903aa10f7d5fae631f8a"},
        {2, "Halvane/FM 1.0", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        TestPartnerGlass fresh(purse, partner.get());
        zRecord in;
        moOutputAccessor(in).SetOutputBranding("Partner TV");
        in.SetUInt32("selected_channel_code", unsigned(c.channel));
        in.SetCString("dd_username", "ann");
        in.SetCString("dd_password", "p&ss"); // as an earlier version wrote it
        fresh.SetGlassSettings(in);
        EXPECT_EQ(fresh.SelectedChannel(), c.channel);
        const zRecord out = Output(fresh);
        moOutputAccessor access(const_cast<zRecord&>(out));
        EXPECT_STREQ(out.AsCString("flash_user_agent", ""), c.agent);
        EXPECT_EQ(out.ExistsName("flash_auth_keep_user_agent"), c.keep);
        EXPECT_EQ(out.ExistsName("limelight_A1"), c.hash != nullptr);
        if (c.hash) {
            EXPECT_STREQ(out.AsCString("limelight_A1", ""), c.hash);
            EXPECT_STREQ(out.AsCString("limelight_username", ""), "lee");
        }
        EXPECT_STREQ(out.AsCString("dynamic_partner", ""), "yes");
        EXPECT_EQ(access.OutputType(), moOutputAccessor::kNetworkStream);
        EXPECT_STREQ(access.OutputBranding(), "Partner TV");
        EXPECT_STREQ(access.OutputDisplayGroupName(), "Partner TV");
        EXPECT_EQ(out.AsUInt32("selected_channel_code", 99), unsigned(c.channel));
        EXPECT_STREQ(out.AsCString("dd_username", ""), "ann");
        EXPECT_STREQ(out.AsCString("dd_input_region", ""), "eu");
        zString status;
        ASSERT_TRUE(fresh.GenerateGUIStatusLine(status));
        EXPECT_EQ(std::string(status.Str()), std::string(partner->GetChannel(c.channel)->GetRTMP()) + "/" +
                                                 partner->GetChannel(c.channel)->GetStream());
        // The discovery password never lies in the record in the clear, yet comes back.
        EXPECT_EQ(std::string(out.AsCString("dd_password", "")).find("p&ss"), std::string::npos);
        partner->SetChannelDiscoveryPassword("");
        TestPartnerGlass reread(purse, partner.get());
        reread.SetGlassSettings(out);
        EXPECT_STREQ(partner->GetChannelDiscoveryPassword(), "p&ss");
    }
    EXPECT_EQ(home.all_text().find("p&ss"), std::string::npos) << "nor in the configuration files";
}

TEST_F(PartnerGlassTest, RecordsOfAnotherBrandAreLeftAloneOrMarkedNotConfigured) {
    auto partner = Partner(R"(<gui require_password="false"/>)");
    TestPartnerGlass glass(purse, partner.get());
    zRecord other;
    moOutputAccessor(other).SetOutputBranding("Someone else");
    other.SetUInt32("selected_channel_code", 2);
    other.SetCString("dd_username", "eve");
    glass.SetGlassSettings(other);
    EXPECT_EQ(glass.SelectedChannel(), -1);
    EXPECT_STREQ(partner->GetChannelDiscoveryUsername(), "");
    // A record written earlier in the clear is still read.
    zRecord legacy;
    moOutputAccessor(legacy).SetOutputBranding("Partner TV");
    legacy.SetCString("dd_password", "old clear");
    glass.SetGlassSettings(legacy);
    EXPECT_STREQ(partner->GetChannelDiscoveryPassword(), "old clear");

    other.SetCString("output_url", "rtmp://x.invalid/live");
    glass.GetGlassSettings(other);
    moOutputAccessor access(other);
    EXPECT_STREQ(access.OutputBranding(), "Partner TV");
    EXPECT_STREQ(access.OutputDisplayGroupName(), "Partner TV");
    EXPECT_FALSE(other.ExistsName("dd_username"));
    EXPECT_FALSE(other.ExistsName("output_url"));
    EXPECT_STREQ(partner->GetChannelDiscoveryPassword(), "") << "the partner's user data are reset";
    EXPECT_FALSE(glass.FullyConfigured(access));
}

TEST_F(PartnerGlassTest, TheFetchCommandDiscoversOnItsThreadAndEachEndIsReportedOnce) {
    server->serve("/discover", R"(<response><channel stream="s1" rtmp="rtmp://a.invalid/live"/>
        <channel stream="s2" rtmp="rtmp://b.invalid/live"/></response>)");
    auto partner = Partner(R"(<gui require_password="false" show_channels="true">
        <input name="a"><title language="en" text="A"/></input><input name="b"><title language="en" text="B"/></input>
        </gui>)");
    GlassWindowHost host;
    auto* glass = host.Open(new TestPartnerGlass(*host.Purse(), partner.get()), kViews);
    // Two input rows exist, so two of the four are shown.
    EXPECT_TRUE(host.View("input_2")->IsVisible(false));
    EXPECT_FALSE(host.View("input_3")->IsVisible(false));
    EXPECT_TRUE(host.View("apply_btn")->IsVisible(false));
    EXPECT_FALSE(host.View("authenticate_btn")->IsVisible(false));
    EXPECT_TRUE(host.View("partner_popup")->IsGhosted(false)) << "no channels yet";
    host.UserEdits("partner_username", [](eView& v) { v.SetCString(GlassWindowHost::kText, "ann", 1); });
    EXPECT_STREQ(partner->GetChannelDiscoveryUsername(), "ann");
    host.changes_seen();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(glass->HandleCommand("cmd_fetch_partner_configuration"));
        glass->WaitForRequest();
        EXPECT_EQ(host.changes_seen(), 1) << "round " << round;
    }
    EXPECT_EQ(partner->ChannelCount(), 2);
    EXPECT_FALSE(host.View("partner_popup")->IsGhosted(false));
    EXPECT_TRUE(glass->alerts.empty());

    // A failed fetch shows the HTTP alert.
    server->remove("/discover");
    glass->HandleCommand("cmd_fetch_partner_configuration");
    glass->WaitForRequest();
    host.changes_seen();
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_NE(glass->alerts[0].find("dynamic_dest_http_error"), std::string::npos);
    // The password dialog answered empty gives the password alert.
    glass->WindowModalRequest_Response(gxDynamicDestinationGlass::kPasswordRequest, 1, "");
    ASSERT_EQ(glass->alerts.size(), 2u);
    EXPECT_EQ(glass->alerts[1], "flash_invalid_chan_user_pwd|flash_invalid_chan_user_pwd2");
}

} // namespace
