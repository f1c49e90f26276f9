#include "zBonsai.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
// Trees stay shallow (a new level needs a full root); anything deeper is a
// damaged hand-built tree, which must not send us recursing without end.
constexpr int kMaxDepth = 64;
} // namespace

// ---------------------------------------------------------------- zBonsaiNode

zBonsaiNode::zBonsaiNode(zBonsai* tree)
    : fTree(tree), fChildren(new zBonsaiNode*[tree->fOrder + 1]()), fOffsets(new uint16_t[tree->fOrder]()) {}

zBonsaiNode::~zBonsaiNode() {
    fMagic = 0;
    delete[] fChildren;
    delete[] fOffsets;
    free(fData);
}

unsigned int zBonsaiNode::EntrySize(int i) const {
    return fTree->SizeOf(Entry(i));
}

uint16_t zBonsaiNode::AppendBytes(const void* bytes, unsigned int size) {
    uint16_t offset = fDataUsed;
    unsigned int needed = fDataUsed + size;
    if (needed > fDataCapacity) {
        // The buffer grows exactly to what the entries need.
        unsigned char* data = static_cast<unsigned char*>(realloc(fData, needed ? needed : 1));
        if (!data) throw std::bad_alloc();
        fData = data;
        fDataCapacity = static_cast<uint16_t>(needed);
    }
    if (size) memcpy(fData + offset, bytes, size);
    fDataUsed = static_cast<uint16_t>(needed);
    return offset;
}

void zBonsaiNode::RemoveBytes(uint16_t offset, unsigned int size) {
    if (!size) return;
    memmove(fData + offset, fData + offset + size, fDataUsed - offset - size);
    fDataUsed = static_cast<uint16_t>(fDataUsed - size);
    for (int i = 0; i < fCount; ++i)
        if (fOffsets[i] > offset) fOffsets[i] = static_cast<uint16_t>(fOffsets[i] - size);
}

void zBonsaiNode::InsertEntry(int p, const void* bytes, unsigned int size, zBonsaiNode* child,
                              bool childOnLeft) {
    uint16_t offset = AppendBytes(bytes, size);
    memmove(fOffsets + p + 1, fOffsets + p, (fCount - p) * sizeof *fOffsets);
    fOffsets[p] = offset;
    int slot = childOnLeft ? p : p + 1;
    memmove(fChildren + slot + 1, fChildren + slot, (fCount + 1 - slot) * sizeof *fChildren);
    fChildren[slot] = child;
    ++fCount;
    if (child) child->fParent = this;
}

void zBonsaiNode::RemoveEntry(int i, int childSlot) {
    uint16_t offset = fOffsets[i];
    unsigned int size = EntrySize(i);
    memmove(fOffsets + i, fOffsets + i + 1, (fCount - i - 1) * sizeof *fOffsets);
    memmove(fChildren + childSlot, fChildren + childSlot + 1, (fCount - childSlot) * sizeof *fChildren);
    fChildren[fCount] = nullptr;
    --fCount;
    RemoveBytes(offset, size);
}

void zBonsaiNode::ReplaceEntry(int i, const void* bytes, unsigned int size) {
    RemoveBytes(fOffsets[i], EntrySize(i));
    fOffsets[i] = AppendBytes(bytes, size);
}

int zBonsaiNode::ChildIndex(const zBonsaiNode* child) const {
    for (int i = 0; i <= fCount; ++i)
        if (fChildren[i] == child) return i;
    return -1;
}

// -------------------------------------------------------------------- zBonsai

struct zBonsai::PartialIterator {
    zBonsai* tree;
    Position at;
    const void* key;
    int mode;
    uint64_t changes;
    bool ended;
};

zBonsai::zBonsai(zOki* oki, unsigned short order)
    : fOki(oki), fOrder(order < 3 ? 3 : order), fMinimum(static_cast<uint16_t>(fOrder / 2)), fStaticSize(0) {
    if (fOki && fOki->IsStaticSize())
        fStaticSize = static_cast<uint16_t>(std::min(fOki->EntrySize(nullptr), 0xFFFFu));
}

zBonsai::~zBonsai() {
    DeleteAll();
    delete fOki;
}

