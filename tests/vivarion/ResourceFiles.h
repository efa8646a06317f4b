#ifndef VIVARION_TESTS_RESOURCEFILES_H
#define VIVARION_TESTS_RESOURCEFILES_H

// Small valid resource files built in the test: meshes, material files and
// images of every accepted format, and a helper that writes them out.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <irrlicht.h>

namespace restest {

// Files go to a folder of this process's own (tests run side by side) and,
// but for kept crash cases, are removed at exit.
class TempFolder {
 public:
  // The folder is made on the first call and cleaned up when the process exits normally. A forked
  // child that leaves through _exit runs no static destructors, so it does not delete the files
  // its parent still uses.
  static TempFolder& Get() {
    static TempFolder folder;
    return folder;
  }
  const std::string& Path() const { return m_strPath; }
  // The same path may be noted many times when a file is rewritten; the later removals then find
  // nothing and fail harmlessly.
  void Note(const std::string& str_path) { m_Files.push_back(str_path); }
  ~TempFolder() {
    for (const std::string& path : m_Files)
      if (path.find("/crash") == std::string::npos) std::remove(path.c_str());
    ::rmdir(m_strPath.c_str());  // stays when a crash case is kept
  }

 private:
  // The process id is read once, here, so a child forked later goes on using its parent's folder.
  // The path ends in a slash because names are appended to it directly: process 1234 gets a folder
  // ending in vivarion_res_1234/.
  TempFolder() : m_strPath(::testing::TempDir() + "vivarion_res_" + std::to_string(::getpid()) + "/") {
    ::mkdir(m_strPath.c_str(), 0700);
  }
  std::string m_strPath;
  std::vector<std::string> m_Files;
};

// Only builds the path. Whoever creates a file there without WriteFile must remove it too, or the
// folder is not empty at exit and rmdir leaves it behind.
inline std::string TempPath(const std::string& str_name) { return TempFolder::Get().Path() + str_name; }

// An existing file of that name is replaced, which lets a caller change a file and later put the
// valid one back. The stream closes on return, so the bytes are flushed before the caller loads
// the path.
inline std::string WriteFile(const std::string& str_name, const std::string& str_bytes) {
  const std::string str_path = TempPath(str_name);
  std::ofstream out(str_path, std::ios::binary | std::ios::trunc);
  out.write(str_bytes.data(), static_cast<std::streamsize>(str_bytes.size()));
  TempFolder::Get().Note(str_path);
  return str_path;
}

// Only the low 16 bits are written, low byte first: 0x1234 becomes 34 12.
inline void PutLe16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}
inline void PutLe32(std::string& s, uint32_t v) {
  PutLe16(s, v & 0xFFFF);
  PutLe16(s, v >> 16);
}
// The high byte comes first, as PNG wants for its lengths and checksums: 0x11223344 becomes 11 22
// 33 44.
inline void PutBe32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift & 0xFF);
}

// ---- meshes ----

// A cube of 8 corners and 6 quads; with texture coordinates and normals
// the corners come out as 24 distinct vertices.
inline std::string CubeObj(bool b_coords = false, bool b_normals = false) {
  std::string s =
      "# cube\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
      "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
  // One coordinate for each corner of a quad, shared by the six faces.
  if (b_coords) s += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  // One normal for each face, in the order of the rows in the table below; reordering one without
  // the other gives faces the wrong normal.
  if (b_normals) s += "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n";
  // Corner numbers count from 1, as OBJ indices do.
  const int faces[6][4] = {{1, 2, 3, 4}, {5, 8, 7, 6}, {1, 5, 6, 2},
                           {4, 3, 7, 8}, {1, 4, 8, 5}, {2, 6, 7, 3}};
  for (int f = 0; f < 6; ++f) {
    s += "f";
    for (int c = 0; c < 4; ++c) {
      s += " " + std::to_string(faces[f][c]);
      // The third corner of the second face is vertex 7, so it is written 7/3/2 with both extras,
      // 7/3 with coordinates only, 7//2 with normals only and plain 7 with neither.
      if (b_coords && b_normals)
        s += "/" + std::to_string(c + 1) + "/" + std::to_string(f + 1);
      else if (b_coords)
        s += "/" + std::to_string(c + 1);
      else if (b_normals)
        s += "//" + std::to_string(f + 1);
    }
    s += "\n";
  }
  return s;
}

