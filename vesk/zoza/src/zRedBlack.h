// Ordered set of values in a red-black tree. The order is the comparison
// class's static compare (negative, zero or positive); values comparing equal
// are one element. Nodes never move between values: a node found stays valid
// until its own value is removed or the tree is emptied. Not locked: callers
// that share a tree between threads lock around it.
#pragma once

#include <cstdint>
#include <utility>

// The default order: operator< of the type; pointers by address.
template <class T> struct zRedBlackCmp {
    static int compare(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
};
template <class T> struct zRedBlackCmp<T*> {
    static int compare(const T* a, const T* b) {
        const uintptr_t x = reinterpret_cast<uintptr_t>(a);
        const uintptr_t y = reinterpret_cast<uintptr_t>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
};

template <class T, class Cmp = zRedBlackCmp<T>> class zRedBlack {
public:
    class Node {
    public:
        T& Value() { return fValue; }
        const T& Value() const { return fValue; }
        // In order; null past either end.
        Node* Next() const {
            if (fRight) return Leftmost(fRight);
            const Node* n = this;
            while (n->fParent && n == n->fParent->fRight)
                n = n->fParent;
            return n->fParent;
        }
        Node* Prev() const {
            if (fLeft) return Rightmost(fLeft);
            const Node* n = this;
            while (n->fParent && n == n->fParent->fLeft)
                n = n->fParent;
            return n->fParent;
        }
        Node* Left() const { return fLeft; }
        Node* Right() const { return fRight; }
        Node* Parent() const { return fParent; }
        bool IsRed() const { return fRed; }

    private:
        friend class zRedBlack;
        template <class U> Node(U&& value, Node* parent) : fValue(std::forward<U>(value)), fParent(parent) {}

        T fValue;
        Node* fLeft = nullptr;
        Node* fRight = nullptr;
        Node* fParent;
        bool fRed = true;
    };

    class Iterator {
    public:
        explicit Iterator(Node* node) : fNode(node) {}
        T& operator*() const { return fNode->Value(); }
        T* operator->() const { return &fNode->Value(); }
        Iterator& operator++() {
            fNode = fNode->Next();
            return *this;
        }
        bool operator==(const Iterator& other) const { return fNode == other.fNode; }
        bool operator!=(const Iterator& other) const { return fNode != other.fNode; }

    private:
        Node* fNode;
    };

    zRedBlack() = default;
    zRedBlack(const zRedBlack&) = delete;
    zRedBlack& operator=(const zRedBlack&) = delete;
    zRedBlack(zRedBlack&& other) noexcept : fRoot(other.fRoot), fCount(other.fCount) {
        other.fRoot = nullptr;
        other.fCount = 0;
    }
    ~zRedBlack() { MakeEmpty(); }

    int Count() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }
    Node* Root() const { return fRoot; }
    Node* First() const { return fRoot ? Leftmost(fRoot) : nullptr; }
    Node* Last() const { return fRoot ? Rightmost(fRoot) : nullptr; }
    Iterator begin() const { return Iterator(First()); }
    Iterator end() const { return Iterator(nullptr); }

    // Adds the value, or replaces the equal one held (its node stays). The
    // value's node; `added` tells which happened.
    Node* Insert(const T& value, bool* added = nullptr) { return Put(value, added); }
    Node* Insert(T&& value, bool* added = nullptr) { return Put(std::move(value), added); }

    // By anything Cmp::compare takes before a T; null when absent.
    template <class K> Node* Find(const K& key) const {
        Node* n = fRoot;
        while (n) {
            const int c = Cmp::compare(key, n->fValue);
            if (c == 0) return n;
            n = c < 0 ? n->fLeft : n->fRight;
        }
        return nullptr;
    }

    template <class K> bool Remove(const K& key) {
        Node* n = Find(key);
        if (!n) return false;
        Remove(n);
        return true;
    }

    // A node of this tree; it is deleted.
    void Remove(Node* z) {
        Node* x;
        Node* xParent;
        bool removedBlack = !z->fRed;
        if (!z->fLeft) {
            x = z->fRight;
            xParent = z->fParent;
            Transplant(z, z->fRight);
        } else if (!z->fRight) {
            x = z->fLeft;
            xParent = z->fParent;
            Transplant(z, z->fLeft);
        } else {
            // The successor's node takes z's place and colour.
            Node* y = Leftmost(z->fRight);
            removedBlack = !y->fRed;
            x = y->fRight;
            if (y->fParent == z) {
                xParent = y;
            } else {
                xParent = y->fParent;
                Transplant(y, y->fRight);
                y->fRight = z->fRight;
                y->fRight->fParent = y;
            }
            Transplant(z, y);
            y->fLeft = z->fLeft;
            y->fLeft->fParent = y;
            y->fRed = z->fRed;
        }
        delete z;
        --fCount;
        if (removedBlack) RemoveFixup(x, xParent);
    }

    void MakeEmpty() {
        DeleteSubtree(fRoot);
        fRoot = nullptr;
        fCount = 0;
    }

private:
    static Node* Leftmost(const Node* n) {
        while (n->fLeft)
            n = n->fLeft;
        return const_cast<Node*>(n);
    }
    static Node* Rightmost(const Node* n) {
        while (n->fRight)
            n = n->fRight;
        return const_cast<Node*>(n);
    }
    static bool Red(const Node* n) { return n && n->fRed; }

    // Depth is bounded by twice the logarithm of the count.
    static void DeleteSubtree(Node* n) {
        if (!n) return;
        DeleteSubtree(n->fLeft);
        DeleteSubtree(n->fRight);
        delete n;
    }

    template <class U> Node* Put(U&& value, bool* added) {
        Node* parent = nullptr;
        Node** link = &fRoot;
        while (*link) {
            parent = *link;
            const int c = Cmp::compare(value, parent->fValue);
            if (c == 0) {
                parent->fValue = std::forward<U>(value);
                if (added) *added = false;
                return parent;
            }
            link = c < 0 ? &parent->fLeft : &parent->fRight;
        }
        Node* n = new Node(std::forward<U>(value), parent);
        *link = n;
        ++fCount;
        InsertFixup(n);
        if (added) *added = true;
        return n;
    }

    void Replace(Node* old, Node* by) {
        if (!old->fParent)
            fRoot = by;
        else if (old == old->fParent->fLeft)
            old->fParent->fLeft = by;
        else
            old->fParent->fRight = by;
    }
    void Transplant(Node* u, Node* v) {
        Replace(u, v);
        if (v) v->fParent = u->fParent;
    }
    void RotateLeft(Node* x) {
        Node* y = x->fRight;
        x->fRight = y->fLeft;
        if (y->fLeft) y->fLeft->fParent = x;
        y->fParent = x->fParent;
        Replace(x, y);
        y->fLeft = x;
        x->fParent = y;
    }
    void RotateRight(Node* x) {
        Node* y = x->fLeft;
        x->fLeft = y->fRight;
        if (y->fRight) y->fRight->fParent = x;
        y->fParent = x->fParent;
        Replace(x, y);
        y->fRight = x;
        x->fParent = y;
    }

    void InsertFixup(Node* z) {
        while (Red(z->fParent)) {
            Node* p = z->fParent;
            Node* g = p->fParent; // a red node is never the root
            if (p == g->fLeft) {
                Node* uncle = g->fRight;
                if (Red(uncle)) {
                    p->fRed = uncle->fRed = false;
                    g->fRed = true;
                    z = g;
                    continue;
                }
                if (z == p->fRight) {
                    RotateLeft(p);
                    p = z;
                }
                p->fRed = false;
                g->fRed = true;
                RotateRight(g);
                break; // the subtree's top is black now
            } else {
                Node* uncle = g->fLeft;
                if (Red(uncle)) {
                    p->fRed = uncle->fRed = false;
                    g->fRed = true;
                    z = g;
                    continue;
                }
                if (z == p->fLeft) {
                    RotateRight(p);
                    p = z;
                }
                p->fRed = false;
                g->fRed = true;
                RotateLeft(g);
                break;
            }
        }
        fRoot->fRed = false;
    }

    // x (possibly null) stands one black short on its paths; parent is its parent.
    void RemoveFixup(Node* x, Node* parent) {
        while (x != fRoot && !Red(x)) {
            if (x == parent->fLeft) {
                Node* w = parent->fRight; // the short side's sibling holds a black node
                if (w->fRed) {
                    w->fRed = false;
                    parent->fRed = true;
                    RotateLeft(parent);
                    w = parent->fRight;
                }
                if (!Red(w->fLeft) && !Red(w->fRight)) {
                    w->fRed = true;
                    x = parent;
                    parent = x->fParent;
                    continue;
                }
                if (!Red(w->fRight)) {
                    w->fLeft->fRed = false;
                    w->fRed = true;
                    RotateRight(w);
                    w = parent->fRight;
                }
                w->fRed = parent->fRed;
                parent->fRed = false;
                w->fRight->fRed = false;
                RotateLeft(parent);
                x = fRoot;
            } else {
                Node* w = parent->fLeft;
                if (w->fRed) {
                    w->fRed = false;
                    parent->fRed = true;
                    RotateRight(parent);
                    w = parent->fLeft;
                }
                if (!Red(w->fLeft) && !Red(w->fRight)) {
                    w->fRed = true;
                    x = parent;
                    parent = x->fParent;
                    continue;
                }
                if (!Red(w->fLeft)) {
                    w->fRight->fRed = false;
                    w->fRed = true;
                    RotateLeft(w);
                    w = parent->fLeft;
                }
                w->fRed = parent->fRed;
                parent->fRed = false;
                w->fLeft->fRed = false;
                RotateRight(parent);
                x = fRoot;
            }
        }
        if (x) x->fRed = false;
    }

    Node* fRoot = nullptr;
    int fCount = 0;
};
