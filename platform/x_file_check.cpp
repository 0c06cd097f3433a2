/*
 * Walks a text .x file from header to end and accepts it only if each object has the expected
 * shape and its counts and indices stay within range. File reads a token, picks the method for
 * that object, and each method consumes its object through the closing brace, so the next token
 * starts a sibling or ends the parent. All of them share one read position, a running triangle
 * total and the first failure reason. A false result passes straight up through the callers and
 * ends the walk; nothing is built from the data.
 */
#include "platform/x_file_check.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace mg {

namespace {

// The importer recurses once per nested frame.
constexpr int kMaxFrameDepth = 256;
constexpr int kMaxSets = 8;  // texture coordinate and colour sets the importer holds

// Spelled out rather than taken from <cctype>, whose answers depend on the locale and which must
// not be given negative char values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Each step consumes exactly what the importer's parser consumes for the same
// object; where the parser would go on with a value we cannot be sure of (a
// negative count, an overflowing number, "nan"), the walk stops and the file
// is refused instead.
class Walker {
 public:
  // Only a pointer to the bytes is kept, and tokens are views into them, so the bytes must outlive
  // the walker.
  Walker(std::span<const uint8_t> bytes, const MeshFileLimits& limits)
      : data_(reinterpret_cast<const char*>(bytes.data())), end_(bytes.size()), limits_(limits) {}

  bool File() {
    // The header is four fields of four bytes: magic, version, format, float size. The version in
    // bytes 4 to 7 is not compared; "xof 0303txt 0032" passes. The length test comes first so that
    // the comparisons stay inside the data.
    if (end_ < 16 || std::memcmp(data_, "xof ", 4) != 0 || std::memcmp(data_ + 8, "txt ", 4) != 0 ||
        (std::memcmp(data_ + 12, "0032", 4) != 0 && std::memcmp(data_ + 12, "0064", 4) != 0))
      return Fail("bad header");
    pos_ = 16;
    SkipLine();  // the rest of the header line
    // This is the one level where running out of tokens means success; inside an object it is a
    // failure. A stray closing brace is also passed over here.
    for (;;) {
      const std::string_view t = Token();
      if (t.empty()) return true;
      bool ok = true;
      if (t == "template") ok = Template();
      else if (t == "Frame") ok = Frame(1);
      else if (t == "Mesh") ok = Mesh();
      else if (t == "AnimTicksPerSecond") ok = Head() && Int() && Brace();
      else if (t == "AnimationSet") ok = AnimationSet();
      else if (t == "Material") ok = Material();
      else if (t == "}") ok = true;
      else ok = SkipUnknown();
      if (!ok) return false;
    }
  }

  const std::string& reason() const { return reason_; }

 private:
  // Returns false so that it can end an || chain. The first reason is kept, since that is the one
  // nearest the cause.
  bool Fail(std::string_view why) {
    if (reason_.empty()) reason_ = why;
    return false;
  }
  // Past the end reads as the NUL the importer puts after the file.
  char At(size_t i) const { return i < end_ ? data_[i] : '\0'; }

