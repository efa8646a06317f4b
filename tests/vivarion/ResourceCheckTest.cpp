// Resource files before the 3D engine's loaders: malformed meshes, material
// files, images and fonts are refused with a line that says why; valid ones
// load as they always have.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CCheckedFiles.h"
#include "CFontFileCheck.h"
#include "CImageFileCheck.h"
#include "CObjFileCheck.h"
#include "CResourceCheck.h"
#include "CWorld.h"
#include "ResourceFiles.h"
#include "VivarionTestSupport.h"

namespace {

using restest::Bmp;
using restest::CubeObj;
using restest::Png;
using restest::Ppm;
using restest::Tga;

// Stores n_value low byte first, so 100000 (0x186A0) becomes the bytes A0 86 01 00. The string is
// taken by value, which lets one valid image serve as the base of many damaged copies. Indexing is
// unchecked: n_at + 3 must lie inside the string.
std::string WithLe32(std::string s, size_t n_at, uint32_t n_value) {
  for (size_t i = 0; i < 4; ++i) s[n_at + i] = static_cast<char>(n_value >> (8 * i));
  return s;
}

// Only the low 16 bits of n_value are stored, low byte first: 0xFFFF gives FF FF. The length never
// changes, so a patched header disagrees with the file in that field alone.
std::string WithLe16(std::string s, size_t n_at, uint32_t n_value) {
  s[n_at] = static_cast<char>(n_value);
  s[n_at + 1] = static_cast<char>(n_value >> 8);
  return s;
}

// Overwrites one byte and returns the changed copy. Calls nest for formats that need several
// fields altered, each working on the result of the inner one.
std::string WithByte(std::string s, size_t n_at, unsigned n_value) {
  s[n_at] = static_cast<char>(n_value);
  return s;
}

// Keeps the first n_size bytes. substr clamps a count beyond the end, so a size larger than the
// string returns it whole and the case would then test an undamaged file.
std::string Cut(const std::string& s, size_t n_size) { return s.substr(0, n_size); }

const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// A row for the checkers that take text, used by both the OBJ and the font tests. p_name appears
// in failure messages only.
struct TextCase {
  const char* p_name;
  std::string str_text;
  const char* p_reason;  // a part of the expected reason
};

}  // namespace

// Faces that crash the engine's loader, as reported and as fuzzing it found: each
// refused, naming its line and what is wrong.
TEST(ObjCheck, RefusesFacesTheLoaderWouldReadPast) {
  // A std::string rather than the array, because + cannot join the array to a string literal.
  const std::string t = kTriangle;
  const TextCase cases[] = {
      {"face before any vertex", "f 1 2 3\n", "line 1: face corner '1' refers to vertex 1 of 0"},
      {"negative index past the start", t + "f 1 2 -9\n", "line 4: face corner '-9' refers to vertex -9 of 3"},
      {"texture coordinate past the end", t + "vt 0 0\nf 1/5 2/5 3/5\n",
       "line 5: face corner '1/5' refers to texture coordinate 5 of 1"},
      {"normal past the end", t + "f 1//7 2//7 3//7\n", "line 4: face corner '1//7' refers to normal 7 of 0"},
      {"positive index past the end", t + "f 1 2 9\n", "face corner '9' refers to vertex 9 of 3"},
      {"index zero", t + "f 0 1 2\n", "face corner '0' refers to vertex 0 of 3"},
      {"normal before it is read", t + "f 1//1 2//1 3//1\nvn 0 0 1\n", "refers to normal 1 of 0"},
      {"indices count only lines read so far", "v 0 0 0\nf 1 2 3\nv 1 0 0\nv 0 1 0\n",
       "face corner '2' refers to vertex 2 of 1"},
      {"a tab after v is no vertex", "v 0 0 0\nv 1 0 0\nv\t0 1 0\nf 1 2 3\n", "vertex 3 of 2"},
      {"face without corners", t + "f\n", "line 4: a face without corners"},
      {"any word starting with f is a face", t + "fan\n", "a face without corners"},
      {"line continuation", t + "f 1 2 \\\n3\n", "face corner '\\' is not of the forms"},
      {"exponent in an index", t + "f 1 2 3e0\n", "face corner '3e0' is not of the forms"},
      {"index with no vertex field", t + "vt 0 0\nf /1 2 3\n", "face corner '/1' is not of the forms"},
      {"too many fields", t + "f 1/1/1/1 2 3\n", "face corner '1/1/1/1' has more than three fields"},
      {"ten-digit index", t + "f 1 2 1234567890\n", "face corner '1234567890' is not of the forms"},
      {"indented face is still a face", t + "   f 1 2 4\n", "vertex 4 of 3"},
      {"material library without a name", t + "mtllib\nf 1 2 3\n", "line 4: a material library line names no file"},
      {"control character", t + "f 1 2 3\x0b\n", "line 4: control character 11"},
      {"comment after a face", t + "f 1 2 3 # tail\n", "face corner '#' is not of the forms"},
  };
  // The loop goes on after a failed row, so one run shows every row that misbehaves.
  for (const TextCase& c : cases) {
    const std::string str_reason = CObjFileCheck::Check(c.str_text);
    // The expected text is searched for, not compared, so the rest of the wording may vary. An
    // accepted text fails here as well: Check then returns an empty string, in which no non-empty
    // part can be found.
    EXPECT_NE(str_reason.find(c.p_reason), std::string::npos)
        << c.p_name << ": expected a reason with \"" << c.p_reason << "\", got \"" << str_reason << "\"";
  }
}

