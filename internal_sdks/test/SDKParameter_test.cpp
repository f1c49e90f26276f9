#include "SDKCore.h"
#include "SDKILibrary.h"
#include "SDKParameterDiscrete.h"
#include "SDKParameterRangeBool.h"
#include "SDKParameterString.h"
#include "SDKParameterTemplate.h"
#include "SDKParameterValidValues.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

zRecord Parse(const std::string& xml, int options = zXML::kAttributes) {
    zRecord record;
    EXPECT_EQ(zXML::ParseBuffer(options, &record, xml.c_str()), 0) << xml;
    return record;
}

std::string Text(const zRecord& record) {
    zBuffer buffer;
    zXML::RecordToBuffer(buffer, record, zXML::kAttributes, true);
    return reinterpret_cast<const char*>(buffer.GetData());
}

// A description whose root holds the given children.
std::string Description(const std::string& children) {
    return "<device name=\"Test Cams\" vendor=\"Acme\"><library name=\"TestCam\" version=\"2.1\" "
           "supports_sdk=\"1.2\"/>" +
           children + "</device>";
}

// A library that answers with fixed texts and keeps what it was sent.
class ScriptedLibrary : public SDKILibrary {
public:
    SDKParameterTemplate description;
    std::string settingsReply, validReply;
    std::map<std::string, std::string> optionReplies;
    std::string lastSet, lastSingle, lastId;
    int setResult = 0;

    int InitializeLibrary() override { return 0; }
    int UnitializeLibrary() override { return 0; }
    SDKParameterTemplate* GetTemplate() override { return &description; }
    void RegisterLogCallback(const char*, void*, void*) override {}
    int SetSettings(const char* id, const zRecord& settings) override {
        lastId = id;
        lastSet = Text(settings);
        return setResult;
    }
    int SetSetting(const char* id, const zRecord& settings) override {
        lastId = id;
        lastSingle = Text(settings);
        return setResult;
    }
    int GetSettings(const char*, zRecord& settings) override {
        return zXML::ParseBuffer(255, &settings, settingsReply.c_str()) == 0 ? 0 : -1;
    }
    int GetParameterOptionsXml(const char*, const char* name, zRecord& options) override {
        auto it = optionReplies.find(name);
        if (it == optionReplies.end()) return -1;
        return zXML::ParseBuffer(255, &options, it->second.c_str());
    }
    int GetValidParameterValues(const char*, zRecord& reply) override {
        return zXML::ParseBuffer(255, &reply, validReply.c_str());
    }
    int ShowCustomConfigDialog(const char*, int, void*, void*, SDKParameterValues*) override { return 0; }
    int GetErrorMessage(const char*, const char*, int, zString&) override { return 0; }
};

