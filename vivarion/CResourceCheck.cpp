/*
 * Returns an empty string for a resource file that may be loaded and a readable reason for one
 * that may not. Check looks at what the path leads to, then follows a chain by kind: a mesh leads
 * to its material files and those to their textures, an XML font to its textures. CheckReferenced
 * ties the links together by running the next check on the existing paths a name could mean.
 * Nothing is kept between calls, so a file is read afresh each time.
 */
#include "CResourceCheck.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CFontFileCheck.h"
#include "CImageFileCheck.h"
#include "CObjFileCheck.h"

namespace {

// MISSING stands for any path that stat cannot resolve, the empty one included; a symbolic link is
// followed, so it counts as what it points to.
enum class FileState { MISSING, REGULAR, OTHER };

FileState StateOf(const std::string& str_path) {
  struct stat info;
  if (str_path.empty() || ::stat(str_path.c_str(), &info) != 0) return FileState::MISSING;
  return S_ISREG(info.st_mode) ? FileState::REGULAR : FileState::OTHER;
}

bool ReadFile(const std::string& str_path, std::string& str_bytes, std::string& str_why) {
  struct stat info;
  if (::stat(str_path.c_str(), &info) == 0 &&
      static_cast<unsigned long long>(info.st_size) > CResourceCheck::kMaxFileBytes) {
    str_why = "it is larger than 1 GiB";
    return false;
  }
  std::ifstream in(str_path, std::ios::binary);
  // The iterators take raw bytes from the stream buffer, without skipping blanks and without
  // setting the stream's own end flag, so an empty file gives empty bytes and success.
  if (in) str_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    str_why = "it cannot be read";
    return false;
  }
  return true;
}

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
  // For 'tex\a.png' beside 'm/x.obj' the second spelling adds 'tex/a.png', 'm/tex/a.png', 'a.png'
  // and 'm/a.png'. A plain name without slashes repeats its first two paths, which costs only a
  // second check.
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

// Every existing file among the candidates must pass the check.
template <typename CheckFile>
std::string CheckReferenced(const std::string& str_name, const std::string& str_beside,
                            const char* p_what, CheckFile check_file) {
  for (const std::string& path : Candidates(str_name, str_beside)) {
    const FileState e_state = StateOf(path);
    // A name with no existing candidate ends in an empty result, so a missing texture or material
    // file is no reason to refuse.
    if (e_state == FileState::MISSING) continue;
    if (e_state == FileState::OTHER) return std::string(p_what) + " '" + path + "' is not a regular file";
    std::string str_why = check_file(path);
    if (!str_why.empty()) return std::string(p_what) + " '" + path + "': " + str_why;
  }
  return "";
}

std::string CheckImageFile(const std::string& str_path) {
  std::string str_bytes, str_why;
  if (!ReadFile(str_path, str_bytes, str_why)) return str_why;
  return CImageFileCheck::Check(str_path, str_bytes);
}

std::string CheckMaterialFile(const std::string& str_path, const std::string& str_mesh) {
  std::string str_bytes, str_why;
  if (!ReadFile(str_path, str_bytes, str_why)) return str_why;
  str_why = CObjFileCheck::CheckMaterials(str_bytes);
  if (!str_why.empty()) return str_why;
  for (const std::string& name : CObjFileCheck::TextureCandidates(str_bytes)) {
    // The loader looks for textures beside the mesh; beside the material
    // file is checked as well.
    for (const std::string& beside : {str_mesh, str_path}) {
      str_why = CheckReferenced(name, beside, "its texture", CheckImageFile);
      if (!str_why.empty()) return str_why;
    }
  }
  return "";
}

std::string CheckMeshFile(const std::string& str_path) {
  const std::string str_name = Basename(str_path);
  // The dot is sought in the bare file name, so a folder called 'a.obj' does not count, and
  // 'A.OBJ' passes after lowering.
  const size_t n_dot = str_name.find_last_of('.');
  if (n_dot == std::string::npos || Lower(str_name.substr(n_dot)) != ".obj")
    return "only Wavefront OBJ meshes (.obj) are accepted";
  std::string str_bytes, str_why;
  if (!ReadFile(str_path, str_bytes, str_why)) return str_why;
  str_why = CObjFileCheck::Check(str_bytes);
  if (!str_why.empty()) return str_why;
  for (const std::string& name : CObjFileCheck::MaterialLibraries(str_bytes)) {
    // The lambda carries the mesh path along, because texture names are tried beside the mesh too.
    // Reasons nest on the way back: "material file 'm/a.mtl': its texture 'm/t.png': " and then
    // the cause.
    str_why = CheckReferenced(name, str_path, "material file", [&](const std::string& path) {
      return CheckMaterialFile(path, str_path);
    });
    if (!str_why.empty()) return str_why;
  }
  return "";
}