// A triangle fan and a quad through negative (relative) indices of all
// three kinds, each in range when it is read.
inline std::string NegativeObj() {
  // An index of -1 means the latest entry read so far, so the order of the lines matters. With
  // four vertices read, -4 is the first; after the fifth one, the last face's -1, -2 and -3 are
  // vertices 5, 4 and 3.
  return "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
         "f -4/-3/-1 -3/-2/-1 -2/-1/-1\nf -4 -3 -2 -1\nv 0 0 1\nf -1//-1 -2//-1 -3//-1\n";
}

// A textured quad that takes its material from the named file.
inline std::string MaterialObj(const std::string& str_library) {
  // The name after usemtl must stay the same as the one SkinMtl defines with newmtl.
  return "mtllib " + str_library +
         "\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
         "usemtl skin\nf 1/1 2/2 3/3 4/4\n";
}

inline std::string SkinMtl(const std::string& str_texture) {
  return "newmtl skin\nKa 1 1 1\nKd 0.8 0.6 0.4\nKs 0 0 0\nNs 10\nd 1\nillum 2\nmap_Kd " +
         str_texture + "\n";
}

// A font of two characters drawn from one texture.
inline std::string XmlFont(const std::string& str_texture) {
  // The two rectangles lie side by side and reach x = 8 and y = 4, so the texture should be at
  // least 8 by 4 pixels. Only the second character carries the i attribute, so both forms are
  // read.
  return "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n<Texture index=\"0\" filename=\"" +
         str_texture +
         "\" hasAlpha=\"false\" />\n<c c=\"A\" r=\"0,0,4,4\" />\n<c c=\"B\" r=\"4,0,8,4\" i=\"0\" />\n"
         "</font>\n";
}

// The text in UTF-16 (n_unit 2) or UTF-32 (4) of either byte order, with
// its byte order mark.
inline std::string Wide(const std::string& str_text, size_t n_unit, bool b_big) {
  std::string s;
  auto put = [&](uint32_t n_code) {
    for (size_t k = 0; k < n_unit; ++k)
      s += static_cast<char>(n_code >> (8 * (b_big ? n_unit - 1 - k : k)));
  };
  put(0xFEFF);
  for (unsigned char c : str_text) put(c);
  return s;
}

// ---- images: 4x4 pixels unless said otherwise ----

