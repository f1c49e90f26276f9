#pragma once

#include "CList.h"
#include "CObject.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Chained hash table keyed by objects (mostly CValue boxes). Keys are told
// apart by their hash code alone: two keys with equal hash codes are the same
// key to the table. Keys and values are held by reference; there is no lock.
template <typename K, typename V> class CHashTable : public CObject {
public:
    static constexpr uint32_t kMaximumCapacity = 0xFFFFF;

    class CPair : public CObject {
    public:
        CPair(K* key, V* value) : CObject(0), key(AddReference(key)), value(AddReference(value)) {}
        ~CPair() override {
            ReleaseReference(key);
            ReleaseReference(value);
        }
        K* key;
        V* value;
    };

    // Only the low 20 bits of the capacity count; a table needs at least one bucket.
    explicit CHashTable(uint32_t capacity) : CObject(0) {
        this->capacity = capacity & kMaximumCapacity;
        if (this->capacity == 0) this->capacity = 1;
        buckets = new Bucket*[this->capacity]();
    }

    ~CHashTable() override {
        Clear();
        delete[] buckets;
    }

    // Stores the value under the key; a stored key with the same hash code is
    // replaced together with its value.
    int Set(K* key, V* value) {
        if (key == nullptr) return RESULT_ARGUMENT_NULL;
        const int hash = HashOf(key);
        Bucket*& bucket = buckets[Index(hash)];
        if (bucket == nullptr) bucket = new Bucket();
        CPair* pair = Find(bucket, hash);
        if (pair != nullptr) {
            V* oldValue = pair->value;
            pair->value = AddReference(value);
            ReleaseReference(oldValue);
            K* oldKey = pair->key;
            pair->key = AddReference(key);
            ReleaseReference(oldKey);
            return RESULT_OK;
        }
        CPair* added = new CPair(key, value);
        bucket->Add(added);
        added->Release();
        ++count;
        if (count > capacity) Rehash();
        return RESULT_OK;
    }

    // The value stored under the key with a reference, or null.
    V* Get(K* key) {
        if (key == nullptr) return nullptr;
        const int hash = HashOf(key);
        CPair* pair = Find(buckets[Index(hash)], hash);
        return pair != nullptr ? AddReference(pair->value) : nullptr;
    }

    void Remove(K* key) {
        if (key == nullptr) return;
        const int hash = HashOf(key);
        Bucket* bucket = buckets[Index(hash)];
        if (bucket == nullptr) return;
        int index = 0;
        bucket->ResetCursor();
        while (bucket->MoveCursor()) {
            CPair* pair = bucket->GetCursor()->GetCurrent();
            const bool match = pair != nullptr && HashOf(pair->key) == hash;
            ReleaseReference(pair);
            if (match) {
                bucket->Remove(index);
                --count;
                return;
            }
            ++index;
        }
    }

    void Clear() {
        for (uint32_t i = 0; i < capacity; ++i) {
            Bucket* bucket = buckets[i];
            buckets[i] = nullptr;
            ReleaseReference(bucket);
        }
        count = 0;
    }

    // Spreads the pairs over 2 × capacity + 1 buckets (at most 0xFFFFF; from
    // there on the chains grow), keeping their order within each bucket.
    void Rehash() {
        if (capacity >= kMaximumCapacity) return;
        uint32_t grown = capacity * 2 + 1;
        if (grown > kMaximumCapacity) grown = kMaximumCapacity;
        Bucket** old = buckets;
        const uint32_t oldCapacity = capacity;
        buckets = new Bucket*[grown]();
        capacity = grown;
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            Bucket* bucket = old[i];
            if (bucket == nullptr) continue;
            bucket->ResetCursor();
            while (bucket->MoveCursor()) {
                CPair* pair = bucket->GetCursor()->GetCurrent();
                if (pair != nullptr) {
                    Bucket*& target = buckets[Index(HashOf(pair->key))];
                    if (target == nullptr) target = new Bucket();
                    target->Add(pair);
                    pair->Release();
                }
            }
            bucket->Release();
        }
        delete[] old;
    }

    uint32_t GetCount() const { return count; }
    uint32_t GetCapacity() const { return capacity; }

    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

private:
    using Bucket = CList<CPair>;

    static int HashOf(K* key) { return static_cast<const CObject*>(key)->GetHashCode(); }
    uint32_t Index(int hash) const { return static_cast<uint32_t>(hash) % capacity; }

    // The first pair of the bucket whose key has the hash (borrowed), walked
    // with the bucket's own cursor so that lookups allocate nothing.
    static CPair* Find(Bucket* bucket, int hash) {
        if (bucket == nullptr) return nullptr;
        bucket->ResetCursor();
        while (bucket->MoveCursor()) {
            CPair* pair = bucket->GetCursor()->GetCurrent();
            ReleaseReference(pair); // the bucket keeps it alive
            if (pair != nullptr && HashOf(pair->key) == hash) return pair;
        }
        return nullptr;
    }

    Bucket** buckets = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

} // namespace Orvelle::Kiv
