#include "Media/Filter/AudioDecompressors/AudioFormatLists.h"

#include "CValueList.h"
#include "Media/CAudioSample.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/Filter/CFilter.h"

namespace Orvelle::Kiv {

CValueList<unsigned int>* ListOf(std::initializer_list<unsigned int> formats) {
    CValueList<unsigned int>* list = NewFilterObject<CValueList<unsigned int>>();
    if (list == nullptr) return nullptr;
    for (unsigned int format : formats) {
        if (list->AddValue(format) < 0) {
            list->Release();
            return nullptr;
        }
    }
    return list;
}

bool HasMemoryReference(CAudioSample* sample) {
    CMediaSampleDataReference* reference = sample->GetDataReference();
    const bool memory = reference != nullptr && reference->IsType(FourCharCode("mdr "));
    ReleaseReference(reference);
    return memory;
}

} // namespace Orvelle::Kiv
