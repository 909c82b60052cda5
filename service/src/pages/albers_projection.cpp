/*
 * Projects longitude and latitude in degrees onto the unit-sphere Albers conic plane used for the
 * station map. The cone constants depend only on the fixed parallels, so they are worked out once
 * on first call and then reused for every point. For the origin latitude 0, sin 0 is 0, so the
 * origin radius reduces to sqrt(c) / n, and a point at 105°E on the equator comes out as (0, 0).
 */
#include "pages/albers_projection.h"

#include <cmath>
#include <numbers>

namespace hazeboard::service {
namespace {

constexpr double kRadians = std::numbers::pi / 180;
constexpr double kFirstParallel = 25 * kRadians;
constexpr double kSecondParallel = 47 * kRadians;
constexpr double kCentralMeridian = 105 * kRadians;
constexpr double kOriginLatitude = 0;

struct Cone {
  double n;     // the cone constant
  double c;     // C of the radius formula
  double rho0;  // the radius at the latitude of origin
};

Cone MakeCone() {
  const double n = (std::sin(kFirstParallel) + std::sin(kSecondParallel)) / 2;
  const double c =
      std::cos(kFirstParallel) * std::cos(kFirstParallel) + 2 * n * std::sin(kFirstParallel);
  return {n, c, std::sqrt(c - 2 * n * std::sin(kOriginLatitude)) / n};
}

}  // namespace

PlanePoint ProjectAlbersChina(double lonDegrees, double latDegrees) {
  // A function-local static, so MakeCone runs once, on the first projection.
  static const Cone cone = MakeCone();
  const double rho = std::sqrt(cone.c - 2 * cone.n * std::sin(latDegrees * kRadians)) / cone.n;
  const double theta = cone.n * (lonDegrees * kRadians - kCentralMeridian);
  // The sine of theta gives the east offset. y subtracts from the origin's radius, so latitudes
  // north of the origin, whose radius is smaller, come out positive.
  return {rho * std::sin(theta), cone.rho0 - rho * std::cos(theta)};
}

}  // namespace hazeboard::service
