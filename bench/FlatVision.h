#ifndef QUARVEL_BENCH_FLATVISION_H
#define QUARVEL_BENCH_FLATVISION_H

// The anchor of the engine step's vision: the same objects as the engine
// world holds, copied into contiguous arrays in ascending identifier order,
// and the same test over them, writing the same vision and reach lists
// (rewritten in place, as an agent keeps them). What the library adds to this
// is the price of its own data layout and of its calls.

#include <cstddef>
#include <limits>
#include <vector>

#include "quarvel/QVFieldOfView.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVTypes.h"
#include "quarvel/QVWorld.h"

namespace quarvel_bench {

struct FlatScene {
  std::vector<int> id;
  // Padded to a multiple of four past the last object with an X that is no
  // number (never within range); an inactive object's X is no number too.
  std::vector<float> x, y, z;
  std::vector<unsigned char> active;

  // A copy of what the world's registry holds now.
  static FlatScene Of(quarvel::QVWorld& c_world) {
    FlatScene scene;
    for (const auto& entry : *c_world.GetObjectMap()) {
      const quarvel::QVObject* object = entry.second;
      if (!object) continue;
      scene.id.push_back(entry.first);
      scene.x.push_back(object->GetX());
      scene.y.push_back(object->GetY());
      scene.z.push_back(object->GetZ());
      scene.active.push_back(object->IsActive() ? 1 : 0);
      if (!object->IsActive()) scene.x.back() = std::numeric_limits<float>::quiet_NaN();
    }
    for (int pad = 0; pad < 3; ++pad) {
      scene.x.push_back(std::numeric_limits<float>::quiet_NaN());
      scene.y.push_back(0.0f);
      scene.z.push_back(0.0f);
    }
    return scene;
  }
};

// One looking agent: what it looks with and what it found.
struct FlatViewer {
  int id = 0;
  float x = 0, y = 0, z = 0;
  float xrot = 0, yrot = 0, zrot = 0;
  float quad_range = 0, reach = 0, quad_reach = 0, angle = 0;
  quarvel::QVObjectIDList vision;
  quarvel::QVObjectIDList reach_list;
  int nearest = -1;
};

inline void FlatUpdateVision(const FlatScene& scene, FlatViewer& viewer) {
  // The range and the field of view four objects at a time in vector
  // registers, keeping the objects seen and those near an edge (for the rule
  // itself) without a branch that varies from object to object; then the
  // lists, whose nodes are reused in order, the viewer's own entry left out.
  const std::size_t n = scene.id.size();
  const std::vector<float>& x = scene.x;
  const std::vector<float>& y = scene.y;
  const std::vector<float>& z = scene.z;
  const double vx = viewer.x, vy = viewer.y, vz = viewer.z;
  const quarvel::QVFieldOfView view(viewer.angle);
  double fx = 0, fy = 0, fz = 0;
  quarvel::QVFieldOfView::Forward(viewer.xrot, viewer.yrot, viewer.zrot, fx, fy, fz);
  // Room for the objects kept by the field-of-view pass, shared by all looks.
  static std::vector<unsigned int> kept;
  static std::vector<double> kept_quad;
  if (kept.size() < n + 4) {
    kept.resize(n + 4);
    kept_quad.resize(n + 4);
  }
  constexpr unsigned int kAsk = 1u << 31;
  std::size_t n_kept = 0;
#if defined(__SSE2__)
  const __m128d px = _mm_set1_pd(vx), py = _mm_set1_pd(vy), pz = _mm_set1_pd(vz);
  const __m128d pfx = _mm_set1_pd(fx), pfy = _mm_set1_pd(fy), pfz = _mm_set1_pd(fz);
  const __m128d range = _mm_set1_pd(viewer.quad_range);
  for (std::size_t k = 0; k < n; k += 4) {
    const __m128 fx4 = _mm_loadu_ps(&x[k]), fy4 = _mm_loadu_ps(&y[k]), fz4 = _mm_loadu_ps(&z[k]);
    const __m128d dx[2] = {_mm_sub_pd(_mm_cvtps_pd(fx4), px), _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(fx4, fx4)), px)};
    const __m128d dy[2] = {_mm_sub_pd(_mm_cvtps_pd(fy4), py), _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(fy4, fy4)), py)};
    const __m128d dz[2] = {_mm_sub_pd(_mm_cvtps_pd(fz4), pz), _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(fz4, fz4)), pz)};
    __m128d quad[2];
    int within = 0;
    for (int h = 0; h < 2; ++h) {
      quad[h] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx[h], dx[h]), _mm_mul_pd(dy[h], dy[h])),
                           _mm_mul_pd(dz[h], dz[h]));
      within |= _mm_movemask_pd(_mm_cmplt_pd(quad[h], range)) << (2 * h);
    }
    if (within == 0) continue;
    double quads[4];
    int keep = 0, ask = 0;
    for (int h = 0; h < 2; ++h) {
      const __m128d dot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(pfx, dx[h]), _mm_mul_pd(pfy, dy[h])),
                                     _mm_mul_pd(pfz, dz[h]));
      int seen_two, ask_two;
      view.JudgeTwo(dot, quad[h], seen_two, ask_two);
      keep |= (seen_two | ask_two) << (2 * h);
      ask |= ask_two << (2 * h);
      _mm_storeu_pd(quads + 2 * h, quad[h]);
    }
    keep &= within;
    for (unsigned int i = 0; i < 4; ++i) {
      kept[n_kept] = static_cast<unsigned int>(k + i) | (((ask >> i) & 1) ? kAsk : 0u);
      kept_quad[n_kept] = quads[i];
      n_kept += static_cast<std::size_t>((keep >> i) & 1);
    }
  }
