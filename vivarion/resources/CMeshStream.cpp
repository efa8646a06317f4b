/*
 * Turns an engine mesh into a byte string and back, so that a mesh parsed in a child process can
 * be rebuilt in the process that started it. Write puts a mark, a kind and the animation speed
 * before the body, which is either whole frames of buffers or skinned buffers with joints, keys
 * and weights. Read takes the same fields in the same order through a reader that remembers
 * failure. Textures travel as names, which the caller's function loads while the materials are
 * read. Each Put routine and its Get counterpart must change together.
 */
#include "CMeshStream.h"

#include <CDynamicMeshBuffer.h>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using irr::u32;

// Starts the stream; Read compares it before anything else and gives no mesh when it differs.
const char kMagic[4] = {'Q', 'V', 'M', '1'};
// Sent as a u32, so the numbers are part of the format. Read builds nothing for a value that is
// neither of these.
enum class Kind : u32 { FRAMES = 0, SKINNED = 1 };

// Appends only, so what the caller put in the string first stays in front: the child's leading "M"
// comes before the mark. The string is held by reference and must outlive the writer.
class Writer {
 public:
  explicit Writer(std::string& str_out) : m_strOut(str_out) {}
  template <typename T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    // Raw memory in the machine's own byte order and struct layout, which both ends share because
    // the child is a fork of the reading process.
    m_strOut.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  // An eight-byte length goes first, so "abc" takes 11 bytes and an empty block takes 8.
  void PutBytes(const void* p_data, size_t n_size) {
    Put(static_cast<uint64_t>(n_size));
    m_strOut.append(static_cast<const char*>(p_data), n_size);
  }
  void PutText(const char* p_text) { PutBytes(p_text, std::strlen(p_text)); }
  // Only the sixteen floats are sent, not the matrix object, which may hold more than its elements
  // depending on how the engine is built.
  void PutMatrix(const irr::core::matrix4& matrix) {
    float values[16];
    std::memcpy(values, matrix.pointer(), sizeof values);
    Put(values);
  }

 private:
  std::string& m_strOut;
};

// Every read is bounded by what is left; after a failed one all reads fail.
class Reader {
 public:
  // Keeps a reference, so the string must outlive the reader.
  explicit Reader(const std::string& str_in) : m_strIn(str_in) {}
  template <typename T>
  bool Get(T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    // m_nPos never passes the end, so the subtraction cannot wrap. With 10 bytes in all and 8
    // read, a u32 finds 2 left: the call fails, value keeps what it had, and m_bGood stays false
    // from then on.
    if (!m_bGood || m_strIn.size() - m_nPos < sizeof value) return m_bGood = false;
    std::memcpy(&value, m_strIn.data() + m_nPos, sizeof value);
    m_nPos += sizeof value;
    return true;
  }
  // A count of items of n_item_size bytes each, no more than the bytes left hold.
  bool GetCount(u32& n_count, size_t n_item_size) {
    if (!Get(n_count)) return false;
    // Dividing the bytes left avoids the overflow that multiplying the count could bring. With 100
    // bytes left and items of 4, a count of 25 passes and 26 fails, so a wild count cannot drive a
    // huge loop or allocation.
    if (n_item_size && n_count > (m_strIn.size() - m_nPos) / n_item_size) return m_bGood = false;
    return true;
  }
  bool GetBytes(std::string& str_bytes) {
    uint64_t n_size = 0;
    // The length is compared as 64 bits before it is narrowed to size_t for the copy.
    if (!Get(n_size) || n_size > m_strIn.size() - m_nPos) return m_bGood = false;
    str_bytes.assign(m_strIn.data() + m_nPos, static_cast<size_t>(n_size));
    m_nPos += static_cast<size_t>(n_size);
    return true;
  }
  bool GetMatrix(irr::core::matrix4& matrix) {
    float values[16];
    if (!Get(values)) return false;
    matrix.setM(values);
    return true;
  }
  // True only when no read failed and no byte is left over, so a stream with trailing data is
  // refused as well.
  bool AtEnd() const { return m_bGood && m_nPos == m_strIn.size(); }

 private:
  const std::string& m_strIn;
  size_t m_nPos = 0;
  bool m_bGood = true;
};

// ---- materials ----

