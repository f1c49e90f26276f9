#include "Media/Filter/CComponentInventories.h"

#include "CListEnumerator.h"
#include "CMaxPriorityQueue.h"

#include <cstdint>

namespace Orvelle::Kiv {

namespace {

// Scores one fresh instance of every registered factory of kind T; the key
// (score << 32) | order ranks higher scores first and, as order counts down
// from the first registration, ties to the earlier registration.
template <typename T, typename P> CList<T>* RankComponents(const P* properties) {
    CMaxPriorityQueue<uint64_t, T> queue;
    CList<CComponentFactory<T>>* factories = CComponentInventory<CComponentFactory<T>>::CopyFactories();
    CListEnumerator<CComponentFactory<T>>* walker = factories->GetEnumerator();
    uint32_t order = 0xFFFFFFFFu;
    while (walker->MoveNext()) {
        CComponentFactory<T>* factory = walker->GetCurrent();
        T* instance = factory != nullptr ? factory->CreateInstance() : nullptr;
        ReleaseReference(factory);
        if (instance != nullptr) {
            const uint32_t score = static_cast<uint32_t>(instance->Evaluate(properties));
            if (score != 0) queue.Enqueue((uint64_t(score) << 32) | order, instance);
            instance->Release();
        }
        --order;
    }
    walker->Release();
    factories->Release();

    CList<T>* list = new CList<T>();
    while (T* instance = queue.Dequeue()) {
        list->Add(instance);
        instance->Release();
    }
    return list;
}

} // namespace

CList<CVideoDecompressor>*
CVideoDecompressorInventory::GetValidComponents(const CVideoProperties* properties) {
    return RankComponents<CVideoDecompressor>(properties);
}

CList<CVideoCompressor>* CVideoCompressorInventory::GetValidComponents(const CVideoProperties* properties) {
    return RankComponents<CVideoCompressor>(properties);
}

CList<CVideoFanOutCompressor>*
CVideoFanOutCompressorInventory::GetValidComponents(const CVideoProperties* properties) {
    return RankComponents<CVideoFanOutCompressor>(properties);
}

CList<CVideoConverter>* CVideoConverterInventory::GetValidComponents(const CVideoProperties* properties) {
    return RankComponents<CVideoConverter>(properties);
}

CList<CAudioDecompressor>*
CAudioDecompressorInventory::GetValidComponents(const CAudioProperties* properties) {
    return RankComponents<CAudioDecompressor>(properties);
}

CList<CAudioCompressor>* CAudioCompressorInventory::GetValidComponents(const CAudioProperties* properties) {
    return RankComponents<CAudioCompressor>(properties);
}

CList<CAudioConverter>* CAudioConverterInventory::GetValidComponents(const CAudioProperties* properties) {
    return RankComponents<CAudioConverter>(properties);
}

} // namespace Orvelle::Kiv
