// Loads one resource file, through the 3D engine alone or through the world
// runner, and says on standard output what came of it; measure_corpus.sh
// runs it under valgrind over the corpus that fetch_corpus.sh fetches.
//   resource_probe engine|world texture|font FILE [MUTANT_SEED]
// With a seed the file's bytes are first changed as the fuzz tests change
// them (the mutant goes to a temporary file of the same name).
// Prints "loaded <width>x<height> <format> <hash> <colour hash>" for a
// texture, "loaded" for a font, "refused: <why>" or "failed".

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <irrlicht.h>

#include "CCheckedFiles.h"
#include "CResourceCheck.h"
#include "CWorld.h"
#include "ResourceMutation.h"

namespace {

// Size, colour format and two hashes of the pixel bytes: all of them, and
// all but the alpha bytes of a 32-bit image.
std::string Describe(irr::video::IImage* p_image) {
  if (!p_image) return "failed";
  uint64_t n_hash = 0xCBF29CE484222325ull, n_colour_hash = n_hash;  // FNV-1a
  const bool b_alpha_bytes = p_image->getColorFormat() == irr::video::ECF_A8R8G8B8;
  const unsigned char* p = static_cast<const unsigned char*>(p_image->lock());
  for (irr::u32 i = 0; i < p_image->getImageDataSizeInBytes(); ++i) {
    n_hash = (n_hash ^ p[i]) * 0x100000001B3ull;
    if (!b_alpha_bytes || i % 4 != 3) n_colour_hash = (n_colour_hash ^ p[i]) * 0x100000001B3ull;
  }
  p_image->unlock();
  char line[160];
  std::snprintf(line, sizeof line, "loaded %ux%u %d %016llx %016llx", p_image->getDimension().Width,
                p_image->getDimension().Height, static_cast<int>(p_image->getColorFormat()),
                static_cast<unsigned long long>(n_hash), static_cast<unsigned long long>(n_colour_hash));
  p_image->drop();
  return line;
}

// The engine's image of the bytes, read from memory under the name.
irr::video::IImage* ImageOf(irr::io::IFileSystem* p_files, irr::video::IVideoDriver* p_driver,
                            const std::string& str_name, std::string str_bytes) {
  irr::io::IReadFile* p_file = p_files->createMemoryReadFile(
      &str_bytes[0], static_cast<irr::s32>(str_bytes.size()), str_name.c_str(), false);
  irr::video::IImage* p_image = p_driver->createImageFromFile(p_file);
  p_file->drop();
  return p_image;
}

std::string Engine(bool b_texture, const std::string& str_file) {
  irr::SIrrlichtCreationParameters params;
  params.DriverType = irr::video::EDT_NULL;
  params.LoggingLevel = irr::ELL_NONE;
  irr::IrrlichtDevice* p_device = irr::createDeviceEx(params);
  std::string str_result;
  if (b_texture) {
    // What the engine's getTexture decodes.
    str_result = Describe(p_device->getVideoDriver()->createImageFromFile(str_file.c_str()));
  } else {
    str_result = p_device->getGUIEnvironment()->getFont(str_file.c_str()) ? "loaded" : "failed";
  }
  p_device->drop();
  return str_result;
}

std::string World(bool b_texture, const std::string& str_file) {
  CWorld::TestSeam::SetDriverType(irr::video::EDT_NULL);
  CWorld::SetUsePhysics(false);
  // The start-up's seed line is not ours to print.
  std::fflush(stdout);
  const int n_out = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return "failed";
  CWorld::Init();
  std::fflush(stdout);
  dup2(n_out, 1);
  CCheckedFiles files;
  const std::string str_why =
      CResourceCheck::Check(b_texture ? CResourceCheck::IMAGE : CResourceCheck::FONT, str_file, files);
  if (!str_why.empty()) return "refused: " + str_why;
  if (!b_texture) {
    CWorld::SetFont(str_file);
    return CWorld::GetFont() ? "loaded" : "failed";
  }
  if (CWorld::AddTexture(str_file) < 0) return "failed";
  // The image of what the world runner handed the engine.
  const std::string* p_bytes = files.Find(str_file);
  if (!p_bytes) return "failed";
  return Describe(ImageOf(CWorld::GetSceneManager()->getFileSystem(), CWorld::GetDriver(), str_file, *p_bytes));
}

// The file's bytes changed by the seed, in a temporary folder under the
// same name.
std::string Mutant(const std::string& str_file, uint64_t n_seed) {
  std::ifstream in(str_file, std::ios::binary);
  std::string str_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  restest::Rng rng(n_seed);
  str_bytes = restest::MutateBytes(str_bytes, rng);
  char folder[] = "/tmp/resource_probe_XXXXXX";
  if (!mkdtemp(folder)) std::exit(2);
  const size_t n_slash = str_file.find_last_of('/');
  const std::string str_path =
      std::string(folder) + "/" + (n_slash == std::string::npos ? str_file : str_file.substr(n_slash + 1));
  std::ofstream(str_path, std::ios::binary).write(str_bytes.data(), static_cast<std::streamsize>(str_bytes.size()));
  return str_path;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string str_how = argc > 1 ? argv[1] : "", str_kind = argc > 2 ? argv[2] : "";
  if (argc < 4 || (str_how != "engine" && str_how != "world") || (str_kind != "texture" && str_kind != "font")) {
    std::fprintf(stderr, "usage: %s engine|world texture|font FILE [MUTANT_SEED]\n", argv[0]);
    return 2;
  }
  std::string str_file = argv[3];
  const bool b_mutant = argc > 4;
  if (b_mutant) str_file = Mutant(str_file, std::strtoull(argv[4], nullptr, 10));
  const bool b_texture = str_kind == "texture";
  const std::string str_result = str_how == "engine" ? Engine(b_texture, str_file) : World(b_texture, str_file);
  std::printf("%s\n", str_result.c_str());
  std::fflush(stdout);
  if (b_mutant) {
    std::remove(str_file.c_str());
    ::rmdir(str_file.substr(0, str_file.find_last_of('/')).c_str());
  }
  return 0;
}
