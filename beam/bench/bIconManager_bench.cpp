// Icons: rendering one shot's icon off screen (compose, render 320 x 240,
// cache), and looking an icon up in the cache of 1000 icons, beside a
// std::map under a shared mutex doing the same lookup.
#include "../test/icon_test_support.h"

#include "bShotUtils.h"
#include "bTheaterShow.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

using namespace icons_test;

namespace {

void BM_RenderShotIcon(benchmark::State& state) {
    IconRig r;
    bTheaterShow live(*r.assets, &r.scenes, r.theater);
    const int movie = r.add("file", "movie.mov", 0x5A);
    int shot = 0;
    if (bShotUtils::CreateShotForAssetWithDefaults(movie, *r.assets, live, 0, kBeMasterLayerNormal, "m",
                                                   &shot) != 0) {
        state.SkipWithError("no shot");
        return;
    }
    for (auto _ : state) {
        bIcon* icon = nullptr;
        be_returned_icon kind = kBeReturnedNotBuilt;
        if (r.icons->GetIconFor(shot, &icon, &kind, kBeIconBuild, true) != 0 || !icon) {
            state.SkipWithError("no icon");
            break;
        }
        icon->Release();
    }
    // Rendering happened: the cached icon holds the movie's picture.
    bIcon* icon = nullptr;
    r.cache.Get(r.uniqueID(shot).c_str(), &icon);
    if (!icon || !Pixels(icon).all(0x5A)) state.SkipWithError("the icon does not show the movie");
    if (icon) icon->Release();
}
BENCHMARK(BM_RenderShotIcon)->Unit(benchmark::kMicrosecond);

std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back("5F0C1A2B-" + std::to_string(i * 7919) + "_movie.mov");
    return keys;
}

void BM_IconCacheGet(benchmark::State& state) {
    const std::vector<std::string> keys = Keys();
    bIconCache cache;
    for (const std::string& key : keys)
        cache.Add(new clPicture, key.c_str(), nullptr);
    size_t n = 0;
    for (auto _ : state) {
        bIcon* icon = nullptr;
        if (cache.Get(keys[n++ % keys.size()].c_str(), &icon) != 0) {
            state.SkipWithError("missed");
            break;
        }
        icon->Release();
    }
}
BENCHMARK(BM_IconCacheGet);

// The peer: the standard library's ordered map of shared pointers.
void BM_StdMapGet(benchmark::State& state) {
    const std::vector<std::string> keys = Keys();
    std::map<std::string, std::shared_ptr<int>> map;
    std::shared_mutex lock;
    for (const std::string& key : keys)
        map[key] = std::make_shared<int>(1);
    size_t n = 0;
    for (auto _ : state) {
        std::shared_ptr<int> found;
        {
            std::shared_lock<std::shared_mutex> hold(lock);
            auto it = map.find(keys[n++ % keys.size()].c_str());
            if (it != map.end()) found = it->second;
        }
        if (!found) {
            state.SkipWithError("missed");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_StdMapGet);

} // namespace
