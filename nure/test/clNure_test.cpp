// The picture library's boot module: started after the core module, it names the library's record ids.
#include "clNure.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool g_namesKnownAtStart = false;

// A module that needs the picture library, as the GUI framework's does.
void dependent_start() {
    zBoot::Depends(clNure::kModuleID, clNure::boot_Module);
    g_namesKnownAtStart =
        zStringID::Default()->IDForString("font_family", true) == static_cast<int>(z4CC("FFam"));
}

class clNureTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        zBoot(dependent_start, nullptr, static_cast<int>(z4CC("tDep")));
        clNure::boot_Module();
        zBoot::Startup();
    }
};

// Shutdown forgets every registration, so it runs once, after the last test of the program: a
// suite stopping the modules would leave the tests after it without their names.
class BootShutdown : public testing::Environment {
public:
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBootShutdown = testing::AddGlobalTestEnvironment(new BootShutdown);

} // namespace

TEST_F(clNureTest, NamesAreRegisteredBeforeDependentModulesRun) {
    EXPECT_TRUE(g_namesKnownAtStart);
}

TEST_F(clNureTest, EveryNameMapsBothWays) {
    const struct {
        const char code[5];
        const char* name;
    } names[] = {
        {"url.", "url"},           {"wdth", "width"},
        {"rect", "rect"},          {"hght", "height"},
        {"fit.", "fit"},           {"flow", "flow"},
        {"FFam", "font_family"},   {"bord", "border"},
        {"FSiz", "font_size"},     {"gap.", "gap"},
        {"titl", "title"},         {"#inp", "input_count"},
        {"text", "text"},          {"just", "justification"},
        {"tmsc", "timescale"},     {"dPos", "default_position"},
        {"dura", "duration"},      {"fnID", "font_id"},
        {"txID", "text_id"},       {"name", "name"},
        {"FSty", "font_style"},    {"lang", "language"},
        {"shdT", "shadow"},        {"shdC", "shadow_color"},
        {"shdO", "shadow_offset"}, {"shdB", "shadow_blur"},
    };
    zStringID* registry = zStringID::Default();
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        int id = static_cast<int>(z4CC(n.code));
        EXPECT_EQ(registry->IDForString(n.name, true), id);
        EXPECT_STREQ(registry->StringForID(id, "?"), n.name);
    }
}

TEST_F(clNureTest, RecordsWriteAndReadTheNamesAsXML) {
    zRecord layer("text");
    layer.SetInt32(z4CC("txID"), 7);
    layer.SetCString(z4CC("FFam"), "DejaVu Sans");
    zBuffer xml;
    ASSERT_EQ(zXML::RecordToBuffer(xml, layer, zXML::kAttributes), 0);
    std::string text(reinterpret_cast<const char*>(xml.GetData()), xml.GetSize());
    EXPECT_NE(text.find("text_id=\"7\""), std::string::npos) << text;
    EXPECT_NE(text.find("font_family=\"DejaVu Sans\""), std::string::npos) << text;

    zRecord parsed;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &parsed, "<text font_size=\"24\" shadow_blur=\"2.5\"/>"),
              0);
    EXPECT_EQ(parsed.AsInt32(z4CC("FSiz"), 0), 24);
    EXPECT_FLOAT_EQ(parsed.AsFloat(z4CC("shdB"), 0), 2.5f);
}
