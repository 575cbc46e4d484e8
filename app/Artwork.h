// Pictures of the program, drawn from the SVG files in the resources.
#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

namespace app {

// The SVG resource drawn at the given size (logical pixels) and the screen's pixel ratio.
QPixmap svgPixmap(const QString& resource, const QSize& size, qreal devicePixelRatio = 1.0);

// Moves a top-level window to the middle of its screen's available area.
void centreOnScreen(QWidget* window);

} // namespace app
