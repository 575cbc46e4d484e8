/*
 * Paints a button from one of three pictures, chosen by its state. The button tracks the mouse
 * itself so that the hot picture shows while the pointer is over it. Pressing wins over hovering,
 * and keyboard focus draws a focus frame on top of the picture.
 */
#include "app/PictureButton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace app {

PictureButton::PictureButton(const QPixmap& up, const QPixmap& hot, const QPixmap& down, QWidget* parent)
    : QAbstractButton(parent), m_up(up), m_hot(hot), m_down(down) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

QSize PictureButton::sizeHint() const {
    // With no up picture, the fixed 138 by 37 size is used. Otherwise the up picture's size in
    // logical pixels is used, so a 276 by 74 pixmap at ratio 2 gives 138 by 37.
    return m_up.isNull() ? QSize(138, 37) : m_up.deviceIndependentSize().toSize();
}

PictureButton::Face PictureButton::currentFace() const {
    if (isDown()) return Face::Down;
    if (m_hover) return Face::Hot;
    return Face::Up;
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& face = currentFace() == Face::Down ? m_down : currentFace() == Face::Hot ? m_hot : m_up;
    painter.drawPixmap(rect(), face);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void PictureButton::enterEvent(QEnterEvent* event) {
    // Calling update repaints the button, so the hot picture appears as soon as the pointer
    // enters.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace app
