#ifndef VIVARION_TESTS_MESHFILES_H
#define VIVARION_TESTS_MESHFILES_H

// Meshes of the formats the engine parses apart: small ones written here
// (by the engine's own mesh writers where it has one, and an animated MD2
// and a skinned, animated X by hand), real ones kept beside the tests, and
// files made from them that crash or hang the engine's loaders.

#include <irrlicht.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ResourceFiles.h"

#ifndef QUARVEL_TEST_RESOURCES
#error "QUARVEL_TEST_RESOURCES names the folder of the kept test files"
#endif

namespace meshtest {

// Real models (from Debian's assimp-testmodels, BSD-3-clause) kept in
// tests/resources/meshes.
inline std::vector<std::string> KeptMeshes() {
  return {"cameraroll.3ds", "cube.lwo", "cube_binary.x", "twospheres.ms3d", "wuson.b3d"};
}

inline std::string KeptMeshPath(const std::string& str_name) {
  return std::string(QUARVEL_TEST_RESOURCES) + "/meshes/" + str_name;
}

inline std::string ReadKept(const std::string& str_name) {
  std::ifstream in(KeptMeshPath(str_name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A coloured quad (two triangles) written by one of the engine's mesh
// writers; textured with the image file str_texture when one is named.
inline std::string Written(irr::scene::EMESH_WRITER_TYPE e_writer, const std::string& str_name,
                           const std::string& str_texture = "") {
  irr::SIrrlichtCreationParameters params;
  params.DriverType = irr::video::EDT_NULL;
  params.LoggingLevel = irr::ELL_NONE;
  irr::IrrlichtDevice* p_device = irr::createDeviceEx(params);
  irr::scene::SMeshBuffer* p_buffer = new irr::scene::SMeshBuffer();
  const irr::video::SColor c(255, 200, 100, 50);
  p_buffer->Vertices.push_back(irr::video::S3DVertex(0, 0, 0, 0, 0, -1, c, 0, 1));
  p_buffer->Vertices.push_back(irr::video::S3DVertex(2, 0, 0, 0, 0, -1, c, 1, 1));
  p_buffer->Vertices.push_back(irr::video::S3DVertex(2, 3, 0, 0, 0, -1, c, 1, 0));
  p_buffer->Vertices.push_back(irr::video::S3DVertex(0, 3, 0, 0, 0, -1, c, 0, 0));
  for (irr::u16 i : {0, 2, 1, 0, 3, 2}) p_buffer->Indices.push_back(i);
  p_buffer->Material.DiffuseColor = c;
  if (!str_texture.empty()) p_buffer->Material.setTexture(0, p_device->getVideoDriver()->getTexture(str_texture.c_str()));
  p_buffer->recalculateBoundingBox();
  irr::scene::SMesh* p_mesh = new irr::scene::SMesh();
  p_mesh->addMeshBuffer(p_buffer);
  p_buffer->drop();
  p_mesh->recalculateBoundingBox();
  const std::string str_path = restest::TempPath(str_name);
  irr::io::IWriteFile* p_file = p_device->getFileSystem()->createAndWriteFile(str_path.c_str());
  irr::scene::IMeshWriter* p_writer = p_device->getSceneManager()->createMeshWriter(e_writer);
  p_writer->writeMesh(p_file, p_mesh);
  p_writer->drop();
  p_file->drop();
  p_mesh->drop();
  p_device->drop();
  std::ifstream in(str_path, std::ios::binary);
  const std::string str_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return restest::WriteFile(str_name, str_bytes);  // noted, so that it goes at exit
}

// A triangle in two key frames, the second raised by 2 along Y.
inline std::string Md2() {
  const int n_vertices = 3, n_coords = 3, n_triangles = 1, n_frames = 2;
  const int n_frame_size = 40 + 4 * n_vertices;
  const int n_header = 68;
  const int n_coords_at = n_header, n_triangles_at = n_coords_at + 4 * n_coords;
  const int n_frames_at = n_triangles_at + 12 * n_triangles, n_end = n_frames_at + n_frames * n_frame_size;
  std::string s = "IDP2";
  for (int v : {8, 64, 64, n_frame_size, 0, n_vertices, n_coords, n_triangles, 0, n_frames, n_header, n_coords_at,
                n_triangles_at, n_frames_at, n_end, n_end})
    restest::PutLe32(s, static_cast<uint32_t>(v));
  for (int st : {0, 0, 64, 0, 0, 64}) restest::PutLe16(s, static_cast<uint32_t>(st));
  for (int i : {0, 1, 2, 0, 1, 2}) restest::PutLe16(s, static_cast<uint32_t>(i));
  for (int f = 0; f < n_frames; ++f) {
    auto put_float = [&s](float x) {
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      restest::PutLe32(s, bits);
    };
    for (float x : {1.0f, 1.0f, 1.0f}) put_float(x);
    for (float x : {0.0f, 2.0f * f, 0.0f}) put_float(x);
    s += std::string("frame") + static_cast<char>('0' + f) + std::string(10, '\0');
    for (int v = 0; v < n_vertices; ++v) {
      s += static_cast<char>(v == 1 ? 4 : 0);
      s += static_cast<char>(v == 2 ? 4 : 0);
      s += '\0';
      s += '\0';
    }
  }
  return s;
}

// One triangle skinned to one joint that rises by 5 along Y over 10 frames.
inline std::string SkinnedX() {
  return "xof 0303txt 0032\n"
         "Frame Root {\n"
         " FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
         " Frame Bone {\n"
         "  FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
         " }\n"
         " Mesh Tri {\n"
         "  3;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n  0.0;1.0;0.0;;\n"
         "  1;\n  3;0,1,2;;\n"
         "  XSkinMeshHeader { 1; 1; 1; }\n"
         "  SkinWeights {\n   \"Bone\";\n   3;\n   0,1,2;\n   1.0,1.0,1.0;\n"
         "   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n  }\n"
         " }\n"
         "}\n"
         "AnimationSet Rise {\n"
         " Animation {\n  { Bone }\n"
         "  AnimationKey {\n   2;\n   2;\n   0;3;0.0,0.0,0.0;;,\n   10;3;0.0,5.0,0.0;;;\n  }\n"
         " }\n"
         "}\n";
}

// Written into the tests' temporary folder; their paths.
inline std::vector<std::string> WrittenMeshes() {
  return {Written(irr::scene::EMWT_IRR_MESH, "quad.irrmesh"), Written(irr::scene::EMWT_STL, "quad.stl"),
          Written(irr::scene::EMWT_PLY, "quad.ply"),          Written(irr::scene::EMWT_COLLADA, "quad.dae"),
          restest::WriteFile("rise.md2", Md2()),              restest::WriteFile("rise.x", SkinnedX())};
}

struct FailingMesh {
  const char* p_name;
  std::string str_bytes;
  const char* p_engine_alone;  // how the engine alone ends on it
};

inline std::string WithLe32(std::string s, size_t n_at, uint32_t n_value) {
  for (size_t i = 0; i < 4; ++i) s[n_at + i] = static_cast<char>(n_value >> (8 * i));
  return s;
}

inline std::vector<FailingMesh> FailingMeshes() {
  const std::string str_3ds = ReadKept("cameraroll.3ds");
  return {
      // a chunk of length 0 is read again and again
      {"hang.3ds", WithLe32(str_3ds, 6 + 2, 0), "hung"},
      // a key-frame chunk of length 0 ends in an allocation that fails
      {"abort.3ds", WithLe32(str_3ds, 940 + 2, 0), "killed"},
      // more frames than memory holds
      {"frames.md2", WithLe32(Md2(), 40, 0x7FFFFFFF), "killed"},
  };
}

}  // namespace meshtest

#endif