struct MaterialValues {
  // Sent as one block of memory; the reader takes back exactly sizeof this struct, so both
  // directions must use the same definition. Textures are not in it: each layer follows with its
  // name and a LayerValues.
  u32 n_type, n_ambient, n_diffuse, n_emissive, n_specular;
  float f_shininess, f_param, f_param2, f_thickness;
  uint8_t n_zbuffer, n_antialiasing, n_color_mask, n_color_material, n_blend, n_offset_factor,
      n_offset_direction;
  uint16_t n_flags;
};

struct LayerValues {
  uint8_t n_wrap_u, n_wrap_v, b_bilinear, b_trilinear, n_anisotropic;
  int8_t n_lod_bias;
  float texture_matrix[16];
};

// An entry's position is its bit in n_flags: lighting is at index 3, so it is sent as 8.
// PutMaterial and GetMaterial both walk this table, and the 16-bit field has room for at most 16
// entries.
const irr::video::E_MATERIAL_FLAG kFlags[] = {
    irr::video::EMF_WIREFRAME,       irr::video::EMF_POINTCLOUD,        irr::video::EMF_GOURAUD_SHADING,
    irr::video::EMF_LIGHTING,        irr::video::EMF_ZWRITE_ENABLE,     irr::video::EMF_BACK_FACE_CULLING,
    irr::video::EMF_FRONT_FACE_CULLING, irr::video::EMF_FOG_ENABLE,     irr::video::EMF_NORMALIZE_NORMALS,
    irr::video::EMF_USE_MIP_MAPS};

// Writes the fixed values, then a texture name and a LayerValues for every layer the engine has,
// used or not, so the reader needs no layer count.
void PutMaterial(Writer& out, const irr::video::SMaterial& m) {
  // Zeroed first because the flag bits below are only ORed in.
  MaterialValues v{};
  v.n_type = static_cast<u32>(m.MaterialType);
  v.n_ambient = m.AmbientColor.color;
  v.n_diffuse = m.DiffuseColor.color;
  v.n_emissive = m.EmissiveColor.color;
  v.n_specular = m.SpecularColor.color;
  v.f_shininess = m.Shininess;
  v.f_param = m.MaterialTypeParam;
  v.f_param2 = m.MaterialTypeParam2;
  v.f_thickness = m.Thickness;
  v.n_zbuffer = m.ZBuffer;
  v.n_antialiasing = m.AntiAliasing;
  v.n_color_mask = m.ColorMask;
  v.n_color_material = m.ColorMaterial;
  v.n_blend = static_cast<uint8_t>(m.BlendOperation);
  v.n_offset_factor = m.PolygonOffsetFactor;
  v.n_offset_direction = static_cast<uint8_t>(m.PolygonOffsetDirection);
  for (size_t i = 0; i < sizeof kFlags / sizeof *kFlags; ++i)
    if (m.getFlag(kFlags[i])) v.n_flags |= static_cast<uint16_t>(1u << i);
  out.Put(v);
  for (u32 n_layer = 0; n_layer < irr::video::MATERIAL_MAX_TEXTURES; ++n_layer) {
    const irr::video::SMaterialLayer& layer = m.TextureLayer[n_layer];
    // A texture cannot cross between processes, so its path stands for it and the reader loads it
    // by that path.
    out.PutText(layer.Texture ? layer.Texture->getName().getPath().c_str() : "");
    LayerValues l{};
    l.n_wrap_u = layer.TextureWrapU;
    l.n_wrap_v = layer.TextureWrapV;
    l.b_bilinear = layer.BilinearFilter;
    l.b_trilinear = layer.TrilinearFilter;
    l.n_anisotropic = layer.AnisotropicFilter;
    l.n_lod_bias = layer.LODBias;
    // Through the const layer the engine gives the identity matrix when none was set, so there are
    // always sixteen floats to copy.
    std::memcpy(l.texture_matrix, layer.getTextureMatrix().pointer(), sizeof l.texture_matrix);
    out.Put(l);
  }
}

