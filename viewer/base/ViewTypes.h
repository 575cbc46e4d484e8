// Types the page view and its panes share: the view rotation, what a host paints for a page whose
// bitmap is not ready, and an attachment offered to open or save.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

namespace viewer {

// View rotation, counter-clockwise positive: Plus90 is 90 degrees, Minus90 is -90 degrees.
enum class RotationAngle { Ra0, Plus90, Minus90, Ra180 };

// Degrees of a view rotation (0, 90, -90, 180) and back (any multiple of 90, normalised).
int rotationDegrees(RotationAngle angle);
RotationAngle rotationFromDegrees(int degrees);

// What a host gets when a page is painted before its bitmap is ready.
struct PreRenderPageInfo {
    QRect bounds; // the page rectangle in viewport coordinates
    int pageIndex = 0;
    double scale = 1; // zoom factor / 100
    QImage thumbnail; // an older bitmap of the page, or null
};

// An attachment offered to the user to open or save.
struct AttachmentInfo {
    QString fileName;
    QByteArray data;
};

} // namespace viewer
