// The displacement commands: one full-screen pass that moves the pixels of
// the stage-0 texture by the red and green of the stage-1 map, whole or
// channel by channel.
#pragma once

namespace mg {

void DisplaceImage();          // 66
void SplitChannelsDisplace();  // 67
void SplitChannelsZoom();      // 68
void SwirlImage();             // 86
void DisplaceImageScrolled();  // 91

}  // namespace mg
