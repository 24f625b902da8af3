// The current set of cell tiles, rebuilt for every game.
#include "tiles/tileset.h"

#include "tiles/render.h"

#include <cstddef>

TileSet *tileset = nullptr;

namespace {

struct TileRecipe {
    float red, green, blue;
    int32_t variant;
};

// Cell values 1 to 9, rendered in this order: each rendering draws random numbers for its noise.
constexpr TileRecipe recipes[9] = {
    {1, 0, 0, 0},          // red
    {1, 1, 0, 100},        // yellow
    {0, 1, 0, 200},        // green
    {0, 1, 1, 300},        // cyan
    {0, 0, 1, 400},        // blue
    {0.4f, 0, 0.5f, 500},  // purple
    {1, 0, 1, 600},        // magenta
    {1, 1, 1, 700},        // white
    {0.4f, 0.4f, 0.5f, 1}, // wall
};

} // namespace

void freetileset()
{
    if (!tileset)
        return;
    for (int i = 9; i >= 0; i--)
        delete[] tileset->tiles[i];
    delete tileset;
    tileset = nullptr;
}

void maketileset(int32_t cellwidth, int32_t cellheight)
{
    freetileset();
    tileset = new TileSet{};
    int32_t w = cellwidth < 0 ? 0 : cellwidth, h = cellheight < 0 ? 0 : cellheight;
    Tile *empty = new Tile[(size_t)w * h * 3 + 2]();
    empty[0] = (Tile)w;
    empty[1] = (Tile)h;
    tileset->tiles[0] = empty;
    for (int i = 0; i < 9; i++)
        tileset->tiles[i + 1] =
            rendertile(cellwidth, cellheight, recipes[i].red, recipes[i].green, recipes[i].blue, recipes[i].variant);
}
