/*
 * Checks the pictures drawn for the nine loop types, numbered 0 to 8, through both the pixmap and
 * the icon function. Opaque pixels are counted to tell a drawing from an empty or solid square,
 * and images are compared to prove the types differ. Cache keys show that repeated calls share one
 * picture.
 */
#include "LoopTypeImages.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Pixels with alpha of 128 or less do not count, so faint edges are ignored; a null image gives 0.
int OpaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return n;
}

} // namespace

TEST(LoopTypeImages, NineDrawnAndDistinct)
{
    for (int size : {16, 32}) {
        std::vector<QImage> images;
        for (int type = 0; type < 9; ++type) {
            const QImage image = ShlfTypePixmap(type, size).toImage();
            ASSERT_EQ(image.size(), QSize(size, size));
            // Something is drawn, and it does not fill the whole square.
            const int opaque = OpaquePixels(image);
            // At size 16 the integer limit is 256 / 10 = 25, so at least 26 opaque pixels are
            // needed.
            EXPECT_GT(opaque, size * size / 10) << type;
            EXPECT_LT(opaque, size * size) << type;
            images.push_back(image);
        }
        for (size_t a = 0; a < images.size(); ++a)
            for (size_t b = a + 1; b < images.size(); ++b)
                EXPECT_NE(images[a], images[b]) << a << " and " << b << " at " << size;
    }
}

TEST(LoopTypeImages, UnknownTypeGivesNothing)
{
    for (int type : {-1, 9, 100}) {
        EXPECT_EQ(OpaquePixels(ShlfTypePixmap(type, 16).toImage()), 0);
        EXPECT_TRUE(ShlfTypeIcon(type).isNull());
        // For -1 this asks for type 0, which exists, so the zero size alone must give a null
        // pixmap.
        EXPECT_TRUE(ShlfTypePixmap(type + 1, 0).isNull());
    }
    for (int type = 0; type < 9; ++type) {
        const QIcon icon = ShlfTypeIcon(type);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixmap(16).toImage(), ShlfTypePixmap(type, 16).toImage());
    }
}

TEST(LoopTypeImages, EachIconIsDrawnOnceAndSharedAfter)
{
    for (int type = 0; type < 9; ++type) {
        const QIcon a = ShlfTypeIcon(type);
        const QIcon b = ShlfTypeIcon(type);
        EXPECT_EQ(a.cacheKey(), b.cacheKey()) << type;
        for (int size : {16, 24, 32})
            EXPECT_EQ(a.pixmap(size).cacheKey(), b.pixmap(size).cacheKey()) << type << " at " << size;
    }
}
