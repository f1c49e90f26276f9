#pragma once

class bTheaterShow;

// The process-wide list of the shows that are active. The first show made
// creates it; the show model's module frees it at program end. The list only
// points at the shows: their owners add and remove them. Every operation
// takes the list's lock.
class bTheaterShowList {
public:
    // The list; made now when there is none and create is set, else null.
    static bTheaterShowList* Get(bool create);
    // Empties and frees the list, when there is one.
    static void Free();

    // False when the show is listed already (or null).
    bool Add(bTheaterShow* show);
    // False when the show is not listed.
    bool Remove(bTheaterShow* show);
    bool Contains(bTheaterShow* show) const;
    int Count() const;
    // Calls visit(show, context) for each show in the order they were added,
    // under the list's lock: a visit must not add or remove shows.
    void ForEach(void (*visit)(bTheaterShow* show, void* context), void* context) const;

private:
    struct _shows;
    bTheaterShowList();
    ~bTheaterShowList();
    bTheaterShowList(const bTheaterShowList&) = delete;
    bTheaterShowList& operator=(const bTheaterShowList&) = delete;

    _shows* fShows;
};
