// The renderer factory over molds of the test's own, and over molds that
// plug-ins in a folder bring through the plug-in loader.
#include "jigManager.h"
#include "moAppFunctions.h"
#include "roCoreImageRenderer.h"
#include "roRenderer.h"
#include "roPlatform.h"
#include "roRendererFactory.h"
#include "xCUnknown.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

const unsigned int kTypeID = z4CC("type");
const unsigned int kNameID = z4CC("name");

class NoApp : public moAppFunctions {
public:
    int DrawPlimResourceImage(int, void*, unsigned, int32_t, int32_t, int32_t) override { return -28; }
};

class LocalRenderer : public roRenderer {
public:
    int ClassID() override { return static_cast<int>(z4CC("Tloc")); }
};

// A mold that claims one kind and lists a number of descriptions; it logs
// what is asked of it.
class LocalMold : public roXIFactoryMold, public xCUnknown {
public:
    LocalMold(const char* kind, int descriptions, int result, std::string* log)
        : m_kind(kind), m_descriptions(descriptions), m_result(result), m_log(log) {}
    XCUNKNOWN_FORWARD_IUNKNOWN
    ~LocalMold() override { note("released"); }

    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        note("asked");
        if (std::string(description.AsCString(kTypeID, "")) != m_kind) return m_result;
        *handled = true;
        out.Append(new LocalRenderer);
        return 0;
    }
    void InitDescriptions() override {
        note("init");
        m_next = 0;
    }
    void DoneDescriptions() override { note("done"); }
    int GetNextDescription(zRecord& out) override {
        if (m_next >= m_descriptions) return -1;
        out.SetCString(kNameID, (m_kind + std::to_string(m_next++)).c_str());
        return 0;
    }

private:
    void note(const char* what) { *m_log += m_kind + ":" + what + " "; }
    std::string m_kind;
    int m_descriptions;
    int m_result;
    std::string* m_log;
    int m_next = 0;
};

zRecord Description(const char* type, const char* name = "x") {
    zRecord d;
    d.SetCString(kTypeID, type);
    d.SetCString(kNameID, name);
    return d;
}

void ReleaseAll(zList<roRenderer*>& list) {
    while (!list.IsEmpty())
        list.RemoveFirst()->Release();
}

TEST(TiskRendererFactory, MoldsAreAskedInOrderUntilOneClaims) {
    std::string log;
    {
        roRendererFactory factory;
        zList<roRenderer*> made;
        zRecord result;
        EXPECT_EQ(factory.CreateRenderer(Description("a"), made, nullptr, nullptr, result, nullptr), -2074);
        factory.InstallRenderer(nullptr);
        factory.InstallRenderer(new LocalMold("a", 0, -3, &log));
        factory.InstallRenderer(new LocalMold("b", 0, -4, &log));
        EXPECT_EQ(factory.MoldCount(), 2u);
        EXPECT_EQ(factory.CreateRenderer(Description("a"), made, nullptr, nullptr, result, nullptr), 0);
        EXPECT_EQ(log, "a:asked ");
        EXPECT_EQ(made.Count(), 1u);
        log.clear();
        EXPECT_EQ(factory.CreateRenderer(Description("z"), made, nullptr, nullptr, result, nullptr), -4)
            << "nobody claims it: the last mold's answer";
        EXPECT_EQ(log, "a:asked b:asked ");
        ReleaseAll(made);
        log.clear();
    }
    EXPECT_EQ(log, "a:released b:released ");
}

TEST(TiskRendererFactory, IteratorWalksEveryMoldsDescriptions) {
    std::string log;
    roRendererFactory factory;
    factory.InstallRenderer(new LocalMold("a", 0, -1, &log));
    factory.InstallRenderer(new LocalMold("b", 2, -1, &log));
    factory.InstallRenderer(new LocalMold("c", 1, -1, &log));
    roRFactoryIterator* it = factory.CreateIterator();
    zRecord d;
    roXIFactoryMold* mold = nullptr;
    std::vector<std::string> names;
    ASSERT_TRUE(it->GetNext(d, &mold)) << "the empty first mold is passed within one call";
    names.push_back(d.AsCString(kNameID, ""));
    ASSERT_NE(mold, nullptr);
    EXPECT_EQ(static_cast<LocalMold*>(mold)->RefCount(), 2);
    mold->Release();
    while (it->GetNext(d))
        names.push_back(d.AsCString(kNameID, ""));
    EXPECT_EQ(names, (std::vector<std::string>{"b0", "b1", "c0"}));
    EXPECT_EQ(log, "a:init a:done b:init b:done c:init c:done ");
    EXPECT_FALSE(it->GetNext(d));
    delete it;

    log.clear();
    it = factory.CreateIterator();
    ASSERT_TRUE(it->GetNext(d));
    delete it;
    EXPECT_EQ(log, "a:init a:done b:init b:done ") << "dropping the iterator closes the walk it stands in";
}

