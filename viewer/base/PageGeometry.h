// Where a point of a page's PDF user space appears on the page's picture in the view: the crop
// box (ISO 32000-1 §14.11.2) is what is shown, the page's /Rotate (§7.7.3.3, clockwise) and the
// view rotation are applied, then the scale. Links, destinations and focus frames all use it.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace viewer {

class PageGeometry {
public:
    PageGeometry() = default;
    // cropBox in default user space (x, y = the lower-left corner); pageRotation as /Rotate gives
    // it (clockwise degrees); viewRotation in the view's sense (counter-clockwise degrees);
    // scale in pixels per PDF unit.
    PageGeometry(const QRectF& cropBox, int pageRotation, int viewRotation, double scale);
    // The engine's page geometry: user space to the picture's pixels (y down), the picture's
    // size and its clockwise rotation.
    PageGeometry(const QTransform& userToView, const QSizeF& size, int rotation);

    // The picture's rotation against the unrotated page, clockwise: 0, 90, 180 or 270.
    int rotation() const { return m_rotation; }
    // The size of the page picture in pixels.
    QSizeF size() const;

    // A point of user space on the picture, relative to the picture's top-left corner.
    QPointF toView(const QPointF& user) const;
    // A point of the picture (from its top-left corner) in user space: toView turned back.
    QPointF toUser(const QPointF& view) const;
    // The smallest rectangle on the picture holding the given user-space rectangle.
    QRectF toView(const QRectF& user) const;

private:
    QRectF m_crop;
    int m_rotation = 0;
    double m_scale = 1;
    bool m_mapped = false; // made from the engine's mapping
    QTransform m_userToView;
    QSizeF m_size;
};

} // namespace viewer
