// The real backend with SDL's window-less video driver: surfaces, locks, copies and showing frames.
#include "platform/realwindow.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Calls follow the setup order the backend checks: class, window, display, mode, cooperative
// level, then primary and banks.
TEST(RealBackend, BanksLockCopyAndShow)
{
    // This is set before any display exists, so SDL uses its dummy driver and needs no real
    // screen.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(platformregisterclass("class"), 0u);
    ASSERT_NE(platformmakewindow("t", 0, 0, "window"), nullptr);
    ASSERT_EQ(platformcreatedisplay("create"), 0u);
    ASSERT_GT(platformmodecount(), 0);
    PlatformMode m = platformmode(0);
    ASSERT_GT(m.width, 0);
    EXPECT_EQ(platformsetmode(m.width, m.height, 4, "mode"), 0u);
    // Mode 0 is accepted, but one more column at the same height is expected to fail.
    EXPECT_EQ(platformsetmode(m.width + 1, m.height, 4, "mode"), DDERR_INVALIDMODE);
    int32_t primary = 0, a = 0, b = 0;
    // The primary is refused until platformcooperate succeeds; the mode is then set again before
    // the primary is made.
    EXPECT_EQ(platformcreateprimary(&primary, "primary"), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(platformcooperate(true, "co"), 0u);
    ASSERT_EQ(platformsetmode(m.width, m.height, 4, "mode"), 0u);
    ASSERT_EQ(platformcreateprimary(&primary, "primary"), 0u);
    EXPECT_NE(std::string(platformpresentpath()), "");
    ASSERT_EQ(platformcreatebank(m.width, m.height, &a, "a"), 0u);
    ASSERT_EQ(platformcreatebank(m.width, m.height, &b, "b"), 0u);

    unsigned char *pa, *pb;
    int32_t pitcha, pitchb;
    ASSERT_EQ(platformlock(a, &pa, &pitcha, "lock"), 0u);
    EXPECT_EQ(platformlock(a, &pa, &pitcha, "lock"), DDERR_SURFACEBUSY);
    // Rows may be padded, so the pitch can exceed width * 4. The fills below cover pitch * height
    // bytes.
    ASSERT_GE(pitcha, m.width * 4);
    ASSERT_EQ(platformlock(b, &pb, &pitchb, "lock"), 0u);
    std::memset(pa, 0x5A, size_t(pitcha) * size_t(m.height));
    EXPECT_EQ(platformblit(a, b, "copy"), DDERR_SURFACEBUSY); // locked surfaces cannot be copied
    ASSERT_EQ(platformunlock(a, "unlock"), 0u);
    ASSERT_EQ(platformunlock(b, "unlock"), 0u);
    EXPECT_EQ(platformunlock(b, "unlock"), DDERR_NOTLOCKED);
    EXPECT_EQ(platformblit(a, b, "copy"), 0u);
    EXPECT_EQ(platformblit(a, primary, "show"), 0u);
    EXPECT_EQ(platformblit(b, primary, "show"), 0u);
    ASSERT_EQ(platformlock(b, &pb, &pitchb, "lock"), 0u);
    // This byte lies in the last row's last pixel of b, which must now hold a's 0x5A.
    EXPECT_EQ(pb[size_t(pitchb) * size_t(m.height - 1) + size_t(m.width * 4 - 2)], 0x5A);

    // Rectangles reaching off the surfaces are cut to them; none at all shows nothing.
    ASSERT_EQ(platformunlock(b, "unlock"), 0u);
    // The cases are partly off the top left and partly off the bottom right. One is an x near
    // INT32_MAX, where adding the width overflows int32, and one a y at INT32_MIN. The last two
    // have zero or negative sizes.
    const PlatformRect odd[] = {{-5, -5, 20, 20}, {m.width - 3, m.height - 3, 100, 100}, {INT32_MAX - 1, 0, 10, 10},
                                {0, INT32_MIN, 10, 10}, {4, 4, 0, 7}, {0, 0, -3, -3}};
    EXPECT_EQ(platformblitrects(b, primary, odd, 6, "show"), 0u);
    EXPECT_EQ(platformblitrects(b, primary, odd, 0, "show"), 0u);
    std::memset(pa, 0x11, size_t(pitcha) * size_t(m.height));
    EXPECT_EQ(platformblitrects(a, b, odd, 6, "copy"), 0u);
    ASSERT_EQ(platformlock(b, &pb, &pitchb, "lock"), 0u);
    auto at = [&](int32_t x, int32_t y) { return pb[size_t(pitchb) * size_t(y) + size_t(x) * 4]; };
    // The first rectangle spans -5..14, which is cut to 0..14, so (15, 14) keeps the earlier 0x5A.
    // The second keeps only the last three columns, so width - 4 is untouched.
    EXPECT_EQ(at(0, 0), 0x11); // the first rectangle's part on the surfaces: (0, 0) .. (14, 14)
    EXPECT_EQ(at(14, 14), 0x11);
    EXPECT_EQ(at(15, 14), 0x5A);
    EXPECT_EQ(at(m.width - 1, m.height - 1), 0x11);
    EXPECT_EQ(at(m.width - 4, m.height - 1), 0x5A);

    EXPECT_FALSE(platformsurfacelost(primary));
    // The primary can be shown to but not locked.
    EXPECT_EQ(platformlock(primary, &pa, &pitcha, "lock"), DDERR_UNSUPPORTED);
    platformrelease(a);
    platformrelease(b);
    platformrelease(primary);
    // After release the handles are no longer valid.
    EXPECT_EQ(platformblit(a, b, "copy"), DDERR_INVALIDOBJECT);
    platformreleasedisplay();
    EXPECT_FALSE(platformhasdisplay());
    // After platformreleasedisplay, a display can be created again.
    EXPECT_EQ(platformcreatedisplay("create"), 0u);
    platformreleasedisplay();
}

} // namespace
