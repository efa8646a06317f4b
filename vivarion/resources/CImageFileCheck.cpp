#include "CImageFileCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

enum class Format { NONE, BMP, PNG, JPEG, TGA, PPM, PSD, PCX, SGI, WAL, LMP, OTHER };

using Bytes = std::string;

uint32_t U8(const Bytes& b, size_t i) { return static_cast<unsigned char>(b[i]); }
uint32_t Le16(const Bytes& b, size_t i) { return U8(b, i) | U8(b, i + 1) << 8; }
uint32_t Le32(const Bytes& b, size_t i) { return Le16(b, i) | Le16(b, i + 2) << 16; }
uint32_t Be16(const Bytes& b, size_t i) { return U8(b, i) << 8 | U8(b, i + 1); }
uint32_t Be32(const Bytes& b, size_t i) { return Be16(b, i) << 16 | Be16(b, i + 2); }

std::string LowerExtension(const std::string& str_name) {
  const size_t n_slash = str_name.find_last_of('/');
  const size_t n_dot = str_name.find_last_of('.');
  if (n_dot == std::string::npos || (n_slash != std::string::npos && n_dot < n_slash))
    return "";
  std::string str_ext = str_name.substr(n_dot + 1);
  for (char& c : str_ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return str_ext;
}

// The engine's image loaders by extension (case does not matter to it).
Format FormatOfExtension(const std::string& str_ext) {
  if (str_ext == "bmp") return Format::BMP;
  if (str_ext == "png") return Format::PNG;
  if (str_ext == "jpg" || str_ext == "jpeg") return Format::JPEG;
  if (str_ext == "tga") return Format::TGA;
  if (str_ext == "ppm" || str_ext == "pgm" || str_ext == "pbm") return Format::PPM;
  if (str_ext == "psd") return Format::PSD;
  if (str_ext == "pcx") return Format::PCX;
  if (str_ext == "rgb" || str_ext == "rgba" || str_ext == "sgi" || str_ext == "int" ||
      str_ext == "inta" || str_ext == "bw")
    return Format::SGI;
  if (str_ext == "wal") return Format::WAL;
  if (str_ext == "lmp") return Format::LMP;
  // Half-Life textures: the loader trusts every offset and size in them.
  if (str_ext == "wal2") return Format::OTHER;
  return Format::NONE;
}

Format FormatOfContent(const Bytes& b) {
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return Format::BMP;
  if (b.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::PNG;
  if (b.size() >= 3 && U8(b, 0) == 0xFF && U8(b, 1) == 0xD8 && U8(b, 2) == 0xFF)
    return Format::JPEG;
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') return Format::PPM;
  if (b.compare(0, 4, "8BPS") == 0) return Format::PSD;
  if (b.size() >= 1 && U8(b, 0) == 0x0A) return Format::PCX;
  if (b.size() >= 2 && U8(b, 0) == 0x01 && U8(b, 1) == 0xDA) return Format::SGI;
  return Format::NONE;
}

const char* FormatName(Format e_format) {
  switch (e_format) {
    case Format::BMP: return "BMP";
    case Format::PNG: return "PNG";
    case Format::JPEG: return "JPEG";
    case Format::TGA: return "TGA";
    case Format::PPM: return "PPM";
    case Format::PSD: return "PSD";
    case Format::PCX: return "PCX";
    case Format::SGI: return "SGI";
    case Format::WAL: return "WAL";
    case Format::LMP: return "LMP";
    default: return "unknown";
  }
}

std::string SizeProblem(uint64_t n_width, uint64_t n_height) {
  if (n_width == 0 || n_height == 0) return "it has no pixels";
  if (n_width > CImageFileCheck::kMaxSide || n_height > CImageFileCheck::kMaxSide ||
      n_width * n_height > CImageFileCheck::kMaxPixels)
    return std::to_string(n_width) + "x" + std::to_string(n_height) +
           " pixels is larger than accepted";
  return "";
}

std::string Truncated(const char* p_what, uint64_t n_needed, uint64_t n_have) {
  return std::string(p_what) + " needs " + std::to_string(n_needed) + " bytes, the file has " +
         std::to_string(n_have);
}

// ---- BMP -----------------------------------------------------------------------------

// Walks an RLE stream as the standard defines it, refusing every run that
// would leave the image or the data: the engine's decoder checks neither.
// Runs may go on into a row's padding (encoders write whole stored rows),
// so n_width is the row's width in pixels with its padding. Calls
// on_pixel(x, y, index) for each pixel written, y counted from the first
// row stored.
template <typename OnPixel>
std::string WalkBmpRle(const Bytes& b, size_t n_begin, size_t n_end, int64_t n_width,
                       int64_t n_height, bool b_four_bit, OnPixel on_pixel) {
  size_t p = n_begin;
  int64_t x = 0, y = 0;
  auto need = [&](size_t n) { return p + n <= n_end; };
  auto nibble = [b_four_bit](uint32_t n_byte, uint32_t i) {
    return b_four_bit ? ((i & 1) ? n_byte & 0x0F : n_byte >> 4) : n_byte;
  };
  while (true) {
    if (!need(2)) return "its RLE data ends without an end-of-bitmap mark";
    const uint32_t n_count = U8(b, p), n_value = U8(b, p + 1);
    p += 2;
    if (n_count > 0) {
      if (y >= n_height || x + n_count > n_width) return "an RLE run leaves the image";
      for (uint32_t i = 0; i < n_count; ++i) on_pixel(x + i, y, nibble(n_value, i));
      x += n_count;
      continue;
    }
    if (n_value == 0) {  // end of line
      x = 0;
      ++y;
      if (y > n_height) return "its RLE data has more lines than the image";
    } else if (n_value == 1) {  // end of bitmap
      return "";
    } else if (n_value == 2) {  // delta
      if (!need(2)) return "its RLE data ends inside a delta";
      x += U8(b, p);
      y += U8(b, p + 1);
      p += 2;
      if (x > n_width || y >= n_height) return "an RLE delta leaves the image";
    } else {  // absolute run, padded to a 16-bit boundary
      const uint32_t n_bytes = b_four_bit ? (n_value + 1) / 2 : n_value;
      const uint32_t n_padded = n_bytes + (n_bytes & 1);
      if (!need(n_padded)) return "its RLE data ends inside an absolute run";
      if (y >= n_height || x + n_value > n_width) return "an RLE run leaves the image";
      for (uint32_t i = 0; i < n_value; ++i)
        on_pixel(x + i, y, nibble(U8(b, p + (b_four_bit ? i / 2 : i)), i));
      x += n_value;
      p += n_padded;
    }
  }
}

// What the BMP check learns of a file it accepts.
struct BmpLayout {
  uint64_t n_offset = 0, n_width = 0, n_height = 0, n_bits = 0, n_compression = 0, n_data = 0;
};

std::string CheckBmp(const Bytes& b, BmpLayout& layout) {
  const size_t kHeader = 54;  // file header and the 40-byte info header the loader reads
  if (b.size() < kHeader) return Truncated("a BMP header", kHeader, b.size());
  const uint64_t n_offset = Le32(b, 10);
  const uint32_t n_info_size = Le32(b, 14);
  const int32_t n_width = static_cast<int32_t>(Le32(b, 18));
  const int32_t n_height = static_cast<int32_t>(Le32(b, 22));
  const uint32_t n_bits = Le16(b, 28);
  const uint32_t n_compression = Le32(b, 30);
  const uint64_t n_size_image = Le32(b, 34);

  if (n_info_size < 40) return "its info header is of an old kind that is not supported";
  if (n_height < 0) return "top-down BMPs (negative height) are not supported";
  if (n_width < 0) return "its width is negative";
  std::string str_size = SizeProblem(static_cast<uint32_t>(n_width), static_cast<uint32_t>(n_height));
  if (!str_size.empty()) return str_size;
  if (n_bits != 1 && n_bits != 4 && n_bits != 8 && n_bits != 16 && n_bits != 24 && n_bits != 32)
    return std::to_string(n_bits) + " bits per pixel is not supported";
  if (n_compression > 2) return "its compression mode " + std::to_string(n_compression) +
                                " is not supported";
  if ((n_compression == 1 && n_bits != 8) || (n_compression == 2 && n_bits != 4))
    return "its RLE compression does not match its " + std::to_string(n_bits) +
           " bits per pixel";
  if (n_offset < 14 + static_cast<uint64_t>(n_info_size) || n_offset > b.size())
    return "its pixel data offset " + std::to_string(n_offset) + " is outside the file";

  // The loader takes as palette every 4 bytes from behind the 40-byte header
  // up to the pixel data, whatever the colour count says; 1-bit pixels are
  // drawn black and white without it.
  const uint64_t n_palette = (n_offset - kHeader) / 4;
  const bool b_indexed = n_bits == 4 || n_bits == 8;
  if (b_indexed && n_palette == 0) return "it has no palette";

  // The loader reads the data size rounded up to 4 bytes, or to the end of
  // the file when the size is 0.
  const uint64_t n_available = b.size() - n_offset;
  if (n_size_image > n_available)
    return "its pixel data size " + std::to_string(n_size_image) + " runs past the end of the file";
  const uint64_t n_data = n_size_image ? std::min(n_available, (n_size_image + 3) / 4 * 4) : n_available;
  layout = {n_offset, static_cast<uint64_t>(n_width), static_cast<uint64_t>(n_height), n_bits,
            n_compression, n_data};

  std::string str_index_problem;
  auto on_pixel = [&](int64_t, int64_t, uint32_t n_index) {
    if (n_index >= n_palette && str_index_problem.empty())
      str_index_problem = "a pixel uses colour " + std::to_string(n_index) + " of a palette of " +
                          std::to_string(n_palette);
  };
  const uint64_t n_row = (static_cast<uint64_t>(n_width) * n_bits + 7) / 8;
  const uint64_t n_stride = (n_row + 3) / 4 * 4;
  if (n_compression != 0) {
    std::string str_rle = WalkBmpRle(b, n_offset, n_offset + n_data, n_stride * 8 / n_bits, n_height,
                                     n_compression == 2, on_pixel);
    return str_rle.empty() ? str_index_problem : str_rle;
  }
  const uint64_t n_needed = n_stride * static_cast<uint64_t>(n_height - 1) + n_row;
  if (n_needed > n_data)
    return "its rows need " + std::to_string(n_needed) + " bytes of pixel data, it has " +
           std::to_string(n_data);
  if (b_indexed) {
    for (int64_t y = 0; y < n_height && str_index_problem.empty(); ++y)
      for (int64_t x = 0; x < n_width; ++x) {
        const uint64_t n_bit = static_cast<uint64_t>(x) * n_bits;
        const uint32_t n_byte = U8(b, n_offset + static_cast<uint64_t>(y) * n_stride + n_bit / 8);
        on_pixel(x, y, (n_byte >> (8 - n_bits - n_bit % 8)) & ((1u << n_bits) - 1));
      }
  }
  return str_index_problem;
}

std::string CheckBmp(const Bytes& b) {
  BmpLayout layout;
  return CheckBmp(b, layout);
}

// Rows of n_stride bytes, the first row stored first, as the pixel data of
// an uncompressed BMP with the header (and palette) of b.
std::string UncompressedBmp(const Bytes& b, const BmpLayout& layout, const std::string& str_rows) {
  std::string s = b.substr(0, layout.n_offset) + str_rows;
  auto put_le32 = [&s](size_t n_at, uint64_t n_value) {
    for (size_t i = 0; i < 4; ++i) s[n_at + i] = static_cast<char>(n_value >> (8 * i) & 0xFF);
  };
  put_le32(2, s.size());
  put_le32(30, 0);
  put_le32(34, str_rows.size());
  return s;
}

// The engine's RLE decoders read absolute runs wrongly (4-bit) and leave
// skipped pixels unset; decoded here, the pixels go to its plain decoder,
// skipped ones as colour 0.
std::string BmpWithoutRle(const Bytes& b, const BmpLayout& layout) {
  const uint64_t n_row = (layout.n_width * layout.n_bits + 7) / 8;
  const uint64_t n_stride = (n_row + 3) / 4 * 4;
  std::string str_rows(n_stride * layout.n_height, '\0');
  const bool b_four_bit = layout.n_compression == 2;
  WalkBmpRle(b, layout.n_offset, layout.n_offset + layout.n_data, n_stride * 8 / layout.n_bits,
             layout.n_height, b_four_bit, [&](int64_t x, int64_t y, uint32_t n_index) {
               char& c = str_rows[y * n_stride + (b_four_bit ? x / 2 : x)];
               if (!b_four_bit)
                 c = static_cast<char>(n_index);
               else
                 c = static_cast<char>((x & 1) ? (c & 0xF0) | n_index : (c & 0x0F) | n_index << 4);
             });
  return UncompressedBmp(b, layout, str_rows);
}

// The engine steps over a 16-bit row's padding in pixels, not bytes: rows of
// odd width get twice the padding, which it then reads as it expects.
std::string BmpWithWiderPadding(const Bytes& b, const BmpLayout& layout) {
  const uint64_t n_row = 2 * layout.n_width;
  const uint64_t n_stride = (n_row + 3) / 4 * 4;
  const uint64_t n_engine_stride = n_row + 2 * (n_stride - n_row);
  std::string str_rows(n_engine_stride * layout.n_height, '\0');
  for (uint64_t y = 0; y < layout.n_height; ++y)
    str_rows.replace(y * n_engine_stride, n_row, b, layout.n_offset + y * n_stride, n_row);
  return UncompressedBmp(b, layout, str_rows);
}

// A 1-bit BMP with the given pixels (true is black), rows given top first;
// the engine draws a 1-bit BMP's set bits white and the others black.
template <typename IsBlack>
std::string BlackAndWhiteBmp(uint64_t n_width, uint64_t n_height, IsBlack is_black) {
  const uint64_t n_stride = ((n_width + 7) / 8 + 3) / 4 * 4;
  std::string str_rows(n_stride * n_height, '\0');
  for (uint64_t y = 0; y < n_height; ++y)
    for (uint64_t x = 0; x < n_width; ++x)
      if (!is_black(x, n_height - 1 - y))
        str_rows[y * n_stride + x / 8] = static_cast<char>(str_rows[y * n_stride + x / 8] | 0x80 >> (x % 8));
  std::string s = "BM";
  auto put = [&s](uint64_t n_value, int n_bytes) {
    for (int i = 0; i < n_bytes; ++i) s += static_cast<char>(n_value >> (8 * i) & 0xFF);
  };
  const uint64_t n_offset = 54 + 8;
  put(n_offset + str_rows.size(), 4);
  put(0, 4);
  put(n_offset, 4);
  put(40, 4);
  put(n_width, 4);
  put(n_height, 4);
  put(1, 2);
  put(1, 2);
  put(0, 4);
  put(str_rows.size(), 4);
  s.append(16, '\0');  // resolution and colour counts
  put(0, 4);            // black
  put(0xFFFFFF, 4);     // white
  return s + str_rows;
}

// Why one of n_count 8-bit colour indices from n_at on is past the map.
std::string IndexPastMap(const Bytes& b, uint64_t n_at, uint64_t n_count, uint64_t n_map_length) {
  for (uint64_t i = n_at; i < n_at + n_count; ++i)
    if (U8(b, i) >= n_map_length)
      return "a pixel uses colour " + std::to_string(U8(b, i)) + " of a colour map of " +
             std::to_string(n_map_length);
  return "";
}

// ---- TGA -----------------------------------------------------------------------------

std::string CheckTga(const Bytes& b) {
  const size_t kHeader = 18;
  if (b.size() < kHeader) return Truncated("a TGA header", kHeader, b.size());
  const uint32_t n_id_length = U8(b, 0);
  const uint32_t n_map_type = U8(b, 1);
  const uint32_t n_type = U8(b, 2);
  const uint32_t n_map_length = Le16(b, 5);
  const uint32_t n_map_bits = U8(b, 7);
  const uint32_t n_width = Le16(b, 12);
  const uint32_t n_height = Le16(b, 14);
  const uint32_t n_bits = U8(b, 16);

  if (n_type != 1 && n_type != 2 && n_type != 3 && n_type != 10)
    return "TGA image type " + std::to_string(n_type) + " is not supported";
  if (n_map_type > 1) return "its colour map type " + std::to_string(n_map_type) + " is unknown";
  std::string str_size = SizeProblem(n_width, n_height);
  if (!str_size.empty()) return str_size;
  if (n_bits != 8 && n_bits != 16 && n_bits != 24 && n_bits != 32)
    return std::to_string(n_bits) + " bits per pixel is not supported";
  // 8-bit pixels of any type but grey are colour indices into the map.
  const bool b_indexed = n_bits == 8 && n_type != 3;
  if (b_indexed && n_map_type != 1) return "its 8-bit colour indices need a colour map";
  if (b_indexed && n_map_bits != 16 && n_map_bits != 24 && n_map_bits != 32)
    return "colour map entries of " + std::to_string(n_map_bits) + " bits are not supported";
  // The loader reads a colour map whenever there is one, whole bytes an
  // entry, used or not.
  const uint64_t n_map_bytes = n_map_type == 1 ? static_cast<uint64_t>(n_map_length) * (n_map_bits / 8) : 0;
  const uint64_t n_data = kHeader + n_id_length + n_map_bytes;
  if (n_data > b.size()) return Truncated("its header and colour map", n_data, b.size());

  const uint64_t n_pixel_bytes = n_bits / 8;
  const uint64_t n_pixels = static_cast<uint64_t>(n_width) * n_height;
  if (n_type != 10) {
    const uint64_t n_needed = n_data + n_pixels * n_pixel_bytes;
    if (n_needed > b.size()) return Truncated("its pixel data", n_needed, b.size());
    return b_indexed ? IndexPastMap(b, n_data, n_pixels, n_map_length) : "";
  }
  // RLE packets: the engine's decoder writes a whole packet even past the
  // last pixel, so every packet must end inside the image and the data.
  uint64_t p = n_data, n_done = 0;
  while (n_done < n_pixels) {
    if (p >= b.size()) return "its RLE data ends before the last pixel";
    const uint32_t n_head = U8(b, p++);
    const uint64_t n_count = (n_head & 0x7F) + 1;
    if (n_done + n_count > n_pixels) return "an RLE packet runs past the last pixel";
    const uint64_t n_bytes = (n_head & 0x80) ? n_pixel_bytes : n_count * n_pixel_bytes;
    if (p + n_bytes > b.size()) return "its RLE data ends inside a packet";
    const std::string str_index = b_indexed ? IndexPastMap(b, p, n_bytes, n_map_length) : "";
    if (!str_index.empty()) return str_index;
    p += n_bytes;
    n_done += n_count;
  }
  return "";
}

// ---- PNG -----------------------------------------------------------------------------

// The decoding itself is the system's hardened PNG library's; what the
// engine's side trusts is the header's size and the chunk layout.
std::string CheckPng(const Bytes& b) {
  if (b.size() < 8 + 25) return Truncated("a PNG header", 8 + 25, b.size());
  if (Be32(b, 8) != 13 || b.compare(12, 4, "IHDR") != 0)
    return "its first chunk is not a header";
  std::string str_size = SizeProblem(Be32(b, 16), Be32(b, 20));
  if (!str_size.empty()) return str_size;
  const uint32_t n_depth = U8(b, 24), n_color = U8(b, 25);
  const bool b_valid = (n_color == 0 && (n_depth == 1 || n_depth == 2 || n_depth == 4 ||
                                         n_depth == 8 || n_depth == 16)) ||
                       (n_color == 3 && (n_depth == 1 || n_depth == 2 || n_depth == 4 ||
                                         n_depth == 8)) ||
                       ((n_color == 2 || n_color == 4 || n_color == 6) &&
                        (n_depth == 8 || n_depth == 16));
  if (!b_valid)
    return "bit depth " + std::to_string(n_depth) + " with colour type " +
           std::to_string(n_color) + " is not a PNG combination";
  size_t p = 8;
  bool b_data = false;
  while (true) {
    if (p + 12 > b.size()) return "it ends inside a chunk";
    const uint64_t n_length = Be32(b, p);
    if (n_length > 0x7FFFFFFFu || p + 12 + n_length > b.size()) return "a chunk runs past the end of the file";
    const std::string str_type = b.substr(p + 4, 4);
    p += 12 + n_length;
    if (str_type == "IDAT") b_data = true;
    if (str_type == "IEND") return b_data ? "" : "it has no image data";
  }
}

// ---- JPEG ----------------------------------------------------------------------------

// Walks the marker segments from start to end of image: the engine's data
// source skips a segment's declared length unchecked and reads on past the
// end of a truncated file.
std::string CheckJpeg(const Bytes& b) {
  size_t p = 2;
  bool b_frame = false, b_scan = false;
  while (true) {
    if (p >= b.size() || U8(b, p) != 0xFF) return "it has no end-of-image mark";
    while (p < b.size() && U8(b, p) == 0xFF) ++p;  // fill bytes
    if (p >= b.size()) return "it has no end-of-image mark";
    const uint32_t n_marker = U8(b, p++);
    if (n_marker == 0xD9) {
      if (!b_frame || !b_scan) return "it ends before its image data";
      return "";
    }
    if (n_marker == 0xD8 || n_marker == 0x00) return "it has a misplaced marker";
    if ((n_marker >= 0xD0 && n_marker <= 0xD7) || n_marker == 0x01) continue;
    if (p + 2 > b.size()) return "it ends inside a marker";
    const uint64_t n_length = Be16(b, p);
    if (n_length < 2 || p + n_length > b.size()) return "a marker segment runs past the end of the file";
    const bool b_sof = n_marker >= 0xC0 && n_marker <= 0xCF && n_marker != 0xC4 &&
                       n_marker != 0xC8 && n_marker != 0xCC;
    if (b_sof) {
      if (b_frame) return "it has two frame headers";
      if (n_length < 8) return "its frame header is too short";
      if (U8(b, p + 2) != 8) return "sample precision " + std::to_string(U8(b, p + 2)) +
                                    " is not supported";
      std::string str_size = SizeProblem(Be16(b, p + 5), Be16(b, p + 3));
      if (!str_size.empty()) return str_size;
      const uint32_t n_components = U8(b, p + 7);
      if (n_components != 1 && n_components != 3 && n_components != 4)
        return std::to_string(n_components) + " colour components are not supported";
      if (n_length != 8 + 3 * n_components) return "its frame header has the wrong length";
      b_frame = true;
    }
    p += n_length;
    if (n_marker != 0xDA) continue;
    if (!b_frame) return "its image data comes before its frame header";
    b_scan = true;
    // Entropy-coded data: up to the next marker that is neither a stuffed
    // zero nor a restart.
    while (true) {
      if (p + 1 >= b.size()) return "it ends inside its image data";
      if (U8(b, p) == 0xFF) {
        const uint32_t n_next = U8(b, p + 1);
        if (n_next != 0x00 && n_next != 0xFF && !(n_next >= 0xD0 && n_next <= 0xD7)) break;
        if (n_next == 0xFF) {
          ++p;
          continue;
        }
      }
      ++p;
    }
  }
}

// ---- PPM -----------------------------------------------------------------------------

// The pixels of a PBM, one byte a pixel (1 for black), top row first.
struct Bitmap {
  uint64_t n_width = 0, n_height = 0;
  std::string black;
};

// p_raster: where a binary raster starts.
std::string CheckPpm(const Bytes& b, Bitmap* p_bitmap = nullptr, size_t* p_raster = nullptr) {
  const char c_kind = b[1];
  size_t p = 2;
  auto skip_space = [&]() {
    while (p < b.size()) {
      if (b[p] == '#') {
        while (p < b.size() && b[p] != '\n' && b[p] != '\r') ++p;
      } else if (std::isspace(static_cast<unsigned char>(b[p]))) {
        ++p;
      } else {
        break;
      }
    }
  };
  auto read_number = [&](uint64_t& n_value) {
    skip_space();
    const size_t n_start = p;
    n_value = 0;
    while (p < b.size() && std::isdigit(static_cast<unsigned char>(b[p])) && p - n_start < 9)
      n_value = n_value * 10 + static_cast<uint64_t>(b[p++] - '0');
    return p > n_start && (p >= b.size() || !std::isdigit(static_cast<unsigned char>(b[p])));
  };
  uint64_t n_width = 0, n_height = 0, n_max = 1;
  if (!read_number(n_width) || !read_number(n_height)) return "its header has no size";
  std::string str_size = SizeProblem(n_width, n_height);
  if (!str_size.empty()) return str_size;
  const bool b_bitmap = c_kind == '1' || c_kind == '4';
  if (!b_bitmap && (!read_number(n_max) || n_max == 0 || n_max > 255))
    return "its maximum value must be 1 to 255";
  const uint64_t n_channels = (c_kind == '3' || c_kind == '6') ? 3 : 1;
  const uint64_t n_samples = n_width * n_height * n_channels;
  Bitmap bitmap;
  if (b_bitmap) bitmap = {n_width, n_height, std::string(n_samples, '\0')};
  if (c_kind >= '4') {
    ++p;  // the one whitespace byte before the raster
    if (p_raster) *p_raster = p;
    const uint64_t n_row = (n_width + 7) / 8;
    const uint64_t n_bytes = b_bitmap ? n_row * n_height : n_samples;
    if (p > b.size() || p + n_bytes > b.size()) return Truncated("its raster", p + n_bytes, b.size());
    if (b_bitmap)
      for (uint64_t i = 0; i < n_samples; ++i) {
        const uint64_t x = i % n_width, y = i / n_width;
        bitmap.black[i] = static_cast<char>(U8(b, p + y * n_row + x / 8) >> (7 - x % 8) & 1);
      }
  } else {
    for (uint64_t i = 0; i < n_samples; ++i) {
      uint64_t n_value = 0;
      if (b_bitmap) {
        skip_space();
        if (p >= b.size() || (b[p] != '0' && b[p] != '1')) return "it has fewer samples than pixels";
        bitmap.black[i] = static_cast<char>(b[p++] == '1');
      } else if (!read_number(n_value)) {
        return "it has fewer samples than pixels";
      }
    }
  }
  if (p_bitmap) *p_bitmap = std::move(bitmap);
  return "";
}

// ---- PSD -----------------------------------------------------------------------------

// The planes of a PSD, width x height bytes each, top row first.
struct PsdPlanes {
  uint64_t n_width = 0, n_height = 0;
  std::vector<std::string> planes;
};

// Walks the header, the three skipped sections and the image data as the
// engine's loader reads them. Its RLE decoder bounds neither its reads nor
// its writes, so every row must unpack to exactly its width from exactly
// its count.
std::string CheckPsd(const Bytes& b, PsdPlanes* p_planes = nullptr) {
  const size_t kHeader = 26;
  if (b.size() < kHeader) return Truncated("a PSD header", kHeader, b.size());
  if (Be16(b, 4) != 1) return "PSD version " + std::to_string(Be16(b, 4)) + " is not supported";
  const uint32_t n_channels = Be16(b, 12);
  const uint64_t n_height = Be32(b, 14), n_width = Be32(b, 18);
  if (Be16(b, 22) != 8 || Be16(b, 24) != 3) return "only 8-bit RGB PSDs are supported";
  std::string str_size = SizeProblem(n_width, n_height);
  if (!str_size.empty()) return str_size;
  if (n_channels < 3 || n_channels > 56)
    return std::to_string(n_channels) + " channels is not RGB with at most 53 extra channels";
  uint64_t p = kHeader;
  for (int i = 0; i < 3; ++i) {  // colour mode data, resources, layers and masks
    if (p + 4 > b.size()) return "it ends inside its sections";
    p += 4 + static_cast<uint64_t>(Be32(b, p));
    if (p > b.size()) return "a section runs past the end of the file";
  }
  if (p + 2 > b.size()) return "it ends before its image data";
  const uint32_t n_compression = Be16(b, p);
  p += 2;
  if (n_compression > 1) return "PSD compression " + std::to_string(n_compression) + " is not supported";
  const uint64_t n_plane = n_width * n_height;
  PsdPlanes planes{n_width, n_height, {}};
  if (n_compression == 0) {
    // The loader reads the first three planes.
    if (p + 3 * n_plane > b.size()) return Truncated("its colour data", p + 3 * n_plane, b.size());
    for (uint64_t c = 0; c < n_channels && p + (c + 1) * n_plane <= b.size() && p_planes; ++c)
      planes.planes.push_back(b.substr(p + c * n_plane, n_plane));
  } else {
    const uint64_t n_rows = n_height * n_channels;
    if (p + 2 * n_rows > b.size()) return Truncated("its row length table", p + 2 * n_rows, b.size());
    uint64_t q = p + 2 * n_rows;
    std::string str_plane;
    for (uint64_t r = 0; r < n_rows; ++r) {
      const uint64_t n_count = Be16(b, p + 2 * r);
      if (q + n_count > b.size()) return "its RLE rows run past the end of the file";
      uint64_t i = 0, n_out = 0;
      while (i < n_count) {
        const int32_t n_head = static_cast<int8_t>(U8(b, q + i++));
        if (n_head == -128) continue;
        const uint64_t n_run = n_head >= 0 ? static_cast<uint64_t>(n_head) + 1 : static_cast<uint64_t>(1 - n_head);
        const uint64_t n_read = n_head >= 0 ? n_run : 1;
        if (i + n_read > n_count) return "an RLE row ends inside a run";
        if (n_out + n_run > n_width) return "an RLE row unpacks to more than its width";
        if (p_planes) str_plane += n_head >= 0 ? b.substr(q + i, n_run) : std::string(n_run, b[q + i]);
        i += n_read;
        n_out += n_run;
      }
      if (n_out != n_width) return "an RLE row unpacks to fewer pixels than its width";
      q += n_count;
      if ((r + 1) % n_height == 0 && p_planes) {
        planes.planes.push_back(str_plane);
        str_plane.clear();
      }
    }
  }
  if (p_planes) *p_planes = std::move(planes);
  return "";
}

// The engine's loader leaves alpha unset for three channels and for
// uncompressed data: the planes go to it again, RLE-packed, with the alpha it
// takes from RLE data (the fourth channel of four, else the fifth) or opaque.
std::string PsdWithAlpha(const Bytes& b, const PsdPlanes& planes) {
  const size_t n_alpha = planes.planes.size() == 4 ? 3 : 4;
  const std::string str_opaque(planes.n_width * planes.n_height, '\xFF');
  const std::string* channels[4] = {&planes.planes[0], &planes.planes[1], &planes.planes[2],
                                    n_alpha < planes.planes.size() ? &planes.planes[n_alpha] : &str_opaque};
  std::string str_counts, str_rows;
  for (const std::string* p_plane : channels)
    for (uint64_t y = 0; y < planes.n_height; ++y) {
      std::string str_row;
      for (uint64_t x = 0; x < planes.n_width; x += 128) {
        const uint64_t n_run = std::min<uint64_t>(128, planes.n_width - x);
        str_row += static_cast<char>(n_run - 1);  // literal run
        str_row += p_plane->substr(y * planes.n_width + x, n_run);
      }
      str_counts += static_cast<char>(str_row.size() >> 8);
      str_counts += static_cast<char>(str_row.size() & 0xFF);
      str_rows += str_row;
    }
  std::string s = b.substr(0, 26);
  s[12] = 0;
  s[13] = 4;
  return s + std::string(12, '\0') + std::string("\0\1", 2) + str_counts + str_rows;
}

// ---- PCX -----------------------------------------------------------------------------

// The engine sizes a PCX's pixel buffer wrongly below 8 bits a pixel and
// writes whole RLE runs past its end: 8-bit data of one plane (with the
// palette at the end of the file) or three, every run inside the image.
std::string CheckPcx(const Bytes& b) {
  const size_t kHeader = 128;
  if (b.size() < kHeader) return Truncated("a PCX header", kHeader, b.size());
  if (U8(b, 2) != 1) return "uncompressed PCX is not supported";
  const uint32_t n_bits = U8(b, 3), n_planes = U8(b, 65);
  const uint64_t n_line = Le16(b, 66);
  const uint32_t n_x_min = Le16(b, 4), n_y_min = Le16(b, 6), n_x_max = Le16(b, 8), n_y_max = Le16(b, 10);
  if (n_x_max < n_x_min || n_y_max < n_y_min) return "it has no pixels";
  const uint64_t n_width = n_x_max - n_x_min + 1, n_height = n_y_max - n_y_min + 1;
  std::string str_size = SizeProblem(n_width, n_height);
  if (!str_size.empty()) return str_size;
  if (n_bits != 8 || (n_planes != 1 && n_planes != 3))
    return std::to_string(n_bits) + "-bit PCX of " + std::to_string(n_planes) +
           " planes is not supported (8 bits, 1 or 3 planes are)";
  if (n_line < n_width) return "its lines are shorter than its width";
  if (n_planes == 1 && b.size() < kHeader + 769) return Truncated("a PCX with its palette", kHeader + 769, b.size());
  const uint64_t n_pixels = n_line * n_planes * n_height;
  uint64_t p = kHeader;
  for (uint64_t n_done = 0; n_done < n_pixels;) {
    if (p >= b.size()) return "its RLE data ends before the last pixel";
    uint64_t n_count = 1;
    if ((U8(b, p) & 0xC0) == 0xC0) {
      n_count = U8(b, p++) & 0x3F;
      if (p >= b.size()) return "its RLE data ends inside a run";
    }
    ++p;
    if (n_done + n_count > n_pixels) return "an RLE run runs past the last pixel";
    n_done += n_count;
  }
  return "";
}

// ---- SGI -----------------------------------------------------------------------------

// One byte a channel, grey, RGB or RGBA, no colour map; RLE rows must lie in
// the file, fit the loader's row buffer and unpack to exactly the width.
std::string CheckSgi(const Bytes& b) {
  const size_t kHeader = 108, kData = 512;  // the header the loader reads; where data starts
  if (b.size() < kHeader) return Truncated("an SGI header", kHeader, b.size());
  const uint32_t n_storage = U8(b, 2), n_bytes = U8(b, 3);
  const uint64_t n_width = Be16(b, 6), n_height = Be16(b, 8), n_depth = Be16(b, 10);
  if (n_bytes != 1) return std::to_string(n_bytes) + " bytes a channel is not supported";
  if (Be32(b, 104) != 0) return "SGI colour maps are not supported";
  if (n_depth != 1 && n_depth != 3 && n_depth != 4)
    return std::to_string(n_depth) + " channels is not supported (1, 3 or 4 are)";
  std::string str_size = SizeProblem(n_width, n_height);
  if (!str_size.empty()) return str_size;
  if (n_storage > 1) return "SGI storage " + std::to_string(n_storage) + " is not supported";
  const uint64_t n_rows = n_height * n_depth;
  if (n_storage == 0) {
    const uint64_t n_needed = kData + n_rows * n_width;
    return n_needed > b.size() ? Truncated("its row data", n_needed, b.size()) : "";
  }
  if (kData + 8 * n_rows > b.size()) return Truncated("its row offset table", kData + 8 * n_rows, b.size());
  for (uint64_t r = 0; r < n_rows; ++r) {
    const uint64_t n_start = Be32(b, kData + 4 * r), n_length = Be32(b, kData + 4 * (n_rows + r));
    if (n_start + n_length > b.size()) return "an RLE row runs past the end of the file";
    if (n_length > 256 * n_width) return "an RLE row is longer than the loader reads";
    // As the loader unpacks: runs are cut at the width, and a count of 0
    // (which a full row also reads as) ends the row.
    uint64_t i = 0, n_out = 0;
    while (true) {
      if (i >= n_length) return "an RLE row ends without its end mark";
      const uint32_t n_head = U8(b, n_start + i++);
      const uint64_t n_count = std::min<uint64_t>(n_head & 0x7F, n_width - n_out);
      if (n_count == 0) {
        if (n_out < n_width) return "an RLE row unpacks to fewer pixels than its width";
        break;
      }
      const uint64_t n_read = (n_head & 0x80) ? n_count : 1;
      if (i + n_read > n_length) return "an RLE row ends inside a run";
      i += n_read;
      n_out += n_count;
    }
  }
  return "";
}

// ---- WAL and LMP ---------------------------------------------------------------------

// Quake 2 textures: the loader reads width x height palette indices at the
// first mip level's offset.
std::string CheckWal(const Bytes& b) {
  const size_t kHeader = 100;
  if (b.size() < kHeader) return Truncated("a WAL header", kHeader, b.size());
  const uint64_t n_width = Le32(b, 32), n_height = Le32(b, 36), n_offset = Le32(b, 40);
  std::string str_size = SizeProblem(n_width, n_height);
  if (!str_size.empty()) return str_size;
  const uint64_t n_needed = n_offset + n_width * n_height;
  return n_needed > b.size() ? Truncated("its first mip level", n_needed, b.size()) : "";
}

// Quake lumps: a size and as many palette indices, nothing else; the loader
// takes a file of any other length for another format.
bool IsLmp(const Bytes& b) {
  return b.size() >= 8 && static_cast<uint32_t>(Le32(b, 0) * Le32(b, 4) + 8) == b.size();
}

std::string CheckLmp(const Bytes& b) { return SizeProblem(Le32(b, 0), Le32(b, 4)); }

// The engine skips all blanks and comments before a binary raster, not the
// one blank byte: a raster starting with such a byte would be misread. The
// samples go to it as text instead, which it reads to the same image.
std::string PpmAsText(const Bytes& b, size_t n_raster) {
  std::string s = b.substr(0, n_raster);
  s[1] = static_cast<char>(s[1] - 3);  // P5 -> P2, P6 -> P3
  for (size_t i = n_raster; i < b.size(); ++i) s += std::to_string(U8(b, i)) + ((i - n_raster) % 16 == 15 ? "\n" : " ");
  return s;
}

bool IsPpmBlankOrComment(char c) {
  return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '#';
}

std::string CheckAs(Format e_format, const Bytes& b) {
  switch (e_format) {
    case Format::BMP: return CheckBmp(b);
    case Format::PNG: return CheckPng(b);
    case Format::JPEG: return CheckJpeg(b);
    case Format::TGA: return CheckTga(b);
    case Format::PPM: return CheckPpm(b);
    case Format::PSD: return CheckPsd(b);
    case Format::PCX: return CheckPcx(b);
    case Format::SGI: return CheckSgi(b);
    case Format::WAL: return CheckWal(b);
    case Format::LMP: return CheckLmp(b);
    default: return "it is not an accepted image";
  }
}

bool HasTgaFooter(const Bytes& b) {
  return b.size() >= 26 && b.compare(b.size() - 18, 18, std::string("TRUEVISION-XFILE.\0", 18)) == 0;
}

// The format whose loader the engine reads the file with, or NONE and why
// no checked loader would.
Format LoaderOf(const std::string& str_name, const Bytes& b, std::string& str_why) {
  const std::string str_ext = LowerExtension(str_name);
  const Format e_named = FormatOfExtension(str_ext);
  if (e_named == Format::OTHER) {
    str_why = "." + str_ext + " images are not accepted";
    return Format::NONE;
  }
  // TGA and WAL have no signature: the engine reads any file named so as
  // such first. A lump is one when its length says so.
  if (e_named == Format::TGA || e_named == Format::WAL) return e_named;
  if (e_named == Format::LMP && IsLmp(b)) return Format::LMP;
  // The PCX loader goes on with a file whose first byte is not its own when
  // the encoding byte reads as RLE.
  if (e_named == Format::PCX && b.size() >= 3 && U8(b, 2) == 1) return Format::PCX;
  const Format e_content = FormatOfContent(b);
  if (e_content == e_named && e_named != Format::NONE) return e_named;
  // Named otherwise, the engine's loaders for the name give up at their
  // signatures and it asks every loader in turn whether the content is its
  // own: BMP, JPEG, PNG, then TGA (by a footer), PCX, PSD (never for a real
  // one), SGI and PPM.
  if (e_content == Format::BMP || e_content == Format::JPEG || e_content == Format::PNG)
    return e_content;
  if (HasTgaFooter(b)) return Format::TGA;
  if (e_content == Format::PCX || e_content == Format::SGI || e_content == Format::PPM)
    return e_content;
  if (e_named != Format::NONE)
    str_why = std::string("it is not a ") + FormatName(e_named) + " image" +
              (e_content != Format::NONE
                   ? std::string(" (it holds ") + FormatName(e_content) + ", which must be named so)"
                   : "");
  else
    str_why = "it is not an image of a format the engine reads";
  return Format::NONE;
}

}  // namespace

std::string CImageFileCheck::Check(const std::string& str_name, const std::string& str_bytes) {
  std::string str_why;
  const Format e_format = LoaderOf(str_name, str_bytes, str_why);
  return e_format == Format::NONE ? str_why : CheckAs(e_format, str_bytes);
}

std::string CImageFileCheck::EngineBytes(const std::string& str_name, const std::string& str_bytes) {
  std::string str_why;
  const Format e_format = LoaderOf(str_name, str_bytes, str_why);
  if (e_format == Format::BMP) {
    BmpLayout layout;
    if (!CheckBmp(str_bytes, layout).empty()) return str_bytes;
    if (layout.n_compression != 0) return BmpWithoutRle(str_bytes, layout);
    if (layout.n_bits == 16 && layout.n_width % 2 == 1) return BmpWithWiderPadding(str_bytes, layout);
  } else if (e_format == Format::PSD) {
    PsdPlanes planes;
    if (!CheckPsd(str_bytes, &planes).empty()) return str_bytes;
    return PsdWithAlpha(str_bytes, planes);
  } else if (e_format == Format::PPM && (str_bytes[1] == '5' || str_bytes[1] == '6')) {
    size_t n_raster = 0;
    if (CheckPpm(str_bytes, nullptr, &n_raster).empty() && n_raster < str_bytes.size() &&
        IsPpmBlankOrComment(str_bytes[n_raster]))
      return PpmAsText(str_bytes, n_raster);
  } else if (e_format == Format::PPM && (str_bytes[1] == '1' || str_bytes[1] == '4')) {
    Bitmap bitmap;
    if (!CheckPpm(str_bytes, &bitmap).empty()) return str_bytes;
    return BlackAndWhiteBmp(bitmap.n_width, bitmap.n_height, [&bitmap](uint64_t x, uint64_t y) {
      return bitmap.black[y * bitmap.n_width + x] != 0;
    });
  }
  return str_bytes;
}
