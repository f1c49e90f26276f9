// Any bytes as a show document, opened as the document worker opens one: the
// file read, its version checked, its assets, chroma keys and shots built
// into a show of their own. A show that opened must save; what it saved must
// open again into another show (with the same unsaved scenes and borders the
// program brings itself) with every saved shot, and that show, saved
// unchanged, must write the same document (unless z-order ties leave the
// order of a shot's children open, or two assets share a unique id).
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bBeam.h"
#include "bShowKeys.h"
#include "bTheaterDocument.h"
#include "bTheaterShow.h"
#include "roEventKeys.h"
#include "roTheater.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTable.h"
#include "zXML.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace assets_test;

namespace {

constexpr int kVersion = 6;

// One show over assets and a theater of its own; the factory knows one camera.
struct Show {
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{1000000};
    bTheaterShow* show = nullptr;

    Show() {
        factory.mold->Set("dev-cam", {{Video()}});
        show = new bTheaterShow(assets, nullptr, theater);
    }
    ~Show() { delete show; }
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    int shots() { return theater.GetRecord(theater.ArchiveContainer())->ChildCount(); }
};

// Load and parse as the worker does: the code of the first step that failed.
int Open(bTheaterDocument& document, const void* data, size_t size) {
    document.RegisterAssetVariableID(kBeBorderDecor);
    zBuffer buffer(const_cast<void*>(data), static_cast<unsigned>(size), false);
    zBufferStream stream(buffer, 4096);
    zRecord fullText;
    const int loaded = document.Load(stream, kVersion, fullText);
    return loaded != 0 ? loaded : document.Parse(kVersion);
}

// Chroma-key configurations are saved under their record ids, which differ
// from show to show: numbered here in order of first appearance instead.
std::string WithoutRecordIDs(const std::string& document) {
    static const std::string kName = "chroma_config_id=\"";
    std::map<std::string, int> numbers;
    std::string out;
    size_t at = 0;
    for (size_t found; (found = document.find(kName, at)) != std::string::npos;) {
        const size_t value = found + kName.size();
        const size_t end = document.find('"', value);
        if (end == std::string::npos) break;
        const auto entry = numbers.emplace(document.substr(value, end - value), int(numbers.size())).first;
        out += document.substr(at, value - at) + std::to_string(entry->second);
        at = end;
    }
    return out + document.substr(at);
}

// Loading sorts a shot's children by z-order, ties by the records'
// addresses: only shots without ties keep their order from save to save.
bool OrderIsDefinite(const zRecord& shots) {
    for (const zRecord* shot : shots.ChildList())
        for (int i = 0; i < shot->ChildCount(); ++i)
            for (int j = i + 1; j < shot->ChildCount(); ++j)
                if (shot->Child(unsigned(i))->VariableCompare(*shot->Child(unsigned(j)), kRoZOrder) == 0)
                    return false;
    return true;
}

// Scenes, borders, filters and transitions are never saved: the program
// brings its own with every start, and documents name them by unique id.
// The second show is given those the first one had.
void ShareUnsavedAssets(Show& from, Show& to) {
    std::vector<zRecord> unsaved;
    {
        zTableAutoLockRead lock(&from.assets);
        if (const zRecord* root = from.assets.GetRecord(from.assets.AssetsRootID()))
            for (const zRecord* asset : root->ChildList())
                if (asset->AsBool(kBeDontSave, false)) {
                    unsaved.emplace_back();
                    unsaved.back().Copy(*asset, false, false);
                }
    }
    for (const zRecord& asset : unsaved) {
        int id = 0;
        to.assets.AddAsset(asset, &id, nullptr, true);
    }
}

// A second asset of a unique id the show has already describes that asset's
// source instead of adding one: its media type is settled only when the
// saved show opens again.
bool UniqueIDsAreUnique(const void* data, size_t size) {
    zRecord tree;
    if (zXML::ParseBuffer(zXML::kAttributes, &tree, static_cast<const char*>(data), int(size)) != 0)
        return false;
    const zRecord* assets = zXML::LocateTag(tree, zXML::kTagID, "assets");
    if (!assets) return false;
    std::set<std::string> seen;
    for (const zRecord* asset : assets->ChildList()) {
        char buffer[64];
        const char* id = asset->AsCString(kRoUniqueID, nullptr, &buffer);
        if (id && !seen.insert(id).second) return false;
    }
    return true;
}

// The show as the worker saves it.
std::string Save(Show& from) {
    bTheaterDocument writer(from.assets, *from.show);
    writer.RegisterAssetVariableID(kBeBorderDecor);
    zBuffer buffer;
    zBufferStream stream(buffer, 4096);
    unsigned length = 0;
    if (writer.Save(stream, kVersion) != 0 || stream.StreamSize(&length) != 0) abort();
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), length);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The modules register the names their keys are written under, as the program's start does.
    zBoot::Startup();
    for (const ro_event_key_name& key : kRoEventKeyNames)
        zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
    bBeam::RegisterKeyNames();
    zStringID::Default()->Add(static_cast<int>(kBeBorderDecor), "border_decor", false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    Show first;
    {
        bTheaterDocument document(first.assets, *first.show);
        if (Open(document, data, size) != 0) return 0;
    }
    const std::string saved = Save(first);
    // Shots no asset stands for are not saved; every saved one must open again.
    zRecord tree;
    if (zXML::ParseBuffer(zXML::kAttributes, &tree, saved.c_str()) != 0) abort();
    const zRecord* shots = zXML::LocateTag(tree, zXML::kTagID, "shots");
    if (!shots) abort();
    Show second;
    ShareUnsavedAssets(first, second);
    {
        bTheaterDocument document(second.assets, *second.show);
        if (Open(document, saved.data(), saved.size()) != 0) abort();
    }
    if (second.shots() != shots->ChildCount()) abort();
    // Saved again unchanged, the show writes the same document.
    if (OrderIsDefinite(*shots) && UniqueIDsAreUnique(data, size) &&
        WithoutRecordIDs(Save(second)) != WithoutRecordIDs(saved))
        abort();
    return 0;
}
