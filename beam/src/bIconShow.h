#pragma once

#include "bTheaterShow.h"

// The show that renders shot icons over the document's theater. Icons are
// made on the worker thread while the main thread edits: borrowing a renderer
// does not take the theater's write lock.
class bIconShow : public bTheaterShow {
public:
    bIconShow(bAssetManager& assets, roSceneList* scenes, roTheater& theater);
    ~bIconShow() override;

    bool ShouldLockWriteWhenBorrowRenderer() override { return false; }
};
