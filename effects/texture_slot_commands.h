// Commands on the texture slots themselves: re-creating a render-target
// slot with another size or format, a sampler's addressing and border
// colour, and a slot copied onto the picture.
#pragma once

namespace mg {

void CopyTextureSlot();       // 77
void SetSamplerAddressing();  // 180
void RecreateTextureSlot();   // 181

}  // namespace mg
