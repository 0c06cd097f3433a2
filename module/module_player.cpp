#include "module/module_player.h"

namespace mg {

// No command loads a module yet (the loader and mixer are their own piece of
// work), so there is never a song: nothing starts and the position reads 0.
void StartPlayback() {}
int SongOrder() { return 0; }
int SongRow() { return 0; }
void FreeSong() {}

}  // namespace mg