// The counterpart of the refusals: it keeps the check from growing stricter than the loader. The
// third field of each row stays empty because acceptance is compared with "" itself.
TEST(ObjCheck, AcceptsEveryCornerFormInRange) {
  const std::string t = kTriangle;
  // The negative row names the same triangle as "f 1 2 3": with three vertices read, -3 is vertex
  // 1 and -1 is vertex 3, while its lone vt and vn are both -1. The mixed line-end row needs a
  // bare carriage return to end a line too, otherwise its second and third vertices would merge.
  const TextCase cases[] = {
      {"v", t + "f 1 2 3\n", ""},
      {"v/vt", t + "vt 0 0\nvt 1 0\nf 1/1 2/2 3/1\n", ""},
      {"v//vn", t + "vn 0 0 1\nf 1//1 2//1 3//1\n", ""},
      {"v/vt/vn", t + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", ""},
      {"empty trailing fields", t + "f 1/ 2// 3/\n", ""},
      {"negative in range", t + "vt 0 0\nvn 0 0 1\nf -3/-1/-1 -2/-1/-1 -1/-1/-1\n", ""},
      {"quad and polygon", t + "v 1 1 0\nf 1 2 4 3\nf 1 2 3 4 1\n", ""},
      {"CRLF, old Mac ends, tabs and comments",
       "# head\r\nv 0 0 0\r\nv 1 0 0\rv 0 1 0\n\tf\t1 2\t3 \n# tail\n", ""},
      {"two corners only (nothing drawn)", t + "f 1 2\n", ""},
      {"groups, smoothing, materials named", t + "g a\ns off\no b\nusemtl none\nf 1 2 3\n", ""},
  };
  // On a mismatch the macro prints the returned reason, so a wrongly refused form explains itself.
  for (const TextCase& c : cases)
    EXPECT_EQ(CObjFileCheck::Check(c.str_text), "") << c.p_name;
}

TEST(ObjCheck, FindsMaterialLibrariesAndTextureNames) {
  // Two rules in one input: an indented mtllib line counts, and only the first name on a line is
  // taken, so c.mtl must be absent from the result. The full comparison also fixes the order,
  // which is that of the text.
  const std::vector<std::string> libraries = CObjFileCheck::MaterialLibraries(
      "mtllib a.mtl\nv 0 0 0\n  mtllib b.mtl c.mtl\nusemtl x\n");
  EXPECT_EQ(libraries, (std::vector<std::string>{"a.mtl", "b.mtl"})) << "the loader reads one name a line";

  // A texture name may hold blanks and may follow options, so one line yields several candidates
  // instead of one parsed name. The candidates asked for below range from the whole rest of the
  // map_Kd line down to "dir/skin", the piece between two blanks.
  const std::vector<std::string> textures = CObjFileCheck::TextureCandidates(
      "newmtl a\nKd 1 1 1\nmap_Kd -bm 0.5 sub dir/skin one.bmp\nbump b.png\n");
  // Only presence is asked for. Other candidates may be in the list, and their order does not
  // matter.
  for (const char* p_name : {"sub dir/skin one.bmp", "dir/skin", "b.png", "-bm 0.5 sub dir/skin one.bmp"})
    EXPECT_NE(std::find(textures.begin(), textures.end(), p_name), textures.end())
        << "no candidate \"" << p_name << "\"";
  // The Kd line stands in the same material, so this shows that candidates come from texture
  // statements and not from every line with arguments.
  for (const std::string& name : textures) EXPECT_NE(name, "1 1 1") << "a colour is no texture";
}

namespace {

// A row for the image check, which is given the name and the bytes separately. No file is written
// for these rows; p_file matters only through its extension.
struct ImageCase {
  const char* p_name;
  const char* p_file;  // the name the engine would see
  std::string str_bytes;
  // Must not be empty for a refusal, since an empty text is found in every string and would match
  // any reason.
  const char* p_reason;
};

// Two expectations, so that a failure tells an accepted image from one refused for another reason.
// An accepted image fails both. Being non-fatal, they let the calling loop go on to its next row.
void ExpectRefused(const ImageCase& c) {
  const std::string str_reason = CImageFileCheck::Check(c.p_file, c.str_bytes);
  EXPECT_NE(str_reason, "") << c.p_name << ": accepted";
  EXPECT_NE(str_reason.find(c.p_reason), std::string::npos)
      << c.p_name << ": expected a reason with \"" << c.p_reason << "\", got \"" << str_reason << "\"";
}

// An 8-bit BMP whose pixel data is the given RLE stream.
std::string RleBmp(const std::string& str_stream) {
  // Starts from a valid 8-bit image so that the header and the palette are sound and only the
  // stream is in question.
  std::string s = Bmp(8);
  // 54 header bytes and 256 palette entries of 4 bytes are kept, and the stream replaces the
  // pixels from byte 1078 on. The field at 30 is the compression mode, where 1 means 8-bit RLE.
  s = WithLe32(Cut(s, 54 + 1024) + str_stream, 30, 1);
  // The two size fields must follow the new stream, or the image would be refused for its header
  // before the stream is walked. A 4-byte stream gives a data size of 4 here and a file size of 54
  // + 1024 + 4 = 1082 below.
  s = WithLe32(s, 34, static_cast<uint32_t>(str_stream.size()));
  return WithLe32(s, 2, static_cast<uint32_t>(s.size()));
}

// The 8-bit BMP b with only its first n_colours palette entries.
std::string ShortPalette(const std::string& b, uint32_t n_colours) {
  // Cuts entries out of the middle: for 4 colours it keeps 54 + 16 = 70 bytes, then continues with
  // the pixel data that used to start at 1078.
  std::string s = b.substr(0, 54 + 4 * n_colours) + b.substr(54 + 1024);
  // The pixel data offset has to move with the data. It also tells how many entries the palette
  // has, as the gap between the header and the pixels: (70 - 54) / 4 = 4.
  return WithLe32(s, 10, 54 + 4 * n_colours);
}

// Only the marker structure of a JPEG: start, a JFIF segment, a frame, a
// scan with a little entropy-coded data, and the end.
std::string MiniJpeg() {
  // Explicit lengths are needed because the segments hold zero bytes, where a plain literal would
  // end. Each length field counts itself but not its marker: the frame is 19 bytes and says 0x11 =
  // 17. The last piece holds a stuffed FF 00 and a restart mark FF D0, neither of which may be
  // taken for the end mark FF D9. With no tables it cannot be decoded, only walked.
  return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\1\1\0\0\1\0\1\0\0", 20) +
         std::string("\xFF\xC0\x00\x11\x08\x00\x04\x00\x04\x03\1\x11\0\2\x11\0\3\x11\0", 19) +
         std::string("\xFF\xDA\x00\x0C\x03\1\0\2\x11\3\x11\0\x3F\0", 14) +
         std::string("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xD9", 9);
}

}  // namespace

TEST(ImageCheck, RefusesBmpHeadersThatDisagreeWithTheFile) {
  // Both images are 4x4. The 24-bit one has rows of 12 bytes, so 48 bytes of pixels and 102 bytes
  // in all; these numbers return in the reasons below.
  const std::string b24 = Bmp(24), b8 = Bmp(8);
  // The fields patched are the data offset at 10, info header size at 14, width at 18, height at
  // 22, bits at 28, compression at 30 and data size at 34. Cutting at 80 leaves 80 - 54 = 26 bytes
  // of pixels, and a width of 100 needs 4 rows of 300 = 1200. Read as signed numbers, 0xFFFFFFF0
  // is -16 and 0xFFFFFFFC is -4, a negative height being how a BMP says top-down.
  const ImageCase cases[] = {
      {"header cut short", "a.bmp", Cut(b24, 6), "a BMP header needs 54 bytes, the file has 6"},
      {"pixel data cut short", "a.bmp", Cut(b24, b24.size() - 5), "its pixel data size 48 runs past"},
      {"data size beyond the file", "a.bmp", WithLe32(b24, 34, 100000), "runs past the end of the file"},
      {"no data size, rows cut short", "a.bmp", WithLe32(Cut(b24, 80), 34, 0), "its rows need 48 bytes of pixel data, it has 26"},
      {"data size smaller than the rows", "a.bmp", WithLe32(b24, 34, 10), "its rows need 48 bytes of pixel data, it has 12"},
      {"offset past the end", "a.bmp", WithLe32(b24, 10, 5000), "pixel data offset 5000 is outside"},
      {"offset inside the header", "a.bmp", WithLe32(b24, 10, 20), "pixel data offset 20 is outside"},
      {"wider than its rows", "a.bmp", WithLe32(b24, 18, 100), "its rows need 1200 bytes"},
      {"huge width", "a.bmp", WithLe32(b24, 18, 62836), "62836x4 pixels is larger than accepted"},
      {"negative width", "a.bmp", WithLe32(b24, 18, 0xFFFFFFF0u), "width is negative"},
      {"top-down", "a.bmp", WithLe32(b24, 22, 0xFFFFFFFCu), "top-down BMPs"},
      {"no pixels", "a.bmp", WithLe32(b24, 22, 0), "it has no pixels"},
      {"odd bit count", "a.bmp", WithLe16(b24, 28, 7), "7 bits per pixel is not supported"},
      {"bit fields", "a.bmp", WithLe32(b24, 30, 3), "compression mode 3 is not supported"},
      {"RLE on 24 bits", "a.bmp", WithLe32(b24, 30, 1), "RLE compression does not match its 24 bits"},
      {"old info header", "a.bmp", WithLe32(b24, 14, 12), "info header is of an old kind"},
      {"palette shortened by the offset", "a.bmp", WithLe32(b8, 10, 54 + 4), "a pixel uses colour 7 of a palette of 1"},
  };
  for (const ImageCase& c : cases) ExpectRefused(c);
}

// The engine's RLE decoder writes every run it reads and reads on past the
// data; the check walks the stream first.
TEST(ImageCheck, RefusesBmpRleStreamsThatLeaveTheImage) {
  // One full row: a run of four pixels of colour 1, then the end-of-line pair 0 0. Again an
  // explicit length, because of the zeros.
  const std::string rows4 = std::string("\x04\x01\0\0", 4);
  // In these streams a non-zero first byte is a run length. After a 0, the value 0 ends the line,
  // 1 ends the bitmap, 2 is a delta with two more bytes, and 3 or more is an absolute run. So FF
  // 01 asks for 255 pixels in a row of 4, 00 02 01 09 moves 9 lines up in an image of 4, and
  // twelve zeros are six line ends.
  const ImageCase cases[] = {
      {"run past the row", "a.bmp", RleBmp(std::string("\xFF\x01\0\1", 4)), "an RLE run leaves the image"},
      {"absolute run past the row", "a.bmp", RleBmp(std::string("\0\x08\1\1\1\1\1\1\1\1\0\1", 12)),
       "an RLE run leaves the image"},
      {"no end mark", "a.bmp", RleBmp(rows4 + rows4), "ends without an end-of-bitmap mark"},
      {"more lines than the image", "a.bmp", RleBmp(std::string(12, '\0') + std::string("\0\1", 2)),
       "more lines than the image"},
      {"delta out of the image", "a.bmp", RleBmp(std::string("\0\x02\x01\x09\0\1", 6)), "an RLE delta leaves the image"},
      {"absolute run cut short", "a.bmp", RleBmp(std::string("\0\x04\1\1", 4)), "ends inside an absolute run"},
      {"colour past the palette", "a.bmp", ShortPalette(RleBmp(std::string("\x02\x09\0\1", 4)), 4),
       "a pixel uses colour 9 of a palette of 4"},
  };
  for (const ImageCase& c : cases) ExpectRefused(c);
}

TEST(ImageCheck, RefusesOtherFormatsWhoseFieldsDisagreeWithTheFile) {
  // Valid bases, each damaged in one place per row. The true-colour TGA is 18 + 48 = 66 bytes
  // long, which is the size its cut copy is told it needs.
  const std::string tga = Tga(2), rle = Tga(10), mapped = Tga(1, 8), png = Png(2);
  // The JPEG pieces are kept apart so that a row can damage one segment, or leave one out, before
  // joining them. Byte 4 is the high byte of the first segment's length: 0x7F there turns 16 into
  // 32528.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\1\1\0\0\1\0\1\0\0", 20);
  // Within the frame, byte 4 is the sample precision, bytes 5 and 6 the height and byte 9 the
  // number of components, which are the positions the rows patch.
  const std::string frame = std::string("\xFF\xC0\x00\x11\x08\x00\x04\x00\x04\x03\1\x11\0\2\x11\0\3\x11\0", 19);
  const std::string scan = std::string("\xFF\xDA\x00\x0C\x03\1\0\2\x11\3\x11\0\x3F\0", 14);
  // PNG numbers are stored high byte first, so the little-endian write of 0x00FFFFFF is read as a
  // width of 0xFFFFFF00. Byte 33 starts the length of the chunk after the header, as 8 signature
  // bytes and 25 header chunk bytes come before it. The 16-bit PPM has its full 4 * 4 * 3 * 2 = 96
  // bytes, so only its maximum value can be the cause of its refusal.
  const ImageCase cases[] = {
      {"TGA header cut short", "a.tga", Cut(tga, 10), "a TGA header needs 18 bytes"},
      {"TGA pixels cut short", "a.tga", Cut(tga, tga.size() - 1), "its pixel data needs 66 bytes"},
      {"TGA huge size", "a.tga", WithLe16(WithLe16(tga, 12, 0xFFFF), 14, 0xFFFF), "65535x65535 pixels"},
      {"TGA RLE packet past the last pixel", "a.tga", WithByte(rle, rle.size() - 7, 0x83),
       "an RLE packet runs past the last pixel"},
      {"TGA RLE cut short", "a.tga", Cut(rle, rle.size() - 2), "ends inside a packet"},
      {"TGA RLE data ends early", "a.tga", Cut(rle, 18 + 11), "ends before the last pixel"},
      {"TGA colour past its map", "a.tga", WithByte(mapped, mapped.size() - 1, 7), "colour 7 of a colour map of 4"},
      {"TGA mapped without a map", "a.tga", WithByte(mapped, 1, 0), "colour indices need a colour map"},
      {"TGA 15-bit map entries", "a.tga", WithByte(mapped, 7, 15), "colour map entries of 15 bits"},
      {"TGA RLE colour-mapped", "a.tga", WithByte(tga, 2, 9), "TGA image type 9 is not supported"},
      {"PNG huge size", "a.png", WithLe32(png, 16, 0x00FFFFFF), "pixels is larger than accepted"},
      {"PNG bad depth", "a.png", WithByte(png, 24, 3), "bit depth 3 with colour type 2"},
      {"PNG chunk past the end", "a.png", WithByte(png, 33, 0x7F), "a chunk runs past the end"},
      {"PNG cut short", "a.png", Cut(png, png.size() - 12), "it ends inside a chunk"},
      {"JPEG segment past the end", "a.jpg", WithByte(jpeg, 4, 0x7F), "a marker segment runs past the end"},
      {"JPEG without end mark", "a.jpg", jpeg + frame + scan + "\x12\x34", "it ends inside its image data"},
      {"JPEG end before any scan", "a.jpg", jpeg + frame + "\xFF\xD9", "it ends before its image data"},
      {"JPEG 12-bit samples", "a.jpg", jpeg + WithByte(frame, 4, 12), "sample precision 12"},
      {"JPEG two components", "a.jpg", jpeg + WithByte(frame, 9, 2), "2 colour components"},
      {"JPEG no height", "a.jpg", jpeg + WithByte(WithByte(frame, 5, 0), 6, 0), "it has no pixels"},
      {"PPM raster cut short", "a.ppm", Cut(Ppm('6'), 40), "its raster needs"},
      {"PPM text samples missing", "a.ppm", Cut(Ppm('3'), 40), "fewer samples than pixels"},
      {"PPM sixteen-bit samples", "a.ppm", "P6\n4 4\n65535\n" + std::string(96, 'x'), "maximum value must be 1 to 255"},
      {"PPM no size", "a.ppm", "P6\n#\n", "its header has no size"},
  };
  for (const ImageCase& c : cases) ExpectRefused(c);
}

// The engine picks a loader by the name first and then by content; only
// the loaders that are checked may get the file.
TEST(ImageCheck, NamesAndContentMustLeadToACheckedLoader) {
  // Some reasons show the bytes of one format read as another. Byte 2 of a BMP is the low byte of
  // its file size, 54 + 48 = 102, which a TGA reader takes for the image type. The second
  // character of "P6" has the code 54, which it takes for the colour map type. The BMP with the
  // PCX name has 102 bytes, fewer than the 128 of a PCX header.
  const ImageCase cases[] = {
      {"unaccepted format by name", "a.wal2", Bmp(24), ".wal2 images are not accepted"},
      {"unaccepted format, capitals", "a.WAL2", Png(2), ".wal2 images are not accepted"},
      {"PCX name on a BMP whose encoding byte reads as RLE", "a.pcx", WithByte(Bmp(24), 2, 1),
       "a PCX header needs 128 bytes"},
      {"TGA name on a BMP", "a.tga", Bmp(24), "TGA image type 102 is not supported"},
      {"PPM content with a TGA footer under another name (read as TGA)", "a.png",
       Ppm('6') + std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18), "its colour map type 54 is unknown"},
      {"PSD content under another name", "a.png", restest::Psd(true), "it is not a PNG image (it holds PSD"},
      {"unknown content", "a.bmp", "GIF89a....", "it is not a BMP image"},
      {"unknown content, no extension", "texture", "GIF89a....", "it is not an image of a format the engine reads"},
  };
  for (const ImageCase& c : cases) ExpectRefused(c);
  // From here on a wrong or missing extension is accepted, because the content leads to a loader
  // that is checked. Capitals in the extension make no difference.
  EXPECT_EQ(CImageFileCheck::Check("a.png", Bmp(24)), "") << "BMP content named .png";
  EXPECT_EQ(CImageFileCheck::Check("a.JPG", Png(2)), "") << "PNG content named .JPG";
  EXPECT_EQ(CImageFileCheck::Check("texture", Png(2)), "") << "PNG content without extension";
  EXPECT_EQ(CImageFileCheck::Check("a.TGA", Tga(2)), "");
  EXPECT_EQ(CImageFileCheck::Check("a.jpeg", MiniJpeg()), "") << "stuffed bytes and restarts";
  EXPECT_EQ(CImageFileCheck::Check("a.bmp", MiniJpeg()), "") << "JPEG named .bmp";
  // Byte 6 is the J of JFIF, so this image must be recognised without that word.
  EXPECT_EQ(CImageFileCheck::Check("a.png", WithByte(MiniJpeg(), 6, 'X')), "") << "JPEG without JFIF named .png";
  EXPECT_EQ(CImageFileCheck::Check("a.pnm", Ppm('6')), "") << "PPM content named .pnm";
  EXPECT_EQ(CImageFileCheck::Check("texture", restest::Pcx(1)), "") << "PCX content without extension";
  EXPECT_EQ(CImageFileCheck::Check("a.png", restest::Sgi(1, 3)), "") << "SGI content named .png";
  // A TGA has no signature at its start, so without an extension its footer identifies it: 8 bytes
  // of offsets and the 18-byte signature, its closing zero included.
  EXPECT_EQ(CImageFileCheck::Check("texture", Tga(2) + std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18)), "")
      << "TGA with its footer, without extension";
}

