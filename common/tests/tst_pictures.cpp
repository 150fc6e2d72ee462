/*
 * Checks the drawn pictures and the program icon by counting mostly opaque pixels. Each data row
 * pairs a normal picture with its hover look, and the test requires both to be 35 by 35, neither
 * almost empty nor fully covered, and different from each other; the icon must give a 32 by 32
 * pixmap at least a quarter covered.
 */
#include "common/Pictures.h"

#include <QImage>
#include <QtTest>

using common::PictureId;

namespace {

int OpaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                ++n;
    return n;
}

}  // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void rendersEveryPicture_data();
    void rendersEveryPicture();
    void programIcon();
};

void TestPictures::rendersEveryPicture_data() {
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("hover");
    const char* names[] = {"FormatAndPreview", "OpenData", "Preview", "Settings", "Help", "Print", "Format", "Install"};
    // Row pair uses ids 2 * pair and 2 * pair + 1, so the row named "Settings" checks ids 6 and 7.
    for (int pair = 0; pair < common::kPictureCount / 2; ++pair)
        QTest::newRow(names[pair]) << 2 * pair << 2 * pair + 1;
}

// Each picture is a real drawing: 35 x 35, something visible on it, and the hover look
// differs from the normal one.
void TestPictures::rendersEveryPicture() {
    QFETCH(int, normal);
    QFETCH(int, hover);
    const QImage a = common::Picture(static_cast<PictureId>(normal)).toImage();
    const QImage b = common::Picture(static_cast<PictureId>(hover)).toImage();
    for (const QImage& image : {a, b}) {
        QCOMPARE(image.size(), QSize(35, 35));
        // 35 * 35 / 10 is 122 in integers, so at least 123 covered pixels are needed.
        QVERIFY2(OpaquePixels(image) > 35 * 35 / 10, "picture is almost empty");
        QVERIFY2(OpaquePixels(image) < 35 * 35, "picture has no transparent margin");
    }
    QVERIFY(a != b);
}

void TestPictures::programIcon() {
    const QIcon icon = common::ProgramIcon();
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(32, 32).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    // 32 * 32 / 4 is 256 pixels.
    QVERIFY(OpaquePixels(image) > 32 * 32 / 4);
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
