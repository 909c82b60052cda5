#pragma once

namespace hazeboard::service {

struct PlanePoint {
  double x = 0;  // east
  double y = 0;  // north
};

// The Albers equal-area conic projection on a sphere of radius 1, as maps of China draw it:
// standard parallels 25°N and 47°N, central meridian 105°E, latitude of origin 0. The origin
// (105°E on the equator) is (0, 0); north is up along the central meridian.
PlanePoint ProjectAlbersChina(double lonDegrees, double latDegrees);

}  // namespace hazeboard::service
