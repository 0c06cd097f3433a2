// The sound sheet's bookkeeping commands: the sample length, stores to the
// two banks, the scratch-bank mix, the preview copy and the module load.
#pragma once

#include <functional>

namespace mg {

void SetSampleLength();  // 175
void StoreSample();  // 173
void StoreScratch();  // 141
void MixScratch();  // 142
void PreviewSample();  // 139
void LoadModule();  // 137

// Told of every StoreSample that stores something: the slot and the count of
// samples stored (for tools that time and save the instruments).
using SampleStoreObserver = std::function<void(int slot, int samples)>;
void SetSampleStoreObserver(SampleStoreObserver observer);

}  // namespace mg
