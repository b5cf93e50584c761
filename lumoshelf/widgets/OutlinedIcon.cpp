#include "widgets/OutlinedIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

#include "widgets/ColorContrast.h"

namespace {

// The outline is one pixel of the 16-pixel icon wide, more where the icon has more pixels.
constexpr int kDesignSize = 16;
// The opacity from which a pixel of the icon counts as part of its shape.
constexpr int kShows = 48;

// Where the icon or its outline covers a pixel: the icon's coverage grown by the width.
QImage grownCoverage(const QImage& icon, int width) {
    QImage coverage(icon.size(), QImage::Format_ARGB32);
    coverage.fill(Qt::transparent);
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            int alpha = 0;
            for (int dy = -width; dy <= width && alpha < 255; ++dy)
                for (int dx = -width; dx <= width; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= icon.width() || ny >= icon.height()) continue;
                    alpha = std::max(alpha, qAlpha(icon.pixel(nx, ny)));
                }
            // Solid wherever the icon shows at all, so that the outline's edge is crisp.
            coverage.setPixel(x, y, qRgba(0, 0, 0, alpha >= kShows ? 255 : alpha));
        }
    return coverage;
}

// A grey icon, as the symbolic icons of a desktop are: most of its opaque pixels have no colour.
bool isGrey(const QImage& icon) {
    int opaque = 0, coloured = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() < 128) continue;
            ++opaque;
            coloured += pixel.hsvSaturationF() > 0.25;
        }
    return opaque > 0 && coloured * 4 < opaque;
}

// How much the icon's opaque pixels stand out from the window, on the average.
double meanContrast(const QImage& icon, const QColor& window) {
    double sum = 0;
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() < 128) continue;
            ++opaque;
            sum += contrastRatio(pixel, window);
        }
    return opaque > 0 ? sum / opaque : 1;
}

// The icon with its light and dark swapped.
QImage lightnessSwapped(const QImage& icon) {
    QImage swapped = icon;
    for (int y = 0; y < swapped.height(); ++y)
        for (int x = 0; x < swapped.width(); ++x) {
            const QColor pixel = swapped.pixelColor(x, y);
            swapped.setPixelColor(x, y,
                                  QColor::fromHslF(pixel.hslHueF(), pixel.hslSaturationF(),
                                                   1 - pixel.lightnessF(), pixel.alphaF()));
        }
    return swapped;
}

// The icon's shape in one colour.
QImage silhouette(const QImage& icon, const QColor& colour) {
    QImage shape(icon.size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(colour);
    QPainter painter(&shape);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, icon);
    return shape;
}

class OutlinedIconEngine : public QIconEngine {
public:
    explicit OutlinedIconEngine(const QIcon& source) : source_(source) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The icon is drawn smaller by the outline's width, so that the outline fits around it.
        const int width = std::max(1, size.height() / kDesignSize);
        const QPixmap inner = source_.pixmap(size - QSize(2 * width, 2 * width), 1.0, mode, state);
        if (inner.isNull()) return inner;
        QImage icon(inner.size() + QSize(2 * width, 2 * width), QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter place(&icon);
        place.drawPixmap(width, width, inner);
        place.end();
        const QPalette palette = QGuiApplication::palette();
        const QColor ink = palette.color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
        // A grey icon drawn for light windows stands out on a dark one with light and dark
        // swapped, and the other way round.
        if (isGrey(icon)) {
            const QColor window = palette.color(QPalette::Window);
            QImage swapped = lightnessSwapped(icon);
            if (meanContrast(swapped, window) > meanContrast(icon, window)) icon = swapped;
        }
        QImage outlined = silhouette(grownCoverage(icon, width), ink);
        QPainter painter(&outlined);
        painter.drawImage(0, 0, icon);
        painter.end();
        return QPixmap::fromImage(outlined);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device()->devicePixelRatioF();
        painter->drawPixmap(rect, pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return source_.actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return source_.availableSizes(mode, state);
    }

    QIconEngine* clone() const override { return new OutlinedIconEngine(source_); }

private:
    QIcon source_;
};

}  // namespace

QIcon outlinedIcon(const QIcon& icon) { return QIcon(new OutlinedIconEngine(icon)); }
