#include "ui/TitleListIcons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include "widgets/ColorContrast.h"

namespace {

// The markers are designed on a 16 by 16 grid and scaled from it.
constexpr double kGrid = 16;

// The colours of a marker: one set for light backgrounds, one for dark ones.
struct MarkerColours {
    QColor outline;
    QColor body;
    QColor face;
    QColor detail;
};

struct MarkerPalette {
    MarkerColours onLight;
    MarkerColours onDark;
};

using DrawMarker = void (*)(QPainter&, const MarkerColours&);

void drawReader(QPainter& painter, const MarkerColours& colours) {
    painter.setPen(QPen(colours.outline, 1));
    painter.setBrush(colours.body);
    painter.drawRoundedRect(QRectF(3.5, 0.5, 9, 15), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.face);
    painter.drawRect(QRectF(5, 2, 6, 9));
    // Lines of text on the reader's page, finer than the grid where there are pixels for them.
    painter.setBrush(colours.detail);
    for (double y = 3.5; y < 10; y += 1.75) painter.drawRect(QRectF(5.75, y, 4.5, 0.6));
    painter.setBrush(colours.face);
    painter.drawEllipse(QRectF(6.75, 12, 2.5, 2.5));
}

void drawNote(QPainter& painter, const MarkerColours& colours) {
    QPainterPath sheet;
    sheet.moveTo(1.5, 1.5);
    sheet.lineTo(10.5, 1.5);
    sheet.lineTo(14.5, 5.5);
    sheet.lineTo(14.5, 14.5);
    sheet.lineTo(1.5, 14.5);
    sheet.closeSubpath();
    painter.setPen(QPen(colours.outline, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(colours.body);
    painter.drawPath(sheet);
    painter.setBrush(colours.face);
    painter.drawPolygon(QPolygonF({{10.5, 1.5}, {10.5, 5.5}, {14.5, 5.5}}));
    painter.setPen(QPen(colours.detail, 0.75));
    for (double y = 7.5; y < 13; y += 2.25) painter.drawLine(QPointF(4, y), QPointF(12, y));
}

// Draws a marker as vectors, so that it is sharp at any size and device pixel ratio; the colours
// are chosen when it is painted, from the palette of the moment.
class MarkerIconEngine : public QIconEngine {
public:
    MarkerIconEngine(DrawMarker draw, const MarkerPalette& colours)
        : draw_(draw), colours_(colours) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const double side = std::min(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2,
                           rect.y() + (rect.height() - side) / 2);
        painter->scale(side / kGrid, side / kGrid);
        if (mode == QIcon::Disabled) painter->setOpacity(0.5);
        draw_(*painter, coloursFor(mode));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MarkerIconEngine(draw_, colours_); }

private:
    // The set whose outline stands out more from what the marker is painted on.
    const MarkerColours& coloursFor(QIcon::Mode mode) const {
        const QPalette palette = QGuiApplication::palette();
        const QColor background =
            palette.color(mode == QIcon::Selected ? QPalette::Highlight : QPalette::Base);
        return contrastRatio(colours_.onLight.outline, background) >=
                       contrastRatio(colours_.onDark.outline, background)
                   ? colours_.onLight
                   : colours_.onDark;
    }

    DrawMarker draw_;
    MarkerPalette colours_;
};

const MarkerPalette kReaderColours = {
    {QColor(24, 24, 28), QColor(72, 76, 88), QColor(232, 236, 220), QColor(120, 124, 112)},
    {QColor(240, 242, 246), QColor(188, 192, 204), QColor(40, 44, 52), QColor(150, 156, 168)},
};

const MarkerPalette kNoteColours = {
    {QColor(110, 80, 0), QColor(255, 222, 96), QColor(235, 190, 50), QColor(110, 80, 0)},
    {QColor(255, 230, 130), QColor(232, 186, 40), QColor(255, 240, 180), QColor(80, 56, 0)},
};

}  // namespace

const QIcon& onReaderIcon() {
    static const QIcon icon(new MarkerIconEngine(drawReader, kReaderColours));
    return icon;
}

const QIcon& markupsIcon() {
    static const QIcon icon(new MarkerIconEngine(drawNote, kNoteColours));
    return icon;
}
