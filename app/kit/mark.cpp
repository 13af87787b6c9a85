/*
 * Draws the logo tile, a rounded square filled with an accent gradient and the glyph in white on
 * top, either as a widget or statically onto any painter. paintTile does the drawing; tileImage
 * and applicationIcon render it into transparent images, and the widget paints it centred in
 * itself with its theme's accent. The widget's fixed size follows m_size, and it repaints when the
 * theme's accent changes.
 */
#include "kit/mark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

#include "kit/kivo_symbol.h"
#include "kit/palette.h"

Mark::Mark(std::shared_ptr<KitTheme> theme, double size, QWidget* parent)
    : QWidget(parent), m_theme(std::move(theme)), m_size(size) {
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TranslucentBackground);
  // With no theme there is nothing to follow, so no connection is made.
  if (m_theme) connect(m_theme.get(), &KitTheme::accentChanged, this, qOverload<>(&QWidget::update));
}

void Mark::setSize(double size) {
  m_size = size;
  setFixedSize(sizeHint());
  update();
}

QSize Mark::sizeHint() const {
  // Rounding up makes a fractional size fit: a size of 34.5 gives a 35 × 35 widget.
  int side = int(std::ceil(m_size));
  return QSize(side, side);
}

void Mark::paintTile(QPainter& painter, const QPointF& origin, double size, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF tile(origin, QSizeF(size, size));
  QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
  gradient.setColorAt(0, accent);
  gradient.setColorAt(1, Palette::withOpacity(accent, 0.75));
  QPainterPath rounded;
  // For the default size 34 the radius is 9.86, and the inset below is 3.4.
  rounded.addRoundedRect(tile, size * 0.29, size * 0.29);
  painter.fillPath(rounded, gradient);
  double inset = size * 0.1;
  QPainterPath glyph = KivoSymbol::path(tile.adjusted(inset, inset, -inset, -inset));
  // Winding fill keeps overlapping subpaths of the glyph filled instead of cutting holes where
  // they cross.
  glyph.setFillRule(Qt::WindingFill);
  painter.fillPath(glyph, Qt::white);
  painter.restore();
}

QImage Mark::tileImage(int side, const QColor& accent) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage's pixels are undefined, so it is cleared before the rounded corners leave parts
  // of it unpainted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintTile(painter, QPointF(0, 0), side, accent);
  return image;
}

QIcon Mark::applicationIcon() {
  QIcon icon;
  // Seven renders from 16 to 256 pixels, each drawn at its own size rather than scaled from one.
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(QPixmap::fromImage(tileImage(side, Palette::accent(nullptr))));
  }
  return icon;
}

void Mark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Centres the tile when the widget is larger than m_size, for example a 35-point widget around a
  // 34.5-point tile starts at 0.25.
  QPointF origin((width() - m_size) / 2, (height() - m_size) / 2);
  paintTile(painter, origin, m_size, Palette::accent(m_theme.get()));
}
