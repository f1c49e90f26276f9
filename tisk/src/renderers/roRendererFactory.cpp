#include "roRendererFactory.h"

#include "jigIterator.h"
#include "roChromaKeyRenderer.h"
#include "roCoreImageRenderer.h"
#include "roGPUChromaKeyRenderer.h"
#include "roOGLQuartzComposerRenderer.h"
#include "roOGLTransitions.h"
#include "roPlatform.h"
#include "roPlimRenderer.h"
#include "roQuartzPDFRenderer.h"
#include "roRPC_Renderer.h"
#include "roXIPlugin.h"
#include "zAutoCritical.h"
#include "zCritical.h"

#include <cstdlib>

roRendererFactory::roRendererFactory() : m_lock(zCritical::Factory(0)) {}

roRendererFactory::~roRendererFactory() {
    delete m_lock;
    while (!m_molds.IsEmpty())
        m_molds.RemoveFirst()->Release();
}

void roRendererFactory::InstallRenderer(roXIFactoryMold* mold) {
    if (!mold) return;
    zAutoCritical lock(m_lock);
    m_molds.Append(mold);
}

int roRendererFactory::CreateRenderer(const zRecord& description, zList<roRenderer*>& out,
                                      roBufferGroup* group, zMetricsXI* metrics, zRecord& result,
                                      zRecord* extra) {
    zAutoCritical lock(m_lock);
    int code = -2074;
    for (auto* e = m_molds.Head(); e; e = e->Next()) {
        bool handled = false;
        code = e->Value()->CreateRenderer(description, out, group, metrics, result, &handled, extra);
        if (handled) break;
    }
    return code;
}

roRFactoryIterator* roRendererFactory::CreateIterator() {
    return new roRFactoryIterator(m_molds, m_lock);
}

unsigned roRendererFactory::MoldCount() {
    zAutoCritical lock(m_lock);
    return m_molds.Count();
}

roRFactoryIterator::roRFactoryIterator(zList<roXIFactoryMold*>& molds, zCritical* lock)
    : m_molds(molds), m_current(molds.Head()), m_lock(lock) {
    if (m_current) m_current->Value()->InitDescriptions();
}

roRFactoryIterator::~roRFactoryIterator() {
    if (m_current) m_current->Value()->DoneDescriptions();
}

bool roRFactoryIterator::GetNext(zRecord& out, roXIFactoryMold** mold) {
    zAutoCritical lock(m_lock);
    while (m_current) {
        roXIFactoryMold* current = m_current->Value();
        if (current->GetNextDescription(out) == 0) {
            if (mold) {
                current->AddRef();
                *mold = current;
            }
            return true;
        }
        current->DoneDescriptions();
        m_current = m_current->Next();
        if (m_current) m_current->Value()->InitDescriptions();
    }
    return false;
}

void roRendererStartup::Startup(jigManager& plugins, roRendererFactory& factory, int, const zRecord& settings,
                                moAppFunctions& app, bool) {
    jigIterator it(plugins, "roXIPlugin");
    for (it.Init(); !it.Done(); it.Next()) {
        void* iface = nullptr;
        if (it.GetInterface(&iface) != 0 || !iface) continue;
        roXIPlugin* plugin = static_cast<roXIPlugin*>(iface);
        plugin->InstallFactoryMolds(factory);
        plugin->Release();
    }
    // Layers with a chroma key are keyed on the GPU when it can, else (or
    // when TiskNoGPUKey is set) in memory.
    // The blur transition comes with the GPU keyer only.
    if (std::getenv("TiskNoGPUKey") || roPlatform::GPU_CanDoChromaKey() != 0) {
        factory.InstallRenderer(new roCPUChromaKeyRendererFactoryMaker);
    } else {
        factory.InstallRenderer(new roGPUChromaKeyFactoryMaker_ogl);
        factory.InstallRenderer(new roOGLSLFactoryMaker);
    }
    factory.InstallRenderer(roOGLSquashFactoryMaker::FactoryMaker());
    // The PDF mold before the media-file mold, which claims every file.
    factory.InstallRenderer(roQuartzPDFRenderer::FactoryMaker());
    // Compositions are claimed (and refused: no player here) before the media-file mold sees them.
    factory.InstallRenderer(new roOGLQuartzComposerFactoryMaker);
    // Image-filter effects exist only where the GPU runs fragment programs.
    if (roXIFactoryMold* effects = roCoreImageRenderer::FactoryMaker()) factory.InstallRenderer(effects);
    factory.InstallRenderer(roPlimRenderer::FactoryMaker(settings, app));
    // The companion program's screens, by the URL of their sender.
    factory.InstallRenderer(roRPC_Renderer::FactoryMaker());
}