// Fills m in place. False means the stream ran out or load_texture gave a reason in str_why. That
// string must come in empty, since text already in it would count as a refusal of the first
// texture loaded.
bool GetMaterial(Reader& in, irr::video::SMaterial& m, const CMeshStream::TextureLoader& load_texture,
                 std::map<std::string, irr::video::ITexture*>& textures, std::string& str_why) {
  MaterialValues v;
  if (!in.Get(v)) return false;
  // Only the engine's own material types: a loader gives no other.
  m.MaterialType = v.n_type <= irr::video::EMT_ONETEXTURE_BLEND ? static_cast<irr::video::E_MATERIAL_TYPE>(v.n_type)
                                                                 : irr::video::EMT_SOLID;
  m.AmbientColor.color = v.n_ambient;
  m.DiffuseColor.color = v.n_diffuse;
  m.EmissiveColor.color = v.n_emissive;
  m.SpecularColor.color = v.n_specular;
  m.Shininess = v.f_shininess;
  m.MaterialTypeParam = v.f_param;
  m.MaterialTypeParam2 = v.f_param2;
  m.Thickness = v.f_thickness;
  m.ZBuffer = v.n_zbuffer;
  m.AntiAliasing = v.n_antialiasing;
  // Cut to the four bits the engine keeps, one for each colour channel: 0xFF becomes 0xF.
  m.ColorMask = v.n_color_mask & 0xF;
  m.ColorMaterial = v.n_color_material & 0x7;
  m.BlendOperation = static_cast<irr::video::E_BLEND_OPERATION>(v.n_blend & 0x7);
  m.PolygonOffsetFactor = v.n_offset_factor & 0x7;
  m.PolygonOffsetDirection = static_cast<irr::video::E_POLYGON_OFFSET>(v.n_offset_direction & 1);
  for (size_t i = 0; i < sizeof kFlags / sizeof *kFlags; ++i) m.setFlag(kFlags[i], (v.n_flags >> i) & 1);
  for (u32 n_layer = 0; n_layer < irr::video::MATERIAL_MAX_TEXTURES; ++n_layer) {
    std::string str_name;
    LayerValues l;
    if (!in.GetBytes(str_name) || !in.Get(l)) return false;
    irr::video::SMaterialLayer& layer = m.TextureLayer[n_layer];
    layer.TextureWrapU = l.n_wrap_u & 0xF;
    layer.TextureWrapV = l.n_wrap_v & 0xF;
    layer.BilinearFilter = l.b_bilinear != 0;
    layer.TrilinearFilter = l.b_trilinear != 0;
    layer.AnisotropicFilter = l.n_anisotropic;
    layer.LODBias = l.n_lod_bias;
    irr::core::matrix4 texture_matrix;
    texture_matrix.setM(l.texture_matrix);
    layer.setTextureMatrix(texture_matrix);
    layer.Texture = nullptr;
    // The layer's values were read above even so, which keeps the stream in step for the next
    // layer.
    if (str_name.empty()) continue;
    // Each name is loaded once per mesh and its result reused, a null one included. Without this,
    // a model with 200 frames would ask for the same texture 200 times, as each frame carries its
    // own materials.
    auto known = textures.find(str_name);
    if (known == textures.end()) {
      known = textures.emplace(str_name, load_texture(str_name, str_why)).first;
      if (!str_why.empty()) return false;
    }
    layer.Texture = known->second;
  }
  return true;
}

// ---- buffers ----

bool IsVertexType(u32 n_type) { return n_type <= irr::video::EVT_TANGENTS; }

// Order on the stream: vertex type, vertex bytes, index type, index bytes, material. Lengths are
// in bytes, and the reader works out the counts from the types.
void PutBuffer(Writer& out, irr::scene::IMeshBuffer* p_buffer) {
  const irr::video::E_VERTEX_TYPE e_vertex = p_buffer->getVertexType();
  out.Put(static_cast<u32>(e_vertex));
  out.PutBytes(p_buffer->getVertices(),
               p_buffer->getVertexCount() * irr::video::getVertexPitchFromType(e_vertex));
  const irr::video::E_INDEX_TYPE e_index = p_buffer->getIndexType();
  out.Put(static_cast<u32>(e_index));
  out.PutBytes(p_buffer->getIndices(), p_buffer->getIndexCount() * (e_index == irr::video::EIT_16BIT ? 2 : 4));
  PutMaterial(out, p_buffer->getMaterial());
}

