#include "CObjFileCheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The text's lines as the loader finds them: a line starts at its first
// character that is neither blank nor a line end.
struct Line {
  std::string str_text;
  size_t n_number;  // 1-based, counting every line end
};

std::vector<Line> SplitLines(const std::string& str_text) {
  std::vector<Line> lines;
  size_t n_number = 1;
  size_t p = 0;
  while (p < str_text.size()) {
    while (p < str_text.size() && (IsBlank(str_text[p]) || IsLineEnd(str_text[p]))) {
      // \r\n is one line end
      if (str_text[p] == '\n' || (str_text[p] == '\r' && (p + 1 >= str_text.size() || str_text[p + 1] != '\n')))
        ++n_number;
      ++p;
    }
    const size_t n_start = p;
    while (p < str_text.size() && !IsLineEnd(str_text[p])) ++p;
    if (p > n_start) lines.push_back({str_text.substr(n_start, p - n_start), n_number});
  }
  return lines;
}

std::vector<std::string> Words(const std::string& str_line) {
  std::vector<std::string> words;
  size_t p = 0;
  while (p < str_line.size()) {
    while (p < str_line.size() && IsBlank(str_line[p])) ++p;
    const size_t n_start = p;
    while (p < str_line.size() && !IsBlank(str_line[p])) ++p;
    if (p > n_start) words.push_back(str_line.substr(n_start, p - n_start));
  }
  return words;
}

// Control characters other than tab and line ends would make the loader's
// and this check's reading of the lines differ.
std::string ControlCharacterProblem(const std::string& str_text) {
  size_t n_line = 1;
  for (size_t i = 0; i < str_text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(str_text[i]);
    if (c == '\n') ++n_line;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
      return "line " + std::to_string(n_line) + ": control character " + std::to_string(c) +
             " in a text file";
  }
  return "";
}

std::string AtLine(const Line& line, const std::string& str_why) {
  return "line " + std::to_string(line.n_number) + ": " + str_why;
}

// One index field of a face corner: an optional minus and one to nine
// digits. Answers false for anything else.
bool ParseIndex(const std::string& str_field, int64_t& n_index) {
  size_t p = 0;
  const bool b_negative = !str_field.empty() && str_field[0] == '-';
  if (b_negative) ++p;
  if (p == str_field.size() || str_field.size() - p > 9) return false;
  n_index = 0;
  for (; p < str_field.size(); ++p) {
    if (str_field[p] < '0' || str_field[p] > '9') return false;
    n_index = n_index * 10 + (str_field[p] - '0');
  }
  if (b_negative) n_index = -n_index;
  return true;
}

// A corner refers to the n_count items read so far: 1..n_count from the
// start or -1..-n_count back from the last.
std::string IndexProblem(const std::string& str_corner, const char* p_what, int64_t n_index,
                         size_t n_count) {
  const int64_t n_have = static_cast<int64_t>(n_count);
  if (n_index != 0 && n_index <= n_have && n_index >= -n_have) return "";
  return "face corner '" + str_corner + "' refers to " + p_what + " " + std::to_string(n_index) +
         " of " + std::to_string(n_count) + " read so far";
}

std::string CheckCorner(const std::string& str_corner, size_t n_vertices, size_t n_coords,
                        size_t n_normals) {
  // v, v/vt, v//vn, v/vt/vn (an empty or absent field is no reference)
  std::vector<std::string> fields(1);
  for (char c : str_corner) {
    if (c == '/')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  if (fields.size() > 3) return "face corner '" + str_corner + "' has more than three fields";
  const char* const kWhat[] = {"vertex", "texture coordinate", "normal"};
  const size_t counts[] = {n_vertices, n_coords, n_normals};
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0 && fields[i].empty()) continue;
    int64_t n_index = 0;
    if (!ParseIndex(fields[i], n_index))
      return "face corner '" + str_corner + "' is not of the forms v, v/vt, v//vn, v/vt/vn";
    std::string str_problem = IndexProblem(str_corner, kWhat[i], n_index, counts[i]);
    if (!str_problem.empty()) return str_problem;
  }
  return "";
}

}  // namespace

std::string CObjFileCheck::Check(const std::string& str_text) {
  std::string str_control = ControlCharacterProblem(str_text);
  if (!str_control.empty()) return str_control;
  size_t n_vertices = 0, n_coords = 0, n_normals = 0;
  for (const Line& line : SplitLines(str_text)) {
    const std::string& s = line.str_text;
    switch (s[0]) {
      case 'v':
        if (s.size() > 1 && s[1] == ' ') ++n_vertices;
        if (s.size() > 1 && s[1] == 't') ++n_coords;
        if (s.size() > 1 && s[1] == 'n') ++n_normals;
        break;
      case 'f': {
        std::vector<std::string> words = Words(s);
        if (words.size() < 2) return AtLine(line, "a face without corners");
        for (size_t i = 1; i < words.size(); ++i) {
          std::string str_problem = CheckCorner(words[i], n_vertices, n_coords, n_normals);
          if (!str_problem.empty()) return AtLine(line, str_problem);
        }
        break;
      }
      case 'm':
        if (Words(s).size() < 2) return AtLine(line, "a material library line names no file");
        break;
      default:
        break;
    }
  }
  return "";
}

std::vector<std::string> CObjFileCheck::MaterialLibraries(const std::string& str_text) {
  // The loader reads one name a line, into a buffer of 511 characters.
  const size_t kMaxName = 511;
  std::vector<std::string> names;
  for (const Line& line : SplitLines(str_text)) {
    if (line.str_text[0] != 'm') continue;
    std::vector<std::string> words = Words(line.str_text);
    if (words.size() > 1) names.push_back(words[1].substr(0, kMaxName));
  }
  return names;
}

std::string CObjFileCheck::CheckMaterials(const std::string& str_text) {
  return ControlCharacterProblem(str_text);
}

std::vector<std::string> CObjFileCheck::TextureCandidates(const std::string& str_text) {
  std::vector<std::string> names;
  for (const Line& line : SplitLines(str_text)) {
    const char c = line.str_text[0];
    // map_..., bump and refl lines load textures
    if (c != 'm' && c != 'b' && c != 'r') continue;
    const std::string& s = line.str_text;
    size_t p = 0;
    while (p < s.size() && !IsBlank(s[p])) ++p;
    while (p < s.size()) {
      while (p < s.size() && IsBlank(s[p])) ++p;
      if (p >= s.size()) break;
      size_t n_end = s.size();
      while (n_end > p && IsBlank(s[n_end - 1])) --n_end;
      names.push_back(s.substr(p, n_end - p));  // the rest of the line
      size_t n_word = p;
      while (n_word < s.size() && !IsBlank(s[n_word])) ++n_word;
      if (n_word < n_end) names.push_back(s.substr(p, n_word - p));  // this word alone
      p = n_word;
    }
  }
  return names;
}
