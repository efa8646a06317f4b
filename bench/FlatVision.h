#ifndef QUARVEL_BENCH_FLATVISION_H
#define QUARVEL_BENCH_FLATVISION_H

// The anchor of the engine step's vision: the same objects as the engine
// world holds, copied into contiguous arrays in ascending identifier order,
// and the same test over them, writing the same vision and reach lists
// (rewritten in place, as an agent keeps them). What the library adds to this
// is the price of its own data layout and of its calls.

#include <cstddef>
#include <vector>

#include "quarvel/QVFieldOfView.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVTypes.h"
#include "quarvel/QVWorld.h"

namespace quarvel_bench {

struct FlatScene {
  std::vector<int> id;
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
  // The lists' nodes are reused in order; the slots stay in registers.
  auto vision = viewer.vision.begin();
  auto reach = viewer.reach_list.begin();
  const auto vision_end = viewer.vision.end();
  const auto reach_end = viewer.reach_list.end();
  const double x = viewer.x, y = viewer.y, z = viewer.z;
  const double quad_range = viewer.quad_range;
  const bool reaches = viewer.reach != 0.0f;
  const double quad_reach = viewer.quad_reach;
  const quarvel::QVFieldOfView view(viewer.angle);
  bool have_forward = false;
  double fx = 0, fy = 0, fz = 0;
  int nearest = -1;
  double best = 10000000.0;
  const std::size_t n = scene.id.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!scene.active[i] || scene.id[i] == viewer.id) continue;
    const double dx = static_cast<double>(scene.x[i]) - x;
    if (dx * dx > quad_range) continue;
    const double dy = static_cast<double>(scene.y[i]) - y;
    if (dy * dy > quad_range) continue;
    const double dz = static_cast<double>(scene.z[i]) - z;
    if (dz * dz > quad_range) continue;
    const double d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 < quad_range)) continue;
    if (!have_forward) {
      quarvel::QVFieldOfView::Forward(viewer.xrot, viewer.yrot, viewer.zrot, fx, fy, fz);
      have_forward = true;
    }
    if (!view.Sees(fx * dx + fy * dy + fz * dz, d2)) continue;
    const int id = scene.id[i];
    if (vision != vision_end) *vision++ = id;
    else viewer.vision.push_back(id);
    if (reaches && d2 < quad_reach) {
      if (d2 < best) {
        nearest = id;
        best = d2;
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
