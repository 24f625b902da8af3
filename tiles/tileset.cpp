// The current set of cell tiles, rebuilt for every game.
#include "tiles/tileset.h"

#include "rules/gems.h"
#include "tiles/render.h"

#include <cstddef>

TileSet *tileset = nullptr;

namespace {

// The wall's colour and the renderer's variant for it; gem v is rendered as variant 100 * (v - 1).
constexpr float wallred = 0.4f, wallgreen = 0.4f, wallblue = 0.5f;
constexpr int32_t wallvariant = 1;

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
    // The gems, then the wall, in this order: each rendering draws random numbers for its noise.
    for (int v = 1; v <= gemcolours; v++)
        tileset->tiles[v] = rendertile(cellwidth, cellheight, gems[v].red, gems[v].green, gems[v].blue, 100 * (v - 1));
    tileset->tiles[gemcolours + 1] = rendertile(cellwidth, cellheight, wallred, wallgreen, wallblue, wallvariant);
}