#else
  for (std::size_t k = 0; k < n; ++k) {
    const double dx = static_cast<double>(x[k]) - vx, dy = static_cast<double>(y[k]) - vy,
                 dz = static_cast<double>(z[k]) - vz;
    const double quad = dx * dx + dy * dy + dz * dz;
    if (!(quad < viewer.quad_range)) continue;
    const auto verdict = view.Judge(fx * dx + fy * dy + fz * dz, quad);
    if (verdict == quarvel::QVFieldOfView::kUnseen) continue;
    kept_quad[n_kept] = quad;
    kept[n_kept++] = static_cast<unsigned int>(k) | (verdict == quarvel::QVFieldOfView::kAsk ? kAsk : 0u);
  }
#endif
  auto vision = viewer.vision.begin();
  auto reach = viewer.reach_list.begin();
  const auto vision_end = viewer.vision.end();
  const auto reach_end = viewer.reach_list.end();
  const bool reaches = viewer.reach != 0.0f;
  const double quad_reach = viewer.quad_reach;
  int nearest = -1;
  double best = 10000000.0;
  for (std::size_t j = 0; j < n_kept; ++j) {
    const std::size_t k = kept[j] & ~kAsk;
    const double quad = kept_quad[j];
    if (kept[j] & kAsk) {
      const double dx = static_cast<double>(x[k]) - vx, dy = static_cast<double>(y[k]) - vy,
                   dz = static_cast<double>(z[k]) - vz;
      if (!view.SeesByRatio(fx * dx + fy * dy + fz * dz, quad)) continue;
    }
    const int id = scene.id[k];
    if (id == viewer.id) continue;
    if (vision != vision_end) *vision++ = id;
    else viewer.vision.push_back(id);
    if (reaches && quad < quad_reach) {
      if (quad < best) {
        nearest = id;
        best = quad;
      }
      if (reach != reach_end) *reach++ = id;
      else viewer.reach_list.push_back(id);
    }
  }
  viewer.vision.erase(vision, vision_end);
  viewer.reach_list.erase(reach, reach_end);
  viewer.nearest = nearest;
}

}  // namespace quarvel_bench

#endif
