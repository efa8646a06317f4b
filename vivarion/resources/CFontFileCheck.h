#ifndef VIVARION_CFONTFILECHECK_H
#define VIVARION_CFONTFILECHECK_H

#include <string>
#include <vector>

// Checks an XML font before the 3D engine's font loader sees it: that loader
// sizes its texture list by whatever index a "Texture" element gives, and
// draws each character from the texture its "c" element names, unchecked.
// The texture files themselves are images (CImageFileCheck). A font named
// otherwise is an image whose pixels lay out the characters. Needs no device.
class CFontFileCheck {
 public:
  // Texture indices run from 0 to this, at most.
  static constexpr int kMaxTextureIndex = 255;

  // True when the engine reads the name as an XML font (by its extension).
  static bool IsXmlFont(const std::string& str_name);
  // Empty when the XML file may be loaded, otherwise why not. Only plain
  // elements, attributes in quotes, comments and declarations are accepted,
  // in bytes or, after a byte order mark, UTF-16 or UTF-32.
  static std::string Check(const std::string& str_file);
  // The file names of its "Texture" elements, in order.
  static std::vector<std::string> TextureNames(const std::string& str_file);
};

#endif
