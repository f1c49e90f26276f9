#include "gxSourcesIterator.h"

#include "gxApp.h"
#include "gxSourceFields.h"
#include "gxSourcesManager.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roRendererFactory.h"
#include "roRendererFactory2.h"
#include "roXIRendererFactoryPrecedence.h"
#include "zRecord.h"

#include <cstring>

namespace {

template <size_t N> int compare_fields(const char (&a)[N], const char (&b)[N]) {
    return std::strncmp(a, b, N);
}

bool is_capture(const zRecord& description) {
    const char* type = description.AsCString("type", nullptr);
    return type && std::strcmp(type, "capture") == 0;
}

} // namespace

int gxSourceDescSorter::compare(ro_source_description* a, ro_source_description* b) {
    const int group = compare_fields(a->localizedGroupingName, b->localizedGroupingName);
    return group != 0 ? group : compare_fields(a->localizedDisplayName, b->localizedDisplayName);
}

int gxGroupedSorter::compare(zString* a, zString* b) {
    return std::strcmp(a ? a->Str() : "", b ? b->Str() : "");
}

// ---------------------------------------------------------------------------

gxSourcesIterator::gxSourcesIterator(roRendererFactory* engine, zList<ro_source_description*>* sorted,
                                     const std::vector<roRendererFactory2*>& factories)
    : m_list(sorted) {
    if (engine) {
        // Names given to more than one capture device are told apart later.
        std::set<std::string> seen;
        roRFactoryIterator* names = engine->CreateIterator();
        zRecord description;
        while (names->GetNext(description)) {
            const char* name = description.AsCString(kRoName, nullptr);
            if (is_capture(description) && name && !seen.insert(name).second) m_repeatedNames.insert(name);
            description.MakeEmpty();
        }
        delete names;
        m_walk = engine->CreateIterator();
    }
    m_capture = m_walk != nullptr;
    m_at = m_list ? m_list->Head() : nullptr;
    for (roRendererFactory2* factory : factories) {
        void* found = nullptr;
        if (factory && factory->QueryInterface("roXIRendererFactoryPrecedence", &found) == 0 && found)
            m_precedence.push_back(static_cast<roXIRendererFactoryPrecedence*>(found));
    }
}

gxSourcesIterator::~gxSourcesIterator() {
    delete m_walk;
    delete m_list;
    for (roXIRendererFactoryPrecedence* precedence : m_precedence)
        precedence->Release();
}

bool gxSourcesIterator::wanted_by_a_factory(const zRecord& description) {
    for (roXIRendererFactoryPrecedence* precedence : m_precedence)
        if (precedence->DoesThisFactoryWantToHandle(description)) return true;
    return false;
}

int gxSourcesIterator::GetNext(ro_source_description& out) {
    while (m_capture) {
        zRecord description;
        if (!m_walk->GetNext(description)) {
            m_capture = false;
            break;
        }
        const char* uniqueID = description.AsCString(kRoUniqueID, nullptr);
        if (!is_capture(description) || !uniqueID || wanted_by_a_factory(description)) continue;
        std::memset(&out, 0, sizeof out);
        gxSetSourceField(out.uniqueID, uniqueID);
        out.hasAudio = description.AsInt32(kMoAudioTracks, 0) > 0 ? 1 : 0;
        out.hasVideo = description.AsInt32(kMoVideoTracks, 0) > 0 ? 1 : 0;
        if (const char* name = description.AsCString(kRoName, nullptr)) {
            std::string shown = name;
            if (m_repeatedNames.count(shown)) {
                const char* format = description.AsCString("format", "");
                if (std::strcmp(format, "video") == 0)
                    shown += " Video";
                else if (std::strcmp(format, "audio") == 0)
                    shown += " Audio";
            }
            gxSetSourceField(out.localizedDisplayName, shown.c_str());
        }
        gxSetSourceField(out.localizedGroupingName, gxApp::Localised("p_source_quicktimedevice").c_str());
        gxSetSourceField(out.groupGUID, kGxCaptureDeviceGroupGUID);
        return 0;
    }
    if (!m_at) return -1;
    std::memcpy(&out, m_at->Value(), sizeof out);
    m_at = m_at->Next();
    return 0;
}

// ---------------------------------------------------------------------------

gxGroupedSourcesIterator::gxGroupedSourcesIterator(gxSourcesIterator& ordered) {
    const std::string systemDevices = gxApp::Localised("av_source_systemdevices");
    const zString* captureGroup = nullptr;
    const zString* systemGroup = nullptr;
    ro_source_description next;
    while (ordered.GetNext(next) == 0) {
        const std::string name = std::string(gxSourceFieldText(next.localizedGroupingName).Str());
        auto& group = m_groups[name];
        if (!group) {
            group = new zList<ro_source_description*>;
            auto* groupName = new zString(name.c_str());
            m_names.Append(groupName);
            if (gxSourceFieldText(next.groupGUID) == zString(kGxCaptureDeviceGroupGUID))
                captureGroup = groupName;
            else if (name == systemDevices)
                systemGroup = groupName;
        }
        group->Append(new ro_source_description(next));
    }

    gxGroupedSorter(m_names).Sort();
    // The two device groups go in front, the one that sorts later first.
    int moves = 0;
    for (unsigned index = 0; index < m_names.Count() && moves < 2; ++index) {
        zString* name = m_names.EntryAt(index)->Value();
        const bool front = (captureGroup && *name == *captureGroup) || (systemGroup && *name == *systemGroup);
        if (!front) continue;
        m_names.RemoveIndex(index);
        m_names.Prepend(name);
        ++moves;
    }
    m_position = 0;
}

gxGroupedSourcesIterator::~gxGroupedSourcesIterator() {
    for (auto& [name, group] : m_groups) {
        group->RemoveAndDeleteAll();
        delete group;
    }
    m_names.RemoveAndDeleteAll();
}

int gxGroupedSourcesIterator::GetNextGroup(zList<ro_source_description*>** group, zString& name) {
    if (m_position >= m_names.Count()) return -1;
    const zString* key = m_names.EntryAt(m_position)->Value();
    auto found = m_groups.find(key->Str());
    ++m_position;
    zList<ro_source_description*>* list = found != m_groups.end() ? found->second : nullptr;
    if (group) *group = list;
    if (list && list->Head()) name = gxSourceFieldText(list->Head()->Value()->localizedGroupingName);
    return 0;
}

// ---------------------------------------------------------------------------

gxSourcesIterator* gxSourcesManager::CreateIterator() {
    auto* sorted = new zList<ro_source_description*>;
    for (ro_source_description& source : m_sources)
        sorted->Append(&source);
    gxSourceDescSorter(sorted).Sort();
    return new gxSourcesIterator(m_rendererFactory, sorted, m_factories);
}

gxGroupedSourcesIterator* gxSourcesManager::CreateGroupedIterator() {
    gxSourcesIterator* ordered = CreateIterator();
    auto* grouped = new gxGroupedSourcesIterator(*ordered);
    ordered->Release();
    return grouped;
}
