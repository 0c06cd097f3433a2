// What the shell asks of the module player: start the song the sound sheet
// loaded, the position being heard, and stop-and-free at shutdown. Both
// position readings are 0 while no song plays.
#pragma once

namespace mg {

void StartPlayback();
int SongOrder();
int SongRow();
void FreeSong();

}  // namespace mg
