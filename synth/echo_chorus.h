// Time effects over the working sample: echo taps, chorus voices, smear passes.
#pragma once

namespace mg {

void MultiTapEcho();  // 153
void ChorusVoices();  // 154
void SmearPasses();  // 194

}  // namespace mg
