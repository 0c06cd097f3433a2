// Text drawn as one textured quad per character, cut from the font texture
// and spaced by the glyph-width table, in a plane of constant z. The quads
// go through the work mesh and mesh slot 0 like any generator's, so vertex
// modifiers can move the letters.
#pragma once

namespace mg {

// A text line is the row text (at most 32 characters); a text block reads
// at most the 10000 bytes of the data buffer.
constexpr int kMaxTextQuads = 10000;

void TextLine();   // 40
void TextBlock();  // 118

}  // namespace mg
