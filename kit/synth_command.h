// `mossglade-kit synth`: runs a sound sheet and writes the instruments it
// stores in the sample bank as WAV files.
#pragma once

namespace mg {

// argv[0] is "synth". Exit status: 0 done, 1 a file could not be read or
// written, 2 bad arguments or input.
int RunSynthCommand(int argc, char** argv);

}  // namespace mg