inline uint32_t Crc32(const std::string& s) {
  uint32_t crc = 0xFFFFFFFFu;
  // The bytes are taken as unsigned; a negative char would spread its sign into the upper bits of
  // the sum.
  for (unsigned char c : s) {
    crc ^= c;
    // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is applied
    // only when that bit is set.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// bits 1, 4, 8 (with palette), 16, 24 or 32; rle8 compresses an 8-bit one.
inline std::string Bmp(int n_bits, bool b_rle8 = false, int n_width = 4, int n_height = 4) {
  std::string palette;
  // Each entry takes four bytes: blue, green, red and a zero. At 8 bits that is 256 entries, or
  // 1024 bytes.
  if (n_bits <= 8)
    for (int i = 0; i < (1 << n_bits); ++i) {
      palette += static_cast<char>(i * 7);
      palette += static_cast<char>(255 - i);
      palette += static_cast<char>(i * 3);
      palette += '\0';
    }
  std::string data;
  if (b_rle8) {
    for (int y = 0; y < n_height; ++y) {
      // A run is a count byte and a colour index, so the width must be 1 to 255 here; a count of 0
      // would start an escape code. Row 0 of a 4-pixel image is 04 01, then 00 00 for the end of
      // the line.
      data += static_cast<char>(n_width);
      data += static_cast<char>(y + 1);
      data += std::string("\0\0", 2);
    }
    // This pair ends the bitmap. The explicit length is needed because the text begins with a zero
    // byte.
    data += std::string("\0\1", 2);
  } else {
    // Rounds up to whole bytes: four 1-bit pixels take 1 byte, four 24-bit pixels take 12.
    const int n_row = (n_width * n_bits + 7) / 8;
    for (int y = 0; y < n_height; ++y) {
      std::string row;
      for (int i = 0; i < n_row; ++i) row += static_cast<char>(n_bits <= 8 ? (i + y) % 2 : 40 * i + y);
      // BMP rows are padded to a multiple of four bytes, so a row of 1 byte grows to 4 and one of
      // 12 stays.
      row.resize((row.size() + 3) / 4 * 4, '\0');
      data += row;
    }
  }
  // The two headers take 14 and 40 bytes. A 4x4 image at 8 bits has its pixels at 54 + 1024 =
  // 1078.
  const uint32_t n_offset = 54 + static_cast<uint32_t>(palette.size());
  std::string s = "BM";
  PutLe32(s, n_offset + static_cast<uint32_t>(data.size()));
  PutLe32(s, 0);
  PutLe32(s, n_offset);
  PutLe32(s, 40);
  PutLe32(s, static_cast<uint32_t>(n_width));
  PutLe32(s, static_cast<uint32_t>(n_height));
  PutLe16(s, 1);
  PutLe16(s, static_cast<uint32_t>(n_bits));
  PutLe32(s, b_rle8 ? 1 : 0);
  PutLe32(s, static_cast<uint32_t>(data.size()));
  PutLe32(s, 2835);
  PutLe32(s, 2835);
  PutLe32(s, 0);
  PutLe32(s, 0);
  return s + palette + data;
}

// An 8-bit (RLE8) or 4-bit (RLE4) BMP of 8x4 pixels whose pixel data is the
// given stream, with a full palette.
inline std::string RleBmp(int n_bits, const std::string& str_stream) {
  std::string s = Bmp(n_bits, false, 8, 4);
  const uint32_t n_offset = 54 + (4u << n_bits);
  s = s.substr(0, n_offset) + str_stream;
  s[30] = static_cast<char>(n_bits == 8 ? 1 : 2);
  for (int i = 0; i < 4; ++i) {
    s[34 + i] = static_cast<char>(str_stream.size() >> (8 * i));
    s[2 + i] = static_cast<char>(s.size() >> (8 * i));
  }
  return s;
}

// RLE4 with runs, absolute runs (which the engine's own decoder misreads,
// writing past its buffer), a delta and an early end of line.
inline std::string Rle4Bmp() {
  return RleBmp(4, std::string("\x08\x12\0\0"            // row 0: 1 2 1 2 ...
                               "\0\x05\x34\x56\x70\0"    // row 1: 3 4 5 6 7 (absolute),
                               "\x03\xAB\0\0"            //        then A B A
                               "\0\x02\x02\x01"          // delta: 2 right, 1 up
                               "\0\x06\xFE\xDC\xBA\0\0\0"    // row 3 from x 2: absolute, EOL
                               "\0\x01", 28));
}

// RLE8 with a delta that leaves pixels unwritten and an absolute run.
inline std::string Rle8Bmp() {
  return RleBmp(8, std::string("\x08\x05\0\0"
                               "\0\x02\x03\x01"
                               "\0\x03\x07\x08\x09\0\0\0"
                               "\x02\x0B\0\x01", 20));
}

// P1 (text) or P4 (binary) bitmap; black where (x + 2y) % 3 == 0.
inline std::string Pbm(char c_kind, int n_width, int n_height) {
  std::string s = std::string("P") + c_kind + "\n" + std::to_string(n_width) + " " +
                  std::to_string(n_height) + "\n";
  for (int y = 0; y < n_height; ++y) {
    std::string row((n_width + 7) / 8, '\0');
    for (int x = 0; x < n_width; ++x) {
      const bool b_black = (x + 2 * y) % 3 == 0;
      if (c_kind == '1') s += b_black ? "1 " : "0 ";
      if (b_black) row[x / 8] = static_cast<char>(row[x / 8] | 0x80 >> (x % 8));
    }
    s += c_kind == '1' ? "\n" : row;
  }
  return s;
}

// type 2 (true colour, 24 or 32 bits), 10 (the same, RLE), 3 (grey) or 1
// (colour-mapped).
inline std::string Tga(int n_type, int n_bits = 24) {
  // Types 1 and 3 store one byte a pixel, so the caller must pass 8 bits for them instead of the
  // default 24.
  std::string s;
  s += '\0';
  s += static_cast<char>(n_type == 1 ? 1 : 0);
  s += static_cast<char>(n_type);
  PutLe16(s, 0);
  PutLe16(s, n_type == 1 ? 4 : 0);
  s += static_cast<char>(n_type == 1 ? 24 : 0);
  PutLe16(s, 0);
  PutLe16(s, 0);
  PutLe16(s, 4);
  PutLe16(s, 4);
  s += static_cast<char>(n_bits);
  s += static_cast<char>(n_bits == 32 ? 8 : 0);
  // Four map entries of three bytes, matching the length and entry size in the header; the pixel
  // indices below are taken modulo 4 to stay inside.
  if (n_type == 1) s += std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12);
  const int n_bytes = n_bits / 8;
  for (int y = 0; y < 4; ++y) {
    if (n_type == 10) {  // one run of two pixels and two raw ones a row
      // The high bit marks a run and the low seven bits hold the count less one, so 0x81 repeats
      // one pixel twice and 0x01 announces two raw pixels. Together they fill a row of four.
      s += static_cast<char>(0x81);
      s += std::string(static_cast<size_t>(n_bytes), static_cast<char>(10 * y));
      s += static_cast<char>(0x01);
      s += std::string(static_cast<size_t>(2 * n_bytes), static_cast<char>(10 * y + 5));
      continue;
    }
    for (int x = 0; x < 4; ++x)
      s += n_type == 1 ? std::string(1, static_cast<char>((x + y) % 4))
                       : std::string(static_cast<size_t>(n_bytes), static_cast<char>(16 * x + y));
  }
  return s;
}

// colour type 2 (RGB), 6 (RGBA), 0 (grey) or 3 (palette), 8-bit samples,
// the pixel data in one stored (uncompressed) deflate block.
inline std::string Png(int n_color_type = 2) {
  auto chunk = [](const std::string& str_type, const std::string& str_data) {
    std::string s;
    // The length counts the data alone, while the checksum covers the type and the data.
    PutBe32(s, static_cast<uint32_t>(str_data.size()));
    s += str_type + str_data;
    PutBe32(s, Crc32(str_type + str_data));
    return s;
  };
  const int n_channels = n_color_type == 2 ? 3 : n_color_type == 6 ? 4 : 1;
  std::string raw;
  for (int y = 0; y < 4; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < 4 * n_channels; ++x)
      raw += static_cast<char>(n_color_type == 3 ? (x + y) % 2 : 20 * x + y);
  }
  // Adler-32 of the unpacked bytes, filter bytes included, which closes the zlib stream.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  std::string z = "\x78\x01\x01";
  PutLe16(z, static_cast<uint32_t>(raw.size()));
  // A stored block gives its length and then the complement, both little-endian: 52 bytes of RGB
  // rows give 0x0034 and 0xFFCB.
  PutLe16(z, static_cast<uint32_t>(~raw.size() & 0xFFFF));
  z += raw;
  PutBe32(z, b << 16 | a);
  std::string header;
  PutBe32(header, 4);
  PutBe32(header, 4);
  header += static_cast<char>(8);
  header += static_cast<char>(n_color_type);
  header += std::string(3, '\0');
  std::string s = "\x89PNG\r\n\x1a\n" + chunk("IHDR", header);
  // Two colours suffice because the palette pixels are 0 or 1. The palette has to come before the
  // pixel data.
  if (n_color_type == 3) s += chunk("PLTE", std::string("\xFF\x00\x00\x00\x00\xFF", 6));
  return s + chunk("IDAT", z) + chunk("IEND", "");
}

