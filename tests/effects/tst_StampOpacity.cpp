/*
 * Tests applyOpacity, which scales each pixel's alpha by a percentage in place and leaves the
 * colour channels as they are. Rows give percent, starting alpha and expected alpha. Further tests
 * cover an untouched image at 100, conversion of other formats to RGBA8888, and a null image.
 */
#include "EffectsTestSupport.h"
#include "StampOpacity.h"

#include <QTest>

using namespace markwell;
using namespace effectstest;

class TestStampOpacity : public QObject
{
    Q_OBJECT

private slots:
    void alphaScaled_data();
    void alphaScaled();
    void fullOpacityLeavesImageAlone();
    void otherFormatsAreConverted();
    void nullImageStaysNull();
};

// Expected alpha is alpha × percent / 100 rounded half up, with percent clamped to 0..100.
// Examples: 255 × 50% = 127.5 → 128, 3 × 50% = 1.5 → 2, 255 × 1% = 2.55 → 3, and 255 × 99% =
// 252.45 → 252.
void TestStampOpacity::alphaScaled_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("expected");

    QTest::addRow("0 clears") << 0 << 255 << 0;
    QTest::addRow("0 clears translucent") << 0 << 77 << 0;
    QTest::addRow("50 of opaque, half rounds up") << 50 << 255 << 128;
    QTest::addRow("50 of 100") << 50 << 100 << 50;
    QTest::addRow("50 of 3") << 50 << 3 << 2;
    QTest::addRow("50 of 1") << 50 << 1 << 1;
    QTest::addRow("50 of transparent") << 50 << 0 << 0;
    QTest::addRow("33 of opaque") << 33 << 255 << 84;
    QTest::addRow("1 of opaque") << 1 << 255 << 3;
    QTest::addRow("99 of opaque") << 99 << 255 << 252;
    QTest::addRow("100 keeps") << 100 << 200 << 200;
    QTest::addRow("above 100 clamped") << 150 << 200 << 200;
    QTest::addRow("below 0 clamped") << -5 << 200 << 0;
}

void TestStampOpacity::alphaScaled()
{
    QFETCH(int, percent);
    QFETCH(int, alpha);
    QFETCH(int, expected);
    QImage image = filled(3, 2, {12, 34, 56, alpha});
    applyOpacity(image, percent);
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            QCOMPARE(at(image, x, y), (Rgba{12, 34, 56, expected}));
}

void TestStampOpacity::fullOpacityLeavesImageAlone()
{
    QImage image = patterned(17, 9);
    // The copy shares the image's data, so equal bits pointers afterwards prove that applyOpacity
    // wrote nothing.
    const QImage before = image;
    applyOpacity(image, 100);
    QCOMPARE(image, before);
    QCOMPARE(image.constBits(), before.constBits()); // not even detached
}

void TestStampOpacity::otherFormatsAreConverted()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 200));
    // ARGB32 keeps straight alpha, so 200 halves to 100 while 10,20,30 carry over unchanged.
    applyOpacity(image, 50);
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    QCOMPARE(at(image, 1, 1), (Rgba{10, 20, 30, 100}));
}

void TestStampOpacity::nullImageStaysNull()
{
    QImage image;
    applyOpacity(image, 50);
    QVERIFY(image.isNull());
}

QTEST_MAIN(TestStampOpacity)
#include "tst_StampOpacity.moc"
