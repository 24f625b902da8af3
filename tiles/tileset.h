// The ten cell tiles for the current cell size: 0 empty, 1..8 gem colours, 9 wall.
#pragma once
#include "gfx/draw.h"

struct TileSet {
    Tile *tiles[10];
};

// The current set; null until the first maketileset.
extern TileSet *tileset;

// Builds a new set for the cell size and makes it current, replacing the old one.
void maketileset(int32_t cellwidth, int32_t cellheight);
// Frees the current set.
void freetileset();