TEST(TiskRendererFactory, PluginsInAFolderBringTheirMolds) {
    jigManager plugins;
    ASSERT_EQ(plugins.LoadFromPath(TFTEST_PLUGIN_DIR), 0);
    ASSERT_EQ(plugins.CountRuvurer(), 3) << "three test plug-ins in " << TFTEST_PLUGIN_DIR;
    NoApp app;
    roRendererFactory factory;
    roRendererStartup::Startup(plugins, factory, 0, zRecord(), app, false);
    // A GPU that can key brings the blur transition with the GPU keyer.
    const bool gpu = roPlatform::GPU_CanDoChromaKey() == 0 && !std::getenv("TiskNoGPUKey");
    // Image-filter effects come where the GPU runs fragment programs.
    roXIFactoryMold* probe = roCoreImageRenderer::FactoryMaker();
    const bool effects = probe != nullptr;
    if (probe) probe->Release();
    ASSERT_EQ(factory.MoldCount(), (gpu ? 10u : 9u) + (effects ? 1u : 0u))
        << "camera, screen and file molds (the bystander brings none), then the chroma-key, transition, PDF, "
           "media-file and companion-screen molds";

    zList<roRenderer*> made;
    zRecord result, extra;
    ASSERT_EQ(factory.CreateRenderer(Description("screen", "left"), made, nullptr, nullptr, result, &extra),
              0);
    ASSERT_EQ(made.Count(), 1u);
    roRenderer* r = made.First();
    EXPECT_EQ(r->ClassID(), static_cast<int>(z4CC("Tplg")));
    EXPECT_NE(r->RendererID(), 0) << "the host's base gave it an id";
    zRecord described;
    ASSERT_TRUE(r->DescribeReference(described, false));
    EXPECT_STREQ(described.AsCString(kNameID, ""), "Cameras screen left");
    EXPECT_STREQ(extra.AsCString("made_by", ""), "Cameras");
    EXPECT_EQ(factory.CreateRenderer(Description("file"), made, nullptr, nullptr, result, nullptr), -9);
    EXPECT_EQ(made.Count(), 1u);

    std::multiset<std::string> names;
    roRFactoryIterator* it = factory.CreateIterator();
    for (;;) {
        zRecord d;
        if (!it->GetNext(d)) break;
        // The engine's own molds name their descriptions by the text key.
        const char* name = d.ExistsID(kNameID) ? d.AsCString(kNameID, "") : d.AsCString("name", "");
        names.insert(std::string(d.AsCString(kTypeID, "")) + ":" + name);
    }
    delete it;
    std::multiset<std::string> expected{"camera:camera 0",   "camera:camera 1",
                                        "screen:screen 0",   "screen:screen 1",
                                        "filter:chroma key", "transition:transition_Squash",
                                        "file:quartz pdf renderer", "file:quartz composer renderer",
                                        "file:plim renderer"};
    if (gpu) expected.insert("transition:transition_BlurFade");
    if (effects) {
        expected.insert("filter:roCoreImageFilterRenderer");
        for (const char* key : {"transition_Dissolve", "transition_Swipe", "transition_BarsSwipeTransition",
                                "transition_Mod", "transition_DisintegrateWithMask", "transition_Flash",
                                "transition_CopyMachine", "transition_Ripple", "transition_PageCurl",
                                "transition_PageCurlWithShadow"})
            expected.insert(std::string("transition:") + key);
    }
    EXPECT_EQ(names, expected);
    // Renderers and molds go before their libraries close.
    ReleaseAll(made);
}


// The chroma key is made on the GPU when it can key, unless TiskNoGPUKey asks
// for the CPU keyer.
TEST(TiskRendererFactory, TiskNoGPUKeyChoosesTheCPUChromaKey) {
    zRecord chroma;
    chroma.SetCString(z4CC("type"), "filter");
    chroma.SetCString("class", "chroma_key");
    chroma.SetCString(z4CC("runi"), "chroma key");
    auto made_class = [&](bool cpu) {
        if (cpu)
            setenv("TiskNoGPUKey", "1", 1);
        else
            unsetenv("TiskNoGPUKey");
        jigManager plugins;
        NoApp app;
        roRendererFactory factory;
        roRendererStartup::Startup(plugins, factory, 0, zRecord(), app, false);
        unsetenv("TiskNoGPUKey");
        zList<roRenderer*> made;
        zRecord result;
        int id = 0;
        if (factory.CreateRenderer(chroma, made, nullptr, nullptr, result, nullptr) == 0 && made.Count() == 1) {
            id = made.First()->ClassID();
            made.First()->Release();
        }
        return id;
    };
    EXPECT_EQ(made_class(true), static_cast<int>(z4CC("RchK")));
    EXPECT_EQ(made_class(false), roPlatform::GPU_CanDoChromaKey() == 0 ? static_cast<int>(z4CC("GLck"))
                                                                       : static_cast<int>(z4CC("RchK")));
}

} // namespace
