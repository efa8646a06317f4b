#ifndef VIVARION_CCHECKEDFILES_H
#define VIVARION_CCHECKEDFILES_H

#include <map>
#include <set>
#include <string>
#include <vector>

// The bytes of every file a resource check read, kept by path, so that the
// 3D engine is given what was checked instead of opening the file again
// (CCheckedFileArchive). Each path is read once: a second read of it, under
// any spelling, gives the bytes of the first.
class CCheckedFiles {
 public:
  // Files larger than this are not read.
  static constexpr unsigned long long kMaxFileBytes = 1ull << 30;
  // Read's reason for a name that is no file at all.
  static const char* const kNoSuchFile;

  // The file's bytes, read now or kept from before; null when it is no
  // regular file or cannot be read, with why in str_why. The bytes may be
  // amended (see CloseLastLine) before anything is served from them.
  std::string* Read(const std::string& str_path, std::string& str_why);
  // The kept bytes of a path read before; null otherwise.
  const std::string* Find(const std::string& str_path) const;
  // The keys of every file read, in order.
  std::vector<std::string> Paths() const;
  // The same path whatever the working directory and however it is spelled
  // ("a/./b", "a/x/../b"): absolute, resolved by its text alone, so that a
  // file changed meanwhile cannot make it name another.
  static std::string Key(const std::string& str_path);

  // Adds a line end to a text whose last line has none: the engine's text
  // parsers read past the end of such a line. A text that ends in a line
  // end, or an empty one, is left as it is.
  static void CloseLastLine(std::string& str_text);

  // Whether a path's bytes are an accepted image, already converted to the
  // bytes the engine decodes: checked again, they would be converted again.
  bool IsAcceptedImage(const std::string& str_path) const;
  void MarkAcceptedImage(const std::string& str_path);

 private:
  std::map<std::string, std::string> m_Files;
  std::set<std::string> m_AcceptedImages;
};

#endif
