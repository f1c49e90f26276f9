#pragma once

// A renderer factory whose one mold makes renderers from recipes the test
// writes, keyed by a description's URL, and lists the descriptions the test
// gives it. The renderers say what they are, keep the data-flow functors the
// manager gives them, and can be kept alive by the test to see what the
// manager did to them.

#include "bAssetManager.h"
#include "bShowKeys.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roDataFlow.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRendererFactory.h"
#include "roTheater.h"
#include "xCUnknown.h"
#include "zList.h"
#include "zRecord.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace assets_test {

struct RendererRecipe {
    unsigned kind = kMoVideo;
    long long timescale = 1000;
    long long duration = 0;
    unsigned colourSpace = 0;
    int squareWidth = 0; // put into the format when not 0
    int squareHeight = 0;
    // As live sources do: a new functor hears the current flow state at
    // once, under the renderer's lock.
    unsigned announceState = 0;
};

class TestRenderer : public roRenderer, public roXIDataFlowNotification {
public:
    explicit TestRenderer(const RendererRecipe& recipe, std::string url)
        : m_recipe(recipe), m_url(std::move(url)) {}

    int Concrete_QueryInterface(const char* name, void** out) override {
        if (xCUnknown::CompareInterfaceName(name, "roXIDataFlowNotification"))
            return GetInterface(static_cast<roXIDataFlowNotification*>(this), out);
        return roRenderer::Concrete_QueryInterface(name, out);
    }
    XCUNKNOWN_FORWARD_IUNKNOWN
    int ClassID() override { return static_cast<int>(z4CC("Tast")); }
    long long Timescale() override { return m_recipe.timescale; }
    long long Duration() override { return m_recipe.duration; }
    // Pictures are shared, as still images are; a duplicate is this renderer.
    roRenderer* Duplicate() override {
        if (OnDuplicate) OnDuplicate(m_url);
        AddRef();
        return this;
    }
    // Run on the duplicating thread, as a show's renderer is made (set it
    // before and clear it after use).
    static inline std::function<void(const std::string& url)> OnDuplicate;
    int OutputFormat(moMediaRecord& out, int) override {
        out.SetInt32(kMoType, static_cast<int>(m_recipe.kind));
        if (m_recipe.colourSpace) out.SetInt32(kMoColourSpace, static_cast<int>(m_recipe.colourSpace));
        if (m_recipe.squareWidth) out.SetInt32(kMoSqPixelWidth, m_recipe.squareWidth);
        if (m_recipe.squareHeight) out.SetInt32(kMoSqPixelHeight, m_recipe.squareHeight);
        return 0;
    }
    bool DescribeReference(zRecord& out, bool brief) override {
        out.SetCString("reference", m_url.c_str());
        if (!brief) out.SetUInt32("kind", m_recipe.kind);
        return true;
    }
    int ChangeReference(const zRecord& reference) override {
        m_changedTo = reference.AsCString("reference", "");
        return 0;
    }
    int AttachedToBufferGroup(roBufferGroup* group) override {
        m_group = group;
        return 0;
    }

    void InstallDataFlowFunctor(roDataFlowFunctor* functor) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_functors.push_back(functor);
        if (m_recipe.announceState) functor->DataFlowStateChanged(0xFFFFFFFFu, m_recipe.announceState);
    }
    roDataFlowFunctor* RemoveDataFlowFunctor(int id) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (auto it = m_functors.begin(); it != m_functors.end(); ++it) {
            if ((*it)->ID() != id) continue;
            roDataFlowFunctor* found = *it;
            m_functors.erase(it);
            return found;
        }
        return nullptr;
    }
    bool HasDataFlowFunctor() override {
        std::lock_guard<std::mutex> hold(m_mutex);
        return !m_functors.empty();
    }
    size_t FunctorCount() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_functors.size();
    }
    // What a source thread does when its flow changes.
    void ReportFlow(unsigned mask, unsigned state) {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (auto* f : m_functors)
            f->DataFlowStateChanged(mask, state);
    }
    void ReportSquarePixels(int width, int height, float aspect) {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (auto* f : m_functors)
            f->DataFlowSetSquarePixelWidthHeight(width, height, aspect);
    }

    const std::string& Url() const { return m_url; }
    const std::string& ChangedTo() const { return m_changedTo; }
    roBufferGroup* Group() const { return m_group; }

