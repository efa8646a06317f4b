#ifndef VIVARION_COBJFILECHECK_H
#define VIVARION_COBJFILECHECK_H

#include <string>
#include <vector>

// Checks a Wavefront OBJ text, and the material files it names, before the
// 3D engine's OBJ loader sees them: that loader reads the vertex, texture
// coordinate and normal lists at whatever a face corner says. Lines are read
// as the loader reads them: leading white space skipped, "v " a vertex, "vt"
// and "vn" texture coordinates and normals, any line starting with "f" a
// face. Needs no device.
class CObjFileCheck {
 public:
  // Empty when the mesh text may be loaded, otherwise why not (with the line).
  static std::string Check(const std::string& str_text);
  // The material file name of each "mtllib" line, in order: its first
  // word, as the loader reads it.
  static std::vector<std::string> MaterialLibraries(const std::string& str_text);

  // Empty when a material file's text may be loaded, otherwise why not.
  static std::string CheckMaterials(const std::string& str_text);
  // Every name a material file's texture lines could load an image from:
  // the loader takes a texture name after options it skips, so each word
  // and each rest of such a line is a candidate.
  static std::vector<std::string> TextureCandidates(const std::string& str_text);
};

#endif
