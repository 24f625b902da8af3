// Timer, random numbers, growable arrays and string helpers.
#include "util/array.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

TEST(Random, UniformStaysBelowAndDrawsTwoValues)
{
    seedrandom(1234);
    for (int i = 0; i < 20000; i++) {
        double r = randuniform(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    seedrandom(99);
    int a = nextrandom(), b = nextrandom(), c = nextrandom();
    seedrandom(99);
    // randuniform takes exactly two draws and combines them as ((a / 32768 + b) / 32768) * scale,
    // so a = 0 and b = 16384 would give 1.0, and the next draw afterwards is the third value c.
    EXPECT_DOUBLE_EQ(randuniform(2.0), ((a / 32768.0 + b) / 32768.0) * 2.0);
    EXPECT_EQ(nextrandom(), c);
}

TEST(Random, GeneratorStaysInFifteenBits)
{
    seedrandom(7);
    int top = 0;
    for (int i = 0; i < 100000; i++) {
        int r = nextrandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, randommax);
        top = r > top ? r : top;
    }
    // A maximum above 32000 over 100000 draws shows the generator reaches near the top of its
    // fifteen-bit range rather than just staying below randommax.
    EXPECT_GT(top, 32000);
}

TEST(Random, BelowBounds)
{
    seedrandom(5);
    for (int i = 0; i < 20000; i++) {
        int r = randbelow(100);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 100);
    }
    // A bound of 1, 0 or a negative number gives 0.
    for (int n : {1, 0, -3})
        EXPECT_EQ(randbelow(n), 0) << n;
}

TEST(Timer, MonotonicThroughPointer)
{
    double a = gettime();
    usleep(2000);
    double b = gettime();
    // Two milliseconds of sleep must show as more than 0.0015, so gettime counts in seconds.
    EXPECT_GT(b - a, 0.0015);
    EXPECT_LT(b - a, 1.0);
    EXPECT_EQ(dmax(1.0, 2.0), 2.0);
    EXPECT_EQ(dpos(-0.5), 0.0);
    EXPECT_EQ(dpos(0.25), 0.25);
}

TEST(Array, GrowthRunsByQuarters)
{
    Array a;
    arrayinit(&a, sizeof(int));
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 95; i++) {
        uint32_t before = a.capacity;
        // arrayadd returns the index of the element it added.
        EXPECT_EQ(arrayadd(&a, &i), (uint32_t)i);
        if (a.capacity != before)
            capacities.push_back(a.capacity);
    }
    // Each growth adds a quarter of the old capacity, rounded down, plus one, from a starting
    // capacity of 1: 1 gives 2, 4 gives 6, 8 gives 11 and 93 gives 117.
    std::vector<uint32_t> expected = {2, 3, 4, 6, 8, 11, 14, 18, 23, 29, 37, 47, 59, 74, 93, 117};
    EXPECT_EQ(capacities, expected);
    for (int i = 0; i < 95; i++)
        EXPECT_EQ(arrayat<int>(a, i), i);
    arrayfree(a);
}

TEST(Array, RemoveMovesLastAndShrinksToMinimum)
{
    Array a;
    arrayinit(&a, sizeof(int));
    for (int i : {10, 11, 12})
        arrayadd(&a, &i);
    // Removal moves the last element into the gap, so removing index 0 of [10, 11, 12] leaves [12,
    // 11].
    arrayremove(&a, 0);
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(arrayat<int>(a, 0), 12);
    EXPECT_EQ(arrayat<int>(a, 1), 11);
    arrayremove(&a, 7); // out of range: nothing
    EXPECT_EQ(a.count, 2u);
    arrayclear(&a);
    for (int i = 0; i < 7; i++)
        arrayadd(&a, &i);
    // After clear the capacity is back at 1, and seven adds grow it through 2, 3, 4 and 6 to 8.
    EXPECT_EQ(a.capacity, 8u);
    uint32_t last = a.capacity;
    while (a.count) {
        arrayremove(&a, 0);
        // Shrinking never raises the capacity and never takes it below 1.
        EXPECT_LE(a.capacity, last);
        EXPECT_GE(a.capacity, 1u);
        last = a.capacity;
    }
    EXPECT_EQ(a.capacity, 1u);
    arrayfree(a);
}

TEST(Array, MirrorFollowsTheBlockAndFindSearchesFromTheEnd)
{
    Array a;
    void *mirror = nullptr;
    arrayinit(&a, sizeof(int));
    arraysetmirror(&a, &mirror);
    // The mirror pointer follows the data block through growth and clear, and arrayfree sets it
    // back to null.
    EXPECT_EQ(mirror, a.data);
    for (int i : {5, 6, 5, 7})
        arrayadd(&a, &i);
    EXPECT_EQ(mirror, a.data);
    int five = 5, nine = 9;
    // arrayfind returns the last match, so the 5 at index 2 is found rather than the one at index
    // 0.
    EXPECT_EQ(arrayfind(&a, &five), 2);
    EXPECT_EQ(arrayfind(&a, &nine), -1);
    arrayclear(&a);
    EXPECT_EQ(a.capacity, 1u);
    EXPECT_EQ(mirror, a.data);
    arrayfree(a);
    EXPECT_EQ(mirror, nullptr);
}

TEST(Strings, Helpers)
{
    char *s = nullptr;
    // setstring returns the length of the new string.
    EXPECT_EQ(setstring(&s, "abc"), 3u);
    EXPECT_EQ(setstring(&s, "hello"), 5u);
    EXPECT_STREQ(s, "hello");
    std::free(s);
    EXPECT_EQ(lowercase('Q'), 'q');
    EXPECT_EQ(lowercase('['), '[');
    // Only ASCII capital letters change case, so '[' and 0xC9 stay as they are.
    EXPECT_EQ(lowercase(0xC9), 0xC9);
    // charcode reads the char as unsigned, so -1 becomes 255.
    EXPECT_EQ(charcode((char)-1), 255);
    Record28 x{}, y{};
    EXPECT_TRUE(samerecord(x, y));
    // samerecord compares all 28 bytes, the last one included.
    y.bytes[27] = 1;
    EXPECT_FALSE(samerecord(x, y));
}

TEST(Strings, ReadWholeFile)
{
    std::string dir = testing::TempDir();
    std::string empty = dir + "/tessary_empty", full = dir + "/tessary_full";
    std::fclose(std::fopen(empty.c_str(), "wb"));
    FILE *f = std::fopen(full.c_str(), "wb");
    std::fputs("gems", f);
    std::fclose(f);
    size_t size = 77;
    // A missing file leaves size untouched at 77, while an empty file and a folder both return
    // null with size set to 0.
    EXPECT_EQ(readwholefile((dir + "/tessary_missing").c_str(), &size), nullptr);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(readwholefile(empty.c_str(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    size = 77;
    EXPECT_EQ(readwholefile(dir.c_str(), &size), nullptr); // a folder where a file was expected
    EXPECT_EQ(size, 0u);
    unsigned char *data = readwholefile(full.c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string((char *)data, size), "gems");
    std::free(data);
}
