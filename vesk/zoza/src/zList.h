// Doubly linked list of values with an iterator that may remove as it walks.
// The list owns its entries, never its values (unless told to delete or
// release them). It keeps no count: every lookup that finds nothing answers
// the list's default value.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "zSmallBlocks.h"

template <class T> class zList;
template <class T> class zListIterator;

template <class T> class zListEntry {
public:
    explicit zListEntry(const T& value) : fValue(value) {}
    ZSMALLBLOCKS_ALLOCATION

    T& Value() { return fValue; }
    const T& Value() const { return fValue; }
    zListEntry* Next() const { return fNext; }
    zListEntry* Prev() const { return fPrev; }

    T fValue;
    zListEntry* fNext = nullptr;
    zListEntry* fPrev = nullptr;
};

template <class T> class zList {
public:
    typedef zListEntry<T> Entry;

    zList() : fDefault() {}
    explicit zList(const T& defaultValue) : fDefault(defaultValue) {}
    zList(const zList& other) : fDefault(other.fDefault) { Copy(other); }
    zList(zList&& other) noexcept : fHead(other.fHead), fTail(other.fTail), fDefault(other.fDefault) {
        other.fHead = other.fTail = nullptr;
    }
    zList& operator=(const zList& other) {
        if (this != &other) {
            RemoveAll();
            fDefault = other.fDefault;
            Copy(other);
        }
        return *this;
    }
    zList& operator=(zList&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            std::swap(fHead, other.fHead);
            std::swap(fTail, other.fTail);
            fDefault = other.fDefault;
        }
        return *this;
    }
    ~zList() { RemoveAll(); }

    // Adding. Each returns the new entry.
    Entry* Append(const T& value) {
        Entry* e = new Entry(value);
        LinkBefore(e, nullptr);
        return e;
    }
    Entry* Prepend(const T& value) {
        Entry* e = new Entry(value);
        LinkBefore(e, fHead);
        return e;
    }
    // Inserts before the entry now at the position; at or past the end appends.
    Entry* AddAtIndex(unsigned int position, const T& value) {
        Entry* e = new Entry(value);
        LinkBefore(e, EntryAt(position));
        return e;
    }
    // Links an entry (for instance one taken out with UnlinkEntry) at the tail;
    // the list owns it again.
    void AppendEntry(Entry* e) {
        if (e) LinkBefore(e, nullptr);
    }

    // Reading.
    bool IsEmpty() const { return fHead == nullptr; }
    unsigned int Count() const {
        unsigned int n = 0;
        for (const Entry* e = fHead; e; e = e->fNext)
            ++n;
        return n;
    }
    Entry* Head() const { return fHead; }
    Entry* Tail() const { return fTail; }
    T First() const { return fHead ? fHead->fValue : fDefault; }
    T Last() const { return fTail ? fTail->fValue : fDefault; }
    T Index(unsigned int position) const {
        const Entry* e = EntryAt(position);
        return e ? e->fValue : fDefault;
    }
    Entry* EntryAt(unsigned int position) const {
        Entry* e = fHead;
        while (e && position > 0) {
            e = e->fNext;
            --position;
        }
        return e;
    }
    // Position of the first entry holding the value, or -1.
    int IndexOf(const T& value) const {
        int i = 0;
        for (const Entry* e = fHead; e; e = e->fNext, ++i)
            if (e->fValue == value) return i;
        return -1;
    }
    bool Contains(const T& value) const { return IndexOf(value) >= 0; }
    Entry* FindEntry(const T& value) const {
        for (Entry* e = fHead; e; e = e->fNext)
            if (e->fValue == value) return e;
        return nullptr;
    }
    const T& Default() const { return fDefault; }
    void SetDefault(const T& value) { fDefault = value; }

    // Removing. Each frees the entry and hands its value back.
    T RemoveIndex(unsigned int position) { return RemoveEntry(EntryAt(position)); }
    T Remove(const T& value) { return RemoveEntry(FindEntry(value)); }
    T RemoveFirst() { return RemoveEntry(fHead); }
    T RemoveLast() { return RemoveEntry(fTail); }
    T RemoveEntry(Entry* e) {
        if (!e) return fDefault;
        UnlinkEntry(e);
        T value = std::move(e->fValue);
        delete e;
        return value;
    }
    // Takes the entry out of the list without freeing it; the caller owns it.
    void UnlinkEntry(Entry* e) {
        if (!e) return;
        if (e->fPrev)
            e->fPrev->fNext = e->fNext;
        else if (fHead == e)
            fHead = e->fNext;
        if (e->fNext)
            e->fNext->fPrev = e->fPrev;
        else if (fTail == e)
            fTail = e->fPrev;
        e->fNext = e->fPrev = nullptr;
    }
    // Forgets every entry without freeing it: the caller, holding the chain
    // from Head() or Tail() taken before, frees the entries itself.
    void Detach() { fHead = fTail = nullptr; }
    // Frees the entries, keeps the values.
    void RemoveAll() {
        Entry* e = fHead;
        fHead = fTail = nullptr;
        while (e) {
            Entry* next = e->fNext;
            delete e;
            e = next;
        }
    }
    // Deletes every value, head first, then frees the entries. The chain is
    // detached first so a value's destructor never sees a half-freed list.
    void RemoveAndDeleteAll() requires std::is_pointer_v<T> {
        Entry* e = fHead;
        fHead = fTail = nullptr;
        while (e) {
            Entry* next = e->fNext;
            delete e->fValue;
            delete e;
            e = next;
        }
    }
    // Drops one reference of every value, head first, then frees the entries.
    void RemoveAndReleaseAll() requires requires(T v) { v->Release(); }
    {
        Entry* e = fHead;
        fHead = fTail = nullptr;
        while (e) {
            Entry* next = e->fNext;
            if (e->fValue) e->fValue->Release();
            delete e;
            e = next;
        }
    }

    // Exchanges the values at two positions: 0, or -1 when either is past the end.
    int Swap(unsigned int a, unsigned int b) {
        if (!fHead) return -1;
        Entry* ea = EntryAt(a);
        Entry* eb = EntryAt(b);
        if (!ea || !eb) return -1;
        if (ea != eb) std::swap(ea->fValue, eb->fValue);
        return 0;
    }

    // Appends copies of every value of another list (also of this list itself:
    // only the entries present at the call are copied).
    void Copy(const zList& other) {
        Entry* last = other.fTail;
        for (Entry* e = other.fHead; e; e = e->fNext) {
            Append(e->fValue);
            if (e == last) break;
        }
    }

    // Range-for over the values.
    template <class E, class V> class basic_iterator {
    public:
        explicit basic_iterator(E* e) : fEntry(e) {}
        V& operator*() const { return fEntry->fValue; }
        basic_iterator& operator++() {
            fEntry = fEntry->fNext;
            return *this;
        }
        bool operator!=(const basic_iterator& o) const { return fEntry != o.fEntry; }
        bool operator==(const basic_iterator& o) const { return fEntry == o.fEntry; }

    private:
        E* fEntry;
    };
    typedef basic_iterator<Entry, T> iterator;
    typedef basic_iterator<const Entry, const T> const_iterator;
    iterator begin() { return iterator(fHead); }
    iterator end() { return iterator(nullptr); }
    const_iterator begin() const { return const_iterator(fHead); }
    const_iterator end() const { return const_iterator(nullptr); }