// Files the engine's decoders read cleanly, refused once by mistake.
TEST(ImageCheck, AcceptsWhatTheEngineReadsCleanly) {
  // Byte 16 of a TGA header is the number of bits per pixel.
  std::string tga_grey16 = WithByte(Tga(3, 16), 16, 16);
  std::string tga_map16 = Tga(1, 8);
  // Turns the map of four 3-byte entries into four 2-byte ones: 8 bytes of map are kept, the pixel
  // indices follow from 18 + 12 = 30, and byte 7, the entry size, becomes 16. Changing the size
  // alone would make the indices start in the middle of the old map.
  tga_map16 = WithByte(tga_map16.substr(0, 18) + tga_map16.substr(18, 8) + tga_map16.substr(30), 7, 16);
  // Byte 1 announces a colour map and byte 7 gives 24-bit entries, but the length at 5 is 0. The
  // map thus takes no bytes, and the pixels still start right after the header.
  const std::string tga_unused_map = WithByte(WithByte(WithLe16(Tga(2), 5, 0), 1, 1), 7, 24);
  // Near misses of the refusals. The colour count at 46 may be too large or too small because the
  // palette really present decides. The 1-bit image loses its two entries, bytes 54 to 61, and its
  // data offset moves back to 54 accordingly. Five 16-bit pixels are 10 bytes, padded to 12 a row.
  const struct {
    const char* p_name;
    const char* p_file;
    std::string str_bytes;
  } cases[] = {
      {"BMP colour count above what 8 bits allow", "a.bmp", WithLe32(Bmp(8), 46, 300)},
      {"BMP colour count smaller than an index used", "a.bmp", WithLe32(Bmp(8), 46, 1)},
      {"1-bit BMP without a palette (drawn black and white)", "a.bmp",
       WithLe32(Bmp(1).substr(0, 54) + Bmp(1).substr(62), 10, 54)},
      {"16-bit BMP of odd width", "a.bmp", Bmp(16, false, 5, 3)},
      {"RLE4 BMP with absolute runs and a delta", "a.bmp", restest::Rle4Bmp()},
      {"RLE8 BMP with a delta", "a.bmp", restest::Rle8Bmp()},
      {"TGA 16-bit grey", "a.tga", tga_grey16},
      {"TGA with a 16-bit colour map", "a.tga", tga_map16},
      {"TGA true colour with an empty colour map of 24 bits", "a.tga", tga_unused_map},
      {"TGA true colour with a colour map it does not use", "a.tga",
       WithByte(WithLe16(WithByte(Tga(2).substr(0, 18), 1, 1), 5, 2), 7, 24) + "\x01\x02\x03\x04\x05\x06" +
           Tga(2).substr(18)},
      {"text PBM larger than 8 pixels", "a.pbm", restest::Pbm('1', 256, 256)},
      {"binary PBM of odd width", "a.pbm", restest::Pbm('4', 13, 5)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CImageFileCheck::Check(c.p_file, c.str_bytes), "") << c.p_name;
}

// Formats once refused wholesale: the engine reads them cleanly once their
// fields agree with the file.
TEST(ImageCheck, AcceptsTheOtherFormatsTheEngineReads) {
  // One or more samples for each format, both packed and unpacked where the format has both, and
  // with different channel counts. The name serves as the label too, so it should stay unique.
  const struct {
    const char* p_file;
    std::string str_bytes;
  } cases[] = {
      {"raw.psd", restest::Psd(false)},  {"rle.psd", restest::Psd(true)},
      {"rle4.psd", restest::Psd(true, 4)}, {"rle5.psd", restest::Psd(true, 5)},
      {"a.pcx", restest::Pcx(1)},         {"rgb.pcx", restest::Pcx(3)},
      {"a.sgi", restest::Sgi(0, 3)},      {"a.rgb", restest::Sgi(1, 3)},
      {"a.rgba", restest::Sgi(1, 4)},     {"a.bw", restest::Sgi(0, 1)},
      {"a.wal", restest::Wal()},          {"a.lmp", restest::Lmp()},
  };
  for (const auto& c : cases) EXPECT_EQ(CImageFileCheck::Check(c.p_file, c.str_bytes), "") << c.p_file;
}

TEST(ImageCheck, RefusesOtherFormatsTheEngineReadsPast) {
  // The packed variants are the bases because their tables and streams offer the most places to go
  // wrong; the rows about raw data build their own image.
  const std::string psd = restest::Psd(true), pcx = restest::Pcx(1), sgi = restest::Sgi(1, 3);
  // 26 + 12 + 2 + 24 = 64 is where the first packed row begins. The row counts take 2 bytes for
  // each of 12 rows, 4 rows in each of 3 channels.
  const size_t n_psd_rows = 26 + 12 + 2 + 2 * 12;  // header, sections, compression, row counts
  // A PSD count byte above 0x80 repeats the next byte 257 - n times: 0xFC gives 5 pixels and 0xFE
  // gives 3, one too many and one too few for a width of 4. In the SGI, 512 starts the table of
  // row offsets, 512 + 4 * 12 that of row lengths and 512 + 8 * 12 the first row. The LMP claims
  // 65536 * 65536 pixels, which is 0 in 32 bits, so its 8 header bytes would seem to be the right
  // length.
  const ImageCase cases[] = {
      {"PSD header cut short", "a.psd", Cut(psd, 20), "a PSD header needs 26 bytes"},
      {"PSD 16 bits", "a.psd", WithByte(psd, 23, 16), "only 8-bit RGB PSDs"},
      {"PSD grey", "a.psd", WithByte(psd, 25, 1), "only 8-bit RGB PSDs"},
      {"PSD two channels", "a.psd", WithByte(psd, 13, 2), "2 channels"},
      {"PSD section past the end", "a.psd", WithByte(psd, 28, 0x10), "a section runs past the end"},
      {"PSD row counts cut short", "a.psd", Cut(psd, 26 + 12 + 2 + 10), "its row length table needs"},
      {"PSD row longer than its width", "a.psd", WithByte(psd, n_psd_rows, 0xFC), "unpacks to more than its width"},
      {"PSD row shorter than its width", "a.psd", WithByte(psd, n_psd_rows, 0xFE), "fewer pixels than its width"},
      {"PSD literal past its count", "a.psd", WithByte(psd, n_psd_rows + 2, 0x09), "ends inside a run"},
      {"PSD rows past the end", "a.psd", Cut(psd, psd.size() - 3), "its RLE rows run past the end"},
      {"PSD raw planes cut short", "a.psd", Cut(restest::Psd(false), 26 + 14 + 40), "its colour data needs"},
      {"PCX 4-bit", "a.pcx", WithByte(pcx, 3, 4), "4-bit PCX of 1 planes is not supported"},
      {"PCX 1-bit four planes", "a.pcx", WithByte(WithByte(pcx, 3, 1), 65, 4), "1-bit PCX of 4 planes"},
      {"PCX run past the last pixel", "a.pcx", WithByte(pcx, 128 + 12, 0xC9), "runs past the last pixel"},
      {"PCX lines narrower than the image", "a.pcx", WithLe16(pcx, 66, 2), "lines are shorter than its width"},
      {"PCX without its palette", "a.pcx", Cut(pcx, 128 + 64), "a PCX with its palette needs 897 bytes"},
      {"PCX data cut short", "a.pcx", Cut(restest::Pcx(3), 128 + 40), "ends before the last pixel"},
      {"PCX no pixels", "a.pcx", WithLe16(pcx, 8, 0xFFFF), "65536x4 pixels"},
      {"PCX uncompressed", "a.pcx", WithByte(pcx, 2, 0), "uncompressed PCX"},
      {"SGI two bytes a channel", "a.sgi", WithByte(sgi, 3, 2), "2 bytes a channel"},
      {"SGI two channels", "a.sgi", WithByte(sgi, 11, 2), "2 channels is not supported"},
      {"SGI colour map", "a.sgi", WithByte(sgi, 107, 1), "colour maps are not supported"},
      {"SGI row past the end", "a.sgi", WithByte(sgi, 512 + 4 * 11 + 2, 0x7F), "an RLE row runs past the end"},
      {"SGI row too short", "a.sgi", WithByte(sgi, 512 + 4 * 12 + 3, 3), "ends without its end mark"},
      {"SGI row ends early", "a.sgi", WithByte(sgi, 512 + 8 * 12 + 3, 0), "fewer pixels than its width"},
      {"SGI verbatim cut short", "a.sgi", Cut(restest::Sgi(0, 4), 512 + 60), "its row data needs 576 bytes"},
      {"WAL mip past the end", "a.wal", WithLe32(restest::Wal(), 40, 110), "its first mip level needs 126 bytes"},
      {"WAL huge", "a.wal", WithLe32(restest::Wal(), 32, 100000), "100000x4 pixels"},
      {"LMP whose size wraps to its length", "a.lmp", Cut(WithLe32(WithLe32(restest::Lmp(), 0, 0x10000), 4, 0x10000), 8),
       "65536x65536 pixels"},
  };
  for (const ImageCase& c : cases) ExpectRefused(c);
}

// A JPEG start of 3 to 5 bytes is refused under any name, not thrown at.
TEST(ImageCheck, ShortJpegStartUnderAnyNameIsRefused) {
  // The three sizes stop at different points: after the first byte of a marker, after the whole
  // marker, and after one of the two length bytes.
  for (size_t n_size = 3; n_size <= 5; ++n_size)
    for (const char* p_file : {"a.png", "texture", "a.bmp", "a.jpg"}) {
      // The length is passed because the fifth byte is zero; without it the longest string would
      // have only 4 bytes.
      const std::string str_bytes = std::string("\xFF\xD8\xFF\xE0\x00", n_size);
      // Declared outside the macro so that the result can be looked at after the call. If Check
      // throws, it stays empty and the next expectation fails too.
      std::string str_reason;
      EXPECT_NO_THROW(str_reason = CImageFileCheck::Check(p_file, str_bytes)) << p_file << " of " << n_size;
      EXPECT_NE(str_reason, "") << p_file << " of " << n_size;
    }
}

TEST(FontCheck, RefusesXmlFontsTheLoaderWouldMisread) {
  // Leaves the font element open, so most rows close it themselves. A row without the closing tag
  // must be refused for what it adds.
  const std::string head = "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n";
  // A valid texture with index 0. Rows that include it can only fail through what follows it.
  const std::string texture = "<Texture index=\"0\" filename=\"g.bmp\" hasAlpha=\"false\" />\n";
  // A character without an i attribute is drawn from texture 0, which is why the font without
  // textures is refused with that number. The index limit matters at both ends: -5 and 100000000
  // are both outside 0 to 255.
  const TextCase cases[] = {
      {"negative texture index", head + "<Texture index=\"-5\" filename=\"g.bmp\" />\n</font>\n",
       "texture index '-5' is not 0 to 255"},
      {"huge texture index", head + "<Texture index=\"100000000\" filename=\"g.bmp\" />\n</font>\n",
       "texture index '100000000'"},
      {"character from a missing texture", head + texture + "<c c=\"A\" r=\"0,0,4,4\" i=\"5\" />\n</font>\n",
       "drawn from texture 5, which the font does not have"},
      {"characters and no texture", head + "<c c=\"A\" r=\"0,0,4,4\" />\n</font>\n", "drawn from texture 0"},
      {"texture without a file", head + "<Texture index=\"0\" />\n</font>\n", "a texture names no file"},
      {"character without its character", head + texture + "<c  r=\"4,0,8,4\" i=\"0\" />\n</font>\n",
       "a character element has no 'c' attribute"},
      {"declaration left open", "<?xml /1\n<font>\n", "a declaration is not closed"},
      {"attribute without value", head + "<c 1.5 r=\"4,0,8,4\" />\n", "attribute '1.5' has no value"},
      {"unquoted value", head + "<c c=A />\n", "attribute 'c' has no quoted value"},
      {"tag left open", head + texture + "<c c=\"A\"", "a tag is not closed"},
      {"document type", "<!DOCTYPE font>\n" + head, "document types and character data"},
  };
  for (const TextCase& c : cases) {
    const std::string str_reason = CFontFileCheck::Check(c.str_text);
    EXPECT_NE(str_reason.find(c.p_reason), std::string::npos)
        << c.p_name << ": expected a reason with \"" << c.p_reason << "\", got \"" << str_reason << "\"";
  }
  // A good font must pass and must also give its texture names, since the textures have to be
  // checked in their turn.
  EXPECT_EQ(CFontFileCheck::Check(restest::XmlFont("g.bmp")), "");
  EXPECT_EQ(CFontFileCheck::TextureNames(restest::XmlFont("g.bmp")), std::vector<std::string>{"g.bmp"});
}

// ---- through the world runner, on the null driver ----

namespace {

// Totals over all buffers of a mesh. Comparing both numbers notices lost faces as well as vertices
// that were merged or split differently.
struct MeshCounts {
  irr::u32 n_vertices;
  irr::u32 n_indices;
};

// Looks at frame 0 only, which is the whole mesh for a static one. p_mesh must not be null, so
// callers first assert that the mesh loaded. Nothing is dropped here, as the getters hand out no
// ownership.
MeshCounts CountsOf(irr::scene::IAnimatedMesh* p_mesh) {
  MeshCounts counts{0, 0};
  irr::scene::IMesh* p_frame = p_mesh->getMesh(0);
  // The counts are summed because one mesh may be split into several buffers, for instance one for
  // each material.
  for (irr::u32 i = 0; i < p_frame->getMeshBufferCount(); ++i) {
    counts.n_vertices += p_frame->getMeshBuffer(i)->getVertexCount();
    counts.n_indices += p_frame->getMeshBuffer(i)->getIndexCount();
  }
  return counts;
}

}  // namespace

// The engine's XML reader takes UTF-16 and UTF-32 after a byte order mark
// (its own sample font is UTF-16); the check reads them as it does.
TEST(FontCheck, ReadsWideTextAsTheEngineDoes) {
  const std::string good = restest::XmlFont("g.bmp");
  // Has the same fault as the first row of the narrow test, so the expected reason is known and
  // only the encoding is new.
  const std::string bad = "<?xml version=\"1.0\"?>\n<font><Texture index=\"-5\" filename=\"g.bmp\"/></font>\n";
  // Units of 2 and 4 bytes in both byte orders make four encodings. Each one must let the good
  // font pass and still find the fault in the bad one; a check that could not read the text might
  // do one but not both.
  for (size_t n_unit : {2, 4})
    for (bool b_big : {false, true}) {
      // 8 * 2 gives the label "16 LE" or "16 BE", which tells the four rounds apart in a failure.
      const std::string where = std::to_string(8 * n_unit) + (b_big ? " BE" : " LE");
      EXPECT_EQ(CFontFileCheck::Check(restest::Wide(good, n_unit, b_big)), "") << where;
      EXPECT_EQ(CFontFileCheck::TextureNames(restest::Wide(good, n_unit, b_big)), std::vector<std::string>{"g.bmp"})
          << where;
      EXPECT_NE(CFontFileCheck::Check(restest::Wide(bad, n_unit, b_big)).find("texture index '-5'"), std::string::npos)
          << where;
    }
  // The three bytes are the UTF-8 byte order mark. They must be skipped, not taken for text before
  // the first tag.
  EXPECT_EQ(CFontFileCheck::Check("\xEF\xBB\xBF" + good), "") << "UTF-8 with its mark";
  // The engine cuts a wide file name to 8 bits a character, which may name
  // another file than the one checked.
  EXPECT_EQ(CFontFileCheck::Check(restest::Wide(restest::XmlFont("g\xE9.bmp"), 2, false)),
            "a texture's file name is not ASCII");
  // C3 A9 is the UTF-8 form of the character written as E9 above. In a narrow file the bytes pass
  // through unchanged, so the name checked and the name opened stay the same.
  EXPECT_EQ(CFontFileCheck::Check(restest::XmlFont("g\xC3\xA9.bmp")), "") << "a UTF-8 name is read as its bytes";
}

// ---- what the engine's decoders get, on the null driver ----

namespace {

// The engine's own image of the bytes, read from memory under the name.
irr::video::IImage* EngineImage(const std::string& str_name, std::string str_bytes) {
  // The last argument says that the engine does not own the memory. The buffer is the by-value
  // parameter, so it lives until this function returns, and being a copy it can be handed over as
  // a writable pointer.
  irr::io::IReadFile* p_file = CWorld::GetSceneManager()->getFileSystem()->createMemoryReadFile(
      &str_bytes[0], static_cast<irr::s32>(str_bytes.size()), str_name.c_str(), false);
  // The result is a new reference, or null when the bytes cannot be decoded. The caller must drop
  // it, or give it to Picture, which does.
  irr::video::IImage* p_image = CWorld::GetDriver()->createImageFromFile(p_file);
  // Must come before the return, because the file object points into str_bytes, which ends with
  // this call.
  p_file->drop();
  return p_image;
}

// Size, colour format and pixel bytes of an image, to compare two.
std::string Picture(irr::video::IImage* p_image) {
  // A missing image becomes a text, so a comparison with a real image fails as an ordinary
  // mismatch and does not crash.
  if (!p_image) return "no image";
  const irr::core::dimension2d<irr::u32> size = p_image->getDimension();
  std::string s = std::to_string(size.Width) + "x" + std::to_string(size.Height) + " format " +
                  std::to_string(p_image->getColorFormat()) + ": ";
  // The length is given because pixel bytes may be zero. Between lock and unlock the data is read
  // exactly as the engine stores it.
  s.append(static_cast<const char*>(p_image->lock()), p_image->getImageDataSizeInBytes());
  p_image->unlock();
  // Releases the caller's reference: an image passed in must not be used afterwards. This allows
  // Picture(EngineImage(...)) without a variable.
  p_image->drop();
  return s;
}

// An uncompressed 8x4 BMP of 4 or 8 bits with the palette of Bmp and the
// given colour indices, a string a row, the first row stored first.
std::string PlainBmp(int n_bits, const std::vector<std::vector<int>>& rows) {
  std::string s = Bmp(n_bits, false, 8, 4);
  // The palette has 2^n_bits entries of 4 bytes, so the pixels start at 54 + 1024 = 1078 for 8
  // bits and at 54 + 64 = 118 for 4. Eight pixels take 8 or 4 bytes, both multiples of four, so
  // the rows need no padding.
  const size_t n_offset = 54 + (4u << n_bits), n_stride = n_bits == 8 ? 8 : 4;
  // At most 4 rows of 8 indices fit the image made above; the writes below are not checked against
  // its size.
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) {
      char& c = s[n_offset + y * n_stride + (n_bits == 8 ? x : x / 2)];
      // At 4 bits two pixels share a byte, the even x in the high half. Each write keeps the other
      // half: the indices 1, 2 make 0x12, and with x = 3 the 4 of {3, 4} goes into the low half of
      // byte 1.
      if (n_bits == 8)
        c = static_cast<char>(rows[y][x]);
      else
        c = static_cast<char>((x & 1) ? (c & 0xF0) | rows[y][x] : (c & 0x0F) | rows[y][x] << 4);
    }
  return s;
}

}  // namespace