TEST(SDKParameterTemplate, DeclarationsBecomeTheRightKindOrAreDropped) {
    struct Case {
        const char* declaration;
        int kind; // 0: dropped
        bool dynamic;
    };
    const Case cases[] = {
        {R"(<parameter name="p" type="Int" min="0" max="10"/>)", SDKCore::kKindRange, false},
        {R"(<parameter name="p" type="Int" min="0"><option><title lang="en" value="A"/></option></parameter>)",
         SDKCore::kKindDiscrete, false},
        {R"(<parameter name="p" type="int" min="-1" max="10"><title lang="EN" value="P"/></parameter>)",
         SDKCore::kKindDiscrete, true},
        {R"(<parameter name="p" type="int"/>)", SDKCore::kKindDiscrete, true},
        {R"(<parameter name="p" type="float"/>)", 0, false},
        {R"(<parameter name="p" type="FLOAT" min="-1" max="2"/>)", 0, false},
        {R"(<parameter name="p" type="Float" min="0.5" max="2"/>)", SDKCore::kKindRange, false},
        {R"(<parameter name="p" type="Bool" min="5"/>)", SDKCore::kKindBool, false},
        {R"(<parameter name="p" type="BOOL"/>)", SDKCore::kKindBool, false},
        {R"(<parameter name="p" type="String"/>)", SDKCore::kKindString, false},
        {R"(<parameter name="p" type="colour" min="0" max="1"/>)", 0, false},
        {R"(<parameter name="p"/>)", 0, false},
        {R"(<parameter name="p" type="int"><attribute name="update_manually"><title lang="en" value="M"/></attribute></parameter>)",
         SDKCore::kKindDiscrete, false},
        {R"(<parameter name="p" type="int"><attribute name="update_manually"/></parameter>)", 0, false},
        {R"(<parameter name="p" type="int"><title lang="en" value="P"/><option/></parameter>)", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        SDKParameterTemplate description;
        const int result = description.ReadDescription(Parse(Description(c.declaration)));
        ASSERT_EQ(result, 0);
        EXPECT_EQ(description.HaveParameter("p"), c.kind != 0);
        if (c.kind == 0) continue;
        EXPECT_EQ(description.GetParameterType("p"), c.kind);
        EXPECT_EQ(description.ParameterIsDynamic("p"), c.dynamic);
    }
}

TEST(SDKParameterTemplate, DescriptionFieldsAndWhatIsPassedOver) {
    SDKParameterTemplate description;
    zRecord root = Parse(
        Description(R"(<gui/><buffering default="30"/><parameter name="a" type="string" global="true"/>)"));
    EXPECT_EQ(description.ReadDescription(root), SDKCore::kSkippedChildren);
    EXPECT_STREQ(description.GetPluginName(), "Test Cams");
    EXPECT_STREQ(description.GetVendorName(), "Acme");
    EXPECT_STREQ(description.GetLibraryName(), "TestCam.bundle");
    EXPECT_STREQ(description.GetPluginVersion(), "2.1");
    EXPECT_FLOAT_EQ(description.GetSdkVersion(), 1.2f);
    EXPECT_TRUE(description.ParameterIsGlobal("a"));
    EXPECT_EQ(description.GetDescriptionRecord().ChildCount(), 4);

    SDKParameterTemplate bare;
    EXPECT_EQ(bare.ReadDescription(Parse(R"(<device name="x"><library name="L"/></device>)")), 0);
    EXPECT_STREQ(bare.GetPluginVersion(), "Unknown");
    EXPECT_FLOAT_EQ(bare.GetSdkVersion(), 0);
    EXPECT_STREQ(bare.GetMaximumHalvaneVersion(), "");
}

TEST(SDKParameterTemplate, BrokenDescriptionsFail) {
    TraceCapture trace;
    SDKParameterTemplate empty;
    EXPECT_EQ(empty.ReadDescription(Parse(R"(<device name="x"/>)")), -1);
    EXPECT_NE(trace.Text().find("SDKParameterTemplate\tReadDescription\tEmpty Document\n"),
              std::string::npos);

    // A string parameter that does not read fails the whole description; other kinds drop alone.
    SDKParameterTemplate badString;
    EXPECT_EQ(badString.ReadDescription(
                  Parse(Description(R"(<parameter name="s" type="string"><attribute/></parameter>)"))),
              -1);
    SDKParameterTemplate badInt;
    EXPECT_EQ(badInt.ReadDescription(Parse(
                  Description(R"(<parameter name="i" type="nonsense"/><parameter name="k" type="bool"/>)"))),
              0);
    EXPECT_FALSE(badInt.HaveParameter("i"));
    EXPECT_TRUE(badInt.HaveParameter("k"));
    EXPECT_NE(trace.Text().find("SDKParameter\tReadDescription\tIncorrect Type Attribute\n"),
              std::string::npos);
}

// The template of the values tests.
const char* const kParameters = R"(
<parameter name="gain" type="int" min="0" max="10"><title lang="en" value="Gain"/><title lang="FR" value="Gain fr"/></parameter>
<parameter name="level" type="float" min="0.5" max="2.5"/>
<parameter name="mirror" type="bool"/>
<parameter name="label" type="string"><title lang="de" value="Name"/></parameter>
<parameter name="mode" type="int"><title lang="en" value="Mode"/>
  <option><title lang="en" value="Off"/><title lang="fr" value="Arret"/></option>
  <option><title lang="en" value="On"/></option>
  <option><title lang="de" value="Auto"/></option>
</parameter>
<parameter name="input" type="int" global="true"><title lang="en" value="Input"/></parameter>
<parameter name="shown" type="string" display_only="true"/>
<parameter name="manual" type="bool"><attribute name="update_manually"><title lang="en" value="Apply"/></attribute></parameter>
)";

class ValuesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(library.description.ReadDescription(Parse(Description(kParameters))), 0);
    }
    ScriptedLibrary library;
};

TEST_F(ValuesTest, SettingsTextIsReadIntoTheValues) {
    struct Case {
        const char* settings;
        int result;
        const char* expect; // the written values after the read
    };
    const std::string untouched =
        R"(<settings><parameter name="gain" value="0" /><parameter name="input" value="0" /><parameter name="label" value="" /><parameter name="level" value="0" /><parameter name="mirror" value="false" /><parameter name="mode" value="0" /></settings>)";
    const Case cases[] = {
        {R"(<settings><parameter name="gain" value="7"/><parameter name="mirror" value="True"/><parameter name="label" value="Cam &amp; mic"/><parameter name="mode" value="2"/><parameter name="level" value="1.5"/></settings>)",
         0,
         R"(<settings><parameter name="gain" value="7" /><parameter name="input" value="0" /><parameter name="label" value="Cam &amp; mic" /><parameter name="level" value="1.5" /><parameter name="mirror" value="true" /><parameter name="mode" value="2" /></settings>)"},
        // A bool word other than true or false stops the read: what follows is not read.
        {R"(<settings><parameter name="mirror" value="yes" /><parameter name="gain" value="3" /></settings>)",
         -1, untouched.c_str()},
        // A parameter the template does not hold stops the read.
        {R"(<settings><parameter name="zoom" value="1" /><parameter name="gain" value="3" /></settings>)", -1,
         untouched.c_str()},
        // Range values at -1 or outside the bounds fail and keep the old value.
        {R"(<settings><parameter name="gain" value="11" /></settings>)", -1, untouched.c_str()},
        {R"(<settings><parameter name="gain" value="-1" /></settings>)", -1, untouched.c_str()},
        {R"(<settings><parameter name="level" value="0.25" /></settings>)", -1, untouched.c_str()},
        {R"(<settings><parameter name="gain" /></settings>)", -1, untouched.c_str()},
        {R"(<settings><parameter name="mode" /></settings>)", -1, untouched.c_str()},
        // A discrete index is taken without a bounds check; other elements are passed over.
        {R"(<settings><other name="gain" value="4" /><parameter name="input" value="5" /></settings>)", 0,
         R"(<settings><parameter name="gain" value="0" /><parameter name="input" value="5" /><parameter name="label" value="" /><parameter name="level" value="0" /><parameter name="mirror" value="false" /><parameter name="mode" value="0" /></settings>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        library.settingsReply = c.settings;
        SDKParameterValues values(&library, "cam1~main");
        EXPECT_EQ(values.UpdateValues(), c.result);
        ASSERT_EQ(values.UpdateSource(), 0);
        EXPECT_EQ(library.lastSet, c.expect);
        EXPECT_EQ(library.lastId, "cam1~main");
    }
}

TEST_F(ValuesTest, GettersAndSettersKeepTypesAndBounds) {
    SDKParameterValues values(&library, "cam1~main");
    int i = 99;
    float f = 99;
    bool b = true;
    zString s;
    EXPECT_EQ(values.SetInt("gain", 42), 0); // no bounds check for an int range
    EXPECT_EQ(values.GetInt("gain", i), 0);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(values.SetFloat("level", 3.0f), 0); // outside: accepted, kept at the old value
    EXPECT_EQ(values.GetFloat("level", f), 0);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(values.SetFloat("level", 2.0f), 0);
    EXPECT_EQ(values.GetFloat("level", f), 0);
    EXPECT_EQ(f, 2.0f);
    EXPECT_EQ(values.SetInt("mode", 3), 0); // index equal to the option count: unchanged
    EXPECT_EQ(values.GetInt("mode", i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(values.SetInt("mode", 2), 0);
    EXPECT_EQ(values.GetInt("mode", i), 0);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(values.GetDiscreteParameter("mode")->SetCurrentIndex(3), 3);
    EXPECT_EQ(values.GetDiscreteParameter("mode")->GetCurrentIndex(), 2);
    EXPECT_EQ(values.SetBool("mirror", true), 0);
    EXPECT_EQ(values.GetBool("mirror", b), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(values.SetString("label", "Desk"), 0);
    EXPECT_EQ(values.GetString("label", s), 0);
    EXPECT_STREQ(s.Str(), "Desk");
    // Wrong value types and unknown names.
    EXPECT_EQ(values.SetInt("level", 1), -1);
    EXPECT_EQ(values.SetFloat("gain", 1), -1);
    EXPECT_EQ(values.GetBool("label", b), -1);
    EXPECT_EQ(values.GetString("mirror", s), -1);
    EXPECT_EQ(values.GetInt("zoom", i), -1);
    EXPECT_TRUE(values.UpdateManually("manual"));
    EXPECT_FALSE(values.UpdateManually("mirror"));
    // The library's template is not touched by the values.
    EXPECT_EQ(library.description.GetRangeBoolParameter("gain")->GetIntValue(), 0);
}

TEST_F(ValuesTest, WritesLeaveOutManualAndDisplayOnlyParameters) {
    SDKParameterValues values(&library, "cam2~aux");
    values.SetBool("manual", true);
    ASSERT_EQ(values.UpdateSource(), 0);
    EXPECT_EQ(library.lastSet.find("manual"), std::string::npos);
    EXPECT_EQ(library.lastSet.find("shown"), std::string::npos);
    ASSERT_EQ(values.UpdateParameter("manual"), 0);
    EXPECT_EQ(library.lastSingle, R"(<settings><parameter name="manual" value="true" /></settings>)");
    EXPECT_EQ(values.UpdateParameter("zoom"), -1);
    zRecord all;
    ASSERT_EQ(values.WriteAll(all), 0);
    EXPECT_EQ(all.ChildCount(), 8);
    library.setResult = 17;
    EXPECT_EQ(values.UpdateSource(), 17);

    // What is written reads back into a fresh copy.
    values.SetInt("gain", 6);
    values.SetFloat("level", 0.75f);
    values.SetString("label", "a<b>\"c\"");
    zRecord settings;
    ASSERT_EQ(values.Write(settings, false), 0);
    SDKParameterValues copy(&library, "cam2~aux");
    ASSERT_EQ(copy.Read(Parse(Text(settings)), 0), 0);
    zString label;
    copy.GetString("label", label);
    EXPECT_STREQ(label.Str(), "a<b>\"c\"");
    int gain = 0;
    copy.GetInt("gain", gain);
    EXPECT_EQ(gain, 6);
}

TEST_F(ValuesTest, TitlesFallBackToEnglishThenTheirOwnTexts) {
    SDKParameterTemplate& t = library.description;
    EXPECT_STREQ(t.GetRangeBoolParameter("gain")->GetTitle("fr"), "Gain fr");
    EXPECT_STREQ(t.GetRangeBoolParameter("gain")->GetTitle("de"), "Gain");
    EXPECT_STREQ(t.GetRangeBoolParameter("mirror")->GetTitle("en"),
                 "SDKParameterRangeBool::GetTitle> Missing Title");
    EXPECT_STREQ(t.GetStringParameter("label")->GetTitle("DE"), "Name");
    EXPECT_STREQ(t.GetStringParameter("label")->GetTitle("en"),
                 "SDKParameterString::GetTitle> Missing Title");
    SDKParameterDiscrete* mode = t.GetDiscreteParameter("mode");
    EXPECT_STREQ(mode->GetTitle("fr"), "Mode");
    EXPECT_STREQ(mode->GetTitle(0, "FR"), "Arret");
    EXPECT_STREQ(mode->GetTitle(1, "fr"), "On");
    EXPECT_STREQ(mode->GetTitle(2, "fr"), "roSourceSDKParameterDiscrete> Missing title in ENGLISH");
    EXPECT_EQ(mode->GetTitle(3, "en"), nullptr);
    EXPECT_STREQ(mode->GetTitle(-1, "en"), nullptr);
    EXPECT_STREQ(t.GetDiscreteParameter("input")->GetTitle("en"), "Input");
    EXPECT_STREQ(t.GetRangeBoolParameter("manual")->GetAttributeTitle("en", "update_manually"), "Apply");
    EXPECT_STREQ(t.GetRangeBoolParameter("manual")->GetAttributeTitle("en", "other"),
                 "Missing Attribute Title");
    // Accessors of the wrong class give none.
    EXPECT_EQ(t.GetDiscreteParameter("gain"), nullptr);
    EXPECT_EQ(t.GetStringParameter("zoom"), nullptr);
    EXPECT_EQ(t.GetParameterType("zoom"), SDKCore::kKindUnknown);
    EXPECT_EQ(t.GetValueType("zoom"), -1);
}

TEST_F(ValuesTest, DynamicOptionsComeFromThePlugin) {
    library.optionReplies["input"] =
        R"(<parameter name="input" type="int"><title lang="en" value="Source input"/>
             <option><title lang="en" value="HDMI"/></option>
             <option><title lang="en" value="SDI"/></option>
             <attribute name="update_manually"><title lang="en" value="Now"/></attribute>
           </parameter>)";
    library.settingsReply = R"(<settings><parameter name="input" value="1"/></settings>)";
    library.description.GetDiscreteParameter("input");
    SDKParameterValues values(&library, "cam1~main");
    EXPECT_EQ(values.GetDiscreteParameter("input")->Count(), 0);
    EXPECT_TRUE(values.ParameterIsGlobal("input"));
    ASSERT_EQ(values.UpdateValues(), 0);
    EXPECT_FALSE(values.ParameterIsGlobal("input")); // the reply says nothing of "global"
    SDKParameterDiscrete* input = values.GetDiscreteParameter("input");
    // The attribute element is an option too, and marks the parameter.
    EXPECT_EQ(input->Count(), 3);
    EXPECT_STREQ(input->GetTitle(1, "en"), "SDI");
    EXPECT_STREQ(input->GetTitle("en"), "Source input");
    EXPECT_TRUE(input->UpdateManually());
    EXPECT_TRUE(input->IsDynamic());
    int index = -1;
    values.GetInt("input", index);
    EXPECT_EQ(index, 1);
    // A reply replaces all options; a bad one leaves the parameter as it was read so far.
    library.optionReplies["input"] =
        R"(<parameter name="input" type="int"><option><title lang="en" value="Only"/></option></parameter>)";
    ASSERT_EQ(values.UpdateValues(), 0);
    EXPECT_EQ(input->Count(), 1);
    library.optionReplies["input"] = R"(<parameter name="input" type="int"/>)";
    ASSERT_EQ(values.UpdateValues(), 0);
    EXPECT_EQ(input->Count(), 1);
    EXPECT_STREQ(input->GetMessage(), "roSourceSDKParameterDiscrete> Missing Values");
}

TEST_F(ValuesTest, AllowedValuesFilterAndRestrict) {
    library.settingsReply = R"(<settings><parameter name="mode" value="2"/></settings>)";
    library.validReply = R"(<valid>
        <parameter name="mode"><v value="2"/><v value="0"/></parameter>
        <parameter name="level" min="1" max="2"/>
        <parameter name="gain" min="3" max="4"/>
      </valid>)";
    SDKParameterValidValues values(&library, "cam1~main");
    ASSERT_EQ(values.SetFilterNameList({zString("mode"), zString("level"), zString("mirror")}), 0);
    EXPECT_TRUE(values.IsEnabled("mirror")); // until the first reply
    EXPECT_FALSE(values.IsEnabled("gain"));
    ASSERT_EQ(values.UpdateValidParameters(), 0);
    EXPECT_TRUE(values.IsEnabled("mode"));
    EXPECT_TRUE(values.IsEnabled("level"));
    EXPECT_FALSE(values.IsEnabled("mirror"));

    int position = -5;
    EXPECT_EQ(values.GetInt("mode", position), 0);
    EXPECT_EQ(position, 0); // index 2 is the first allowed one
    EXPECT_EQ(values.SetInt("mode", 1), 0);
    EXPECT_EQ(values.GetDiscreteParameter("mode")->GetCurrentIndex(), 0);
    EXPECT_EQ(values.SetInt("mode", 7), 0); // outside the list: index 0
    EXPECT_EQ(values.GetDiscreteParameter("mode")->GetCurrentIndex(), 0);
    values.GetDiscreteParameter("mode")->SetCurrentIndex(1);
    EXPECT_EQ(values.GetInt("mode", position), 0);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(values.GetDiscreteItemCount("mode"), 3);
    position = 5;
    EXPECT_EQ(values.GetInt("input", position), 0); // outside the filter nothing is allowed
    EXPECT_EQ(position, -1);
    EXPECT_EQ(values.GetDiscreteItemCount("level"), -1);

    EXPECT_EQ(values.SetFloat("level", 2.4f), -1); // inside the declared bounds, outside the allowed
    EXPECT_EQ(values.SetFloat("level", 1.5f), 0);
    float low = 0, high = 0;
    EXPECT_EQ(values.GetFloatValueRange("level", low, high), 0);
    EXPECT_EQ(low, 1.0f);
    EXPECT_EQ(high, 2.0f);
    EXPECT_EQ(values.SetBool("mirror", true), -1);
    EXPECT_EQ(values.SetInt("gain", 3), -1); // not in the filter
    EXPECT_EQ(values.GetFloatValueRange("label", low, high), -1);

    std::vector<std::string> titles;
    for (SDKDiscreteValueIterator it(values, "mode", "en"); it.HasNext(); it.Next())
        titles.push_back(it());
    EXPECT_EQ(titles,
              (std::vector<std::string>{"roSourceSDKParameterDiscrete> Missing title in ENGLISH", "Off"}));

    SDKParameterValidValues copy(&library, "x");
    copy.Copy(values);
    EXPECT_TRUE(copy.IsEnabled("level"));
    EXPECT_STREQ(copy.ID(), "cam1~main");
}

TEST(SDKCore, TypeNamesAndLogLines) {
    EXPECT_EQ(SDKCore::ParamTypeNameToConst("iNt"), SDKCore::kValueInt);
    EXPECT_EQ(SDKCore::ParamTypeNameToConst("String"), SDKCore::kValueString);
    EXPECT_EQ(SDKCore::ParamTypeNameToConst("double"), -1);
    EXPECT_EQ(SDKCore::ParamTypeNameToConst(nullptr), -1);
    TraceCapture trace;
    SDKCore::LogErr("Label", "Function", "one %d", 1);
    SDKCore::LogErr("Label", "Function", "two %s\n", "2");
    SDKCore::LogMsg("Label", "Function", "silent");
    SDKCore::LogErr("100%s", "f%d", "three");
    const std::string text = trace.Text();
    EXPECT_NE(text.find("Label\tFunction\tone 1\n"), std::string::npos);
    EXPECT_NE(text.find("Label\tFunction\ttwo 2\n"), std::string::npos);
    EXPECT_EQ(text.find("two 2\n\n"), std::string::npos);
    EXPECT_EQ(text.find("silent"), std::string::npos);
    EXPECT_NE(text.find("100%s\tf%d\tthree\n"), std::string::npos);
}

} // namespace

namespace {

// Every cut of a description (the parser keeps what it read up to the last ">") is read, valued,
// written and copied without a fault, and whatever it holds writes text that reads back.
TEST(SDKParameterTemplate, CutDescriptionsNeverFault) {
    const std::string full = Description(kParameters) + "";
    int read = 0;
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        const std::string part = full.substr(0, cut);
        zRecord record;
        zXML::ParseBuffer(255, &record, part.c_str());
        SDKParameterTemplate description;
        const int result = description.ReadDescription(record);
        ASSERT_TRUE(result == 0 || result == -1 || result == SDKCore::kSkippedChildren) << part;
        if (result == -1) continue;
        ++read;
        description.Read(record, 0);
        zRecord written;
        ASSERT_EQ(description.WriteAll(written), 0);
        SDKParameterTemplate copy;
        copy.Copy(description);
        zRecord again;
        ASSERT_EQ(copy.WriteAll(again), 0);
        EXPECT_EQ(Text(written), Text(again)) << part;
    }
    EXPECT_GT(read, 10);
}

} // namespace
