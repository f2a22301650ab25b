#pragma once
// Colour checks on what a widget draws.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

// Each channel within `tolerance` of the expected colour.
inline void expectNear(const QColor& actual, const QColor& expected, int tolerance = 3) {
    EXPECT_LE(std::abs(actual.red() - expected.red()), tolerance) << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_LE(std::abs(actual.green() - expected.green()), tolerance) << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_LE(std::abs(actual.blue() - expected.blue()), tolerance) << actual.name().toStdString() << " vs " << expected.name().toStdString();
}

// The colour a widget draws at a point, compared in points whatever the screen's pixel ratio.
inline QColor drawnPixel(QWidget* widget, QPoint point) {
    QImage image = widget->grab().toImage();
    image.setDevicePixelRatio(1.0);
    return image.scaled(widget->size()).pixelColor(point);
}

// The lightest grey a widget draws (0 black ... 255 white), opaque pixels only: on a dark page, how
// light its text and arrows are.
inline int lightestDrawn(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128) lightest = std::max(lightest, qGray(c.rgb()));
        }
    }
    return lightest;
}

// How many pixels of the band just outside `control` the window draws in the light of the focus
// ring in `focused` and dark in `unfocused` (two grabs of its window, one point a pixel).
inline int ringPixelsAround(QWidget* control, const QImage& focused, const QImage& unfocused) {
    const QRect inner(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    const QRect outer = inner.adjusted(-3, -3, 3, 3);
    int lit = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (inner.contains(x, y) || !focused.rect().contains(x, y)) continue;
            lit += qGray(focused.pixel(x, y)) >= 150 && qGray(unfocused.pixel(x, y)) < 110;
        }
    }
    return lit;
}

// Along each side of `control`, how many points of the band just outside it (as deep as the focus
// ring reaches) the window draws light in `focused` and dark in `unfocused` (two grabs of its
// window, one point a pixel). A ring shown whole lights every side along its whole length but
// the rounded corners; a ring cut by what holds the control lights one side or two.
struct RingSides {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

inline RingSides ringSidesAround(QWidget* control, const QImage& focused, const QImage& unfocused, int depth = 3) {
    const QRect inner(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    auto lit = [&](int x, int y) {
        return focused.rect().contains(x, y) && unfocused.rect().contains(x, y) && qGray(focused.pixel(x, y)) >= 150 &&
               qGray(unfocused.pixel(x, y)) < 110;
    };
    auto litOutward = [&](int x, int y, int dx, int dy) {
        for (int d = 1; d <= depth; ++d) {
            if (lit(x + d * dx, y + d * dy)) return true;
        }
        return false;
    };
    RingSides sides;
    for (int x = inner.left(); x <= inner.right(); ++x) {
        sides.top += litOutward(x, inner.top(), 0, -1);
        sides.bottom += litOutward(x, inner.bottom(), 0, 1);
    }
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        sides.left += litOutward(inner.left(), y, -1, 0);
        sides.right += litOutward(inner.right(), y, 1, 0);
    }
    return sides;
}
