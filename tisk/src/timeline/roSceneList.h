#pragma once

#include <atomic>
#include <vector>

class soScene;
class zCriticalRW;
struct so_vectors;

// The loaded scenes of a document by scene id, lent out with use counts. An
// entry nobody has used for 10 s is recycled for the next scene added once
// the list holds three. The show model derives from it to load scenes from
// files. Every operation holds the list's lock for writing, since borrowing
// may add entries; a scene lent out stays valid until it is returned.
class roSceneList {
public:
    static constexpr int kErrNoScene = -2076;
    static constexpr int kErrNoObject = -2077;
    static constexpr int kErrNotListed = -2078;

    // The argument is not used: the recycle threshold is always 3.
    explicit roSceneList(int recycleThreshold = 3);
    virtual ~roSceneList();
    roSceneList(const roSceneList&) = delete;
    roSceneList& operator=(const roSceneList&) = delete;

    virtual int GetFullScreenSceneID();
    // Loads the scene of an id the list does not hold: -28 here.
    virtual int scene_list_couldnt_find_scene(int id, soScene** out);
    // A new empty scene owned by the caller; none here.
    virtual soScene* scene_list_create_empty();

    // The list owns the scene from now on.
    void AddScene(int id, soScene* scene);
    // 0 with the scene lent (or null when none was found), or the loader's error.
    int BorrowScene(int id, soScene** out);
    int ReturnScene(int id);
    // A copy of the scene, owned by the caller; kErrNoScene when none could be made.
    int GetAndOwnScene(int id, soScene** out);
    soScene* CreateEmptyScene();
    // The placement at time 0 of the scene's first object with the id.
    int GetSceneVectors(int sceneID, int objectID, so_vectors& out);

    // Goes up with every scene that enters the list: a scene id may stand for another scene after it.
    long long Additions() const { return m_additions.load(std::memory_order_acquire); }
    // For inspection: entries and the use count of an id (-1 when not listed).
    int EntryCount();
    int UseCount(int id);

protected:
    // Microseconds on the zTime::MicroNow clock.
    virtual long long scene_list_now();

private:
    struct entry {
        int id;
        soScene* scene;
        int useCount;
        long long lastUse;
    };

    entry* find(int id);
    entry& add_or_recycle(int id, soScene* scene);

    std::vector<entry> m_entries;
    const int m_recycleThreshold = 3;
    zCriticalRW* m_lock;
    std::atomic<long long> m_additions{0};
};