std::string CheckFontFile(const std::string& str_path) {
  std::string str_bytes, str_why;
  if (!ReadFile(str_path, str_bytes, str_why)) return str_why;
  if (!CFontFileCheck::IsXmlFont(str_path)) {
    str_why = CImageFileCheck::Check(str_path, str_bytes);
    // A font image goes to the engine's decoder as it is, which misreads these.
    if (str_why.empty() && CImageFileCheck::EngineBytes(str_path, str_bytes) != str_bytes)
      str_why = "a font image that is an RLE BMP, a 16-bit BMP of odd width or a PBM is not supported";
    return str_why;
  }
  str_why = CFontFileCheck::Check(str_bytes);
  if (!str_why.empty()) return str_why;
  for (const std::string& name : CFontFileCheck::TextureNames(str_bytes)) {
    str_why = CheckReferenced(name, str_path, "its texture", CheckImageFile);
    if (!str_why.empty()) return str_why;
  }
  return "";
}

}  // namespace

std::string CResourceCheck::Check(EKind e_kind, const std::string& str_file) {
  const FileState e_state = StateOf(str_file);
  // A missing file passes before the kind is looked at, so the .obj rule applies only to meshes
  // that exist.
  if (e_state == FileState::MISSING) return "";
  if (e_state == FileState::OTHER) return "it is not a regular file";
  switch (e_kind) {
    case MESH: return CheckMeshFile(str_file);
    case IMAGE: return CheckImageFile(str_file);
    case FONT: return CheckFontFile(str_file);
  }
  return "";
}

// str_text may already hold the file when the result is false, so use it only after true. An empty
// file or one ending in white space gives false; one ending in 'f 1 2 3' gains a '\n'.
bool CResourceCheck::WithClosingLineEnd(const std::string& str_file, std::string& str_text) {
  std::string str_why;
  if (StateOf(str_file) != FileState::REGULAR || !ReadFile(str_file, str_text, str_why)) return false;
  if (str_text.empty() || std::isspace(static_cast<unsigned char>(str_text.back()))) return false;
  str_text += '\n';
  return true;
}

// Does not run Check itself: the caller must have had the file accepted first. An empty result of
// EngineBytes also gives false.
bool CResourceCheck::EngineImage(const std::string& str_file, std::string& str_bytes) {
  std::string str_why;
  if (StateOf(str_file) != FileState::REGULAR || !ReadFile(str_file, str_bytes, str_why)) return false;
  str_bytes = CImageFileCheck::EngineBytes(str_file, str_bytes);
  return !str_bytes.empty();
}

// A font 'f/a.xml' naming 't.png' gives 'f/t.png', while '/x/t.png' stays as it is. Unlike
// Candidates, this yields one path per name and does not look whether it exists.
std::vector<std::string> CResourceCheck::FontTexturePaths(const std::string& str_file) {
  std::string str_bytes, str_why;
  std::vector<std::string> paths;
  if (!CFontFileCheck::IsXmlFont(str_file) || StateOf(str_file) != FileState::REGULAR ||
      !ReadFile(str_file, str_bytes, str_why))
    return paths;
  for (const std::string& name : CFontFileCheck::TextureNames(str_bytes))
    paths.push_back(name[0] == '/' ? name : Directory(str_file) + name);
  return paths;
}

// True covers a missing file as well, so it does not promise that there is anything to load.
bool CResourceCheck::Accept(EKind e_kind, const std::string& str_file, const char* p_where,
                            const char* p_outcome) {
  const std::string str_why = Check(e_kind, str_file);
  if (str_why.empty()) return true;
  std::fprintf(stderr, "%s: refusing '%s': %s; %s.\n", p_where, str_file.c_str(), str_why.c_str(),
               p_outcome);
  std::fflush(stderr);
  return false;
}