  // --- tokens, as the importer's text parser forms them ---------------------
  void SkipLine() {
    // Stops after the first line-end character. Of a CR LF pair the LF remains, and is then
    // skipped as whitespace.
    while (pos_ < end_) {
      const char c = data_[pos_++];
      if (c == '\n' || c == '\r') return;
    }
  }
  void SkipWhite() {
    for (;;) {
      while (pos_ < end_ && IsSpace(data_[pos_])) ++pos_;
      if (pos_ >= end_) return;
      // Comments are recognised only where a token could start; "//" in the middle of a token
      // stays part of it. The loop repeats because another comment or more blanks may follow.
      if ((At(pos_) == '/' && At(pos_ + 1) == '/') || At(pos_) == '#')
        SkipLine();
      else
        return;
    }
  }
  // A delimiter is a token by itself and also ends a longer one without being taken: "Mesh{" gives
  // "Mesh", then "{". The result is empty only at the end of the data, which is what callers test
  // for.
  std::string_view Token() {
    SkipWhite();
    if (pos_ >= end_) return {};
    const size_t start = pos_;
    while (pos_ < end_ && !IsSpace(data_[pos_])) {
      const char c = data_[pos_];
      if (c == ';' || c == '}' || c == '{' || c == ',') {
        if (pos_ == start) ++pos_;
        break;
      }
      ++pos_;
    }
    return {data_ + start, pos_ - start};
  }
  bool Expect(std::string_view want, std::string_view why) { return Token() == want || Fail(why); }
  bool Brace() { return Expect("}", "closing brace expected"); }
  bool Semicolon() { return Expect(";", "semicolon expected"); }
  bool Separator() {
    const std::string_view t = Token();
    return t == "," || t == ";" || Fail("separator expected");
  }
  // Takes at most one separator and cannot fail, for places where the separator is optional.
  void TestSeparator() {
    SkipWhite();
    if (pos_ < end_ && (data_[pos_] == ';' || data_[pos_] == ',')) ++pos_;
  }
  // An object's optional name and its opening brace.
  bool Head() {
    // With "Root {" the first token is the name and the second the brace; with "{" alone the
    // second read never happens.
    const std::string_view t = Token();
    return t == "{" || Token() == "{" || Fail("opening brace expected");
  }
  bool Int(uint32_t* value = nullptr) {
    SkipWhite();
    // Only what cannot wrap: no sign, at most nine digits.
    size_t p = pos_, digits = 0;
    uint32_t v = 0;
    while (p < end_ && IsDigit(data_[p])) {
      // Nine digits give at most 999999999, so v cannot overflow 32 bits, and a count still fits a
      // signed int.
      if (++digits > 9) return Fail("bad number");
      v = v * 10 + uint32_t(data_[p++] - '0');
    }
    if (digits == 0) return Fail("bad number");
    pos_ = p;
    if (value) *value = v;
    // The separator is part of the number: "12;" yields 12 and leaves the position after the
    // semicolon.
    return Separator();
  }
  // The importer's real-number reader: sign, digits, a fraction after '.' or
  // ',' (it takes a comma followed by a digit for a decimal point), a lone
  // trailing '.', an exponent.
  bool Float() {
    SkipWhite();
    size_t p = pos_;
    if (At(p) == '-' || At(p) == '+') ++p;
    const auto run = [&](size_t limit) {
      size_t n = 0;
      while (IsDigit(At(p))) ++p, ++n;
      return n >= 1 && n <= limit;
    };
    const bool point = At(p) == '.' || At(p) == ',';
    // Without leading digits, a point or comma must have a digit after it: ".5" is a number, "."
    // is not.
    if (!IsDigit(At(p)) && !(point && IsDigit(At(p + 1)))) return Fail("bad number");
    if (!point && !run(18)) return Fail("bad number");
    // In "1,5;" the comma joins the fraction and the number is 1.5; in "1, 5;" a blank follows, so
    // the comma is left for Separator and 5 is the next number.
    if ((At(p) == '.' || At(p) == ',') && IsDigit(At(p + 1))) {
      ++p;
      // Fraction digits may run to any length, so the result is ignored; the integer part and the
      // exponent stop at 18.
      run(~size_t(0));
    } else if (At(p) == '.') {
      ++p;
    }
    if (At(p) == 'e' || At(p) == 'E') {
      ++p;
      if (At(p) == '-' || At(p) == '+') ++p;
      if (!run(18)) return Fail("bad number");
    }
    pos_ = p;
    return Separator();
  }
  bool Floats(int n) {
    for (int i = 0; i < n; ++i)
      if (!Float()) return false;
    return true;
  }
  // Vectors and colours: their numbers and an optional separator.
  bool Vector(int n) {
    // In "1.0;2.0;3.0;;" each number takes its own semicolon, and the optional step takes the
    // fourth.
    if (!Floats(n)) return false;
    TestSeparator();
    return true;
  }
  bool Quoted() {
    SkipWhite();
    if (pos_ >= end_ || data_[pos_] != '"') return Fail("quotation mark expected");
    ++pos_;
    while (pos_ < end_ && data_[pos_] != '"') ++pos_;
    // The closing quote must be followed at once by a semicolon, and both are consumed. The bounds
    // test also catches a string that never closes.
    if (pos_ + 1 >= end_ || At(pos_ + 1) != ';') return Fail("bad string");
    pos_ += 2;
    return true;
  }
  // Drops everything up to the first opening brace, name included, then counts braces until that
  // one is closed.
  bool SkipUnknown() {
    for (;;) {
      const std::string_view t = Token();
      if (t.empty()) return Fail("unexpected end of file");
      if (t == "{") break;
    }
    for (int depth = 1; depth > 0;) {
      const std::string_view t = Token();
      if (t.empty()) return Fail("unexpected end of file");
      if (t == "{") ++depth;
      if (t == "}") --depth;
    }
    return true;
  }