private:
    RendererRecipe m_recipe;
    std::string m_url;
    std::string m_changedTo;
    roBufferGroup* m_group = nullptr;
    std::mutex m_mutex;
    std::vector<roDataFlowFunctor*> m_functors;
};

// What the mold makes for one URL: renderers, or a failure code.
struct SourceRecipe {
    std::vector<RendererRecipe> renderers;
    int code = 0;
};

class RecipeMold : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN

    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord* extra) override {
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        std::lock_guard<std::mutex> hold(m_mutex);
        ++m_calls[url];
        auto it = m_recipes.find(url);
        if (it == m_recipes.end()) return -43;
        if (extra) extra->SetCString("made_by", "recipe");
        for (const auto& r : it->second.renderers) {
            auto* renderer = new TestRenderer(r, url);
            out.Append(renderer);
            renderer->AddRef();
            m_made.push_back(renderer);
        }
        return it->second.code;
    }
    void InitDescriptions() override { m_next = 0; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override {
        if (m_next >= m_listed.size()) return -1;
        out.Copy(m_listed[m_next++], true, false);
        return 0;
    }

    ~RecipeMold() override {
        for (auto* r : m_made)
            r->Release();
    }

    void Set(const std::string& url, SourceRecipe recipe) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_recipes[url] = std::move(recipe);
    }
    void List(const zRecord& description) { m_listed.push_back(description); }
    int Calls(const std::string& url) {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_calls[url];
    }
    // Every renderer made for the URL, in order (the mold keeps a reference).
    std::vector<TestRenderer*> Made(const std::string& url) {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::vector<TestRenderer*> found;
        for (auto* r : m_made)
            if (r->Url() == url) found.push_back(r);
        return found;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, SourceRecipe> m_recipes;
    std::map<std::string, int> m_calls;
    std::vector<TestRenderer*> m_made;
    std::vector<zRecord> m_listed;
    size_t m_next = 0;
};

inline RendererRecipe Video() {
    return RendererRecipe{};
}
inline RendererRecipe Audio() {
    RendererRecipe r;
    r.kind = kMoAudio;
    return r;
}

inline zRecord Describe(const char* type, const char* url, const char* name = nullptr,
                        const char* uniqueID = nullptr) {
    zRecord d;
    if (type) d.SetCString(kBeType, type);
    if (url) d.SetCString(kBeURL, url);
    if (name) d.SetCString(kRoName, name);
    if (uniqueID) d.SetCString(kRoUniqueID, uniqueID);
    return d;
}

// The action times of the render infos under the record, depth first (-1
// for one without).
inline void CollectMediaActionTimes(const zRecord* record, std::vector<long long>& times) {
    if (!record) return;
    for (auto* e = record->ChildList().Head(); e; e = e->Next()) {
        if (e->Value()->AsInt32(kRoEventType, 0) == kRoEventMedia)
            times.push_back(e->Value()->AsInt64(kRoActionTime, -1));
        CollectMediaActionTimes(e->Value(), times);
    }
}

// A factory with one recipe mold. The mold outlives the manager: it is
// declared first and the factory holds its own reference.
struct FactoryRig {
    roRendererFactory factory;
    RecipeMold* mold = new RecipeMold;

    FactoryRig() {
        mold->AddRef();
        factory.InstallRenderer(mold);
    }
    ~FactoryRig() { mold->Release(); }
    FactoryRig(const FactoryRig&) = delete;
    FactoryRig& operator=(const FactoryRig&) = delete;
};

} // namespace assets_test