// One buffer as read: the raw bytes, and the counts derived from them once the types are known.
struct BufferData {
  irr::video::E_VERTEX_TYPE e_vertex;
  irr::video::E_INDEX_TYPE e_index;
  std::string str_vertices, str_indices;
  u32 n_vertices = 0, n_indices = 0;
};

// Reads all of a buffer but its material, which the caller reads next. Only an index out of range
// sets str_why; other failures leave it for the caller to fill.
bool GetBufferData(Reader& in, BufferData& data, std::string& str_why) {
  u32 n_vertex = 0, n_index = 0;
  if (!in.Get(n_vertex) || !IsVertexType(n_vertex) || !in.GetBytes(data.str_vertices) || !in.Get(n_index) ||
      n_index > 1 || !in.GetBytes(data.str_indices))
    return false;
  data.e_vertex = static_cast<irr::video::E_VERTEX_TYPE>(n_vertex);
  data.e_index = static_cast<irr::video::E_INDEX_TYPE>(n_index);
  const size_t n_pitch = irr::video::getVertexPitchFromType(data.e_vertex);
  const size_t n_index_size = data.e_index == irr::video::EIT_16BIT ? 2 : 4;
  // A partial vertex or index at the end refuses the buffer. With the standard vertex of 36 bytes,
  // 360 bytes make 10 vertices and 361 are refused.
  if (data.str_vertices.size() % n_pitch || data.str_indices.size() % n_index_size) return false;
  data.n_vertices = static_cast<u32>(data.str_vertices.size() / n_pitch);
  data.n_indices = static_cast<u32>(data.str_indices.size() / n_index_size);
  // The indices are later copied as they are, so each is checked here. With 10 vertices, index 9
  // passes and 10 is refused. An empty index list passes.
  for (u32 i = 0; i < data.n_indices; ++i) {
    uint32_t n_at = 0;
    if (n_index_size == 2) {
      uint16_t n_short = 0;
      // Copied out rather than read through a cast pointer, as the bytes are held as characters.
      std::memcpy(&n_short, data.str_indices.data() + 2 * i, 2);
      n_at = n_short;
    } else {
      std::memcpy(&n_at, data.str_indices.data() + 4 * i, 4);
    }
    if (n_at >= data.n_vertices) {
      str_why = "its mesh refers to vertex " + std::to_string(n_at) + " of " + std::to_string(data.n_vertices);
      return false;
    }
  }
  return true;
}

// Vertex must be the engine type that data.e_vertex names, since the byte count copied comes from
// that type's pitch.
template <typename Vertex>
void CopyVertices(irr::core::array<Vertex>& vertices, const BufferData& data) {
  vertices.set_used(data.n_vertices);
  // Plain records of floats and a colour, the same in both processes.
  if (data.n_vertices)
    std::memcpy(static_cast<void*>(vertices.pointer()), data.str_vertices.data(), data.str_vertices.size());
}

// ---- frames ----

// A mesh of no frames comes as one empty frame, so that whatever reads a
// mesh's frame 0 finds one.
void WriteFrames(Writer& out, irr::scene::IAnimatedMesh* p_mesh) {
  // The frame count raised to one here must match the loop below: for a mesh of no frames, one
  // pass runs and writes the buffer count.
  const u32 n_frames = p_mesh->getFrameCount() ? p_mesh->getFrameCount() : 1;
  out.Put(n_frames);
  for (u32 n_frame = 0; n_frame < n_frames; ++n_frame) {
    // Written out before the next frame is fetched, because an engine mesh that interpolates its
    // frames can hand back the same buffers each time.
    irr::scene::IMesh* p_frame = p_mesh->getMesh(static_cast<irr::s32>(n_frame));
    // A null frame is sent as a frame of no buffers, which keeps the number of frames as
    // announced.
    const u32 n_buffers = p_frame ? p_frame->getMeshBufferCount() : 0;
    out.Put(n_buffers);
    for (u32 i = 0; i < n_buffers; ++i) PutBuffer(out, p_frame->getMeshBuffer(i));
  }
}

