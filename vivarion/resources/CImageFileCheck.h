#ifndef VIVARION_CIMAGEFILECHECK_H
#define VIVARION_CIMAGEFILECHECK_H

#include <string>

// Checks an image file's structure before the 3D engine's image loaders see
// it: those loaders trust every header field and read or write past their
// buffers on malformed input. Accepted: BMP, PNG, JPEG, TGA, PPM/PGM/PBM,
// PSD, PCX, SGI, WAL and LMP as far as the engine's loaders read them
// safely, at most kMaxSide pixels a side and kMaxPixels in all. Needs no
// device.
class CImageFileCheck {
 public:
  static constexpr unsigned int kMaxSide = 16384;
  static constexpr unsigned long long kMaxPixels = 1ull << 26;

  // str_name is the file's name as the script gave it: the engine picks its
  // first loader by the extension, so the check does too. str_bytes is the
  // whole file. Empty when the file may be loaded, otherwise why not.
  static std::string Check(const std::string& str_name, const std::string& str_bytes);

  // The bytes for the engine's loaders in place of an accepted file's: the
  // same, but for the forms its decoders misread, which come in a form it
  // decodes to the pixels the file holds: RLE and 16-bit BMPs of odd width
  // and PBMs as plain BMPs, binary PPMs starting with a blank as text, PSDs
  // RLE-packed with their alpha.
  static std::string EngineBytes(const std::string& str_name, const std::string& str_bytes);
};

#endif
