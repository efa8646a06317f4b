#include "CWorld.h"

#include <string>

#include "CCheckedFileArchive.h"
#include "CCheckedFiles.h"
#include "CIsolatedMeshLoader.h"
#include "CResourceCheck.h"

void CWorld::SetFont(const std::string& str_font_file) {
  if (!m_pGuiEnv) return;
  // As for a file the engine cannot read, a refused one leaves no font.
  m_pFont = LoadChecked<irr::gui::IGUIFont>(
      CResourceCheck::FONT, str_font_file, "CWorld::SetFont", "no font is loaded",
      [](const std::string& str_file, CCheckedFiles&, std::string&) { return m_pGuiEnv->getFont(str_file.c_str()); });
}

irr::gui::IGUIFont* CWorld::GetFont() { return m_pFont; }

int CWorld::AddMesh(const std::string& str_mesh_file) {
  if (!m_pSmgr) return -1;
  // A cached mesh is not read again, so there is nothing to check.
  irr::scene::IAnimatedMesh* p_mesh =
      m_pSmgr->getMeshCache()->isMeshLoaded(str_mesh_file.c_str())
          ? m_pSmgr->getMesh(str_mesh_file.c_str())
          : LoadChecked<irr::scene::IAnimatedMesh>(CResourceCheck::MESH, str_mesh_file, "CWorld::AddMesh",
                                                   "no mesh is loaded", LoadMeshFile);
  if (!p_mesh) return -1;
  m_MeshVector.push_back(p_mesh);
  return static_cast<int>(m_MeshVector.size()) - 1;
}

int CWorld::AddTexture(const std::string& str_texture_file) {
  if (!m_pDriver) return -1;
  irr::video::ITexture* p_texture = LoadTexture(str_texture_file, "CWorld::AddTexture", "no texture is loaded");
  if (!p_texture) return -1;
  m_TextureVector.push_back(p_texture);
  return static_cast<int>(m_TextureVector.size()) - 1;
}

template <typename Resource, typename Load>
Resource* CWorld::LoadChecked(CResourceCheck::EKind e_kind, const std::string& str_file, const char* p_where,
                              const char* p_outcome, Load load) {
  CCheckedFiles files;
  std::string str_why = CResourceCheck::Check(e_kind, str_file, files);
  if (!str_why.empty()) {
    CResourceCheck::Report(p_where, "refusing", str_file, str_why, p_outcome);
    return nullptr;
  }
  // The engine reads what was checked, never the file again; a name the
  // check found no file for can still come from the engine's caches.
  if (m_BeforeLoad) m_BeforeLoad(str_file);
  Resource* p_loaded = nullptr;
  {
    CCheckedFileArchive archive(m_pDevice->getFileSystem(), files);
    p_loaded = load(str_file, files, str_why);
  }
  if (!p_loaded && !str_why.empty())
    CResourceCheck::Report(p_where, "refusing", str_file, str_why, p_outcome);
  else if (!p_loaded)
    CResourceCheck::Report(p_where, "cannot load", str_file, CResourceCheck::WhyNotLoaded(str_file, files),
                           p_outcome);
  return p_loaded;
}

irr::scene::IAnimatedMesh* CWorld::LoadMeshFile(const std::string& str_file, CCheckedFiles& files,
                                                std::string& str_why) {
  const std::string* p_bytes = files.Find(str_file);
  if (!p_bytes) return nullptr;  // no file, and not in the cache either
  if (!CIsolatedMeshLoader::IsIsolatedFormat(str_file)) return m_pSmgr->getMesh(str_file.c_str());
  // Those loaders give nothing for an empty file, reading header fields
  // that were never set on the way.
  if (p_bytes->empty()) return nullptr;
  // The textures the mesh names are checked and loaded here, as those of
  // an OBJ's material file are.
  auto load_texture = [&files](const std::string& str_name, std::string& str_refused) -> irr::video::ITexture* {
    // A name that is no readable file gives no texture, as the engine's
    // own attempt would.
    std::string str_unread;
    if (!files.Read(str_name, str_unread)) return nullptr;
    const std::string str_texture_why = CResourceCheck::Check(CResourceCheck::IMAGE, str_name, files);
    if (!str_texture_why.empty()) {
      str_refused = "its texture '" + str_name + "': " + str_texture_why;
      return nullptr;
    }
    return m_pDriver->getTexture(str_name.c_str());
  };
  irr::scene::IAnimatedMesh* p_mesh = CIsolatedMeshLoader::Load(m_pSmgr, str_file, *p_bytes, load_texture, str_why);
  if (!p_mesh) return nullptr;
  // Cached under the script's name, as loading by name caches it.
  m_pSmgr->getMeshCache()->addMesh(str_file.c_str(), p_mesh);
  p_mesh->drop();
  return p_mesh;
}

irr::video::ITexture* CWorld::LoadTexture(const std::string& str_file, const char* p_where,
                                          const char* p_outcome) {
  // A cached texture is not read again, so there is nothing to check.
  if (irr::video::ITexture* p_cached = m_pDriver->findTexture(str_file.c_str())) return p_cached;
  return LoadChecked<irr::video::ITexture>(
      CResourceCheck::IMAGE, str_file, p_where, p_outcome,
      [](const std::string& str_name, CCheckedFiles& files, std::string&) -> irr::video::ITexture* {
        if (!files.Find(str_name)) return nullptr;
        return m_pDriver->getTexture(str_name.c_str());
      });
}

irr::video::ITexture* CWorld::LoadSkyBoxFace(const std::string& str_file) {
  return LoadTexture(str_file, "CWorld::Init: sky box", "that face stays empty");
}

irr::scene::IAnimatedMesh* CWorld::GetMesh(int n_mesh) {
  if (n_mesh < 0 || n_mesh >= static_cast<int>(m_MeshVector.size())) return nullptr;
  return m_MeshVector[static_cast<size_t>(n_mesh)];
}

irr::video::ITexture* CWorld::GetTexture(int n_texture) {
  if (n_texture < 0 || n_texture >= static_cast<int>(m_TextureVector.size()))
    return nullptr;
  return m_TextureVector[static_cast<size_t>(n_texture)];
}

void CWorld::AddLight(double d_x, double d_y, double d_z, double d_red,
                      double d_green, double d_blue, double d_radius) {
  if (!m_pSmgr) return;
  m_pSmgr->addLightSceneNode(
      nullptr,
      irr::core::vector3df(static_cast<float>(d_x), static_cast<float>(d_y),
                           static_cast<float>(d_z)),
      irr::video::SColorf(static_cast<float>(d_red), static_cast<float>(d_green),
                          static_cast<float>(d_blue), 1.0f),
      static_cast<float>(d_radius), -1);
}
