/*
 * Decides whether an XML font may go to the engine's loader and lists the texture files it names.
 * Both jobs take the same path: the file is first reduced to one byte per code unit, then scanned
 * into a flat list of elements, and the answers come from that list alone. Check gathers the
 * texture indices before it looks at the characters, so the order of elements in the file does not
 * matter. TextureNames gives no reason for an unreadable text, so Check is the one to ask first.
 */
#include "CFontFileCheck.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// One start tag or self-closing tag. Nesting is not recorded, since the checks need only names and
// attributes.
struct Element {
  std::string str_name;
  std::map<std::string, std::string> attributes;
};

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' ||
         c == '.';
}

// Reads the elements of a plain XML text; answers why not when the text
// holds anything else (a document type, character data sections, a tag
// left open, a value without quotes, a byte that is no text).
std::string ReadElements(const std::string& s, std::vector<Element>& elements) {
  // p only moves forward, past one comment, declaration or tag at a time. On failure the elements
  // read so far stay in the list, so callers go by the answer and not by the list.
  size_t p = 0;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return "it holds a byte that is not text";
  }
  while (p < s.size()) {
    // Text between tags is skipped, not checked.
    if (s[p] != '<') {
      ++p;
      continue;
    }
    if (s.compare(p, 4, "<!--") == 0) {
      const size_t n_end = s.find("-->", p + 4);
      if (n_end == std::string::npos) return "a comment is not closed";
      p = n_end + 3;
      continue;
    }
    if (s.compare(p, 2, "<?") == 0) {
      const size_t n_end = s.find("?>", p + 2);
      if (n_end == std::string::npos) return "a declaration is not closed";
      p = n_end + 2;
      continue;
    }
    // This must come after the comment test, because a comment starts with "<!" as well.
    if (s.compare(p, 2, "<!") == 0) return "document types and character data are not accepted";
    ++p;
    // An end tag is checked for its form only; its name is not matched against an open element.
    if (p < s.size() && s[p] == '/') {  // end tag
      ++p;
      while (p < s.size() && IsNameChar(s[p])) ++p;
      while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
      if (p >= s.size() || s[p] != '>') return "an end tag is not closed";
      ++p;
      continue;
    }
    Element element;
    while (p < s.size() && IsNameChar(s[p])) element.str_name += s[p++];
    if (element.str_name.empty()) return "a tag has no name";
    // Each round reads one attribute, or ends the element at ">" or "/>".
    while (true) {
      while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
      if (p >= s.size()) return "a tag is not closed";
      if (s[p] == '>') {
        ++p;
        break;
      }
      if (s.compare(p, 2, "/>") == 0) {
        p += 2;
        break;
      }
      std::string str_attribute;
      while (p < s.size() && IsNameChar(s[p])) str_attribute += s[p++];
      if (str_attribute.empty()) return "a tag has a malformed attribute";
      while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
      if (p >= s.size() || s[p] != '=') return "attribute '" + str_attribute + "' has no value";
      ++p;
      while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
      if (p >= s.size() || (s[p] != '"' && s[p] != '\'')) return "attribute '" + str_attribute + "' has no quoted value";
      const char c_quote = s[p++];
      // The value runs to the next quote of the kind that opened it, so the other kind may stand
      // inside. Entities are kept as written, not decoded.
      const size_t n_end = s.find(c_quote, p);
      if (n_end == std::string::npos) return "attribute '" + str_attribute + "' is not closed";
      const std::string str_value = s.substr(p, n_end - p);
      if (str_value.find('<') != std::string::npos) return "attribute '" + str_attribute + "' holds a '<'";
      element.attributes[str_attribute] = str_value;
      p = n_end + 1;
    }
    elements.push_back(element);
  }
  return "";
}

// A whole decimal number, optionally negative, of at most nine digits.
bool ParseInt(const std::string& str_text, long& n_value) {
  // Nine digits make at most 999999999, which fits a 32-bit long. A tenth digit stays unread and
  // fails the last test: " -12 " gives -12, while "1234567890", "-" and "12a" are refused. n_value
  // is overwritten even then, so it counts only when the answer is true.
  size_t p = 0;
  while (p < str_text.size() && std::isspace(static_cast<unsigned char>(str_text[p]))) ++p;
  const bool b_negative = p < str_text.size() && str_text[p] == '-';
  if (b_negative) ++p;
  const size_t n_start = p;
  n_value = 0;
  while (p < str_text.size() && std::isdigit(static_cast<unsigned char>(str_text[p])) && p - n_start < 9)
    n_value = n_value * 10 + (str_text[p++] - '0');
  if (p == n_start) return false;
  while (p < str_text.size() && std::isspace(static_cast<unsigned char>(str_text[p]))) ++p;
  if (b_negative) n_value = -n_value;
  return p == str_text.size();
}

