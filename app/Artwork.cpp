/*
 * Draws SVG resources into pixmaps for the screen's pixel ratio and centres top-level windows. The
 * resource registration runs once, on the first svgPixmap call.
 */
#include "app/Artwork.h"

#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>

static void initArtworkResources();

namespace app {

QPixmap svgPixmap(const QString& resource, const QSize& size, qreal devicePixelRatio) {
    // The function-local static is initialised exactly once, so Q_INIT_RESOURCE runs on first use
    // and never again.
    static const bool registered = (initArtworkResources(), true);
    (void)registered;
    // The backing store is in device pixels, e.g. 16×16 at ratio 2 gives 32×32. The renderer still
    // paints in logical units.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    // A missing or unreadable resource yields a fully transparent pixmap of the requested size,
    // not an error.
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return pixmap;
}

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    // Frame geometry includes the title bar, so the whole window, not just its client area, is
    // centred.
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

} // namespace app

// The resources live in this static library; register them before the first use.
static void initArtworkResources() {
    Q_INIT_RESOURCE(resources);
}
