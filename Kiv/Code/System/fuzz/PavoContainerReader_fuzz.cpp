// Feeds arbitrary bytes to the Pavo container reader as a file: the header
// read and the media set up, then every sample of every medium taken from
// the index thread with its bytes. Nothing may crash, and the media must end.
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Pavo/CPavoContainerReader.h"
#include "RObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Orvelle::Kiv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    // The bytes as the reader's file, straight from memory: no file is written for each input.
    RObject<CMemoryStream> stream(
        new CMemoryStream(static_cast<int>(size), const_cast<unsigned char*>(data)));
    RObject<CPavoContainerReader> reader(new CPavoContainerReader());
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
    RObject<CString> name(new CString("input.pavo"));
    context->AddFileName(name);
    reader->SetContext(context);
    reader->SetQueueSize(4);
    if (reader->BeginIndex() >= 0) {
        // As a player takes them: from whichever medium has a sample, until every one has ended.
        const int audioMedia = reader->GetAudioMediaCount();
        std::vector<bool> ended(static_cast<size_t>(audioMedia) + 1, false);
        ended[0] = reader->GetVideoMediaCount() == 0;
        const auto anyOpenReady = [&] {
            for (int media = -1; media < audioMedia; media++)
                if (!ended[static_cast<size_t>(media + 1)] &&
                    (media < 0 ? reader->IsVideoReady(0) : reader->IsAudioReady(media)))
                    return true;
            return false;
        };
        // Only passes that took a sample count against endless media: how many idle passes an
        // input sees depends on how a busy machine shares its processors with the index thread.
        for (int taking = 0;;) {
            bool open = false;
            bool took = false;
            for (int media = -1; media < audioMedia; media++) {
                if (ended[static_cast<size_t>(media + 1)]) continue;
                open = true;
                if (media < 0 ? !reader->IsVideoReady(0) : !reader->IsAudioReady(media)) continue;
                took = true;
                RObject<CMediaSample> sample;
                int result = 0;
                if (media < 0) {
                    CVideoSample* picture = nullptr;
                    result = reader->ReadVideoSample(0, picture);
                    sample = picture;
                } else {
                    CAudioSample* block = nullptr;
                    result = reader->ReadAudioSample(media, block);
                    sample = block;
                }
                if (result < 0 || sample == nullptr) {
                    ended[static_cast<size_t>(media + 1)] = true;
                    continue;
                }
                RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
                auto* place = static_cast<CContainerDataReference*>(reference.ObjectPointer());
                CMemoryDataReference* loaded = nullptr;
                if (media < 0)
                    reader->ReadVideoData(0, place, loaded);
                else
                    reader->ReadAudioData(media, place, loaded);
                if (loaded != nullptr) loaded->Release();
            }
            if (!open) break;
            if (took) {
                if (++taking > 1000000) abort();
                continue;
            }
            // A medium taken to its end stays ready, so the reader's own wait returns at once
            // while another medium still fills: sleep on the reader's monitor until an open
            // medium has a sample. A reader that never gets there is a hang, which the
            // engine's time-out and the replay test's catch.
            CObject::CAutoLock hold(reader.ObjectPointer());
            if (!anyOpenReady()) reader->Wait(100);
        }
    }
    reader->EndIndex();
    return 0;
}