  // --- objects ---------------------------------------------------------------
  bool Template() {
    if (!Head()) return false;
    Token();  // the GUID
    // Ends at the first closing brace, without counting nested ones.
    for (;;) {
      const std::string_view t = Token();
      if (t == "}") return true;
      if (t.empty()) return Fail("unexpected end of file");
    }
  }
  bool Frame(int depth) {
    // File starts at depth 1, so the 256th nested frame passes and the 257th is refused. This
    // bounds the walker's own recursion too.
    if (depth > kMaxFrameDepth) return Fail("frames nested too deep");
    if (!Head()) return false;
    for (;;) {
      const std::string_view t = Token();
      bool ok = true;
      if (t.empty()) return Fail("unexpected end of file");
      if (t == "}") return true;
      if (t == "Frame") ok = Frame(depth + 1);
      else if (t == "FrameTransformMatrix") ok = Head() && Floats(16) && Semicolon() && Brace();
      else if (t == "Mesh") ok = Mesh();
      else ok = SkipUnknown();
      if (!ok) return false;
    }
  }
  bool Mesh() {
    uint32_t vertices = 0, faces = 0;
    if (!Head() || !Int(&vertices)) return false;
    // Limits are tested before the loop that reads the items, so an oversized count is refused
    // straight away.
    if (vertices > limits_.max_vertices) return Fail("too large (" + std::to_string(vertices) + " vertices)");
    for (uint32_t i = 0; i < vertices; ++i)
      if (!Vector(3)) return false;
    if (!Int(&faces)) return false;
    // A face has at least three corners, so more than a third of the index limit can never fit.
    if (faces > limits_.max_indices / 3) return Fail("too large (" + std::to_string(faces) + " faces)");
    for (uint32_t f = 0; f < faces; ++f) {
      uint32_t corners = 0;
      if (!Int(&corners)) return false;
      if (corners < 3) return Fail("bad face");
      // A face of n corners makes n - 2 triangles: a quad makes 2, or 6 indices. With a limit of
      // 12, two quads pass and one more triangle, 15, is refused, even when it sits in another
      // mesh. The 64-bit total keeps the product from wrapping.
      triangles_ += corners - 2;
      if (triangles_ * 3 > limits_.max_indices) return Fail("too large (" + std::to_string(triangles_) + " triangles)");
      for (uint32_t k = 0; k < corners; ++k) {
        uint32_t index = 0;
        if (!Int(&index)) return false;
        if (index >= vertices) return Fail("bad vertex index");
      }
      TestSeparator();
    }
    int uv_sets = 0, colour_sets = 0;
    // std::exchange below sets this and returns the old value, so the first list is read and a
    // second one refused.
    bool material_list = false;
    // The child objects follow the faces, so both counts are known by now and can be checked
    // against.
    for (;;) {
      const std::string_view t = Token();
      bool ok = true;
      if (t.empty()) return Fail("unexpected end of file");
      if (t == "}") return true;
      if (t == "MeshNormals") ok = Normals(faces);
      else if (t == "MeshTextureCoords") ok = Sets(&uv_sets) && Coordinates(vertices);
      else if (t == "MeshVertexColors") ok = Sets(&colour_sets) && Colours(vertices);
      else if (t == "MeshMaterialList") ok = !std::exchange(material_list, true) ? MaterialList(faces)
                                                                               : Fail("two material lists");
      else if (t == "VertexDuplicationIndices") ok = SkipUnknown();
      else if (t == "XSkinMeshHeader") ok = Head() && Int() && Int() && Int() && Brace();
      else if (t == "SkinWeights") ok = SkinWeights(vertices);
      else ok = SkipUnknown();
      if (!ok) return false;
    }
  }
  bool Normals(uint32_t faces) {
    uint32_t normals = 0, normal_faces = 0;
    if (!Head() || !Int(&normals)) return false;
    if (normals > limits_.max_indices) return Fail("too large (" + std::to_string(normals) + " normals)");
    for (uint32_t i = 0; i < normals; ++i)
      if (!Vector(3)) return false;
    if (!Int(&normal_faces)) return false;
    if (normal_faces != faces) return Fail("normal faces do not match faces");
    for (uint32_t f = 0; f < normal_faces; ++f) {
      uint32_t corners = 0;
      if (!Int(&corners)) return false;
      for (uint32_t k = 0; k < corners; ++k) {
        uint32_t index = 0;
        if (!Int(&index)) return false;
        // Normals have their own index range, separate from the mesh's vertices.
        if (index >= normals) return Fail("bad normal index");
      }
      TestSeparator();
    }
    return Brace();
  }
  // Takes the opening brace too, so Coordinates and Colours start at their count and end on the
  // closing brace. The ninth set is refused.
  bool Sets(int* sets) {
    if (!Head()) return false;
    return ++*sets <= kMaxSets || Fail("too many sets");
  }
  bool Coordinates(uint32_t vertices) {
    uint32_t count = 0;
    if (!Int(&count)) return false;
    if (count != vertices) return Fail("texture coordinates do not match vertices");
    for (uint32_t i = 0; i < count; ++i)
      if (!Vector(2)) return false;
    return Brace();
  }
  bool Colours(uint32_t vertices) {
    uint32_t count = 0;
    if (!Int(&count)) return false;
    if (count != vertices) return Fail("colours do not match vertices");
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t index = 0;
      if (!Int(&index)) return false;
      if (index >= vertices) return Fail("bad colour index");
      if (!Vector(4)) return false;
      SkipWhite();
      // An entry such as "0;1.0;1.0;1.0;1.0;;," ends in three separators: the last number takes
      // one, Vector the second, and this line the comma.
      if (At(pos_) == ';' || At(pos_) == ',') ++pos_;
    }
    return Brace();
  }
  bool MaterialList(uint32_t faces) {
    uint32_t indices = 0;
    // The first number is read and dropped; materials are counted below as they appear.
    if (!Head() || !Int() || !Int(&indices)) return false;
    // One index may stand for every face; more than there are faces, or one
    // for no face at all, would send the importer past the faces.
    if ((indices != faces && indices != 1) || indices > faces) return Fail("material indices do not match faces");
    for (uint32_t i = 0; i < indices; ++i)
      if (!Int()) return false;
    if (pos_ < end_ && data_[pos_] == ';') ++pos_;  // no whitespace skipped first
    int materials = 0;
    for (;;) {
      const std::string_view t = Token();
      bool ok = true;
      if (t.empty()) return Fail("unexpected end of file");
      if (t == "}") break;
      // A name in braces refers to a material defined elsewhere. It counts as one, but the name is
      // not looked up.
      if (t == "{") {
        ok = !Token().empty() && Brace();
        ++materials;
      } else if (t == "Material") {
        ok = Material();
        ++materials;
      } else if (t != ";") {
        ok = SkipUnknown();
      }
      if (!ok) return false;
    }
    return indices == 0 || materials > 0 || Fail("material list without materials");
  }
  bool Material() {
    // Four numbers, a single one, then two groups of three, in this fixed order before any child
    // object.
    if (!Head() || !Vector(4) || !Float() || !Vector(3) || !Vector(3)) return false;
    for (;;) {
      const std::string_view t = Token();
      bool ok = true;
      if (t.empty()) return Fail("unexpected end of file");
      if (t == "}") return true;
      if (t == "TextureFilename" || t == "TextureFileName" || t == "NormalmapFilename" ||
          t == "NormalmapFileName")
        ok = Head() && Quoted() && Brace();
      else
        ok = SkipUnknown();
      if (!ok) return false;
    }
  }
  bool SkinWeights(uint32_t vertices) {
    uint32_t weights = 0;
    if (!Head() || !Quoted() || !Int(&weights)) return false;
    if (weights > vertices) return Fail("more weights than vertices");
    for (uint32_t i = 0; i < weights; ++i) {
      uint32_t vertex = 0;
      if (!Int(&vertex)) return false;
      if (vertex >= vertices) return Fail("bad weight vertex");
    }
    // One weight for each index just read, then a 4 x 4 matrix. The cast holds because Int never
    // yields more than nine digits.
    return Floats(int(weights)) && Floats(16) && Semicolon() && Brace();
  }
  bool AnimationSet() {
    if (!Head()) return false;
    for (;;) {
      const std::string_view t = Token();
      bool ok = true;
      if (t.empty()) return Fail("unexpected end of file");
      if (t == "}") return true;
      ok = t == "Animation" ? Animation() : SkipUnknown();
      if (!ok) return false;
    }
  }
  bool Animation() {
    if (!Head()) return false;
    for (;;) {
      const std::string_view t = Token();
      bool ok = true;
      if (t.empty()) return Fail("unexpected end of file");
      if (t == "}") return true;
      if (t == "AnimationKey") ok = AnimationKey();
      else if (t == "{") ok = !Token().empty() && Brace();
      else ok = SkipUnknown();  // AnimationOptions and the unknown
      if (!ok) return false;
    }
  }
  bool AnimationKey() {
    uint32_t type = 0, keys = 0;
    if (!Head() || !Int(&type) || !Int(&keys)) return false;
    // The key count has no limit of its own, but each key must be present in the data, so a false
    // count fails at the end of the file.
    for (uint32_t k = 0; k < keys; ++k) {
      uint32_t count = 0;
      if (!Int() || !Int(&count)) return false;
      bool ok = false;
      // The type fixes how many numbers a key holds, and the count written in the key must agree.
      // For type 0, "0;4;1.0,0.0,0.0,0.0;;," reads as time 0, count 4 and four numbers; Semicolon
      // then takes the second semicolon and Separator the comma.
      switch (type) {
        case 0: ok = (count == 4 || Fail("bad key")) && Floats(4) && Semicolon(); break;
        case 1:
        case 2: ok = (count == 3 || Fail("bad key")) && Vector(3); break;
        case 3:
        case 4: ok = (count == 16 || Fail("bad key")) && Floats(16) && Semicolon(); break;
        default: ok = Fail("bad key type");
      }
      if (!ok || !Separator()) return false;
    }
    return Brace();
  }

  const char* data_;
  size_t end_;
  // Never passes end_: each step moves only over bytes it has seen, and At answers NUL beyond
  // them.
  size_t pos_ = 0;
  MeshFileLimits limits_;
  uint64_t triangles_ = 0;  // over every mesh of the file
  std::string reason_;
};

}  // namespace

// A walker serves one file, as its position, total and reason are never reset. reason must not be
// null; it is written only on refusal.
bool CheckXText(std::span<const uint8_t> bytes, const MeshFileLimits& limits, std::string* reason) {
  Walker walker(bytes, limits);
  if (walker.File()) return true;
  *reason = walker.reason();
  return false;
}

}  // namespace mg
