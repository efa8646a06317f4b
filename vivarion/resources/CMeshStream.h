#ifndef VIVARION_CMESHSTREAM_H
#define VIVARION_CMESHSTREAM_H

#include <irrlicht.h>

#include <functional>
#include <string>

// A mesh the 3D engine loaded, as bytes and back: its buffers (vertices,
// indices, materials with the names of their textures) and its animation,
// either the frames of a frame-animated mesh or the joints, keys and
// weights of a skinned one. CIsolatedMeshLoader sends meshes this way from
// the process that parsed the file; the bytes are read as untrusted (every
// count bounded by the bytes there, every index in range, joints a forest).
class CMeshStream {
 public:
  // Frame-animated meshes with more vertex bytes than this in all their
  // frames are not written.
  static constexpr unsigned long long kMaxBytes = 1ull << 28;

  // False, with why, when the mesh is too large.
  static bool Write(irr::scene::IAnimatedMesh* p_mesh, std::string& str_out, std::string& str_why);

  // Answers the texture for a name the mesh gives; null for none. Sets
  // str_why to refuse the whole mesh.
  typedef std::function<irr::video::ITexture*(const std::string& str_name, std::string& str_why)> TextureLoader;

  // A new mesh (the caller holds it), or null with why. Skinned meshes are
  // made by p_smgr.
  static irr::scene::IAnimatedMesh* Read(const std::string& str_in, irr::scene::ISceneManager* p_smgr,
                                         const TextureLoader& load_texture, std::string& str_why);
};

#endif
