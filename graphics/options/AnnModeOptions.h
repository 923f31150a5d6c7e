#pragma once

#include "ecgmodel/AnnotationMode.h"
#include "graphics/options/CAnnOptions.h"

#include <map>

namespace ZEVO::Graphics {

// How each kind of annotation is shown; kinds without an entry are not drawn.
using CAnnModeOptions = std::map<ZEVO::AnnotationMode::ANNOTATION_MODE, CAnnOptions>;

// The nine entries a new view starts with (kinds 0 to 8, with their colours; tangents, markers
// and levels without a region).
CAnnModeOptions DefaultAnnModeOptions();

} // namespace ZEVO::Graphics
