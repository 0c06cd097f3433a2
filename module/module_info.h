// What a loaded module holds, for `mossglade-kit module info`.
#pragma once

#include <map>
#include <string>

#include "module/song.h"

namespace mg {

struct ModuleInfo {
  std::string title;
  int channels = 0;
  int orders = 0;
  int patterns = 0;       // allocated, including those only the order table names
  int file_patterns = 0;  // stored in the file
  int instruments = 0;
  int samples = 0;            // sample headers
  int samples_with_data = 0;  // of those, samples of non-zero length
  int restart = 0;
  int speed = 0;
  int tempo = 0;
  bool linear = false;
  // Effect number -> cells that use it (effect or parameter non-zero), over
  // every pattern.
  std::map<int, int> effects;
};

ModuleInfo SummariseSong(const Song& song);

// The effect's name as trackers show it: 0..9, then A..Z from 10.
std::string EffectName(int effect);

// One "Name: value" line per field.
std::string FormatModuleInfo(const ModuleInfo& info);

}  // namespace mg
