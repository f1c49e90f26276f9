// Key operations of the ordered key tree (zBonsai): how entries are ordered,
// how big they are, and what a search looks for. Every entry layout here is
// fixed; the tree copies exactly EntrySize bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Compare modes and search modes (four-character codes).
constexpr int kzOkiModeFull = 0;
constexpr int kzOkiModePart = 0x70617274;    // 'part': the leading key only
constexpr int kzOkiModeBoth = 0x626F7468;    // 'both': a full comparison
constexpr int kzOkiSearchByKey = 0x62796B79; // 'byky'
constexpr int kzOkiStringKey = 0x7374724B;   // 'strK'
constexpr int kzOkiIDKey = 0x69645F4B;       // 'id_K'

class zOki {
public:
    zOki() {}
    virtual ~zOki();
    // (first entry or key, second entry, mode): negative, 0 or positive.
    virtual int Compare(void const* a, void const* b, int mode) = 0;
    virtual bool SupportsPartialKey();
    virtual bool IsStaticSize() = 0;
    // The size of an entry; with static sizes, of any entry (none given).
    virtual unsigned int EntrySize(void const* entry) = 0;
    // True when the entry answers the search (mode, search data).
    virtual bool Search(int mode, void const* data, void const* entry);
    virtual void Print(int depth, void* entry);
    void PrintIndent(int depth);

protected:
    // Entries sit at any byte offset inside a node, so fields are read by copy.
    template <class V> static V Read(void const* p, size_t offset = 0) {
        V v;
        memcpy(&v, static_cast<const unsigned char*>(p) + offset, sizeof v);
        return v;
    }
    template <class V> static int Order(const V& a, const V& b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

// Entries {key, item} ordered by the key (signed or unsigned as the key type is).
template <class Item, class Key> class zOki_idt : public zOki {
public:
    struct Entry {
        Key key;
        Item item;
    };

    int Compare(void const* a, void const* b, int) override { return Order(KeyOf(a), KeyOf(b)); }
    bool IsStaticSize() override { return true; }
    unsigned int EntrySize(void const*) override { return sizeof(Entry); }

    using zOki::Search;
    // The tree's search passes a pointer to the key value.
    bool Search(int mode, void const* data, void const* entry) override {
        return data && Search(mode, KeyOf(data), entry);
    }
    // Mode 'byky': true when the entry's key equals the value.
    virtual bool Search(int mode, Key value, void const* entry) {
        return mode == kzOkiSearchByKey && entry && KeyOf(entry) == value;
    }

    static Key KeyOf(void const* entry) { return Read<Key>(entry); }
    static Item ItemOf(void const* entry) { return Read<Item>(entry, offsetof(Entry, item)); }
};

// Entries {key, value} ordered by the key and then, unless the mode is 'part',
// by the value.
template <class Item, class Key> class zOki_idt_keyval : public zOki_idt<Item, Key> {
    typedef zOki_idt<Item, Key> Base;

public:
    int Compare(void const* a, void const* b, int mode) override {
        int c = zOki::Order(Base::KeyOf(a), Base::KeyOf(b));
        if (c != 0 || mode == kzOkiModePart) return c;
        return zOki::Order(Base::ItemOf(a), Base::ItemOf(b));
    }
    bool SupportsPartialKey() override { return true; }
};

// Entries {record id, variable id, observer id}: ordered by record id, then
// variable id, then (only in mode 0) observer id.
class zRecordIDVarIDObserverOki : public zOki {
public:
    struct Entry {
        int32_t recordID;
        uint32_t variableID;
        int32_t observerID;
    };

    int Compare(void const* a, void const* b, int mode) override;
    bool SupportsPartialKey() override { return true; }
    bool IsStaticSize() override { return true; }
    unsigned int EntrySize(void const*) override { return sizeof(Entry); }
    // True when record id and variable id equal those of the search data (an Entry).
    bool Search(int mode, void const* data, void const* entry) override;
};

// Entries {id, name} of the string-id registry, ordered by name ('strK',
// strcmp) or by id ('id_K') as fixed at construction.
class zStringID_zOki : public zOki {
public:
    struct Entry {
        int32_t id;
        const char* name;
    };

    explicit zStringID_zOki(int keyMode) : fKeyMode(keyMode) {}
    int Compare(void const* a, void const* b, int mode) override;
    bool IsStaticSize() override { return true; }
    unsigned int EntrySize(void const*) override { return sizeof(Entry); }
    int KeyMode() const { return fKeyMode; }

private:
    int fKeyMode;
};

// Entries {key, value} of the string dictionary, ordered by strcmp of the keys.
class zStrStr_zOki : public zOki {
public:
    struct Entry {
        char* key;
        char* value;
    };

    int Compare(void const* a, void const* b, int mode) override;
    bool IsStaticSize() override { return true; }
    unsigned int EntrySize(void const*) override { return sizeof(Entry); }
};
