// The upload cipher: the table is a keyed permutation of all byte pairs, and enciphering can be
// undone with its inverse.
#include "scores/cipher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

uint64_t fnv(const CipherTable &t)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++)
            for (int b : {t.cell[i][j] & 255, t.cell[i][j] >> 8}) {
                h ^= uint64_t(b);
                h *= 0x100000001b3ull;
            }
    return h;
}

struct KeyCase {
    const char *key;
    uint64_t hash; // of the table's bytes; worked out by a separate implementation of the walk
};

TEST(Cipher, TableIsAPermutationFixedByTheKey)
{
    const KeyCase cases[] = {
        {defaultuploadkey, 0x054ddc24d18c1289ull},
        {"\xff\x80" "A", 0xba00bd73bfade59dull}, // characters above 127 count as negative
    };
    auto table = std::make_unique<CipherTable>();
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.key);
        makecipher(c.key, table.get());
        std::vector<bool> seen(65536, false);
        for (int i = 0; i < 256; i++)
            for (int j = 0; j < 256; j++) {
                ASSERT_FALSE(seen[table->cell[i][j]]) << i << "," << j;
                seen[table->cell[i][j]] = true;
            }
        EXPECT_EQ(fnv(*table), c.hash);
    }
    makecipher(defaultuploadkey, table.get());
    EXPECT_EQ(table->cell[0][0], 33865);
    EXPECT_EQ(table->cell[255][255], 38293);
    EXPECT_EQ(table->cell[65][66], 28178);
}

TEST(Cipher, EncipherShortBuffers)
{
    auto table = std::make_unique<CipherTable>();
    makecipher(defaultuploadkey, table.get());
    const CipherTable &t = *table;

    unsigned char none[1] = {0x5a};
    encipher(none, 0, t);
    EXPECT_EQ(none[0], 0x5a);
    unsigned char one[1] = {0x41};
    encipher(one, 1, t);
    EXPECT_EQ(one[0], 0x41);

    // Two bytes: only the stride-1 pass, the pair (b0, b1) and then the changed pair (b1, b0).
    unsigned char two[2] = {'A', 'B'};
    uint16_t first = t.cell['A']['B'];
    uint16_t second = t.cell[first & 255][first >> 8];
    encipher(two, 2, t);
    EXPECT_EQ(two[1], second >> 8);
    EXPECT_EQ(two[0], second & 255);
    EXPECT_EQ(two[0], 0x7e); // worked out by a separate implementation
    EXPECT_EQ(two[1], 0xfc);
}

TEST(Cipher, InverseRecoversEveryLength)
{
    auto table = std::make_unique<CipherTable>();
    makecipher(defaultuploadkey, table.get());
    auto inverse = std::make_unique<DecipherTable>();
    makedecipher(*table, inverse.get());
    unsigned seed = 7;
    for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 64, 67, 100, 255, 256, 257}) {
        SCOPED_TRACE(n);
        std::vector<unsigned char> plain(n);
        for (auto &b : plain)
            b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
        std::vector<unsigned char> text = plain;
        encipher(text.data(), n, *table);
        if (n >= 2) {
            EXPECT_NE(text, plain);
        }
        decipher(text.data(), n, *inverse);
        EXPECT_EQ(text, plain);
    }
}

TEST(Cipher, UploadKeyComesFromTheSetting)
{
    unsetenv("TESSARY_UPLOAD_KEY");
    EXPECT_STREQ(uploadkey(), "Crimson otters juggle wet pebbles at ten");
    setenv("TESSARY_UPLOAD_KEY", "", 1);
    EXPECT_STREQ(uploadkey(), defaultuploadkey);
    setenv("TESSARY_UPLOAD_KEY", "another key", 1);
    EXPECT_STREQ(uploadkey(), "another key");
    unsetenv("TESSARY_UPLOAD_KEY");
}

} // namespace
