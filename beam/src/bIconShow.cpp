#include "bIconShow.h"

bIconShow::bIconShow(bAssetManager& assets, roSceneList* scenes, roTheater& theater)
    : bTheaterShow(assets, scenes, theater) {}

bIconShow::~bIconShow() = default;
