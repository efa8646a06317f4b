#ifndef VIVARION_CISOLATEDMESHLOADER_H
#define VIVARION_CISOLATEDMESHLOADER_H

#include <irrlicht.h>

#include <string>

#include "CMeshStream.h"

// Loads a mesh with the 3D engine's own loader for its format in a child
// process, from the bytes that were read: a loader that crashes, hangs or
// runs out of memory on a malformed file ends the child, not this process,
// and the file is refused. The child sends the mesh back (CMeshStream) with
// the names of its textures, which the caller checks and loads here. For
// the formats whose loaders have no check of their own in front of them.
class CIsolatedMeshLoader {
 public:
  // True when the file name's extension is such a format.
  static bool IsIsolatedFormat(const std::string& str_name);

  // A new mesh, the caller holding it, or null with why (empty when the
  // engine's loader just gave nothing). str_bytes is the file as read;
  // str_file its name as the script gave it.
  static irr::scene::IAnimatedMesh* Load(irr::scene::ISceneManager* p_smgr, const std::string& str_file,
                                         const std::string& str_bytes, const CMeshStream::TextureLoader& load_texture,
                                         std::string& str_why);

  // Seconds a child may take before its load counts as hung.
  static void SetTimeLimit(unsigned int n_seconds);

 private:
  static unsigned int m_nTimeLimit;
};

#endif