// Builds one SMesh per frame. The result carries one reference, which passes to the caller.
irr::scene::IAnimatedMesh* ReadFrames(Reader& in, float f_speed, const CMeshStream::TextureLoader& load_texture,
                                      std::string& str_why) {
  u32 n_frames = 0;
  // Each frame takes at least the four bytes of its buffer count.
  if (!in.GetCount(n_frames, sizeof(u32))) return nullptr;
  // Shared by all frames, so a texture is loaded once for the whole animation.
  std::map<std::string, irr::video::ITexture*> textures;
  irr::scene::SAnimatedMesh* p_animated = new irr::scene::SAnimatedMesh();
  p_animated->setAnimationSpeed(f_speed);
  for (u32 n_frame = 0; n_frame < n_frames; ++n_frame) {
    u32 n_buffers = 0;
    if (!in.GetCount(n_buffers, sizeof(u32))) break;
    irr::scene::SMesh* p_frame = new irr::scene::SMesh();
    for (u32 i = 0; i < n_buffers; ++i) {
      BufferData data;
      irr::scene::CDynamicMeshBuffer* p_buffer = nullptr;
      if (GetBufferData(in, data, str_why)) {
        p_buffer = new irr::scene::CDynamicMeshBuffer(data.e_vertex, data.e_index);
        p_buffer->getVertexBuffer().set_used(data.n_vertices);
        p_buffer->getIndexBuffer().set_used(data.n_indices);
        if (data.n_vertices)
          std::memcpy(static_cast<void*>(p_buffer->getVertexBuffer().pointer()), data.str_vertices.data(), data.str_vertices.size());
        if (data.n_indices)
          std::memcpy(p_buffer->getIndexBuffer().pointer(), data.str_indices.data(), data.str_indices.size());
      }
      if (!p_buffer || !GetMaterial(in, p_buffer->getMaterial(), load_texture, textures, str_why)) {
        if (p_buffer) p_buffer->drop();
        // Ends the outer loop too: the frame in hand is still added and released below, then the
        // loop condition fails.
        n_frame = n_frames;
        break;
      }
      // Boxes are worked out from the inside out: each buffer from its vertices, the frame from
      // its buffers, and the animated mesh from its frames.
      p_buffer->recalculateBoundingBox();
      p_frame->addMeshBuffer(p_buffer);
      // addMeshBuffer took its own reference, so the one from new is given up here, as it is for
      // the frame after addMesh.
      p_buffer->drop();
    }
    p_frame->recalculateBoundingBox();
    p_animated->addMesh(p_frame);
    p_frame->drop();
  }
  // Leftover bytes or a failed read discard the whole mesh, and dropping it releases the frames
  // already added.
  if (!in.AtEnd()) {
    p_animated->drop();
    return nullptr;
  }
  p_animated->recalculateBoundingBox();
  return p_animated;
}

// ---- skinned meshes ----

typedef irr::scene::ISkinnedMesh::SJoint Joint;

// A key as its frame and its value's floats.
float* ValueOf(irr::scene::ISkinnedMesh::SPositionKey& key) { return &key.position.X; }
// Each overload points at the first of the value's consecutive floats, so one loop serves all
// three kinds of key.
float* ValueOf(irr::scene::ISkinnedMesh::SScaleKey& key) { return &key.scale.X; }
float* ValueOf(irr::scene::ISkinnedMesh::SRotationKey& key) { return &key.rotation.X; }
// The argument only selects the overload and is never read, so a null pointer will do, as in
// GetKeys. A position or scale key takes 16 bytes on the stream with its frame, a rotation key 20.
constexpr u32 SizeOf(const irr::scene::ISkinnedMesh::SPositionKey*) { return 3; }
constexpr u32 SizeOf(const irr::scene::ISkinnedMesh::SScaleKey*) { return 3; }
constexpr u32 SizeOf(const irr::scene::ISkinnedMesh::SRotationKey*) { return 4; }

template <typename Key>
void PutKeys(Writer& out, irr::core::array<Key>& keys) {
  out.Put(static_cast<u32>(keys.size()));
  for (u32 i = 0; i < keys.size(); ++i) {
    out.Put(keys[i].frame);
    for (u32 k = 0; k < SizeOf(&keys[i]); ++k) out.Put(ValueOf(keys[i])[k]);
  }
}