// The text as the engine's XML reader sees it, by its byte order mark:
// UTF-32 or UTF-16 in either byte order, or bytes. Code units past 0x7F
// come as 0x80, which means nothing to the structure; b_wide tells that the
// file was UTF-16 or UTF-32, whose file names the engine cuts to 8 bits.
std::string DecodedText(const std::string& s, bool& b_wide) {
  // Reading past the end gives 0, so a last unit cut short is filled up with zeros.
  auto byte = [&s](size_t i) -> uint32_t { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
  size_t n_unit = 0;
  bool b_big = false;
  // The four-byte marks are tested first: the little-endian UTF-32 mark begins with the UTF-16
  // one, and would otherwise be taken for it.
  if (s.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0) {
    n_unit = 4, b_big = true;
  } else if (s.compare(0, 4, std::string("\xFF\xFE\0\0", 4)) == 0) {
    n_unit = 4;
  } else if (s.compare(0, 2, "\xFE\xFF") == 0) {
    n_unit = 2, b_big = true;
  } else if (s.compare(0, 2, "\xFF\xFE") == 0) {
    n_unit = 2;
  }
  b_wide = n_unit != 0;
  // A UTF-8 mark is dropped, but such a text still counts as bytes, not as wide.
  if (!b_wide) return s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? s.substr(3) : s;
  std::string str_text;
  // Starting at n_unit skips the mark, which is one unit long. In UTF-16 the bytes 41 00
  // (little-endian) and 00 41 (big-endian) both give 0x41, "A".
  for (size_t i = n_unit; i < s.size(); i += n_unit) {
    uint32_t n_code = 0;
    for (size_t k = 0; k < n_unit; ++k)
      n_code |= byte(i + k) << (8 * (b_big ? n_unit - 1 - k : k));
    str_text += n_code < 0x80 ? static_cast<char>(n_code) : '\x80';
  }
  return str_text;
}

}  // namespace

bool CFontFileCheck::IsXmlFont(const std::string& str_name) {
  // The test keeps the subtraction below from wrapping around on a shorter name.
  if (str_name.size() < 4) return false;
  std::string str_ext = str_name.substr(str_name.size() - 4);
  for (char& c : str_ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return str_ext == ".xml";
}

std::string CFontFileCheck::Check(const std::string& str_file) {
  bool b_wide = false;
  const std::string str_text = DecodedText(str_file, b_wide);
  std::vector<Element> elements;
  std::string str_why = ReadElements(str_text, elements);
  if (!str_why.empty()) return str_why;
  std::set<long> textures;
  for (const Element& element : elements) {
    if (element.str_name != "Texture") continue;
    // A texture without an index counts as texture 0, and a character without "i" below is looked
    // up there.
    long n_index = 0;
    auto it = element.attributes.find("index");
    if (it != element.attributes.end() &&
        (!ParseInt(it->second, n_index) || n_index < 0 || n_index > kMaxTextureIndex))
      return "texture index '" + it->second + "' is not 0 to " + std::to_string(kMaxTextureIndex);
    auto file = element.attributes.find("filename");
    if (file == element.attributes.end() || file->second.empty())
      return "a texture names no file";
    // In a wide text 0x80 replaces a unit past 0x7F, so the real name is lost. In a text of bytes
    // it is simply a byte of the name.
    if (file->second.find('\x80') != std::string::npos && b_wide)
      return "a texture's file name is not ASCII";
    textures.insert(n_index);
  }
  for (const Element& element : elements) {
    if (element.str_name != "c") continue;
    // The loader reads the character without looking whether it is there.
    if (!element.attributes.count("c")) return "a character element has no 'c' attribute";
    long n_index = 0;
    auto it = element.attributes.find("i");
    if (it != element.attributes.end() && !ParseInt(it->second, n_index))
      return "character texture index '" + it->second + "' is not a number";
    // This also refuses negative numbers, as the set holds only 0 to 255. With textures 0 and 2, a
    // character with i="1" is refused.
    if (!textures.count(n_index))
      return "a character is drawn from texture " + std::to_string(n_index) +
             ", which the font does not have";
  }
  return "";
}

std::vector<std::string> CFontFileCheck::TextureNames(const std::string& str_file) {
  bool b_wide = false;
  const std::string str_text = DecodedText(str_file, b_wide);
  std::vector<Element> elements;
  std::vector<std::string> names;
  // A text that cannot be read gives an empty list, the same as a font without textures.
  if (!ReadElements(str_text, elements).empty()) return names;
  for (const Element& element : elements) {
    if (element.str_name != "Texture") continue;
    auto file = element.attributes.find("filename");
    if (file != element.attributes.end()) names.push_back(file->second);
  }
  return names;
}
