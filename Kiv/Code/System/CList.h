#pragma once

#include "CArray.h"
#include "CListEnumerator.h"
#include "CObject.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

// Singly linked list holding its elements by reference; null elements may be
// stored. It has no lock: a list shared between threads is guarded by its owner.
template <typename T> class CList : public CObject {
public:
    struct CNode {
        T* element;
        CNode* next;
    };

    CList() : CObject(FourCharCode("li<>")) {}

    ~CList() override {
        Clear();
        ReleaseReference(cursor);
    }

    // Appends at the tail, adding a reference.
    int Add(T* element) {
        CNode* node = new CNode{AddReference(element), nullptr};
        if (tail != nullptr)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        return RESULT_OK;
    }

    // Links a new node before the node at index; index = count appends.
    int Insert(int index, T* element) {
        if (index < 0 || index > count) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (index == count) return Add(element);
        CNode* node = new CNode{AddReference(element), nullptr};
        if (index == 0) {
            node->next = head;
            head = node;
        } else {
            CNode* before = NodeAt(index - 1);
            node->next = before->next;
            before->next = node;
        }
        ++count;
        return RESULT_OK;
    }

    int Remove(int index) {
        if (index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
        CNode* before = index > 0 ? NodeAt(index - 1) : nullptr;
        CNode* node = before != nullptr ? before->next : head;
        if (before != nullptr)
            before->next = node->next;
        else
            head = node->next;
        if (tail == node) tail = before;
        --count;
        if (cursor != nullptr) cursor->Forget(node);
        ReleaseReference(node->element);
        delete node;
        return RESULT_OK;
    }

    // The element at index with a reference; null outside the range or for a null element.
    T* Get(int index) const {
        if (index < 0 || index >= count) return nullptr;
        return AddReference(NodeAt(index)->element);
    }

    int Get(int index, T** out) const {
        if (out == nullptr) return RESULT_ARGUMENT_NULL;
        if (index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
        *out = AddReference(NodeAt(index)->element);
        return RESULT_OK;
    }

    int Get(int index, RObject<T>& out) const {
        if (index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
        out.SafeAcquire(NodeAt(index)->element);
        return RESULT_OK;
    }

    int Set(int index, T* element) {
        if (index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
        CNode* node = NodeAt(index);
        T* old = node->element;
        node->element = AddReference(element);
        ReleaseReference(old);
        return RESULT_OK;
    }

    // Index of the first element whose own Equals with the argument is true
    // (identity for element types without Equals); -1 when none.
    int IndexOf(T* element) const {
        int index = 0;
        for (CNode* node = head; node != nullptr; node = node->next, ++index) {
            if (node->element == nullptr) continue;
            if constexpr (requires(T * a, T * b) { a->Equals(b); }) {
                if (node->element->Equals(element)) return index;
            } else {
                if (node->element == element) return index;
            }
        }
        return -1;
    }

    // Stable exchange sort: element pointers move, nodes stay. Elements for
    // which the comparison is not above 0 keep their order.
    void Sort(int (*compare)(T*, T*)) {
        if (compare == nullptr) return;
        CNode* end = tail;
        while (head != end) {
            CNode* last = head;
            for (CNode* node = head; node != end; node = node->next) {
                if (compare(node->element, node->next->element) > 0) {
                    T* swap = node->element;
                    node->element = node->next->element;
                    node->next->element = swap;
                    last = node;
                }
            }
            end = last;
        }
    }

    // Appends the other list's elements in order. The number is taken first,
    // so a list may be appended to itself.
    int AddRange(CList<T>* other) {
        if (other == nullptr) return RESULT_ARGUMENT_NULL;
        CNode* node = other->head;
        for (int remaining = other->count; remaining > 0 && node != nullptr; --remaining) {
            Add(node->element);
            node = node->next;
        }
        return RESULT_OK;
    }

    // A new array of capacity count holding the elements in order; the caller owns it.
    CArray<T>* ToArray() const {
        CArray<T>* array = new CArray<T>(count);
        for (CNode* node = head; node != nullptr; node = node->next)
            array->Add(node->element);
        return array;
    }

    // A new enumerator bound to this list; the caller owns it.
    CListEnumerator<T>* GetEnumerator() { return new CListEnumerator<T>(this); }

    void Clear() {
        if (cursor != nullptr) cursor->Reset();
        CNode* node = head;
        head = tail = nullptr;
        count = 0;
        while (node != nullptr) {
            CNode* next = node->next;
            ReleaseReference(node->element);
            delete node;
            node = next;
        }
    }

    int GetCount() const { return count; }

    // Calls visit with each element in order, borrowed (no reference is
    // added); the list must not change during the walk.
    template <typename F> void ForEach(F&& visit) const {
        for (CNode* node = head; node != nullptr; node = node->next)
            visit(node->element);
    }

    // The built-in cursor: iteration without allocation for the list's owner.
    // It is made on first use (most lists are never walked with it); a cursor
    // not yet made stands before the first element.
    void ResetCursor() {
        if (cursor != nullptr) cursor->Reset();
    }
    bool MoveCursor() { return GetCursor()->Step(head); }
    // Borrowed: the list keeps it.
    CListEnumerator<T>* GetCursor() const {
        if (cursor == nullptr) cursor = new CListEnumerator<T>(nullptr);
        return cursor;
    }

    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

protected:
    // First node, for walks by derived lists that must not disturb the cursor.
    CNode* GetHead() const { return head; }

private:
    friend class CListEnumerator<T>;

    CNode* NodeAt(int index) const {
        CNode* node = head;
        while (index-- > 0)
            node = node->next;
        return node;
    }

    int count = 0;
    CNode* head = nullptr;
    CNode* tail = nullptr;
    mutable CListEnumerator<T>* cursor = nullptr;
};

} // namespace Orvelle::Kiv
