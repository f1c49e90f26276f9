#pragma once

#include "CList.h"
#include "CThread.h"
#include "Console.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "RObject.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CVideoProperties;

// A container reader whose media are queues filled by an index thread of
// its own: at most one video medium and any number of audio media. The
// media readers hand out their properties (GetProperties, with a reference
// added). A derived reader sets its media up in BeginIndex, starts the
// thread, and walks the file in ReadIndex; a derived destructor stops the
// thread first, since the thread calls into the derived reader.
template <typename VideoReader, typename AudioReader>
class CIndexedContainerReader : public CContainerReader {
public:
    int GetVideoMediaCount() override { return videoReader != nullptr ? 1 : 0; }
    CVideoProperties* GetVideoProperties(int index) override {
        return index == 0 && videoReader != nullptr ? videoReader->GetProperties() : nullptr;
    }
    int GetAudioMediaCount() override { return audioReaders->GetCount(); }
    CAudioProperties* GetAudioProperties(int index) override {
        RObject<AudioReader> audio(audioReaders->Get(index));
        return audio != nullptr ? audio->GetProperties() : nullptr;
    }
    bool IsVideoReady(int index) override {
        return index == 0 && videoReader != nullptr && videoReader->IsReady();
    }
    bool IsAudioReady(int index) override {
        RObject<AudioReader> audio(audioReaders->Get(index));
        return audio != nullptr && audio->IsReady();
    }

    using CContainerReader::ReadAudioSample;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int index, CVideoSample*& sample) override {
        sample = nullptr;
        if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
        CMediaSample* next = nullptr;
        const int result = videoReader->GetSample(next);
        sample = static_cast<CVideoSample*>(next);
        return result;
    }
    int ReadAudioSample(int index, CAudioSample*& sample) override {
        sample = nullptr;
        RObject<AudioReader> audio(audioReaders->Get(index));
        if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
        CMediaSample* next = nullptr;
        const int result = audio->GetSample(next);
        sample = static_cast<CAudioSample*>(next);
        return result;
    }

    // Stops the thread, then ends every medium; the first failure.
    int EndIndex() override {
        StopThread();
        int first = 0;
        if (videoReader != nullptr) {
            const int result = videoReader->EndIndex();
            if (result < 0 && first == 0) first = result;
        }
        for (int i = 0; i < audioReaders->GetCount(); i++) {
            RObject<AudioReader> audio(audioReaders->Get(i));
            const int result = audio->EndIndex();
            if (result < 0 && first == 0) first = result;
        }
        return first;
    }

protected:
    // threadName: what the thread's log lines begin with (class and function).
    CIndexedContainerReader(uint32_t id, const char* threadName)
        : CContainerReader(id), audioReaders(new CList<AudioReader>()), threadName(threadName) {}
    ~CIndexedContainerReader() override {
        StopThread();
        ReleaseReference(videoReader);
        audioReaders->Release();
    }

    // Before a new index: no thread, no media.
    void DropMedia() {
        StopThread();
        ReleaseReference(videoReader);
        videoReader = nullptr;
        audioReaders->Clear();
    }
    // The owner is made ready and the thread walks ReadIndex; when it
    // returns, every medium's queue ends.
    int StartIndexThread() {
        SetReady(true);
        indexThread = new CThread(&CIndexedContainerReader::IndexThread);
        const int result = indexThread->Start(this);
        return result < 0 ? result : 0;
    }
    void StopThread() {
        if (indexThread == nullptr) return;
        SetReady(false);
        indexThread->Join();
        indexThread->Release();
        indexThread = nullptr;
    }
    // Queues the samples of the file until it ends, fails or the owner stops.
    virtual int ReadIndex() = 0;
    // What ReadIndex returned, told before any queue ends, so that whoever
    // takes the last end marker can ask for it.
    virtual void IndexEnded(int) {}
    // After every queue got its end marker.
    virtual void QueuesEnded() {}

    VideoReader* videoReader = nullptr;
    CList<AudioReader>* audioReaders;

private:
    static void* IndexThread(void* argument) {
        auto* reader = static_cast<CIndexedContainerReader*>(argument);
        Console::SystemLog(5, "%s: thread started\n", reader->threadName);
        const int result = reader->ReadIndex();
        reader->IndexEnded(result);
        if (reader->videoReader != nullptr) reader->videoReader->AddSample(nullptr);
        for (int i = 0; i < reader->audioReaders->GetCount(); i++) {
            RObject<AudioReader> audio(reader->audioReaders->Get(i));
            audio->AddSample(nullptr);
        }
        reader->QueuesEnded();
        Console::SystemLog(5, "%s: thread exiting with result: %d\n", reader->threadName, result);
        return CThread::ConvertResultToThreadResult(result);
    }

    CThread* indexThread = nullptr;
    const char* threadName;
};

} // namespace Orvelle::Kiv
