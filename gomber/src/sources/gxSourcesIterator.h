#pragma once

#include "roSourcesPluginMethods.h"
#include "zList.h"
#include "zListQuickSort.h"
#include "zRefCount.h"
#include "zString.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class roRFactoryIterator;
class roRendererFactory;
class roRendererFactory2;
class roXIRendererFactoryPrecedence;

// Orders source descriptions by grouping name, then display name, both
// byte-wise.
class gxSourceDescSorter : public zListQuickSort<ro_source_description*> {
public:
    using zListQuickSort::zListQuickSort;
    int compare(ro_source_description* a, ro_source_description* b) override;
};

// Orders group names byte-wise; a missing name counts as empty.
class gxGroupedSorter : public zListQuickSort<zString*> {
public:
    using zListQuickSort::zListQuickSort;
    int compare(zString* a, zString* b) override;
};

// The grouping name and group GUID of every capture device of the render
// engine in a listing.
inline constexpr const char* kGxCaptureDeviceGroupGUID = "3c44f092-601f-4bd6-bc5e-c50cc1588e9c";

// A snapshot listing of the sources a user can pick: the render engine's own
// capture devices first, in its order, unless a source factory takes a device
// over; then the registered sources sorted by group and name. Made on the
// main thread; the registered descriptions are the sources manager's and must
// outlive the iterator.
class gxSourcesIterator : public zRefCount {
public:
    // Takes over the sorted list (not the descriptions). The engine may be
    // null: then no capture device is listed.
    gxSourcesIterator(roRendererFactory* engine, zList<ro_source_description*>* sorted,
                      const std::vector<roRendererFactory2*>& factories);
    ~gxSourcesIterator() override;
    gxSourcesIterator(const gxSourcesIterator&) = delete;
    gxSourcesIterator& operator=(const gxSourcesIterator&) = delete;

    // 0 with the next description, -1 at the end.
    int GetNext(ro_source_description& out);

private:
    bool wanted_by_a_factory(const zRecord& description);

    bool m_capture = true;
    roRFactoryIterator* m_walk = nullptr;
    zList<ro_source_description*>* m_list;
    zListEntry<ro_source_description*>* m_at;
    std::vector<roXIRendererFactoryPrecedence*> m_precedence; // one reference each
    std::set<std::string> m_repeatedNames;
};

// The same sources in named groups, sorted by name, with the render engine's
// capture-device group and the system capture-device group in front. Owns
// copies of the descriptions.
class gxGroupedSourcesIterator : public zRefCount {
public:
    // Reads the ordered listing to its end.
    explicit gxGroupedSourcesIterator(gxSourcesIterator& ordered);
    ~gxGroupedSourcesIterator() override;
    gxGroupedSourcesIterator(const gxGroupedSourcesIterator&) = delete;
    gxGroupedSourcesIterator& operator=(const gxGroupedSourcesIterator&) = delete;

    // 0 with the next group's descriptions (owned by the iterator, valid
    // until it is released) and the group's name, -1 at the end.
    int GetNextGroup(zList<ro_source_description*>** group, zString& name);

private:
    std::map<std::string, zList<ro_source_description*>*> m_groups;
    zList<zString*> m_names;
    unsigned m_position = 0;
};