// Writes all buffers before the joints, because the reader checks attached buffers and weights
// against the buffers it already has.
void WriteSkinned(Writer& out, irr::scene::ISkinnedMesh* p_mesh) {
  irr::core::array<irr::scene::SSkinMeshBuffer*>& buffers = p_mesh->getMeshBuffers();
  out.Put(static_cast<u32>(buffers.size()));
  for (u32 i = 0; i < buffers.size(); ++i) {
    PutBuffer(out, buffers[i]);
    out.PutMatrix(buffers[i]->Transformation);
  }
  irr::core::array<Joint*>& joints = p_mesh->getAllJoints();
  // Joints link to each other by pointer, which means nothing in another process, so children are
  // sent as positions in this list.
  std::map<const Joint*, u32> index_of;
  for (u32 i = 0; i < joints.size(); ++i) index_of[joints[i]] = i;
  out.Put(static_cast<u32>(joints.size()));
  for (u32 i = 0; i < joints.size(); ++i) {
    Joint* p_joint = joints[i];
    out.PutText(p_joint->Name.c_str());
    out.PutMatrix(p_joint->LocalMatrix);
    out.PutMatrix(p_joint->GlobalInversedMatrix);
    out.Put(static_cast<u32>(p_joint->Children.size()));
    for (u32 c = 0; c < p_joint->Children.size(); ++c) {
      auto child = index_of.find(p_joint->Children[c]);
      // A child outside the joint list is sent as the highest u32. No joint count exceeds that, so
      // IsForest refuses the mesh on reading.
      out.Put(child == index_of.end() ? ~u32(0) : child->second);
    }
    out.Put(static_cast<u32>(p_joint->AttachedMeshes.size()));
    for (u32 a = 0; a < p_joint->AttachedMeshes.size(); ++a) out.Put(p_joint->AttachedMeshes[a]);
    PutKeys(out, p_joint->PositionKeys);
    PutKeys(out, p_joint->ScaleKeys);
    PutKeys(out, p_joint->RotationKeys);
    out.Put(static_cast<u32>(p_joint->Weights.size()));
    for (u32 w = 0; w < p_joint->Weights.size(); ++w) {
      // Sent field by field without padding: 2 + 4 + 4 = 10 bytes, the item size the reader bounds
      // the weight count with.
      out.Put(p_joint->Weights[w].buffer_id);
      out.Put(p_joint->Weights[w].vertex_id);
      out.Put(p_joint->Weights[w].strength);
    }
  }
}

// add appends an empty key to the joint and returns it, and the stream is read straight into it.
// After a failure a half-filled key remains, so the caller must drop the mesh.
template <typename Key, typename Add>
bool GetKeys(Reader& in, Add add) {
  u32 n_keys = 0;
  if (!in.GetCount(n_keys, sizeof(float) * (1 + SizeOf(static_cast<Key*>(nullptr))))) return false;
  for (u32 k = 0; k < n_keys; ++k) {
    // Fetched afresh each time, since adding another key may move the array that holds the earlier
    // ones.
    Key* p_key = add();
    if (!in.Get(p_key->frame)) return false;
    for (u32 n = 0; n < SizeOf(p_key); ++n)
      if (!in.Get(ValueOf(*p_key)[n])) return false;
  }
  return true;
}

// Every joint has at most one parent and every one is reached from a root:
// the engine's walks over the tree then end.
bool IsForest(const std::vector<std::vector<u32>>& children) {
  const size_t n_joints = children.size();
  std::vector<int> parents(n_joints, 0);
  // Refuses an unknown child, a joint with two parents, and one listed twice by the same parent.
  // The range test comes first because c then indexes parents.
  for (const std::vector<u32>& list : children)
    for (u32 c : list)
      if (c >= n_joints || ++parents[c] > 1) return false;
  std::vector<u32> todo;
  // Joints without a parent are the roots. As no joint has more than one parent, each is queued at
  // most once and the walk ends.
  for (u32 i = 0; i < n_joints; ++i)
    if (!parents[i]) todo.push_back(i);
  size_t n_reached = 0;
  while (!todo.empty()) {
    const u32 n_joint = todo.back();
    todo.pop_back();
    ++n_reached;
    todo.insert(todo.end(), children[n_joint].begin(), children[n_joint].end());
  }
  // Joints in a cycle are never reached: if 0 and 1 are each other's child, neither is a root,
  // none of the 2 is reached, and the answer is false. No joints at all is accepted.
  return n_reached == n_joints;
}