void zBonsai::DeleteNodes(zBonsaiNode* node, int depth) {
    if (!node || depth > kMaxDepth) return;
    for (int i = 0; i <= node->fTree->fOrder; ++i)
        DeleteNodes(node->fChildren[i], depth + 1);
    delete node;
}

void zBonsai::DeleteAll() {
    DeleteNodes(fRoot, 0);
    fRoot = nullptr;
    fCount = 0;
    ++fChanges;
}

unsigned int zBonsai::SizeOf(const void* entry) const {
    return fStaticSize ? fStaticSize : fOki->EntrySize(entry);
}

void zBonsai::CopyOut(const void* entry, void* destination, unsigned short* size) const {
    unsigned int n = SizeOf(entry);
    if (size) {
        if (destination && *size > 0) memcpy(destination, entry, std::min<unsigned int>(*size, n));
        *size = static_cast<unsigned short>(n);
    } else if (destination && fStaticSize) {
        memcpy(destination, entry, fStaticSize);
    }
}

bool zBonsai::Locate(const void* key, int mode, Position* at) const {
    zBonsaiNode* node = fRoot;
    *at = {nullptr, 0};
    while (node) {
        int lo = 0, hi = node->fCount;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            int c = fOki->Compare(key, node->Entry(mid), mode);
            if (c == 0) {
                *at = {node, mid};
                return true;
            }
            if (c < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        *at = {node, lo};
        node = node->fChildren[lo];
    }
    return false;
}

int zBonsai::Add(const void* entry, bool acceptDuplicates) {
    if (!fOki || !entry) return -1;
    unsigned int size = SizeOf(entry);
    // Every node must fit its data in 16-bit offsets, whatever it holds.
    if (size > MaxEntrySize()) return -1;
    Position at;
    if (Locate(entry, 0, &at)) return acceptDuplicates ? 0 : -1;
    if (!fRoot) {
        fRoot = new zBonsaiNode(this);
        fRoot->InsertEntry(0, entry, size, nullptr);
    } else {
        InsertAt(at.node, at.index, entry, size, nullptr);
    }
    ++fCount;
    ++fChanges;
    return 0;
}

void zBonsai::InsertAt(zBonsaiNode* node, int p, const void* entry, unsigned int size, zBonsaiNode* right) {
    std::vector<unsigned char> up, carried;
    const int order = fOrder;
    for (;;) {
        if (node->fCount < order) {
            node->InsertEntry(p, entry, size, right);
            return;
        }
        // Split the full node: the order + 1 entries (the new one in place)
        // go left and right of the one at (order - 1) / 2 + 1, which moves up.
        std::vector<const unsigned char*> bytes(order + 1);
        std::vector<unsigned int> sizes(order + 1);
        std::vector<zBonsaiNode*> kids(order + 2);
        for (int i = 0, j = 0; i <= order; ++i) {
            if (i == p) {
                bytes[i] = static_cast<const unsigned char*>(entry);
                sizes[i] = size;
            } else {
                bytes[i] = node->Entry(j);
                sizes[i] = node->EntrySize(j);
                ++j;
            }
        }
        for (int i = 0, j = 0; i <= order + 1; ++i)
            kids[i] = (i == p + 1) ? right : node->fChildren[j++];
        const int middle = (order - 1) / 2 + 1;

        zBonsaiNode* left = new zBonsaiNode(this);
        zBonsaiNode* sibling = new zBonsaiNode(this);
        left->fChildren[0] = kids[0];
        for (int i = 0; i < middle; ++i)
            left->InsertEntry(i, bytes[i], sizes[i], kids[i + 1]);
        sibling->fChildren[0] = kids[middle + 1];
        if (kids[middle + 1]) kids[middle + 1]->fParent = sibling;
        for (int i = middle + 1; i <= order; ++i)
            sibling->InsertEntry(i - middle - 1, bytes[i], sizes[i], kids[i + 1]);
        up.assign(bytes[middle], bytes[middle] + sizes[middle]);
        unsigned int upSize = sizes[middle];

        // The split node keeps its identity (its parent points at it) and
        // takes the left half's contents.
        std::swap(node->fChildren, left->fChildren);
        std::swap(node->fOffsets, left->fOffsets);
        std::swap(node->fData, left->fData);
        std::swap(node->fDataCapacity, left->fDataCapacity);
        std::swap(node->fDataUsed, left->fDataUsed);
        std::swap(node->fCount, left->fCount);
        for (int i = 0; i <= node->fCount; ++i)
            if (node->fChildren[i]) node->fChildren[i]->fParent = node;
        delete left;

        if (!node->fParent) {
            zBonsaiNode* root = new zBonsaiNode(this);
            root->fChildren[0] = node;
            node->fParent = root;
            root->InsertEntry(0, up.data(), upSize, sibling);
            fRoot = root;
            return;
        }
        zBonsaiNode* parent = node->fParent;
        p = parent->ChildIndex(node);
        node = parent;
        carried.swap(up); // the next round copies from it while filling `up` anew
        entry = carried.data();
        size = upSize;
        right = sibling;
    }
}

int zBonsai::Find(const void* key, void* destination, unsigned short* size, int mode) {
    Position at;
    if (!fOki || !key || !Locate(key, mode, &at)) return -1;
    CopyOut(at.node->Entry(at.index), destination, size);
    return 0;
}

int zBonsai::Delete(const void* key, void* destination, unsigned short* size, int mode) {
    Position at;
    if (!fOki || !key || !Locate(key, mode, &at)) return -1;
    CopyOut(at.node->Entry(at.index), destination, size);
    RemoveAt(at.node, at.index);
    --fCount;
    ++fChanges;
    return 0;
}

void zBonsai::RemoveAt(zBonsaiNode* node, int p) {
    // An entry with a child beside it is replaced by its neighbour in key
    // order, which is removed from its own node instead.
    for (;;) {
        if (zBonsaiNode* s = node->fChildren[p + 1]) {
            while (s->fChildren[0])
                s = s->fChildren[0];
            node->ReplaceEntry(p, s->Entry(0), s->EntrySize(0));
            node = s;
            p = 0;
        } else if (zBonsaiNode* s = node->fChildren[p]) {
            while (s->fChildren[s->fCount])
                s = s->fChildren[s->fCount];
            node->ReplaceEntry(p, s->Entry(s->fCount - 1), s->EntrySize(s->fCount - 1));
            node = s;
            p = s->fCount - 1;
        } else {
            break;
        }
    }
    if (node == fRoot || node->fCount > 1) {
        node->RemoveEntry(p, p + 1);
        if (node == fRoot) {
            if (node->fCount == 0) {
                delete node;
                fRoot = nullptr;
            }
        } else if (node->fCount < fMinimum) {
            Underflow(node);
        }
        return;
    }
    // A lone entry in a node without children: the node goes, its parent
    // keeps a missing child in its place.
    zBonsaiNode* parent = node->fParent;
    parent->fChildren[parent->ChildIndex(node)] = nullptr;
    delete node;
}

void zBonsai::Underflow(zBonsaiNode* node) {
    while (node->fParent && node->fCount < fMinimum) {
        zBonsaiNode* parent = node->fParent;
        const int b = parent->ChildIndex(node);
        zBonsaiNode* left = b > 0 ? parent->fChildren[b - 1] : nullptr;
        zBonsaiNode* right = b < parent->fCount ? parent->fChildren[b + 1] : nullptr;

        if (left && left->fCount > fMinimum) {
            // The separator comes down in front, the sibling's last entry goes up.
            zBonsaiNode* moved = left->fChildren[left->fCount];
            node->InsertEntry(0, parent->Entry(b - 1), parent->EntrySize(b - 1), moved, true);
            int last = left->fCount - 1;
            parent->ReplaceEntry(b - 1, left->Entry(last), left->EntrySize(last));
            left->fChildren[left->fCount] = nullptr;
            left->RemoveEntry(last, last + 1);
            return;
        }
        if (right && right->fCount > fMinimum) {
            zBonsaiNode* moved = right->fChildren[0];
            node->InsertEntry(node->fCount, parent->Entry(b), parent->EntrySize(b), moved);
            parent->ReplaceEntry(b, right->Entry(0), right->EntrySize(0));
            right->fChildren[0] = nullptr;
            right->RemoveEntry(0, 0);
            return;
        }
        if (node->fCount == 0 && !node->fChildren[0]) {
            parent->fChildren[b] = nullptr;
            delete node;
            return;
        }

        zBonsaiNode* merged;
        if (left) {
            left->InsertEntry(left->fCount, parent->Entry(b - 1), parent->EntrySize(b - 1),
                              node->fChildren[0]);
            for (int i = 0; i < node->fCount; ++i)
                left->InsertEntry(left->fCount, node->Entry(i), node->EntrySize(i), node->fChildren[i + 1]);
            parent->RemoveEntry(b - 1, b);
            delete node;
            merged = left;
        } else if (right) {
            node->InsertEntry(node->fCount, parent->Entry(b), parent->EntrySize(b), right->fChildren[0]);
            for (int i = 0; i < right->fCount; ++i)
                node->InsertEntry(node->fCount, right->Entry(i), right->EntrySize(i),
                                  right->fChildren[i + 1]);
            parent->RemoveEntry(b, b + 1);
            delete right;
            merged = node;
        } else {
            // No sibling to lean on. An emptied node that still leads to a
            // subtree hands that subtree to its parent rather than lose it.
            if (node->fCount == 0) {
                zBonsaiNode* only = node->fChildren[0];
                parent->fChildren[b] = only;
                only->fParent = parent;
                delete node;
            }
            return;
        }

        if (parent == fRoot) {
            if (parent->fCount == 0) {
                fRoot = merged;
                merged->fParent = nullptr;
                parent->fChildren[0] = nullptr;
                delete parent;
            }
            return;
        }
        node = parent;
    }
}

zBonsai::Position zBonsai::First() const {
    zBonsaiNode* node = fRoot;
    if (!node) return {nullptr, 0};
    while (node->fChildren[0])
        node = node->fChildren[0];
    return {node, 0};
}

zBonsai::Position zBonsai::Step(Position at) {
    zBonsaiNode* node = at.node;
    int i = at.index;
    if (zBonsaiNode* child = node->fChildren[i + 1]) {
        while (child->fChildren[0])
            child = child->fChildren[0];
        return {child, 0};
    }
    if (i + 1 < node->fCount) return {node, i + 1};
    while (zBonsaiNode* parent = node->fParent) {
        int b = parent->ChildIndex(node);
        if (b < parent->fCount) return {parent, b};
        node = parent;
    }
    return {nullptr, 0};
}

zBonsai::Position zBonsai::StepBack(Position at) {
    zBonsaiNode* node = at.node;
    int i = at.index;
    if (zBonsaiNode* child = node->fChildren[i]) {
        while (child->fChildren[child->fCount])
            child = child->fChildren[child->fCount];
        return {child, child->fCount - 1};
    }
    if (i > 0) return {node, i - 1};
    while (zBonsaiNode* parent = node->fParent) {
        int b = parent->ChildIndex(node);
        if (b > 0) return {parent, b - 1};
        node = parent;
    }
    return {nullptr, 0};
}

int zBonsai::FindByPartialKey_Start(void** iterator, const void* key, int mode) {
    if (!iterator) return -1;
    *iterator = nullptr;
    Position at;
    if (!fOki || !key || !Locate(key, mode, &at)) return -1;
    for (;;) {
        Position previous = StepBack(at);
        if (!previous.node || fOki->Compare(key, previous.node->Entry(previous.index), mode) != 0) break;
        at = previous;
    }
    *iterator = new PartialIterator{this, at, key, mode, fChanges, false};
    return 0;
}

int zBonsai::FindByPartialKey_Next(void* iterator, void* destination, unsigned short* size) {
    PartialIterator* it = static_cast<PartialIterator*>(iterator);
    if (!it || it->tree != this || it->ended) return -1;
    if (it->changes != fChanges) {
        it->ended = true;
        return -1;
    }
    CopyOut(it->at.node->Entry(it->at.index), destination, size);
    Position next = Step(it->at);
    if (next.node && fOki->Compare(it->key, next.node->Entry(next.index), it->mode) == 0)
        it->at = next;
    else
        it->ended = true;
    return 0;
}

void zBonsai::FindByPartialKey_End(void* iterator) {
    delete static_cast<PartialIterator*>(iterator);
}

int zBonsai::WalkNode(zBonsaiNode* node, int (*callback)(void*, void*), void* context, uint64_t change) {
    for (int i = 0; i <= node->fCount; ++i) {
        if (zBonsaiNode* child = node->fChildren[i]) {
            if (int r = WalkNode(child, callback, context, change)) return r;
        }
        if (i < node->fCount) {
            if (int r = callback(node->Entry(i), context)) return r;
            if (fChanges != change) return -1;
        }
    }
    return 0;
}

int zBonsai::InOrderWalk(int (*callback)(void*, void*), void* context) {
    if (!callback || !fRoot) return 0;
    return WalkNode(fRoot, callback, context, fChanges);
}

int zBonsai::EntryByIndex(int position, void* destination, unsigned short* size) {
    if (position < 0 || position >= fCount) return -1;
    Position at = First();
    for (int i = 0; i < position && at.node; ++i)
        at = Step(at);
    if (!at.node) return -1;
    CopyOut(at.node->Entry(at.index), destination, size);
    return 0;
}

int zBonsai::Search(int start, int mode, const void* data, void* destination, unsigned short* size,
                    int* position) {
    if (start < 0) start = 0;
    int examined = 0;
    if (fOki && start < fCount) {
        Position at = First();
        for (int i = 0; i < start && at.node; ++i)
            at = Step(at);
        for (int index = start; at.node; ++index, at = Step(at)) {
            ++examined;
            const unsigned char* entry = at.node->Entry(at.index);
            if (fOki->Search(mode, data, entry)) {
                CopyOut(entry, destination, size);
                if (position) *position = index;
                return 0;
            }
        }
    }
    if (position) *position = examined;
    return -1;
}

void* zBonsai::DuplicateEntry(const void* entry) {
    if (!entry || !fOki) return nullptr;
    unsigned int size = SizeOf(entry);
    unsigned char* copy = new unsigned char[size ? size : 1];
    memcpy(copy, entry, size);
    return copy;
}

bool zBonsai::ValidateNode(zBonsaiNode* node, zBonsaiNode* parent, int depth, const void** previous,
                           int* seen) {
    if (depth > kMaxDepth || node->fMagic != zBonsaiNode::kMagic || node->fTree != this ||
        node->fParent != parent)
        return false;
    if (node->fCount == 0 || node->fCount > fOrder || node->fDataUsed > node->fDataCapacity) return false;
    for (int i = node->fCount + 1; i <= fOrder; ++i)
        if (node->fChildren[i]) return false;
    for (int i = 0; i < node->fCount; ++i) {
        unsigned int offset = node->fOffsets[i];
        if (fStaticSize) {
            if (offset + fStaticSize > node->fDataUsed) return false;
        } else if (offset >= node->fDataUsed || offset + node->EntrySize(i) > node->fDataUsed) {
            return false;
        }
    }
    for (int i = 0; i <= node->fCount; ++i) {
        if (zBonsaiNode* child = node->fChildren[i]) {
            if (!ValidateNode(child, node, depth + 1, previous, seen)) return false;
        }
        if (i < node->fCount) {
            const unsigned char* entry = node->Entry(i);
            if (*previous && fOki->Compare(*previous, entry, 0) >= 0) return false;
            *previous = entry;
            ++*seen;
        }
    }
    return true;
}

int zBonsai::Validate() {
    if (!fRoot) return fCount == 0 ? 0 : -1;
    if (!fOki) return -1;
    const void* previous = nullptr;
    int seen = 0;
    if (!ValidateNode(fRoot, nullptr, 0, &previous, &seen)) return -1;
    return seen == fCount ? 0 : -1;
}

int zBonsai::CountNode(zBonsaiNode* node, int depth) {
    if (!node || depth > kMaxDepth || node->fMagic != zBonsaiNode::kMagic) return 0;
    int n = node->fCount;
    for (int i = 0; i <= node->fCount && i <= node->fTree->fOrder; ++i)
        n += CountNode(node->fChildren[i], depth + 1);
    return n;
}

void zBonsai::DEBUG_SetRoot(zBonsaiNode* root) {
    if (root != fRoot) DeleteNodes(fRoot, 0);
    fRoot = root;
    fCount = CountNode(root, 0);
    ++fChanges;
}

void zBonsai::Print() {}
