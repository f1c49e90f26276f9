#include "Media/Asset/AssetIndexing.h"

#include "CPath.h"
#include "CString.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cmath>

namespace Orvelle::Kiv::AssetIndexing {

int OpenAndIndex(const CString* path, CContainerReader*& containerReader, CIndexer*& indexer,
                 ProgressCallback progress, void* user) {
    RObject<CString> fileName(CPath::GetFileName(path));
    if (fileName == nullptr || fileName->GetLength() == 0) return RESULT_NULL_POINTER;
    RObject<CString> directory(CPath::GetDirectoryName(path));
    RObject<CString> folder(directory != nullptr ? AddReference(directory.ObjectPointer()) : new CString(""));
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.ObjectPointer()));
    int result = context->AddFileName(fileName);
    if (result < 0) return result;
    ReleaseReference(containerReader);
    containerReader = CContainerReader::Create(context.ObjectPointer());
    if (containerReader == nullptr) return RESULT_NOT_SUPPORTED;
    ReleaseReference(indexer);
    indexer = CIndexer::Create(containerReader);
    if (indexer == nullptr) return RESULT_ERROR;
    result = indexer->SetProgressCallback(progress, user);
    if (result < 0) return result;
    return indexer->Begin(true);
}

double ProgressFraction(unsigned state, double seconds, double estimatedSeconds) {
    if (state == CIndexer::StateDone) return 1.0;
    const double fraction = estimatedSeconds > 0.0 ? seconds / estimatedSeconds : 0.0;
    // An indexed duration that is no number counts as nothing indexed yet.
    if (std::isnan(fraction)) return 0.0;
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace Orvelle::Kiv::AssetIndexing
