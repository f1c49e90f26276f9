#pragma once

// An icon manager over a real asset manager, icon show and snapshot maker:
// painting sources per URL (pictures of the icon size filled with the URL's
// byte, sound for ".wav"), titles through the title renderer when asked, and
// a mixer that copies the top source's picture into the icon unscaled, so
// that an icon's pixels say what was rendered into it.

#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bIcon.h"
#include "bIconManager.h"
#include "bIconShow.h"
#include "bShowKeys.h"
#include "bVeilRendererMaker.h"
#include "clFontManager.h"
#include "clNure.h"
#include "clPicture.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roSceneList.h"
#include "roSnapshotMaker.h"
#include "roTestRenderers.h"
#include "roTheater.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zStringID.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace icons_test {

using namespace assets_test;

// A picture that counts its deletions.
class CountedPicture : public clPicture {
public:
    explicit CountedPicture(int* deleted) : fDeleted(deleted) {}
    ~CountedPicture() override { ++*fDeleted; }

private:
    int* fDeleted;
};

constexpr int kW = 320, kH = 240;

// Copies its last input's picture row by row into the top-left corner of its
// output: what the icon shows is the top source's picture, unscaled.
class CopyMixer : public PaintRenderer {
public:
    explicit CopyMixer(CallLog* log) : PaintRenderer(log, "mix", 0, moMediaRecord()) {}

protected:
    void draw(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
              ro_render_settings&) override {
        for (int o = 0; o < outCount; ++o) {
            roBuffer* out = outputs[o].buffer;
            unsigned char* to = out->Lock();
            if (to) std::memset(to, 0, out->AllocatedSize());
            if (to && inCount > 0) {
                roBuffer* in = inputs[inCount - 1].buffer;
                const unsigned char* from = in->LockForReading();
                const int rows = std::min(in->Height(), out->Height());
                const int bytes = std::min(in->BytesPerRow(), out->BytesPerRow());
                for (int y = 0; from && y < rows && bytes > 0; ++y)
                    std::memcpy(to + static_cast<size_t>(y) * out->BytesPerRow(),
                                from + static_cast<size_t>(y) * in->BytesPerRow(),
                                static_cast<size_t>(bytes));
                in->UnlockForReading();
            }
            out->Unlock();
        }
    }
};

// Makes the icon-sized devices the snapshot maker asks for.
class IconGroup : public roBufferGroup {
public:
    IconGroup(CallLog* log, roRenderer* mixer) : fLog(log), fMixer(mixer) {}
    int CreateOutputDevice(xIUnknown*, const moMediaRecord& format, int, roOutputDevice** out) override {
        if (refuse) {
            *out = nullptr;
            return -9;
        }
        moMediaRecord sized(format);
        sized.SetBytesPerRowBasedOnFormat();
        auto* device = new CanvasDevice(fLog, sized);
        device->m_mixer = fMixer;
        *out = device;
        return 0;
    }
    bool refuse = false;

private:
    CallLog* fLog;
    roRenderer* fMixer;
};

// A painting source whose show copies paint alike.
class FillRenderer : public PaintRenderer {
public:
    using PaintRenderer::PaintRenderer;
    roRenderer* Duplicate() override {
        auto* copy = new FillRenderer(m_log, m_name, m_fill, m_format);
        copy->m_renderResult = m_renderResult;
        copy->m_hasCue = m_hasCue;
        copy->m_cueResult = m_cueResult;
        return copy;
    }
};

// A painting source per URL: pictures of the icon size filled with the
// URL's byte, sound for URLs ending in ".wav".
class IconMold : public RecipeMold {
public:
    explicit IconMold(CallLog* log) : fLog(log) {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord* info) override {
        const char* type = description.AsCString(kBeType, "");
        if (std::strncmp(type, "veil", 4) == 0) {
            *handled = false;
            return -1;
        }
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        if (refused.count(url)) return -1;
        const bool sound = url.size() > 4 && url.compare(url.size() - 4, 4, ".wav") == 0;
        auto it = fills.find(url);
        auto* made = new FillRenderer(fLog, url, it == fills.end() ? 0x33 : it->second,
                                      sound ? AudioFormat() : VideoFormat(kW, kH, z4CC("rgb ")));
        made->m_renderResult = renderResult;
        made->m_hasCue = true;
        made->m_cueResult = cueResult;
        out.Append(made);
        if (info) info->SetInt32(sound ? kMoAudioTracks : kMoVideoTracks, 1);
        return 0;
    }
    std::map<std::string, unsigned char> fills;
    // URLs that no renderer opens.
    std::set<std::string> refused;
    int renderResult = 0;
    int cueResult = 0;

private:
    CallLog* fLog;
};

class CountingObserver : public zObserver {
public:
    void HandleMessage(unsigned int, zRecord*, zRecord*, zRecord*) override { ++heard; }
    int heard = 0;
};