// Fills a mesh made by the scene manager, which owns every buffer, joint, key and weight added to
// it. After a failure b_good stops the remaining steps, and a single drop frees everything.
irr::scene::IAnimatedMesh* ReadSkinned(Reader& in, float f_speed, irr::scene::ISceneManager* p_smgr,
                                       const CMeshStream::TextureLoader& load_texture, std::string& str_why) {
  irr::scene::ISkinnedMesh* p_mesh = p_smgr->createSkinnedMesh();
  std::map<std::string, irr::video::ITexture*> textures;
  // Vertices per buffer, kept to check the weights' vertex numbers further down.
  std::vector<u32> vertex_counts;
  bool b_good = true;
  u32 n_buffers = 0;
  if (!in.GetCount(n_buffers, sizeof(u32))) b_good = false;
  for (u32 i = 0; b_good && i < n_buffers; ++i) {
    BufferData data;
    irr::scene::SSkinMeshBuffer* p_buffer = p_mesh->addMeshBuffer();
    // The engine's skinned buffers have 16-bit indices only.
    if (!GetBufferData(in, data, str_why) || data.e_index != irr::video::EIT_16BIT ||
        !GetMaterial(in, p_buffer->Material, load_texture, textures, str_why) || !in.GetMatrix(p_buffer->Transformation)) {
      b_good = false;
      break;
    }
    // Tells the engine which of the three vertex arrays is in use, so it must agree with the one
    // filled below.
    p_buffer->VertexType = data.e_vertex;
    if (data.e_vertex == irr::video::EVT_STANDARD) CopyVertices(p_buffer->Vertices_Standard, data);
    if (data.e_vertex == irr::video::EVT_2TCOORDS) CopyVertices(p_buffer->Vertices_2TCoords, data);
    if (data.e_vertex == irr::video::EVT_TANGENTS) CopyVertices(p_buffer->Vertices_Tangents, data);
    p_buffer->Indices.set_used(data.n_indices);
    if (data.n_indices) std::memcpy(p_buffer->Indices.pointer(), data.str_indices.data(), data.str_indices.size());
    vertex_counts.push_back(data.n_vertices);
  }
  u32 n_joints = 0;
  if (b_good && !in.GetCount(n_joints, sizeof(u32))) b_good = false;
  std::vector<Joint*> joints;
  std::vector<std::vector<u32>> children(b_good ? n_joints : 0);
  // All joints are made first, without parents, so that a child number can name a joint whose data
  // comes later in the stream.
  for (u32 i = 0; b_good && i < n_joints; ++i) joints.push_back(p_mesh->addJoint(nullptr));
  for (u32 i = 0; b_good && i < n_joints; ++i) {
    Joint* p_joint = joints[i];
    std::string str_name;
    u32 n_children = 0, n_attached = 0, n_weights = 0;
    b_good = in.GetBytes(str_name) && in.GetMatrix(p_joint->LocalMatrix) && in.GetMatrix(p_joint->GlobalInversedMatrix) &&
             in.GetCount(n_children, sizeof(u32));
    p_joint->Name = str_name.c_str();
    // Only numbers are collected here; the joints are linked once the whole tree has been checked.
    for (u32 c = 0; b_good && c < n_children; ++c) {
      u32 n_child = 0;
      b_good = in.Get(n_child);
      children[i].push_back(n_child);
    }
    b_good = b_good && in.GetCount(n_attached, sizeof(u32));
    for (u32 a = 0; b_good && a < n_attached; ++a) {
      u32 n_buffer = 0;
      b_good = in.Get(n_buffer) && n_buffer < n_buffers;
      p_joint->AttachedMeshes.push_back(n_buffer);
    }
    b_good = b_good &&
             GetKeys<irr::scene::ISkinnedMesh::SPositionKey>(in, [&] { return p_mesh->addPositionKey(p_joint); }) &&
             GetKeys<irr::scene::ISkinnedMesh::SScaleKey>(in, [&] { return p_mesh->addScaleKey(p_joint); }) &&
             GetKeys<irr::scene::ISkinnedMesh::SRotationKey>(in, [&] { return p_mesh->addRotationKey(p_joint); }) &&
             in.GetCount(n_weights, sizeof(irr::u16) + sizeof(u32) + sizeof(float));
    for (u32 w = 0; b_good && w < n_weights; ++w) {
      irr::scene::ISkinnedMesh::SWeight* p_weight = p_mesh->addWeight(p_joint);
      // The order matters: the buffer number is checked before it indexes vertex_counts.
      b_good = in.Get(p_weight->buffer_id) && in.Get(p_weight->vertex_id) && in.Get(p_weight->strength) &&
               p_weight->buffer_id < n_buffers && p_weight->vertex_id < vertex_counts[p_weight->buffer_id];
    }
  }
  b_good = b_good && in.AtEnd() && IsForest(children);
  if (!b_good) {
    // Keeps a more exact reason, such as a bad vertex index or a refused texture, when one was
    // already given.
    if (str_why.empty()) str_why = "the 3D engine's loader gave a mesh that does not hold together";
    p_mesh->drop();
    return nullptr;
  }
  // Runs only after IsForest, which has shown every child number to be below n_joints.
  for (u32 i = 0; i < n_joints; ++i)
    for (u32 c : children[i]) joints[i]->Children.push_back(joints[c]);
  p_mesh->setAnimationSpeed(f_speed);
  // Comes last: the engine finds the root joints and prepares the animation from the links, keys
  // and weights in place by now.
  p_mesh->finalize();
  return p_mesh;
}

}  // namespace

