// Ordered map over a red-black tree: keys unique under the comparison class's
// static compare, iterated in ascending order. An entry found stays at its
// address until it is removed or the map is emptied. Not locked.
#pragma once

#include "zRedBlack.h"

#include <utility>

template <class K, class V> struct zMapEntry {
    K key;
    V value;
};

template <class K, class V, class Cmp = zRedBlackCmp<K>> class zMap {
public:
    typedef zMapEntry<K, V> Entry;

private:
    struct EntryCmp {
        static int compare(const Entry& a, const Entry& b) { return Cmp::compare(a.key, b.key); }
        static int compare(const K& a, const Entry& b) { return Cmp::compare(a, b.key); }
    };
    typedef zRedBlack<Entry, EntryCmp> Tree;

public:
    typedef typename Tree::Iterator Iterator;

    zMap() = default;
    zMap(const zMap&) = delete;
    zMap& operator=(const zMap&) = delete;

    int Count() const { return fTree.Count(); }
    bool IsEmpty() const { return fTree.IsEmpty(); }
    Iterator begin() const { return fTree.begin(); }
    Iterator end() const { return fTree.end(); }

    // The entry of the key, or null.
    Entry* Find(const K& key) const {
        typename Tree::Node* n = fTree.Find(key);
        return n ? &n->Value() : nullptr;
    }
    // The key's value; a key not held enters with a value-initialised one
    // (empty, zero or null).
    V& operator[](const K& key) {
        if (Entry* e = Find(key)) return e->value;
        return fTree.Insert(Entry{key, V()})->Value().value;
    }
    // Inserts, or replaces both the key and the value of an equal key.
    Entry* Set(const K& key, const V& value) { return &fTree.Insert(Entry{key, value})->Value(); }
    Entry* Set(K&& key, V&& value) { return &fTree.Insert(Entry{std::move(key), std::move(value)})->Value(); }
    bool Remove(const K& key) { return fTree.Remove(key); }
    void MakeEmpty() { fTree.MakeEmpty(); }

    // The tree itself, for walks and checks.
    const Tree& RedBlack() const { return fTree; }

private:
    Tree fTree;
};
