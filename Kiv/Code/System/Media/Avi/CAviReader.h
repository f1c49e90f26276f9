#pragma once

#include "Media/Avi/CAviChunk.h"
#include "Media/Avi/CAviIndex.h"

#include <vector>

namespace Orvelle::Kiv {

class CAviIndex;
class CAviIndexEntry;
class CAviMovieList;
class CAviStreamHeaderList;
class CStream;

// The header list 'hdrl': the main header and one 'strl' list per stream, in
// stream order.
class CAviHeaderList : public CAviList {
public:
    CAviHeaderList(long long position, unsigned size);
    ~CAviHeaderList() override;

    // With a reference added, or null.
    CAviHeader* GetMainHeader() const;
    int GetStreamHeaderListCount() const;
    // With a reference added, or null out of range.
    CAviStreamHeaderList* GetStreamHeaderList(int index) const;

protected:
    int ReadChild(CBinaryReader* reader, long long position, unsigned id, unsigned size) override;

private:
    CAviHeader* mainHeader = nullptr;
    CList<CAviStreamHeaderList>* streamHeaderLists;
};

// One top-level 'RIFF' of form 'AVI ' or 'AVIX': its header list (the first
// RIFF only), where its movie list lies (not read) and its legacy indexes.
class CAviRiff : public CAviList {
public:
    CAviRiff(long long position, unsigned size, unsigned formType);
    ~CAviRiff() override;

    // Reads the children, skipping the movie data, then decides for each
    // 'idx1' whether its offsets are file positions or count from 'movi'.
    int Read(CBinaryReader* reader) override;

    // Each with a reference added, or null.
    CAviHeaderList* GetHeaderList() const;
    CAviMovieList* GetMovieList() const;
    CList<CAviIndex>* GetIndexes() const;
    // Appends the stream's 'idx1' entries of every index in order.
    int GetIndexEntries(int stream, CList<CAviIndexEntry>* list) const;
    // Appends where the stream's samples lie by the 'idx1' entries of every index in order.
    void GetSampleEntries(int stream, std::vector<AviSampleEntry>& list) const;
    // Whether the file ends inside this RIFF's movie list, its index rebuilt
    // from the chunks it holds.
    bool IsCut() const { return cut; }

protected:
    int ReadChild(CBinaryReader* reader, long long position, unsigned id, unsigned size) override;

private:
    int DecideOffset(CBinaryReader* reader, CAviIndex* index);
    // A movie list that runs past the end of the file (a recording cut off
    // before its index was written): its chunks up to the end become the index.
    int IndexCutMovie(CBinaryReader* reader, long long end);

    CAviHeaderList* headerList = nullptr;
    CAviMovieList* movieList = nullptr;
    CList<CAviIndex>* indexes;
    // Whether the file ends inside this RIFF's movie list.
    bool cut = false;
};

// The structure of a whole AVI file: its RIFFs in file order. Media data is
// never read here.
class CAviReader : public CObject {
public:
    CAviReader();
    ~CAviReader() override;

    // Reads every RIFF from the stream's position on.
    int ReadIndex(CStream* stream);

    int GetRiffCount() const;
    // Whether the file ends inside a movie list: its headers then count what
    // was meant to be written, not what the file holds.
    bool IsCut() const;
    // With a reference added, or null.
    CAviRiff* GetRiff(int index) const;
    // The first main header in file order, with a reference added; null when there is none.
    CAviHeader* GetMainHeader() const;
    // Streams are numbered across the header lists in file order; null past the last.
    CAviStreamHeaderList* GetStreamHeaderList(int stream) const;
    // A new list of the stream's 'idx1' entries from every RIFF in file order.
    int GetStreamIndexEntries(int stream, CList<CAviIndexEntry>*& entries) const;
    // Where the stream's samples lie by the 'idx1' entries of every RIFF in file order.
    std::vector<AviSampleEntry> GetStreamSampleEntries(int stream) const;

private:
    CList<CAviRiff>* riffs;
};

} // namespace Orvelle::Kiv
