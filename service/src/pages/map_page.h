#pragma once

#include <string>

#include "index/breakpoints.h"
#include "pages/albers_projection.h"
#include "pages/stale_mark.h"
#include "readings/data_set.h"

namespace hazeboard::service {

// Where a longitude and latitude land on the map page's drawing, in its pixels: the Albers
// point scaled so that the frame 73°E-136°E, 17°N-54°N fills the drawing's width, y downward.
PlanePoint MapPosition(double lon, double lat);

// Every station with a position as a dot on that drawing, in the colour of the grade of its
// latest hour (grey, with the full date, where `stale` marks it old), titled and linked to its
// city's page; a legend of the grades. Inline SVG and CSS, no script, nothing fetched from
// elsewhere. A position outside the frame is not drawn but named in a note.
std::string MapPage(const DataSet& data, Standard standard, const StaleMark& stale);

}  // namespace hazeboard::service