// Appends to str_out. On false, str_why is set and str_out already holds the mark, so the caller
// has to replace it, as the child does with its "E" answer.
bool CMeshStream::Write(irr::scene::IAnimatedMesh* p_mesh, std::string& str_out, std::string& str_why) {
  Writer out(str_out);
  str_out.append(kMagic, sizeof kMagic);
  const bool b_skinned = p_mesh->getMeshType() == irr::scene::EAMT_SKINNED;
  if (!b_skinned) {
    // Frame-animated meshes are written frame by frame: bounded first.
    unsigned long long n_bytes = 0;
    // Null for a mesh without frames, which leaves the estimate at zero.
    irr::scene::IMesh* p_first = p_mesh->getMesh(0);
    for (u32 i = 0; p_first && i < p_first->getMeshBufferCount(); ++i)
      n_bytes += 64ull * p_first->getMeshBuffer(i)->getVertexCount() + 4ull * p_first->getMeshBuffer(i)->getIndexCount();
    // An estimate from frame 0, with 64 bytes a vertex covering the engine's largest type and 4
    // covering either index size. 1000 vertices and 3000 indices count as 76000 bytes, and 100
    // such frames as 7.6 million.
    if (n_bytes * (p_mesh->getFrameCount() ? p_mesh->getFrameCount() : 1) > kMaxBytes) {
      str_why = "its " + std::to_string(p_mesh->getFrameCount()) + " frames are larger than accepted";
      return false;
    }
  }
  out.Put(static_cast<u32>(b_skinned ? Kind::SKINNED : Kind::FRAMES));
  out.Put(p_mesh->getAnimationSpeed());
  // The cast rests on the mesh type tested above.
  if (b_skinned)
    WriteSkinned(out, static_cast<irr::scene::ISkinnedMesh*>(p_mesh));
  else
    WriteFrames(out, p_mesh);
  return true;
}

// str_in starts at the mark, so the caller strips the leading "M" first. The mesh returned carries
// one reference for the caller.
irr::scene::IAnimatedMesh* CMeshStream::Read(const std::string& str_in, irr::scene::ISceneManager* p_smgr,
                                             const TextureLoader& load_texture, std::string& str_why) {
  Reader in(str_in);
  char magic[4];
  u32 n_kind = 0;
  float f_speed = 0;
  irr::scene::IAnimatedMesh* p_mesh = nullptr;
  if (in.Get(magic) && std::memcmp(magic, kMagic, sizeof magic) == 0 && in.Get(n_kind) && in.Get(f_speed)) {
    if (n_kind == static_cast<u32>(Kind::FRAMES)) p_mesh = ReadFrames(in, f_speed, load_texture, str_why);
    if (n_kind == static_cast<u32>(Kind::SKINNED)) p_mesh = ReadSkinned(in, f_speed, p_smgr, load_texture, str_why);
  }
  // Covers the failures that gave no reason of their own: a wrong mark, an unknown kind or a
  // stream cut short.
  if (!p_mesh && str_why.empty()) str_why = "the 3D engine's loader gave a mesh that does not hold together";
  return p_mesh;
}
