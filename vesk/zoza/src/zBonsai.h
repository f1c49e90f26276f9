// Ordered key tree: a B-tree whose entries are copied in by value and ordered
// by a key-operations object (zOki). Entries may be of varying size. The tree
// has no lock; its owner guards it.
#pragma once

#include <cstdint>

#include "zOki.h"

class zBonsai;

// One node: up to `order` entries in one data buffer, reached through 16-bit
// offsets kept in key order, and order + 1 child pointers (a child may be
// missing, also in an inner node).
class zBonsaiNode {
public:
    static constexpr uint32_t kMagic = 0x626F6E4D; // 'bonM'

    explicit zBonsaiNode(zBonsai* tree);
    ~zBonsaiNode();
    zBonsaiNode(const zBonsaiNode&) = delete;
    zBonsaiNode& operator=(const zBonsaiNode&) = delete;

    unsigned char* Entry(int i) const { return fData + fOffsets[i]; }
    unsigned int EntrySize(int i) const;
    // Inserts a copy of the bytes at position p with a child beside it (to its
    // right, or to its left when childOnLeft); the node must have room.
    void InsertEntry(int p, const void* bytes, unsigned int size, zBonsaiNode* child,
                     bool childOnLeft = false);
    // Takes entry i out together with the child slot `childSlot` (i or i + 1).
    void RemoveEntry(int i, int childSlot);
    // Replaces the bytes of entry i by a copy of other bytes (not of this node).
    void ReplaceEntry(int i, const void* bytes, unsigned int size);
    // The position of a child among this node's children, or -1.
    int ChildIndex(const zBonsaiNode* child) const;

    zBonsai* fTree;
    zBonsaiNode** fChildren;
    zBonsaiNode* fParent = nullptr;
    uint16_t* fOffsets;
    unsigned char* fData = nullptr;
    uint16_t fDataCapacity = 0;
    uint16_t fDataUsed = 0;
    uint16_t fCount = 0;
    uint32_t fMagic = kMagic;

private:
    uint16_t AppendBytes(const void* bytes, unsigned int size);
    void RemoveBytes(uint16_t offset, unsigned int size);
};

class zBonsai {
public:
    // Takes the key operations (deleted with the tree). Nodes hold up to
    // `order` entries (at least 3).
    zBonsai(zOki* oki, unsigned short order = 32);
    ~zBonsai();
    zBonsai(const zBonsai&) = delete;
    zBonsai& operator=(const zBonsai&) = delete;

    void DeleteAll();

    // Copies the entry in: 0 when inserted. An entry that compares equal
    // (mode 0) blocks the insertion: 0 when duplicates are accepted, else -1.
    // -1 also for an entry too large for the tree (see MaxEntrySize).
    int Add(const void* entry, bool acceptDuplicates = false);

    // Copying out (every call with a destination): with a size pointer, at
    // most *size bytes are copied and the entry's size is stored through it;
    // without one, a tree of static-size entries copies the static size and a
    // tree of varying sizes copies nothing.

    // 0 when an entry compares equal to the key under the mode (copied out),
    // else -1.
    int Find(const void* key, void* destination = nullptr, unsigned short* size = nullptr, int mode = 0);
    // As Find, then removes the entry: 0, or -1 when nothing matched.
    int Delete(const void* key, void* destination = nullptr, unsigned short* size = nullptr, int mode = 0);

    // Iterates every entry that compares equal to the key under the mode, in
    // key order. The key must stay valid until the iteration ends; a change
    // of the tree ends it. Start: 0 and an iterator, or -1 and none. Next:
    // copies the current entry out and answers 0, or -1 once the iteration
    // has ended. End frees the iterator (also after an early stop).
    int FindByPartialKey_Start(void** iterator, const void* key, int mode);
    int FindByPartialKey_Next(void* iterator, void* destination, unsigned short* size = nullptr);
    void FindByPartialKey_End(void* iterator);

    // Calls back with each entry in ascending order; the first non-zero answer
    // stops the walk and is returned. A callback that changes the tree stops
    // the walk too (-1). 0 otherwise.
    int InOrderWalk(int (*callback)(void* entry, void* context), void* context);

    // The entry at a 0-based position in key order: 0, or -1 past the end.
    int EntryByIndex(int position, void* destination, unsigned short* size = nullptr);

    // From the start position on, the first entry for which the key
    // operations' Search(mode, data, entry) is true: 0 and its position, or
    // -1 and the number of entries examined.
    int Search(int start, int mode, const void* data, void* destination, unsigned short* size, int* position);

    // A heap copy of an entry (delete[] it).
    void* DuplicateEntry(const void* entry);

    // 0 when every node is sound and the entries run strictly ascending and
    // number as many as the count; -1 otherwise.
    int Validate();
    // Installs a hand-built root (the tree owns it, the former nodes are
    // deleted) and recounts the entries.
    void DEBUG_SetRoot(zBonsaiNode* root);
    void Print();

    int Count() const { return fCount; }
    unsigned short Order() const { return fOrder; }
    unsigned short Minimum() const { return fMinimum; }
    unsigned short StaticSize() const { return fStaticSize; }
    unsigned int MaxEntrySize() const { return 0xFFFFu / fOrder; }
    zOki* Oki() const { return fOki; }
    zBonsaiNode* Root() const { return fRoot; }

    // The size of an entry as the key operations see it.
    unsigned int SizeOf(const void* entry) const;

private:
    friend class zBonsaiNode;
    struct Position {
        zBonsaiNode* node;
        int index;
    };
    struct PartialIterator;

    bool Locate(const void* key, int mode, Position* at) const;
    void CopyOut(const void* entry, void* destination, unsigned short* size) const;
    void InsertAt(zBonsaiNode* node, int p, const void* entry, unsigned int size, zBonsaiNode* right);
    void RemoveAt(zBonsaiNode* node, int p);
    void Underflow(zBonsaiNode* node);
    void SetRoot(zBonsaiNode* root);
    Position First() const;
    static Position Step(Position at);
    static Position StepBack(Position at);
    static void DeleteNodes(zBonsaiNode* node, int depth);
    bool ValidateNode(zBonsaiNode* node, zBonsaiNode* parent, int depth, const void** previous, int* seen);
    int WalkNode(zBonsaiNode* node, int (*callback)(void*, void*), void* context, uint64_t change);
    static int CountNode(zBonsaiNode* node, int depth);

    zOki* fOki;
    zBonsaiNode* fRoot = nullptr;
    int32_t fCount = 0;
    uint16_t fOrder;
    uint16_t fMinimum;
    uint16_t fStaticSize;
    // Bumped by every change, so iterators and walks notice one.
    uint64_t fChanges = 0;
};
