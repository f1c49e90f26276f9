#pragma once

#include "CEnumerator.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

template <typename T> class CList;

// Cursor over a CList. It sees the nodes as they are when it steps: elements
// appended before the end is reached are visited. The node it stands on must
// not be removed while it is in use.
template <typename T> class CListEnumerator : public CEnumerator<T> {
public:
    // Holds the list with a reference; a null list makes a list's built-in cursor.
    explicit CListEnumerator(CList<T>* list) : list(AddReference(list)) {}
    ~CListEnumerator() override { ReleaseReference(list); }

    void Reset() override {
        current = nullptr;
        previous = nullptr;
    }

    bool MoveNext() override { return Step(list != nullptr ? list->head : nullptr); }

    T* GetCurrent() override { return current != nullptr ? AddReference(current->element) : nullptr; }

    int GetCurrent(T** out) override {
        if (out == nullptr) return RESULT_ARGUMENT_NULL;
        if (current == nullptr) return RESULT_NULL_POINTER;
        *out = AddReference(current->element);
        return RESULT_OK;
    }

    int GetCurrent(RObject<T>& out) override {
        if (current == nullptr) return RESULT_NULL_POINTER;
        out.SafeAcquire(current->element);
        return RESULT_OK;
    }

private:
    friend class CList<T>;
    using Node = typename CList<T>::CNode;

    // The stepping rule, starting from the given head when not yet started.
    // Once past the end it keeps answering false until Reset.
    bool Step(Node* head) {
        if (current != nullptr) {
            previous = current;
            current = current->next;
        } else if (previous != nullptr) {
            return false;
        } else {
            current = head;
        }
        return current != nullptr;
    }

    // The list forgets a node: a cursor standing on it starts again.
    void Forget(const Node* node) {
        if (current == node || previous == node) Reset();
    }

    CList<T>* list;
    Node* current = nullptr;
    Node* previous = nullptr;
};

} // namespace Orvelle::Kiv

#include "CList.h"
