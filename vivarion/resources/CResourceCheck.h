#ifndef VIVARION_CRESOURCECHECK_H
#define VIVARION_CRESOURCECHECK_H

#include <string>
#include <vector>

class CCheckedFiles;

// Decides whether a resource file that a script names may go to the 3D
// engine's loaders, which crash on malformed files. Every file it reads is
// kept in the given CCheckedFiles, which the engine is then to load from
// (CCheckedFileArchive). Needs no device.
class CResourceCheck {
 public:
  enum EKind { MESH, IMAGE, FONT };

  // Empty when the file may be loaded, otherwise why not. A mesh is checked
  // with the material files it names and their textures. A name that is no
  // file is no refusal: the engine may have it in its caches.
  static std::string Check(EKind e_kind, const std::string& str_file, CCheckedFiles& files);
  // Why the engine gave nothing for a file that Check did not refuse.
  static std::string WhyNotLoaded(const std::string& str_file, const CCheckedFiles& files);
  // The one line on standard error for a file that gives nothing:
  // "<p_where>: <p_verb> '<file>': <why>; <p_outcome>."
  static void Report(const char* p_where, const char* p_verb, const std::string& str_file,
                     const std::string& str_why, const char* p_outcome);
};

#endif
