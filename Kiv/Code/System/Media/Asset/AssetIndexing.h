#pragma once

// Shared by the asset classes that open a file for reading and index it in the
// background; not part of the public asset interface.

namespace Orvelle::Kiv {

class CContainerReader;
class CIndexer;
class CString;

namespace AssetIndexing {

// Channel labels the mixing rules place channels by.
enum Label {
    Left = 1,
    Right = 2,
    Centre = 3,
    Lfe = 4,
    LeftSurround = 5,
    RightSurround = 6,
    LeftCentre = 7,
    RightCentre = 8,
    CentreSurround = 9,
    LeftSurroundDirect = 10,
    RightSurroundDirect = 11
};

using ProgressCallback = int (*)(void* user, unsigned state, double seconds);

// Opens the container at path (a bare file name is taken relative to the
// current directory), replaces containerReader and indexer with new ones and
// starts indexing in the background, reporting to progress.
int OpenAndIndex(const CString* path, CContainerReader*& containerReader, CIndexer*& indexer,
                 ProgressCallback progress, void* user);

// The share of indexing done, from the seconds indexed so far and the
// estimated length; 1 once the indexer reports it is done.
double ProgressFraction(unsigned state, double seconds, double estimatedSeconds);

} // namespace AssetIndexing
} // namespace Orvelle::Kiv
