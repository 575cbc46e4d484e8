/*
 * Converts view rotations between the enum and signed degrees.
 */
#include "viewer/base/ViewTypes.h"

namespace viewer {

int rotationDegrees(RotationAngle angle) {
    switch (angle) {
    case RotationAngle::Plus90:
        return 90;
    case RotationAngle::Minus90:
        return -90;
    case RotationAngle::Ra180:
        return 180;
    case RotationAngle::Ra0:
        break;
    }
    return 0;
}

RotationAngle rotationFromDegrees(int degrees) {
    // The remainder keeps the sign, so -450 becomes -90 (Minus90) and 450 becomes 90. Values that
    // are not multiples of 90 end as Ra0.
    degrees %= 360;
    if (degrees == 90 || degrees == -270) return RotationAngle::Plus90;
    if (degrees == 180 || degrees == -180) return RotationAngle::Ra180;
    if (degrees == 270 || degrees == -90) return RotationAngle::Minus90;
    return RotationAngle::Ra0;
}

} // namespace viewer
