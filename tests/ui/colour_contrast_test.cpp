// The contrast of two colours by the WCAG 2 formulas, against the figures the
// WCAG documents and common checkers give.
#include "ui/colour_contrast.h"

#include <QtTest>

using parvello::ui::ContrastRatio;
using parvello::ui::RelativeLuminance;

class ColourContrastTest : public QObject {
  Q_OBJECT

 private slots:
  void luminanceRunsFromBlackToWhiteThroughTheSrgbCurve() {
    QCOMPARE(RelativeLuminance(Qt::black), 0.0);
    QCOMPARE(RelativeLuminance(Qt::white), 1.0);
    // Green weighs most, blue least; mid grey is far darker than half.
    QVERIFY(qAbs(RelativeLuminance(QColor(0, 255, 0)) - 0.7152) < 1e-4);
    QVERIFY(qAbs(RelativeLuminance(QColor(0, 0, 255)) - 0.0722) < 1e-4);
    QVERIFY(qAbs(RelativeLuminance(QColor(128, 128, 128)) - 0.2159) < 1e-3);
    // Below the curve's knee the channel is linear.
    QVERIFY(qAbs(RelativeLuminance(QColor(10, 10, 10)) - 10 / 255.0 / 12.92) < 1e-6);
  }

  void ratiosMatchTheKnownFigures_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("equal colours") << QColor(0x12, 0x34, 0x56) << QColor(0x12, 0x34, 0x56) << 1.0;
    QTest::newRow("#777 on white, just short of 4.5")
        << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    QTest::newRow("#767676 on white, just enough")
        << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("white on lime") << QColor(Qt::white) << QColor(0, 255, 0) << 1.37;
    QTest::newRow("black on yellow") << QColor(Qt::black) << QColor(255, 255, 0) << 19.56;
    QTest::newRow("white on green") << QColor(Qt::white) << QColor(0, 128, 0) << 5.14;
  }
  void ratiosMatchTheKnownFigures() {
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(ContrastRatio(text, background) - ratio) < 0.01,
             qPrintable(QString::number(ContrastRatio(text, background))));
  }
};

QTEST_MAIN(ColourContrastTest)
#include "colour_contrast_test.moc"
