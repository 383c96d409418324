#include "colour_swatch.h"

#include <QPainter>

ColourSwatch::ColourSwatch(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here; nothing of the parent needs to show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourSwatch::SetFillColour(std::uint32_t colourBgr) {
    fillColour_ = colourBgr;
    update();
}

QColor ColourSwatch::FillQColor() const {
    return QColor(static_cast<int>(fillColour_ & 0xFF), static_cast<int>((fillColour_ >> 8) & 0xFF),
                  static_cast<int>((fillColour_ >> 16) & 0xFF));
}

void ColourSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FillQColor());
}

#include "moc_colour_swatch.cpp"