// Starts the title libraries. Another suite may have shut the boot down, and
// the core's own names do not come back with a new start: "color" must be
// named before any title is parsed.
inline void BootTitles() {
    clNure::boot_Module();
    zBoot::Startup();
    zStringID::Default()->Add(static_cast<int>(z4CC("colr")), "color");
}

struct IconRig {
    // Declared first, so gone last: the handler still reads its observers
    // when it goes.
    CountingObserver redraws;
    zObserverHandler handler{"icon observers"};
    std::set<int> watched;
    CallLog log;
    roRendererFactory factory;
    IconMold* mold = new IconMold(&log);
    bAssetManager* assets;
    roTheater theater{1000000};
    roSceneList scenes;
    bIconShow* show;
    Ref<CopyMixer> mixer{&log};
    Ref<IconGroup> group{&log, mixer.get()};
    roSnapshotMaker* maker;
    bIconCache cache;
    int audioDeleted = 0, missingDeleted = 0;
    CountedPicture audioPicture{&audioDeleted};
    CountedPicture missingPicture{&missingDeleted};
    bIconManager* icons;

    clFontManager fonts;
    bVeilRendererMaker* titles = nullptr;

    explicit IconRig(int defaultScene = 42, bool withTitles = false) {
        handler.AddObserver(&redraws);
        if (withTitles) {
            BootTitles();
            zList<zString*> folders;
            titles = new bVeilRendererMaker(folders, &fonts);
            titles->AddRef();
            factory.InstallRenderer(titles);
        }
        mold->AddRef();
        factory.InstallRenderer(mold);
        assets = new bAssetManager(&factory);
        show = new bIconShow(*assets, &scenes, theater);
        maker = new roSnapshotMaker(*group, scenes, defaultScene);
        icons = new bIconManager(*assets, *show, *maker, cache, &audioPicture, &missingPicture);
    }
    ~IconRig() {
        delete icons;
        delete maker;
        delete show;
        delete assets;
        mold->Release();
        if (titles) titles->Release();
    }
    IconRig(const IconRig&) = delete;
    IconRig& operator=(const IconRig&) = delete;

    int add(const char* type, const char* url, unsigned char fill, const char* uniqueID = nullptr) {
        mold->fills[url] = fill;
        int id = 0;
        assets->AddAsset(Describe(type, url, url, uniqueID), &id, nullptr, false);
        return id;
    }
    int addPrivate(const char* url, unsigned char fill, const char* uniqueID) {
        mold->fills[url] = fill;
        int id = 0;
        assets->AddPrivateAsset(Describe("file", url, url, uniqueID), &id);
        return id;
    }
    int addOfType(be_media_type type, const char* uniqueID, zRecord extra = zRecord()) {
        zRecord d = Describe(nullptr, nullptr, uniqueID, uniqueID);
        d.SetInt32(kBeMediaType, type);
        d.Copy(extra, false, true);
        d.SetCString(kRoUniqueID, uniqueID);
        d.SetInt32(kBeMediaType, type);
        int id = 0;
        assets->AddAsset(d, &id, nullptr, true);
        return id;
    }
    std::string uniqueID(int asset) {
        zRecord r;
        assets->GetAssetInformation(asset, r);
        return r.AsCString(kRoUniqueID, "");
    }
    // Touches of the asset's "icon-changed" delivered so far.
    int touches(int asset) {
        if (watched.insert(asset).second) {
            assets->LockWrite();
            assets->Observe(redraws.ObserverID(), asset, kBeIconChanged);
            assets->UnlockWrite();
        }
        while (handler.ObserveOneMessage() == 0) {
        }
        return redraws.heard;
    }
    int renders(const std::string& source) {
        int n = 0;
        for (const std::string& call : log.calls())
            n += call == "render:" + source;
        return n;
    }
};

// The bytes of the icon's picture, past the tick the sources write first.
struct Pixels {
    std::vector<unsigned char> bytes;
    explicit Pixels(bIcon* icon) {
        clPicture* picture = icon->LockPicture();
        unsigned* pixels = nullptr;
        unsigned rowBytes = 0;
        if (picture && picture->LockPixels(&pixels, &rowBytes) == 0 && pixels) {
            const auto* p = reinterpret_cast<const unsigned char*>(pixels);
            bytes.assign(p, p + static_cast<size_t>(rowBytes) * kH);
            picture->UnlockPixels();
        }
        icon->UnlockPicture();
    }
    // True when every byte past the first 8 is the fill.
    bool all(unsigned char fill) const {
        if (bytes.size() < 16) return false;
        for (size_t i = 8; i < bytes.size(); ++i)
            if (bytes[i] != fill) return false;
        return true;
    }
};

} // namespace icons_test