private:
    void LinkBefore(Entry* e, Entry* before) {
        if (!before) {
            e->fPrev = fTail;
            e->fNext = nullptr;
            if (fTail)
                fTail->fNext = e;
            else
                fHead = e;
            fTail = e;
            return;
        }
        e->fNext = before;
        e->fPrev = before->fPrev;
        if (before->fPrev)
            before->fPrev->fNext = e;
        else
            fHead = e;
        before->fPrev = e;
    }

    Entry* fHead = nullptr;
    Entry* fTail = nullptr;
    T fDefault;
};

// Walks a list from the head. RmCurrent takes out the current entry; the walk
// then goes on with the entry that followed it.
template <class T> class zListIterator {
public:
    typedef zListEntry<T> Entry;

    explicit zListIterator(zList<T>& list) : fList(&list) {}
    explicit zListIterator(zList<T>* list) : fList(list) {}

    // The next entry (the head on the first call), or none at the end.
    Entry* Next() {
        if (!fList) return nullptr;
        if (fCurrent)
            fCurrent = fCurrent->fNext;
        else if (fRemoved)
            fCurrent = fRemovedNext;
        else if (!fStarted)
            fCurrent = fList->Head();
        fStarted = true;
        fRemoved = false;
        fRemovedPrev = fRemovedNext = nullptr;
        return fCurrent;
    }
    // The previous entry (the tail on the first call), or none at the start.
    Entry* Prev() {
        if (!fList) return nullptr;
        if (fCurrent)
            fCurrent = fCurrent->fPrev;
        else if (fRemoved)
            fCurrent = fRemovedPrev;
        else if (!fStarted)
            fCurrent = fList->Tail();
        fStarted = true;
        fRemoved = false;
        fRemovedPrev = fRemovedNext = nullptr;
        return fCurrent;
    }
    // Removes the current entry and returns its value (the default without one).
    T RmCurrent() {
        if (!fList) return T();
        if (!fCurrent) return fList->Default();
        fRemovedPrev = fCurrent->fPrev;
        fRemovedNext = fCurrent->fNext;
        fRemoved = true;
        Entry* e = fCurrent;
        fCurrent = nullptr;
        return fList->RemoveEntry(e);
    }
    T operator()() const {
        if (!fList) return T();
        return fCurrent ? fCurrent->fValue : fList->Default();
    }
    Entry* Current() const { return fCurrent; }
    void Reset() {
        fCurrent = fRemovedPrev = fRemovedNext = nullptr;
        fStarted = fRemoved = false;
    }

private:
    zList<T>* fList;
    Entry* fCurrent = nullptr;
    Entry* fRemovedPrev = nullptr;
    Entry* fRemovedNext = nullptr;
    bool fStarted = false;
    bool fRemoved = false;
};
