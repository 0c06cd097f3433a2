// The show's placeholder music until the real one is written: a short
// A-minor groove in 44 orders for the instruments the sound sheet builds.
// The song reaches order 43, row 33 (where the show ends) after about a
// minute. show/module.xm is this module as WriteXm lays it out.
#pragma once

#include "module/xm_writer.h"

namespace mg {

XmModule BuildPlaceholderModule();

}  // namespace mg
