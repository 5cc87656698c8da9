// Turning a page by quarter turns and by 180 degrees into an image the
// caller has made: the pixel work behind the driver's RotateImage.
#pragma once

class CImageInfo;

namespace geometry {

// Turns `source` clockwise by `angle` degrees (taken modulo 360; -90 is
// 270) into `target`. Only 90, 180 and 270 are turns; 1-bit grey, 8-bit
// grey and 8-bit colour in either plane order are the formats. For a
// quarter turn the target is as wide as the source is high and holds at
// least as many lines as the source is wide (a 1-bit target may hold more,
// rounded up to 8); its height becomes the source's width. For 180 it has
// the source's size. Samples and bits must match; the plane orders may
// differ. Throws PIX_ERR_SOFTWARE for any other angle, format or a target
// that does not fit; the source is left as it was.
void TurnImage(CImageInfo& target, const CImageInfo& source, int angle);

}  // namespace geometry
