#ifndef VIVARION_CRESOURCECHECK_H
#define VIVARION_CRESOURCECHECK_H

#include <string>
#include <vector>

// Decides whether a resource file that a script names may go to the 3D
// engine's loaders, which crash on malformed files. A name that is no file
// here (a missing file, or a name the engine has in its caches) is left to
// the engine, which treats it as it always has. Needs no device.
class CResourceCheck {
 public:
  enum EKind { MESH, IMAGE, FONT };

  // Empty when the file may be loaded, otherwise why not. A mesh is checked
  // with the material files it names and their textures.
  static std::string Check(EKind e_kind, const std::string& str_file);

  // Check, and on refusal one line on standard error:
  // "<p_where>: refusing '<file>': <why>; <p_outcome>."
  static bool Accept(EKind e_kind, const std::string& str_file, const char* p_where,
                     const char* p_outcome);

  // True when the mesh file's last line has no line end, which the engine's
  // OBJ parser then reads a few bytes past; str_text is then the file's text
  // with a line end added, for the engine to load from memory instead.
  static bool WithClosingLineEnd(const std::string& str_file, std::string& str_text);

  // The bytes for the engine's image loaders of an image file that Check
  // accepts (see CImageFileCheck::EngineBytes); false when it is no file.
  static bool EngineImage(const std::string& str_file, std::string& str_bytes);

  // The texture files of an XML font as the engine opens them: each name
  // taken from the font's folder. Empty for any other file.
  static std::vector<std::string> FontTexturePaths(const std::string& str_file);

  // Files larger than this are refused unread.
  static constexpr unsigned long long kMaxFileBytes = 1ull << 30;
};

#endif