// The forms the engine's decoders misread reach it as a plain BMP (or a
// text PPM) that it decodes to the pixels the file holds; pixels an RLE
// stream skips are colour 0.
TEST(EngineImage, MisreadFormsComeOutAsTheFileHolds) {
  vivtest::InitNullWorld();
  // Written out by hand, lowest row of the picture first, as a BMP stores it. The zeros are the
  // pixels that the stream jumps over or leaves at the end of a line.
  const std::string rle8_pixels = PlainBmp(8, {{5, 5, 5, 5, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0, 0, 0},
                                               {0, 0, 0, 7, 8, 9, 0, 0}, {11, 11, 0, 0, 0, 0, 0, 0}});
  // The last two rows hold the same bytes under different names, so the conversion must go by the
  // content and not by the extension.
  const struct {
    const char* p_name;
    std::string str_bytes, str_same_as;
  } cases[] = {
      {"rle4.bmp", restest::Rle4Bmp(),
       PlainBmp(4, {{1, 2, 1, 2, 1, 2, 1, 2}, {3, 4, 5, 6, 7, 10, 11, 10}, {0, 0, 0, 0, 0, 0, 0, 0},
                    {0, 0, 15, 14, 13, 12, 11, 10}})},
      {"rle8.bmp", restest::Rle8Bmp(), rle8_pixels},
      {"rle8_named.png", restest::Rle8Bmp(), rle8_pixels},
  };
  // The engine's own RLE decoders corrupt the heap on these: compared in a
  // child process.
  for (const auto& c : cases)
    EXPECT_EXIT(
        {
          const std::string str_bytes = CImageFileCheck::EngineBytes(c.p_name, c.str_bytes);
          const bool b_same = Picture(EngineImage(c.p_name, str_bytes)) ==
                              Picture(EngineImage("plain.bmp", c.str_same_as));
          std::fprintf(stderr, "%s", b_same ? "" : "not the pixels the file holds");
          std::exit(b_same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$")
        << c.p_name;

  // 16-bit rows of odd width: each pixel where the file has it, top row first.
  const std::string b16 = Bmp(16, false, 5, 3);
  // Runs in this process, unlike the RLE cases, since only the converted bytes reach the engine.
  irr::video::IImage* p_image = EngineImage("odd.bmp", CImageFileCheck::EngineBytes("odd.bmp", b16));
  ASSERT_NE(p_image, nullptr);
  EXPECT_EQ(p_image->getColorFormat(), irr::video::ECF_A1R5G5B5);
  const irr::u16* p_pixels = static_cast<const irr::u16*>(p_image->lock());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // The file stores the lowest row first, in rows of 12 bytes (10 of pixels, 2 of padding).
      // Pixel 1, 0 of the picture is thus at 54 + 2 * 12 + 2 = 80.
      const size_t n_at = 54 + static_cast<size_t>((2 - y) * 12 + 2 * x);
      // Each char goes through unsigned char first. Where char is signed, a byte from 0x80 up
      // would otherwise be widened with set bits and spoil the other half of the value.
      const irr::u16 n_stored = static_cast<irr::u16>(static_cast<unsigned char>(b16[n_at]) |
                                                      static_cast<unsigned char>(b16[n_at + 1]) << 8);
      // The engine's image is indexed with 5 pixels a row, without the padding of the file.
      EXPECT_EQ(p_pixels[y * 5 + x], n_stored) << "pixel " << x << ", " << y;
    }
  // p_image is used again for the images below, so each one is unlocked and dropped before the
  // pointer changes.
  p_image->unlock();
  p_image->drop();

  // Binary PPM/PGM whose raster starts with a blank or '#', which the engine
  // skips: every sample where the file has it (the engine stores the three
  // samples of a pixel in byte order, then 255).
  for (const char c_kind : {'6', '5'}) {
    const std::string head = std::string("P") + c_kind + "\n4 4\n255\n";
    // 16 pixels with three samples each for P6, one each for P5.
    const size_t n_samples = c_kind == '6' ? 48 : 16;
    std::string raster;
    // The first sample is the byte that could be mistaken for header text. The others count up in
    // steps of 7 so that a raster shifted by one byte shows; they wrap at 256, sample 47 being 329
    // - 256 = 73.
    for (size_t i = 0; i < n_samples; ++i) raster += static_cast<char>(i == 0 ? (c_kind == '6' ? '\n' : '#') : 7 * i);
    p_image = EngineImage("a.ppm", CImageFileCheck::EngineBytes("a.ppm", head + raster));
    ASSERT_NE(p_image, nullptr) << "P" << c_kind;
    std::string expected;
    // Builds the four bytes expected for each pixel: a P6 pixel has its own three samples, a P5
    // pixel its one sample three times, and both end in 255.
    for (size_t i = 0; i < 16; ++i)
      expected += c_kind == '6' ? raster.substr(3 * i, 3) + "\xFF" : std::string(3, raster[i]) + "\xFF";
    EXPECT_EQ(std::string(static_cast<const char*>(p_image->lock()), p_image->getImageDataSizeInBytes()), expected)
        << "P" << c_kind;
    p_image->unlock();
    p_image->drop();
  }

  // PBM: 1 is black; text ones larger than the engine's one-byte buffer too.
  for (const std::string& str_pbm : {restest::Pbm('1', 256, 256), restest::Pbm('4', 13, 5),
                                     restest::Pbm('1', 3, 2)}) {
    const std::string str_bytes = CImageFileCheck::EngineBytes("a.pbm", str_pbm);
    // Fatal on purpose: if the bytes were still a PBM, the next line would hand them to the
    // decoder named in the message.
    ASSERT_EQ(str_bytes.compare(0, 2, "BM"), 0) << "the engine's PBM decoder overruns its buffer";
    p_image = EngineImage("a.pbm", str_bytes);
    ASSERT_NE(p_image, nullptr);
    const irr::core::dimension2d<irr::u32> size = p_image->getDimension();
    // Wrong pixels are counted and reported once, because the largest image has 65536 pixels and
    // an expectation for each could flood the output.
    int n_wrong = 0;
    for (irr::u32 y = 0; y < size.Height; ++y)
      for (irr::u32 x = 0; x < size.Width; ++x) {
        // The pattern that Pbm draws, so both must change together. Pixel 1, 1 gives 3 % 3 = 0 and
        // is black; pixel 0, 1 gives 2 and is white. The factor on y makes swapped axes or a wrong
        // row order visible.
        const bool b_black = (x + 2 * y) % 3 == 0;
        n_wrong += p_image->getPixel(x, y) != irr::video::SColor(255, b_black ? 0 : 255, b_black ? 0 : 255,
                                                                  b_black ? 0 : 255);
      }
    // The first ten bytes hold the kind and the size, enough to tell the three images apart.
    EXPECT_EQ(n_wrong, 0) << str_pbm.substr(0, 10);
    p_image->drop();
  }
}

// The engine's PSD loader sets no alpha for three channels or for
// uncompressed data: such a PSD comes out opaque, or with its fourth channel
// as alpha, its colours as the engine's own decoder reads them.
TEST(EngineImage, PsdAlphaIsTheFourthChannelOrOpaque) {
  vivtest::InitNullWorld();
  // Covers the three combinations in which alpha has to be supplied: three channels packed, three
  // channels raw, and four channels raw.
  for (const std::string& str_psd : {restest::Psd(true), restest::Psd(false), restest::Psd(false, 4)}) {
    // The channel count takes bytes 12 and 13, high byte first, so for small counts byte 13 is the
    // count itself.
    const bool b_alpha = str_psd[13] == 4;
    // The same file is decoded twice, once as converted and once as it stands. The second image is
    // the reference for the colours only; its alpha is not looked at.
    irr::video::IImage* p_ours = EngineImage("a.psd", CImageFileCheck::EngineBytes("a.psd", str_psd));
    irr::video::IImage* p_engine = EngineImage("a.psd", str_psd);
    ASSERT_NE(p_ours, nullptr);
    ASSERT_NE(p_engine, nullptr);
    int n_wrong = 0;
    for (irr::u32 y = 0; y < 4; ++y)
      for (irr::u32 x = 0; x < 4; ++x) {
        const irr::video::SColor ours = p_ours->getPixel(x, y), engine = p_engine->getPixel(x, y);
        // The fourth channel holds 40 * 3 + 9 * y + 2 * x + 1, so pixel 2, 1 must have alpha 120 +
        // 9 + 4 + 1 = 134. Without that channel every pixel must be 255.
        n_wrong += ours.getAlpha() != (b_alpha ? 40 * 3 + 9 * y + 2 * x + 1 : 255) ||
                   ours.getRed() != engine.getRed() || ours.getGreen() != engine.getGreen() ||
                   ours.getBlue() != engine.getBlue();
      }
    // Byte 39 is the low byte of the compression mode, which follows 26 header bytes and 12 bytes
    // of sections; 1 means RLE.
    EXPECT_EQ(n_wrong, 0) << (str_psd[39] == 1 ? "RLE" : "uncompressed") << (b_alpha ? " with alpha" : "");
    p_ours->drop();
    p_engine->drop();
  }
}

// Where the engine's own decoder read a form right, the engine's image of
// what it now gets is the one it made of the file.
TEST(EngineImage, SameImageWhereTheEngineReadRight) {
  vivtest::InitNullWorld();
  // The RLE4 row is written out here: 08 12 draws eight pixels of colours 1 and 2 in turn, and
  // every row is filled to its full width. With no deltas, no absolute runs and no skipped pixels,
  // it is a stream both sides read alike.
  const struct {
    const char* p_name;
    std::string str_bytes;
  } cases[] = {
      {"rle8.bmp", Bmp(8, true)},
      {"rle4.bmp", restest::RleBmp(4, std::string("\x08\x12\0\0\x08\x34\0\0\x04\x56\x04\x78\0\0"
                                                   "\x08\x9A\0\x01", 18))},
      {"b16.bmp", Bmp(16, false, 4, 3)},
      {"b24.bmp", Bmp(24)},
      {"t1.tga", Tga(1, 8)},
      {"n6.ppm", Ppm('6')},
      {"rle4.psd", restest::Psd(true, 4)},
      {"rle5.psd", restest::Psd(true, 5)},
      {"a.pcx", restest::Pcx(1)},
      {"rgb.pcx", restest::Pcx(3)},
      {"a.sgi", restest::Sgi(1, 4)},
      {"a.bw", restest::Sgi(0, 1)},
      {"a.wal", restest::Wal()},
      {"a.lmp", restest::Lmp()},
  };
  for (const auto& c : cases) {
    // Fatal, because the unconverted bytes go straight to the engine's decoder in the comparison,
    // which is only sensible for a file that passed the check.
    ASSERT_EQ(CImageFileCheck::Check(c.p_name, c.str_bytes), "") << c.p_name;
    // The whole picture is compared, with its size and colour format, so a conversion that kept
    // the colours but changed the format would fail too.
    EXPECT_EQ(Picture(EngineImage(c.p_name, CImageFileCheck::EngineBytes(c.p_name, c.str_bytes))),
              Picture(EngineImage(c.p_name, c.str_bytes)))
        << c.p_name;
  }
}

TEST(WorldResourceCheck, ValidMeshesLoadWithTheirCounts) {
  vivtest::InitNullWorld();
  restest::WriteFile("skin.bmp", Bmp(24));
  restest::WriteFile("skin.mtl", restest::SkinMtl("skin.bmp"));
  // The engine's parsers read past a last line without a line end; these
  // load as if they had one (the sanitizer build sees the difference).
  std::string str_unended = restest::SkinMtl("skin.bmp");
  // Removes the final line end from an otherwise identical material file; unended_mtl.obj must
  // then match the counts of material.obj.
  str_unended.pop_back();
  restest::WriteFile("unended.mtl", str_unended);
  struct Case {
    const char* p_file;
    std::string str_text;
    MeshCounts counts;
  };
  // The order matters: meshes are numbered as they are added, and the texture check at the end
  // picks its rows by number. A cube has 12 triangles and so 36 indices in every form. With
  // normals each of its 6 sides needs 4 vertices of its own, which makes 24 instead of 8.
  const Case cases[] = {
      {"cube.obj", CubeObj(), {8, 36}},
      {"cube_vt.obj", CubeObj(true), {20, 36}},
      {"cube_vn.obj", CubeObj(false, true), {24, 36}},
      {"cube_vt_vn.obj", CubeObj(true, true), {24, 36}},
      {"negative.obj", restest::NegativeObj(), {10, 12}},
      {"material.obj", restest::MaterialObj("skin.mtl"), {4, 6}},
      {"crlf.obj", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\n  f 1 2 3\r\n", {3, 3}},
      {"unended_mtl.obj", restest::MaterialObj("unended.mtl"), {4, 6}},
      {"blank_end.obj", std::string(kTriangle) + "f 1 2 3\nv ", {3, 3}},
      // The loader reads the name up to the blank and finds no such file.
      {"escaped_blank.obj", "mtllib my\\ skin.mtl\n" + std::string(kTriangle) + "f 1 2 3\n", {3, 3}},
  };
  // One capture around the whole loop: a valid mesh must load without a single line of output.
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    const int n_mesh = CWorld::AddMesh(restest::WriteFile(c.p_file, c.str_text));
    // Fatal, since the next line would otherwise pass a null mesh to CountsOf.
    ASSERT_GE(n_mesh, 0) << c.p_file << " did not load";
    const MeshCounts counts = CountsOf(CWorld::GetMesh(n_mesh));
    EXPECT_EQ(counts.n_vertices, c.counts.n_vertices) << c.p_file;
    EXPECT_EQ(counts.n_indices, c.counts.n_indices) << c.p_file;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The material file's texture came with the mesh.
  for (int n_mesh : {5, 7}) {
    // 5 and 7 are the places of material.obj and unended_mtl.obj in the table, counted from 0.
    // They serve both as mesh number and as row number, so a row inserted before them means
    // changing both.
    irr::scene::IAnimatedMesh* p_material = CWorld::GetMesh(n_mesh);
    irr::video::ITexture* p_skin = p_material->getMesh(0)->getMeshBuffer(0)->getMaterial().getTexture(0);
    ASSERT_NE(p_skin, nullptr) << cases[n_mesh].p_file;
    // Searches for the bare name because the texture is registered under a path that includes the
    // folder.
    EXPECT_NE(std::string(p_skin->getName().getPath().c_str()).find("skin.bmp"), std::string::npos);
  }
}

TEST(WorldResourceCheck, RefusedMeshGivesMinusOneAndOneLine) {
  vivtest::InitNullWorld();
  struct Case {
    const char* p_file;
    std::string str_text;
    std::string str_reason;
  };
  // Damage two steps away from the mesh: the mesh names this material file, which names an image
  // cut to 30 bytes. The reason must then lead through both names to the image's own fault.
  restest::WriteFile("broken.mtl", "newmtl skin\nmap_Kd broken.bmp\n");
  restest::WriteFile("broken.bmp", Cut(Bmp(24), 30));
  const Case cases[] = {
      {"lonely_face.obj", "f 1 2 3\n", "line 1: face corner '1' refers to vertex 1 of 0 read so far"},
      {"far_back.obj", std::string(kTriangle) + "f 1 2 -9\n", "line 4: face corner '-9' refers to vertex -9 of 3 read so far"},
      {"bad_texture.obj", restest::MaterialObj("broken.mtl"),
       "material file '" + restest::TempPath("broken.mtl") + "': its texture '" +
           restest::TempPath("broken.bmp") + "': a BMP header needs 54 bytes, the file has 30"},
      {"level.bsp", "not a mesh",
       "only meshes of the formats .obj, .3ds, .b3d, .dae, .irrmesh, .lwo, .md2, .ms3d, .ply, .stl and .x are accepted"},
  };
  for (const Case& c : cases) {
    const std::string str_path = restest::WriteFile(c.p_file, c.str_text);
    testing::internal::CaptureStderr();
    // The return value and the one line of output are both part of the contract, so scripts can
    // test the number and people can read why.
    EXPECT_EQ(CWorld::AddMesh(str_path), -1) << c.p_file;
    // Compared in full, unlike in the checker tests, so a second line or an engine message in
    // between would fail.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CWorld::AddMesh: refusing '" + str_path + "': " + c.str_reason + "; no mesh is loaded.\n");
  }
  testing::internal::CaptureStderr();
  // A folder exists and can be named like a file, so this must be refused before anything tries to
  // read it.
  EXPECT_EQ(CWorld::AddMesh(restest::TempFolder::Get().Path()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CWorld::AddMesh: refusing '" + restest::TempFolder::Get().Path() +
                "': it is not a regular file; no mesh is loaded.\n");
  EXPECT_EQ(CWorld::GetMesh(0), nullptr) << "a refused mesh left an entry";
  // Getting 0 after five refusals proves that a refused mesh uses up no number.
  EXPECT_EQ(CWorld::AddMesh(restest::WriteFile("good.obj", CubeObj())), 0);
  EXPECT_EQ(CWorld::GetSceneManager()->getMeshCache()->getMeshCount(), 1u)
      << "a refused mesh left something in the engine's cache";
}

// A name the engine has cached loads without a file, and says nothing.
TEST(WorldResourceCheck, CachedNamesLoadWithoutAFile) {
  vivtest::InitNullWorld();
  testing::internal::CaptureStderr();
  // The mesh is made in memory, so there is no file to check; a check that insisted on one would
  // refuse it.
  EXPECT_EQ(vivtest::AddQuadMesh("cached-quad"), 0);
  CWorld::SetFont("#DefaultFont");
  EXPECT_NE(CWorld::GetFont(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WorldResourceCheck, TexturesLoadOrAreRefusedWithOneLine) {
  vivtest::InitNullWorld();
  struct Case {
    const char* p_file;
    std::string str_bytes;
  };
  const Case valid[] = {
      {"b1.bmp", Bmp(1)},        {"b4.bmp", Bmp(4)},      {"b8.bmp", Bmp(8)},
      {"b16.bmp", Bmp(16)},      {"b24.bmp", Bmp(24)},    {"b32.bmp", Bmp(32)},
      {"brle.bmp", Bmp(8, true)}, {"t2.tga", Tga(2)},      {"t2a.tga", Tga(2, 32)},
      {"t10.tga", Tga(10)},      {"t3.tga", Tga(3, 8)},   {"t1.tga", Tga(1, 8)},
      {"p2.png", Png(2)},        {"p6.png", Png(6)},      {"p0.png", Png(0)},
      {"p3.png", Png(3)},        {"n6.ppm", Ppm('6')},    {"n5.pgm", Ppm('5')},
      {"n3.ppm", Ppm('3')},      {"j.jpg", restest::Jpeg(CWorld::GetDriver(), false)},
      {"jp.jpg", restest::ProgressiveJpeg()},
      {"png_named.bmp", Png(2)},
  };
  testing::internal::CaptureStderr();
  // Textures are numbered from 0 in the order of loading, so the running count gives both the
  // expected number now and the first unused one after the loop.
  int n_expected = 0;
  for (const Case& c : valid) {
    const std::string str_path = restest::WriteFile(c.p_file, c.str_bytes);
    EXPECT_EQ(CWorld::AddTexture(str_path), n_expected++) << c.p_file << " did not load";
    // Decodes the same file directly to learn its size. This image is a separate reference and is
    // dropped after the comparison.
    irr::video::IImage* p_image = CWorld::GetDriver()->createImageFromFile(str_path.c_str());
    ASSERT_NE(p_image, nullptr) << c.p_file;
    // The JPEGs are 8x8 and all others 4x4, told apart by the first letter. A new row whose name
    // starts with j must therefore be 8x8 as well.
    const irr::u32 n_side = c.p_file[0] == 'j' ? 8 : 4;
    EXPECT_EQ(p_image->getDimension(), irr::core::dimension2d<irr::u32>(n_side, n_side)) << c.p_file;
    p_image->drop();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const std::string str_bad = restest::WriteFile("bad.bmp", WithLe32(Bmp(24), 18, 62836));
  testing::internal::CaptureStderr();
  EXPECT_EQ(CWorld::AddTexture(str_bad), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CWorld::AddTexture: refusing '" + str_bad +
                "': 62836x4 pixels is larger than accepted; no texture is loaded.\n");
  // n_expected is now one past the last texture loaded, so an entry left by the refused file would
  // be found here.
  EXPECT_EQ(CWorld::GetTexture(n_expected), nullptr);
}

// Forms whose own engine decoders crash or misread load through the world
// runner, as textures, sky-box faces and font textures.
TEST(WorldResourceCheck, MisreadFormsLoadEverywhere) {
  const std::string rle4 = restest::WriteFile("rle4.bmp", restest::Rle4Bmp());
  const std::string pbm = restest::WriteFile("big.pbm", restest::Pbm('1', 256, 256));
  const std::string odd = restest::WriteFile("odd16.bmp", Bmp(16, false, 5, 3));
  // Set before the world is initialised, because the sky box is built from these paths during the
  // start-up. The capture also begins before it, so a refused face would be noticed.
  CWorld::SetSkyBox(rle4, pbm, odd, rle4, pbm, odd);
  testing::internal::CaptureStderr();
  vivtest::InitNullWorld();
  EXPECT_EQ(CWorld::AddTexture(restest::WriteFile("rle8.bmp", restest::Rle8Bmp())), 0);
  EXPECT_EQ(CWorld::AddTexture(restest::WriteFile("p4.pbm", restest::Pbm('4', 13, 5))), 1);
  EXPECT_EQ(CWorld::AddTexture(rle4), 2);
  // Asking the driver by path must return the same object. A converted texture stored under
  // another name would be loaded a second time, from the unconverted file.
  EXPECT_EQ(CWorld::GetTexture(2), CWorld::GetDriver()->getTexture(rle4.c_str()))
      << "the texture is named as loading by name names it";
  // The fonts name their textures relatively, so these images are written beside the font files.
  restest::WriteFile("glyphs_rle.bmp", restest::Rle4Bmp());
  CWorld::SetFont(restest::WriteFile("rle_font.xml", restest::XmlFont("glyphs_rle.bmp")));
  EXPECT_NE(CWorld::GetFont(), nullptr);
  CWorld::SetFont(restest::WriteFile("wide_font.xml", restest::Wide(restest::XmlFont("odd16.bmp"), 2, false)));
  EXPECT_NE(CWorld::GetFont(), nullptr) << "a UTF-16 XML font";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  irr::core::array<irr::scene::ISceneNode*> sky;
  CWorld::GetSceneManager()->getSceneNodesFromType(irr::scene::ESNT_SKY_BOX, sky);
  ASSERT_EQ(sky.size(), 1u);
  // A face that was refused or not decoded would leave its side without a texture, so all six are
  // asked for.
  for (irr::u32 i = 0; i < 6; ++i) EXPECT_NE(sky[0]->getMaterial(i).getTexture(0), nullptr) << "side " << i;
}

TEST(WorldResourceCheck, RefusedFontLeavesNoFont) {
  vivtest::InitNullWorld();
  restest::WriteFile("glyphs.bmp", Bmp(24, false, 8, 8));
  // A good font is loaded first so that the null at the end can only come from the refusal and not
  // from a font that was never set.
  CWorld::SetFont(restest::WriteFile("good.xml", restest::XmlFont("glyphs.bmp")));
  ASSERT_NE(CWorld::GetFont(), nullptr);
  const std::string str_bad =
      restest::WriteFile("bad.xml", "<?xml version=\"1.0\"?>\n<font><Texture index=\"-5\" filename=\"glyphs.bmp\"/></font>\n");
  testing::internal::CaptureStderr();
  CWorld::SetFont(str_bad);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CWorld::SetFont: refusing '" + str_bad + "': texture index '-5' is not 0 to 255; no font is loaded.\n");
  // A refusal also takes the earlier font away; callers must be ready for no font after a failed
  // SetFont.
  EXPECT_EQ(CWorld::GetFont(), nullptr) << "as for a file that cannot be read";
}

// A texture that several of the paths a file names lead to, or that two
// files name, is converted to the bytes the engine decodes once.
TEST(WorldResourceCheck, NamedTextureIsConvertedOnce) {
  const std::string b16 = Bmp(16, false, 5, 3);
  const std::string str_texture = restest::WriteFile("once16.bmp", b16);
  // Two materials name the same image, so the mesh check meets it at least twice.
  restest::WriteFile("once.mtl", "newmtl a\nmap_Kd once16.bmp\nnewmtl b\nmap_Kd once16.bmp\n");
  const std::string str_mesh = restest::WriteFile("once.obj", restest::MaterialObj("once.mtl"));
  const std::string str_font = restest::WriteFile("once.xml", restest::XmlFont("once16.bmp"));
  for (const auto& c : {std::make_pair(CResourceCheck::MESH, str_mesh), std::make_pair(CResourceCheck::FONT, str_font)}) {
    // A new collection for each row, so the bytes found must come from this check and not from the
    // one before.
    CCheckedFiles files;
    ASSERT_EQ(CResourceCheck::Check(c.first, c.second, files), "") << c.second;
    const std::string* p_bytes = files.Find(str_texture);
    ASSERT_NE(p_bytes, nullptr) << c.second;
    // Compared with a single conversion of the original bytes; feeding the result through the
    // conversion again is not what is expected here.
    EXPECT_EQ(*p_bytes, CImageFileCheck::EngineBytes(str_texture, b16)) << c.second;
  }
}

TEST(WorldResourceCheck, RefusedSkyBoxFaceStaysEmpty) {
  const char* names[] = {"up", "down", "left", "right", "front", "back"};
  std::string faces[6];
  for (int i = 0; i < 6; ++i) faces[i] = restest::WriteFile(std::string("sky_") + names[i] + ".ppm", Ppm('6'));
  // Replaces the first of the six paths written above. Of its 48 bytes of pixels only 60 - 54 = 6
  // remain.
  faces[0] = restest::WriteFile("sky_up.bmp", Cut(Bmp(24), 60));
  CWorld::SetSkyBox(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
  // Has to start before the initialisation, since the faces are read there and the message is
  // printed then, not when the paths are set.
  testing::internal::CaptureStderr();
  vivtest::InitNullWorld();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CWorld::Init: sky box: refusing '" + faces[0] +
                "': its pixel data size 48 runs past the end of the file; that face stays empty.\n");
  irr::core::array<irr::scene::ISceneNode*> sky;
  CWorld::GetSceneManager()->getSceneNodesFromType(irr::scene::ESNT_SKY_BOX, sky);
  // One sky box must exist even though a face was refused; only side 4, the top, may lack its
  // texture.
  ASSERT_EQ(sky.size(), 1u);
  // The engine's sky box keeps its sides as front, left, back, right, top, bottom.
  for (irr::u32 i = 0; i < 6; ++i)
    EXPECT_EQ(sky[0]->getMaterial(i).getTexture(0) == nullptr, i == 4) << "side " << i;
}

// The engine's parser reads past the end of a file whose last line has no
// line end; such a file is loaded from memory with one added, under its own
// name, so that it comes out as the same file with the line end would.
TEST(WorldResourceCheck, MeshWithoutFinalLineEndLoadsAsWithOne) {
  vivtest::InitNullWorld();
  restest::WriteFile("skin.bmp", Bmp(24));
  restest::WriteFile("skin.mtl", restest::SkinMtl("skin.bmp"));
  // The last statement only names a group, so adding the line end changes no vertex or face and
  // the two meshes can be compared directly.
  const std::string str_text = restest::MaterialObj("skin.mtl") + "g last";
  const std::string str_ended = restest::WriteFile("ended.obj", str_text + "\n");
  const std::string str_unended = restest::WriteFile("unended.obj", str_text);
  ASSERT_EQ(CWorld::AddMesh(str_ended), 0);
  ASSERT_EQ(CWorld::AddMesh(str_unended), 1);
  // Loading the same path again still gets a number of its own, although the mesh behind it is
  // shared with number 1.
  ASSERT_EQ(CWorld::AddMesh(str_unended), 2);
  irr::scene::IAnimatedMesh* p_ended = CWorld::GetMesh(0);
  irr::scene::IAnimatedMesh* p_unended = CWorld::GetMesh(1);
  EXPECT_EQ(CWorld::GetMesh(2), p_unended) << "a second load is the cached mesh, as by name";
  // The cache must know the mesh under the path of the file, although it was read from memory.
  EXPECT_TRUE(CWorld::GetSceneManager()->getMeshCache()->isMeshLoaded(str_unended.c_str()));
  EXPECT_EQ(CountsOf(p_unended).n_vertices, CountsOf(p_ended).n_vertices);
  EXPECT_EQ(CountsOf(p_unended).n_indices, CountsOf(p_ended).n_indices);
  irr::video::ITexture* p_texture = p_unended->getMesh(0)->getMeshBuffer(0)->getMaterial().getTexture(0);
  EXPECT_NE(p_texture, nullptr) << "the material file beside it was found";
  // The same pointer shows that both meshes share one texture, so loading from memory resolved the
  // relative name to the same path.
  EXPECT_EQ(p_texture, p_ended->getMesh(0)->getMeshBuffer(0)->getMaterial().getTexture(0));
}
