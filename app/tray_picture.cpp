#include "tray_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// The rim around the mouse and the bar: light, so that their dark bodies read on a dark
// panel as they do on a light one.
const QColor kRim(0xF2, 0xF2, 0xF2);
const QColor kEmpty(0x9E, 0x9E, 0x9E);

// The bar: the bottom third of the icon (rounded up), across its width.
QRect LevelBar(int size) {
    const int height = (size + 2) / 3;
    return QRect(0, size - height, size, height);
}

// The tool's mouse, scaled down from its smallest picture, fitted into `area`.
void DrawMouse(QPainter& painter, const QRect& area, bool answering) {
    const QIcon mouse(QStringLiteral(":/icons/64.png"));
    const int side = std::min(area.width(), area.height());
    const QImage picture = mouse.pixmap(QSize(side, side), answering ? QIcon::Normal : QIcon::Disabled)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The rim: the mouse's shape in the rim's colour, a pixel out on every side.
    QImage rim = picture;
    QPainter tint(&rim);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(rim.rect(), kRim);
    tint.end();
    const QRect target(area.left() + (area.width() - side) / 2, area.top(), side, side);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            painter.drawImage(target.translated(dx, dy), rim);
        }
    }
    painter.drawImage(target, picture);
}

void DrawFlash(QPainter& painter, const QRect& inside) {
    // A bolt across the fill, from its top right to its bottom left.
    const double w = inside.width();
    const double h = inside.height();
    const double x = inside.left();
    const double y = inside.top();
    QPainterPath bolt;
    bolt.moveTo(x + w * 0.58, y);
    bolt.lineTo(x + w * 0.36, y + h * 0.55);
    bolt.lineTo(x + w * 0.50, y + h * 0.55);
    bolt.lineTo(x + w * 0.42, y + h);
    bolt.lineTo(x + w * 0.66, y + h * 0.42);
    bolt.lineTo(x + w * 0.52, y + h * 0.42);
    bolt.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(bolt, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

QColor LevelColour(const TrayLook& look) {
    if (!look.answering) {
        return kEmpty;
    }
    if (look.charging) {
        return QColor(0x1E, 0x88, 0xE5);
    }
    if (look.level <= 5) {
        return QColor(0xD3, 0x2F, 0x2F);
    }
    if (look.level <= 15) {
        return QColor(0xF5, 0x7C, 0x00);
    }
    return QColor(0x43, 0xA0, 0x47);
}

QRect LevelBarInside(int size) {
    return LevelBar(size).adjusted(1, 1, -1, -1);
}

QImage DrawTrayPicture(const TrayLook& look, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRect bar = LevelBar(size);
    // The mouse above the bar, its rim's pixel between them.
    DrawMouse(painter, QRect(1, 1, size - 2, bar.top() - 2), look.answering);
    const QRect inside = LevelBarInside(size);
    const QColor colour = LevelColour(look);
    const bool low = look.answering && !look.charging && look.level >= 0 && look.level <= 15;
    // A low battery is framed in its colour, so that the thin fill still catches the eye.
    painter.fillRect(bar, low ? colour : kRim);
    painter.fillRect(inside, QColor(0x30, 0x30, 0x30));
    if (!look.answering) {
        // No level: an empty bar with a grey dash.
        const int dash = std::max(1, inside.height() / 3);
        painter.fillRect(QRect(inside.left() + inside.width() / 4, inside.center().y() - dash / 2,
                               inside.width() / 2, dash),
                         kEmpty);
    } else if (look.charging) {
        painter.fillRect(inside, colour);
        if (size >= 22) {
            DrawFlash(painter, inside);
        }
    } else if (look.level >= 0) {
        const int width = std::max(2, static_cast<int>(std::lround(inside.width() * std::min(look.level, 100) / 100.0)));
        painter.fillRect(QRect(inside.left(), inside.top(), std::min(width, inside.width()), inside.height()), colour);
    }
    painter.end();
    return image;
}

QIcon TrayIconFor(const TrayLook& look) {
    QIcon icon;
    for (int size : kTraySizes) {
        icon.addPixmap(QPixmap::fromImage(DrawTrayPicture(look, size)));
    }
    return icon;
}

}  // namespace kestrova
