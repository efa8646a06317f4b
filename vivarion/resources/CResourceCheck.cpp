#include "CResourceCheck.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "CCheckedFiles.h"
#include "CFontFileCheck.h"
#include "CImageFileCheck.h"
#include "CIsolatedMeshLoader.h"
#include "CObjFileCheck.h"

namespace {

std::string Directory(const std::string& str_path) {
  const size_t n_slash = str_path.find_last_of('/');
  return n_slash == std::string::npos ? "" : str_path.substr(0, n_slash + 1);
}

std::string Basename(const std::string& str_path) {
  const size_t n_slash = str_path.find_last_of('/');
  return n_slash == std::string::npos ? str_path : str_path.substr(n_slash + 1);
}

std::string Lower(std::string str_text) {
  for (char& c : str_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return str_text;
}

// The paths the engine may open for a file that another file names: as
// given (from the working directory), beside the naming file, and the bare
// file name in both places; backslashes read as slashes as well.
std::vector<std::string> Candidates(const std::string& str_name, const std::string& str_beside) {
  std::vector<std::string> names = {str_name};
  std::string str_slashed = str_name;
  for (char& c : str_slashed)
    if (c == '\\') c = '/';
  if (str_slashed != str_name) names.push_back(str_slashed);
  std::vector<std::string> paths;
  const std::string str_dir = Directory(str_beside);
  for (const std::string& name : names) {
    paths.push_back(name);
    paths.push_back(str_dir + name);
    paths.push_back(Basename(name));
    paths.push_back(str_dir + Basename(name));
  }
  return paths;
}

// Every candidate that is a readable file must pass the check; the others
// the engine will find empty (CCheckedFileArchive).
template <typename CheckFile>
std::string CheckReferenced(const std::string& str_name, const std::string& str_beside,
                            const char* p_what, CCheckedFiles& files, CheckFile check_file) {
  for (const std::string& path : Candidates(str_name, str_beside)) {
    std::string str_why;
    std::string* p_bytes = files.Read(path, str_why);
    if (!p_bytes) continue;
    str_why = check_file(path, *p_bytes);
    if (!str_why.empty()) return std::string(p_what) + " '" + path + "': " + str_why;
  }
  return "";
}

// An accepted image is kept as the bytes the engine is to decode: the forms
// its decoders misread come as the plain BMP of their pixels. That is done
// once for a file, however many names lead to it.
std::string CheckImage(const std::string& str_path, std::string& str_bytes, CCheckedFiles& files) {
  if (files.IsAcceptedImage(str_path)) return "";
  std::string str_why = CImageFileCheck::Check(str_path, str_bytes);
  if (!str_why.empty()) return str_why;
  str_bytes = CImageFileCheck::EngineBytes(str_path, str_bytes);
  files.MarkAcceptedImage(str_path);
  return "";
}

std::string CheckMaterialFile(const std::string& str_path, std::string& str_bytes,
                              const std::string& str_mesh, CCheckedFiles& files) {
  CCheckedFiles::CloseLastLine(str_bytes);
  std::string str_why = CObjFileCheck::CheckMaterials(str_bytes);
  if (!str_why.empty()) return str_why;
  for (const std::string& name : CObjFileCheck::TextureCandidates(str_bytes)) {
    // The loader looks for textures beside the mesh; beside the material
    // file is checked as well.
    for (const std::string& beside : {str_mesh, str_path}) {
      str_why = CheckReferenced(name, beside, "its texture", files,
                                [&files](const std::string& path, std::string& bytes) {
                                  return CheckImage(path, bytes, files);
                                });
      if (!str_why.empty()) return str_why;
    }
  }
  return "";
}

std::string CheckMeshFile(const std::string& str_path, std::string& str_bytes, CCheckedFiles& files) {
  const std::string str_name = Basename(str_path);
  const size_t n_dot = str_name.find_last_of('.');
  // The other formats are parsed apart, where a loader's failure harms
  // nothing (CIsolatedMeshLoader).
  if (CIsolatedMeshLoader::IsIsolatedFormat(str_path)) return "";
  if (n_dot == std::string::npos || Lower(str_name.substr(n_dot)) != ".obj")
    return "only meshes of the formats .obj, .3ds, .b3d, .dae, .irrmesh, .lwo, .md2, .ms3d, .ply, .stl and .x "
           "are accepted";
  CCheckedFiles::CloseLastLine(str_bytes);
  std::string str_why = CObjFileCheck::Check(str_bytes);
  if (!str_why.empty()) return str_why;
  for (const std::string& name : CObjFileCheck::MaterialLibraries(str_bytes)) {
    str_why = CheckReferenced(name, str_path, "material file", files,
                              [&](const std::string& path, std::string& bytes) {
                                return CheckMaterialFile(path, bytes, str_path, files);
                              });
    if (!str_why.empty()) return str_why;
  }
  return "";
}

std::string CheckFontFile(const std::string& str_path, std::string& str_bytes, CCheckedFiles& files) {
  if (!CFontFileCheck::IsXmlFont(str_path)) return CheckImage(str_path, str_bytes, files);
  std::string str_why = CFontFileCheck::Check(str_bytes);
  if (!str_why.empty()) return str_why;
  for (const std::string& name : CFontFileCheck::TextureNames(str_bytes)) {
    str_why = CheckReferenced(name, str_path, "its texture", files,
                              [&files](const std::string& path, std::string& bytes) {
                                return CheckImage(path, bytes, files);
                              });
    if (!str_why.empty()) return str_why;
  }
  return "";
}

}  // namespace

std::string CResourceCheck::Check(EKind e_kind, const std::string& str_file, CCheckedFiles& files) {
  std::string str_why;
  std::string* p_bytes = files.Read(str_file, str_why);
  // A missing file is no file to check: the engine may know the name from
  // its caches, and otherwise finds nothing.
  if (!p_bytes) return str_why == CCheckedFiles::kNoSuchFile ? "" : str_why;
  switch (e_kind) {
    case MESH: return CheckMeshFile(str_file, *p_bytes, files);
    case IMAGE: return CheckImage(str_file, *p_bytes, files);
    case FONT: return CheckFontFile(str_file, *p_bytes, files);
  }
  return "";
}

std::string CResourceCheck::WhyNotLoaded(const std::string& str_file, const CCheckedFiles& files) {
  if (str_file.empty()) return "no file name is given";
  if (!files.Find(str_file)) return CCheckedFiles::kNoSuchFile;
  return "the 3D engine cannot load it";
}

void CResourceCheck::Report(const char* p_where, const char* p_verb, const std::string& str_file,
                            const std::string& str_why, const char* p_outcome) {
  std::fprintf(stderr, "%s: %s '%s': %s; %s.\n", p_where, p_verb, str_file.c_str(), str_why.c_str(),
               p_outcome);
  std::fflush(stderr);
}