// P6 (binary colour), P5 (binary grey) or P3 (text colour).
inline std::string Ppm(char c_kind = '6') {
  std::string s = std::string("P") + c_kind + "\n# small\n4 4\n255\n";
  // Sixteen pixels of one or three samples; the largest, 47 * 5 = 235, stays below the stated
  // maximum of 255.
  for (int i = 0; i < 16 * (c_kind == '5' ? 1 : 3); ++i) {
    if (c_kind == '3')
      s += std::to_string(i * 5) + " ";
    else
      s += static_cast<char>(i * 5);
  }
  return s;
}

inline void PutBe16(std::string& s, uint32_t v) {
  s += static_cast<char>(v >> 8 & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

// An 8-bit RGB PSD of 3 to 5 channels, uncompressed or RLE (the first row
// of each channel one repeat run, the others literal).
inline std::string Psd(bool b_rle, int n_channels = 3) {
  std::string s = "8BPS";
  PutBe16(s, 1);
  s += std::string(6, '\0');
  PutBe16(s, static_cast<uint32_t>(n_channels));
  PutBe32(s, 4);
  PutBe32(s, 4);
  PutBe16(s, 8);
  PutBe16(s, 3);
  s += std::string(12, '\0');  // no colour mode data, resources, layers
  PutBe16(s, b_rle ? 1 : 0);
  auto value = [](int c, int y, int x) { return static_cast<char>(40 * c + 9 * y + 2 * x + 1); };
  std::string counts, rows;
  for (int c = 0; c < n_channels; ++c)
    for (int y = 0; y < 4; ++y) {
      std::string row;
      if (!b_rle) {
        for (int x = 0; x < 4; ++x) row += value(c, y, x);
      } else if (y == 0) {
        row = std::string("\xFD", 1) + value(c, 0, 0);
      } else {
        row = std::string("\x03", 1);
        for (int x = 0; x < 4; ++x) row += value(c, y, x);
      }
      PutBe16(counts, static_cast<uint32_t>(row.size()));
      rows += row;
    }
  return s + (b_rle ? counts : "") + rows;
}

// A 4x4 8-bit PCX of one plane (with its palette) or three, each line one
// run of two and two single bytes.
inline std::string Pcx(int n_planes) {
  std::string s;
  s += '\x0A';
  s += '\x05';
  s += '\x01';
  s += '\x08';
  PutLe16(s, 0);
  PutLe16(s, 0);
  PutLe16(s, 3);
  PutLe16(s, 3);
  PutLe16(s, 72);
  PutLe16(s, 72);
  s += std::string(48, '\0');
  s += '\0';
  s += static_cast<char>(n_planes);
  PutLe16(s, 4);
  PutLe16(s, 1);
  s += std::string(58, '\0');
  for (int y = 0; y < 4; ++y)
    for (int c = 0; c < n_planes; ++c) {
      s += '\xC2';
      s += static_cast<char>(10 * y + c);
      s += static_cast<char>(50 + y);
      s += static_cast<char>(90 + c);
    }
  if (n_planes == 1) {
    s += '\x0C';
    for (int i = 0; i < 256; ++i) s += std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
  }
  return s;
}

// A 4x4 SGI image of 1, 3 or 4 channels, verbatim (storage 0) or RLE (1).
inline std::string Sgi(int n_storage, int n_depth) {
  std::string s;
  PutBe16(s, 0x01DA);
  s += static_cast<char>(n_storage);
  s += '\x01';
  PutBe16(s, 3);
  PutBe16(s, 4);
  PutBe16(s, 4);
  PutBe16(s, static_cast<uint32_t>(n_depth));
  PutBe32(s, 0);
  PutBe32(s, 255);
  s.resize(512, '\0');  // name, colour map 0 and padding
  const int n_rows = 4 * n_depth;
  if (n_storage == 0) {
    for (int r = 0; r < n_rows; ++r)
      for (int x = 0; x < 4; ++x) s += static_cast<char>(30 * r + x);
    return s;
  }
  std::string starts, lengths, data;
  const uint32_t n_data = 512 + 8 * static_cast<uint32_t>(n_rows);
  for (int r = 0; r < n_rows; ++r) {
    const std::string row = std::string("\x82", 1) + static_cast<char>(30 * r) + static_cast<char>(30 * r + 1) +
                            std::string("\x02", 1) + static_cast<char>(30 * r + 2) + std::string(1, '\0');
    PutBe32(starts, n_data + static_cast<uint32_t>(data.size()));
    PutBe32(lengths, static_cast<uint32_t>(row.size()));
    data += row;
  }
  return s + starts + lengths + data;
}

// A 4x4 Quake 2 texture (WAL) or Quake lump (LMP) of palette indices.
inline std::string Wal() {
  std::string s = "skin";
  s.resize(32, '\0');
  PutLe32(s, 4);
  PutLe32(s, 4);
  for (uint32_t n_mip : {100u, 116u, 120u, 121u}) PutLe32(s, n_mip);
  s.resize(100, '\0');
  for (int i = 0; i < 22; ++i) s += static_cast<char>(7 * i);
  return s;
}

inline std::string Lmp() {
  std::string s;
  PutLe32(s, 4);
  PutLe32(s, 4);
  for (int i = 0; i < 16; ++i) s += static_cast<char>(11 * i);
  return s;
}

// An 8x8 JPEG, written by the 3D engine's own JPEG writer.
inline std::string Jpeg(irr::video::IVideoDriver* p_driver, bool b_grey) {
  irr::video::IImage* p_image =
      p_driver->createImage(irr::video::ECF_R8G8B8, irr::core::dimension2d<irr::u32>(8, 8));
  for (irr::u32 y = 0; y < 8; ++y)
    for (irr::u32 x = 0; x < 8; ++x)
      p_image->setPixel(x, y, b_grey ? irr::video::SColor(255, 30 * x, 30 * x, 30 * x)
                                     : irr::video::SColor(255, 30 * x, 30 * y, 120));
  // The engine's writer is given a path, so the bytes make a round trip through a file, which the
  // inner block closes before it is removed. The file is not noted with TempFolder, hence the
  // removal here. If nothing was written, the result is empty.
  const std::string str_path = TempPath("writer.jpg");
  p_driver->writeImageToFile(p_image, str_path.c_str(), 90);
  p_image->drop();
  std::string str_bytes;
  {
    std::ifstream in(str_path, std::ios::binary);
    str_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(str_path.c_str());
  return str_bytes;
}

// An 8x8 progressive colour JPEG (several scans, each with its own tables),
// which the engine's writer cannot make; written once by a JPEG library.
inline std::string ProgressiveJpeg() {
  static const char kBytes[] =
      "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43"
      "\x00\x08\x06\x06\x07\x06\x05\x08\x07\x07\x07\x09\x09\x08\x0A\x0C\x14\x0D\x0C\x0B\x0B\x0C\x19\x12"
      "\x13\x0F\x14\x1D\x1A\x1F\x1E\x1D\x1A\x1C\x1C\x20\x24\x2E\x27\x20\x22\x2C\x23\x1C\x1C\x28\x37\x29"
      "\x2C\x30\x31\x34\x34\x34\x1F\x27\x39\x3D\x38\x32\x3C\x2E\x33\x34\x32\xFF\xDB\x00\x43\x01\x09\x09"
      "\x09\x0C\x0B\x0C\x18\x0D\x0D\x18\x32\x21\x1C\x21\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32"
      "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32"
      "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\xFF\xC2\x00\x11\x08\x00\x08\x00\x08\x03"
      "\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xC4\x00\x15\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x01\xFF\xC4\x00\x15\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x01\x02\xFF\xDA\x00\x0C\x03\x01\x00\x02\x10\x03\x10\x00\x00\x01\xA1\xAF\xFF"
      "\xC4\x00\x17\x10\x00\x03\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x02\x04\x03"
      "\xFF\xDA\x00\x08\x01\x01\x00\x01\x05\x02\xC8\x24\x33\x7F\xFF\xC4\x00\x17\x11\x00\x03\x01\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x11\x12\xFF\xDA\x00\x08\x01\x03\x01\x01\x3F"
      "\x01\xB9\x4A\x1F\xFF\xC4\x00\x15\x11\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x31\xFF\xDA\x00\x08\x01\x02\x01\x01\x3F\x01\xAF\xFF\xC4\x00\x1A\x10\x00\x01\x05\x01\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x01\x13\x32\x42\x51\xFF\xDA\x00\x08\x01\x01"
      "\x00\x06\x3F\x02\x90\xAD\x81\xEB\xAF\xFF\xC4\x00\x19\x10\x01\x00\x02\x03\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x01\x00\x11\x21\x51\xF0\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x21\xA4\xC2"
      "\xCA\xE2\xC6\xE7\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x00\x10\xF3\xFF\xC4\x00\x19\x11"
      "\x01\x00\x03\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x11\x21\x41\x00\x61\xFF\xDA"
      "\x00\x08\x01\x03\x01\x01\x3F\x10\x93\x21\x64\xD8\x3A\x9A\x79\xDF\xFF\xC4\x00\x16\x11\x01\x01\x01"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x11\x00\x01\xFF\xDA\x00\x08\x01\x02\x01\x01"
      "\x3F\x10\x16\xB7\xFF\xC4\x00\x19\x10\x01\x00\x03\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x01\x11\x21\x41\x31\x61\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x10\x5D\x26\x93\xB8\xD4\x94\x91"
      "\x58\x7A\x83\xFF\xD9";
  // The length is given because the data holds zero bytes, the first after only four bytes; one is
  // taken off for the literal's own terminator.
  return std::string(kBytes, sizeof kBytes - 1);
}

}  // namespace restest

#endif
