/*
 * Maps between PDF user space and the pixels of a page picture in one of two modes, chosen by
 * m_mapped. One mode builds the mapping from a crop box, a quarter-turn rotation and a scale; the
 * other takes a transform and size supplied by the engine. In the crop-box mode toUser undoes
 * toView exactly, and the rectangle form is built on the point form.
 */
#include "viewer/base/PageGeometry.h"

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

int normalisedQuarterTurns(int degrees) {
    // /Rotate must be a multiple of 90 (ISO 32000-1 §7.7.3.3); anything else shows the page upright.
    if (degrees % 90 != 0) return 0;
    // For multiples of 90 the double modulo also folds negative values: -90 gives 270 and 450
    // gives 90.
    return ((degrees % 360) + 360) % 360;
}

} // namespace

PageGeometry::PageGeometry(const QRectF& cropBox, int pageRotation, int viewRotation, double scale)
    : m_crop(cropBox.normalized()), m_rotation(normalisedQuarterTurns(normalisedQuarterTurns(pageRotation) -
                                                                      normalisedQuarterTurns(viewRotation))),
      m_scale(std::isfinite(scale) && scale > 0 ? scale : 1) {}

PageGeometry::PageGeometry(const QTransform& userToView, const QSizeF& size, int rotation)
    : m_rotation(normalisedQuarterTurns(rotation)), m_mapped(true), m_userToView(userToView), m_size(size) {}

QSizeF PageGeometry::size() const {
    if (m_mapped) return m_size;
    const QSizeF upright = m_crop.size() * m_scale;
    // A 612 by 792 crop box at scale 2 turned 90 gives a 1584 by 1224 picture.
    return m_rotation == 90 || m_rotation == 270 ? upright.transposed() : upright;
}

QPointF PageGeometry::toView(const QPointF& user) const {
    if (m_mapped) return m_userToView.map(user);
    // u, v: from the crop box's lower-left corner, v upwards; w, h: the crop box's size.
    const double u = user.x() - m_crop.left();
    // After normalized(), m_crop.top() is the smaller y, which in PDF's upward y is the crop box's
    // lower edge.
    const double v = user.y() - m_crop.top();
    const double w = m_crop.width();
    const double h = m_crop.height();
    QPointF p;
    switch (m_rotation) {
    case 90:
        p = {v, u};
        break;
    case 180:
        p = {w - u, v};
        break;
    case 270:
        p = {h - v, w - u};
        break;
    default:
        p = {u, h - v};
        break;
    }
    return p * m_scale;
}

QPointF PageGeometry::toUser(const QPointF& view) const {
    if (m_mapped) {
        bool invertible = false;
        const QTransform viewToUser = m_userToView.inverted(&invertible);
        // A singular engine transform has no inverse, and the origin is returned instead.
        return invertible ? viewToUser.map(view) : QPointF();
    }
    const QPointF p = view / m_scale;
    const double w = m_crop.width();
    const double h = m_crop.height();
    double u = p.x(), v = h - p.y();
    switch (m_rotation) {
    case 90:
        u = p.y(), v = p.x();
        break;
    case 180:
        u = w - p.x(), v = p.y();
        break;
    case 270:
        u = w - p.y(), v = h - p.x();
        break;
    default:
        break;
    }
    return {u + m_crop.left(), v + m_crop.top()};
}

QRectF PageGeometry::toView(const QRectF& user) const {
    // After a quarter turn and a scale, opposite corners stay opposite, so their minimum and
    // maximum bound the mapped rectangle.
    const QRectF r = user.normalized();
    const QPointF a = toView(r.topLeft());
    const QPointF b = toView(r.bottomRight());
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace viewer
