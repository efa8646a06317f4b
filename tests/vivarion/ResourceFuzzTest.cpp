// A seeded mutation fuzz of the resource files the world runner loads: small
// valid files of every accepted format, changed a little, each loaded through
// CWorld in a child process. No load may end its process by a signal. The
// same over the corpus of real files that tests/resources/fetch_corpus.sh
// fetches, where it has been fetched.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CIsolatedMeshLoader.h"
#include "CWorld.h"
#include "MeshFiles.h"
#include "ResourceFiles.h"
#include "ResourceMutation.h"
#include "VivarionTestSupport.h"

namespace {

using restest::MutateBytes;
using restest::Rng;

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < s.size()) {
    size_t n_end = s.find('\n', p);
    if (n_end == std::string::npos) n_end = s.size();
    lines.push_back(s.substr(p, n_end - p));
    p = n_end + 1;
  }
  return lines;
}

// Changes the text a mesh writer might get wrong: numbers and index fields,
// whole lines dropped, repeated, moved or made up.
std::string MutateText(const std::string& str_text, Rng& rng) {
  static const char* const kTokens[] = {"0", "-1", "-9", "9", "99999", "1/", "/1", "1//",
                                        "//", "1/1/1/1", "-", "", "1e3", "2147483648",
                                        "-2147483649", "1.5", "nan", "\\", "#", "a"};
  static const char* const kLines[] = {"f", "f 1", "f 1 2", "f -1 -2 -3", "f 1/1 2/2 3/3",
                                       "f 1//1 2//2 3//3", "f 1/1/1 2/2/2 3/3/3", "v 1 2 3",
                                       "v", "vt 0.5", "vt", "vn 0 0 1", "vn", "mtllib",
                                       "mtllib none.mtl", "usemtl", "usemtl skin", "g", "s off",
                                       "o thing", "# note", "  f 1 2 3", "map_Kd", "newmtl",
                                       "Kd 1", "Ns", "d", "Tr", "illum", "bump", "refl"};
  std::vector<std::string> lines = SplitLines(str_text);
  const size_t n_changes = 1 + rng.Below(4);
  for (size_t k = 0; k < n_changes; ++k) {
    if (lines.empty()) lines.push_back("");
    const size_t n_line = rng.Below(lines.size());
    std::string& line = lines[n_line];
    switch (rng.Below(6)) {
      case 0:
      case 1: {  // one token of the line replaced
        std::vector<size_t> starts;
        for (size_t i = 0; i < line.size(); ++i)
          if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) starts.push_back(i);
        if (starts.size() < 2) break;
        const size_t n_start = starts[1 + rng.Below(starts.size() - 1)];
        size_t n_end = line.find(' ', n_start);
        if (n_end == std::string::npos) n_end = line.size();
        line.replace(n_start, n_end - n_start, kTokens[rng.Below(sizeof kTokens / sizeof *kTokens)]);
        break;
      }
      case 2: lines.erase(lines.begin() + static_cast<long>(n_line)); break;
      case 3: lines.insert(lines.begin() + static_cast<long>(rng.Below(lines.size() + 1)), line); break;
      case 4:
        lines.insert(lines.begin() + static_cast<long>(rng.Below(lines.size() + 1)),
                     kLines[rng.Below(sizeof kLines / sizeof *kLines)]);
        break;
      default: std::swap(line, lines[rng.Below(lines.size())]); break;
    }
  }
  std::string s;
  for (const std::string& line : lines) s += line + "\n";
  if (rng.Chance(10)) s.resize(rng.Below(s.size() + 1));
  return s;
}

// Loads through the world runner in a child process; answers the signal
// that ended it, or 0.
int SignalOfLoad(const std::function<void()>& load) {
  std::fflush(nullptr);
  const pid_t n_child = fork();
  if (n_child == 0) {
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory needs more address space
    // A runaway allocation must fail inside the child, not crowd the machine.
    const rlim_t n_limit = rlim_t(2) << 30;
    rlimit limit{n_limit, n_limit};
    setrlimit(RLIMIT_AS, &limit);
#endif
    const int n_null = open("/dev/null", O_WRONLY);
    dup2(n_null, 2);
    alarm(20);  // a loader caught in a loop ends by SIGALRM
    // An exception (a refused allocation) is a clean failure, not a crash;
    // it must not run on into the rest of the test program either.
    try {
      load();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int n_status = 0;
  waitpid(n_child, &n_status, 0);
  return WIFSIGNALED(n_status) ? WTERMSIG(n_status) : 0;
}

struct Target {
  std::string str_name;     // the file the load names, extension and all
  std::string str_seed;     // its valid content
  std::function<void(const std::string&)> load;
  bool b_text;
};

// Each target gets n_cases mutations; a file that kills its child is kept
// beside the temporary files and named in the failure.
void Fuzz(const std::vector<Target>& targets, int n_cases, uint64_t n_seed) {
  Rng rng(n_seed);
  for (const Target& target : targets) {
    int n_deaths = 0;
    for (int i = 0; i < n_cases; ++i) {
      const std::string str_case = target.b_text && rng.Chance(80)
                                       ? MutateText(target.str_seed, rng)
                                       : MutateBytes(target.str_seed, rng);
      const std::string str_path = restest::WriteFile(target.str_name, str_case);
      const int n_signal = SignalOfLoad([&] { target.load(str_path); });
      if (n_signal == 0) continue;
      ++n_deaths;
      const std::string str_kept = restest::WriteFile("crash" + std::to_string(i) + "_" + target.str_name, str_case);
      ADD_FAILURE() << "loading a changed " << target.str_name << " died by signal " << n_signal
                    << "; the file is kept as " << str_kept;
      if (n_deaths >= 3) break;
    }
    restest::WriteFile(target.str_name, target.str_seed);  // put the valid one back
  }
}

void AddTexture(const std::string& str_path) { CWorld::AddTexture(str_path); }
void AddMesh(const std::string& str_path) { CWorld::AddMesh(str_path); }
void SetFont(const std::string& str_path) { CWorld::SetFont(str_path); }

#ifdef __SANITIZE_ADDRESS__
// A fork of a sanitized process costs many times more; fewer cases still
// put the checks themselves under the sanitizer.
const int kCases = 50;
#else
const int kCases = 400;
#endif

}  // namespace

// One test a format, so that they run side by side.
TEST(ResourceFuzz, NoChangedBmpKillsTheProcess) {
  vivtest::InitNullWorld();
  Fuzz({{"f1.bmp", restest::Bmp(1), AddTexture, false},
        {"f4.bmp", restest::Bmp(4), AddTexture, false},
        {"f8.bmp", restest::Bmp(8), AddTexture, false},
        {"f16.bmp", restest::Bmp(16), AddTexture, false},
        {"f16odd.bmp", restest::Bmp(16, false, 5, 3), AddTexture, false},
        {"f24.bmp", restest::Bmp(24), AddTexture, false},
        {"f32.bmp", restest::Bmp(32), AddTexture, false},
        {"frle.bmp", restest::Bmp(8, true), AddTexture, false},
        {"frle8.bmp", restest::Rle8Bmp(), AddTexture, false},
        {"frle4.bmp", restest::Rle4Bmp(), AddTexture, false}},
       kCases, 14);
}

TEST(ResourceFuzz, NoChangedTgaKillsTheProcess) {
  vivtest::InitNullWorld();
  std::string grey16 = restest::Tga(3, 16);
  std::string map16 = restest::Tga(1, 8);
  map16 = map16.substr(0, 18) + map16.substr(18, 8) + map16.substr(30);
  map16[7] = 16;
  Fuzz({{"f2.tga", restest::Tga(2), AddTexture, false},
        {"f2a.tga", restest::Tga(2, 32), AddTexture, false},
        {"f10.tga", restest::Tga(10), AddTexture, false},
        {"f3.tga", restest::Tga(3, 8), AddTexture, false},
        {"f3w.tga", grey16, AddTexture, false},
        {"f1.tga", restest::Tga(1, 8), AddTexture, false},
        {"f1w.tga", map16, AddTexture, false}},
       kCases, 15);
}

TEST(ResourceFuzz, NoChangedPngKillsTheProcess) {
  vivtest::InitNullWorld();
  Fuzz({{"f.png", restest::Png(2), AddTexture, false},
        {"fa.png", restest::Png(6), AddTexture, false},
        {"fp.png", restest::Png(3), AddTexture, false}},
       kCases, 16);
}

TEST(ResourceFuzz, NoChangedJpegKillsTheProcess) {
  vivtest::InitNullWorld();
  Fuzz({{"f.jpg", restest::Jpeg(CWorld::GetDriver(), false), AddTexture, false},
        {"fg.jpg", restest::Jpeg(CWorld::GetDriver(), true), AddTexture, false},
        {"fp.jpg", restest::ProgressiveJpeg(), AddTexture, false}},
       kCases, 17);
}

TEST(ResourceFuzz, NoChangedPpmKillsTheProcess) {
  vivtest::InitNullWorld();
  Fuzz({{"f.ppm", restest::Ppm('6'), AddTexture, false},
        {"f.pgm", restest::Ppm('5'), AddTexture, false},
        {"ft.ppm", restest::Ppm('3'), AddTexture, true},
        {"fblank.ppm", "P6\n4 4\n255\n\n" + restest::Ppm('6').substr(20), AddTexture, false},
        {"f.pbm", restest::Pbm('4', 13, 5), AddTexture, false},
        {"ft.pbm", restest::Pbm('1', 12, 12), AddTexture, true}},
       kCases, 18);
}

TEST(ResourceFuzz, NoChangedPsdPcxSgiOrWalKillsTheProcess) {
  vivtest::InitNullWorld();
  Fuzz({{"f.psd", restest::Psd(false), AddTexture, false},
        {"frle.psd", restest::Psd(true), AddTexture, false},
        {"frle5.psd", restest::Psd(true, 5), AddTexture, false},
        {"f.pcx", restest::Pcx(1), AddTexture, false},
        {"frgb.pcx", restest::Pcx(3), AddTexture, false},
        {"f.sgi", restest::Sgi(0, 3), AddTexture, false},
        {"frle.rgba", restest::Sgi(1, 4), AddTexture, false},
        {"frle.bw", restest::Sgi(1, 1), AddTexture, false},
        {"f.wal", restest::Wal(), AddTexture, false},
        {"f.lmp", restest::Lmp(), AddTexture, false}},
       kCases, 20);
}

// Content under another format's name, or none: the engine then asks its
// loaders in turn.
TEST(ResourceFuzz, NoChangedMisnamedImageKillsTheProcess) {
  vivtest::InitNullWorld();
  Fuzz({{"fbmp.png", restest::Bmp(24), AddTexture, false},
        {"frle4.png", restest::Rle4Bmp(), AddTexture, false},
        {"fpng.jpg", restest::Png(2), AddTexture, false},
        {"fjpg", restest::Jpeg(CWorld::GetDriver(), false), AddTexture, false},
        {"fshort.png", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), AddTexture, false},
        {"ftga", restest::Tga(10) + std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18), AddTexture, false},
        {"fpcx.png", restest::Pcx(3), AddTexture, false},
        {"fppm", restest::Ppm('6'), AddTexture, false}},
       kCases, 19);
}

TEST(ResourceFuzz, NoChangedMeshKillsTheProcess) {
  vivtest::InitNullWorld();
  restest::WriteFile("skin.bmp", restest::Bmp(24));
  restest::WriteFile("skin.mtl", restest::SkinMtl("skin.bmp"));
  const std::string str_user = restest::WriteFile("user.obj", restest::MaterialObj("skin.mtl"));
  auto load_user = [str_user](const std::string&) { CWorld::AddMesh(str_user); };
  std::vector<Target> targets = {
      {"m.obj", restest::CubeObj(), AddMesh, true},
      {"mt.obj", restest::CubeObj(true), AddMesh, true},
      {"mn.obj", restest::CubeObj(false, true), AddMesh, true},
      {"mtn.obj", restest::CubeObj(true, true), AddMesh, true},
      {"mneg.obj", restest::NegativeObj(), AddMesh, true},
      {"mmat.obj", restest::MaterialObj("skin.mtl"), AddMesh, true},
      // the material file and its texture, loaded through a mesh that names them
      {"skin.mtl", restest::SkinMtl("skin.bmp"), load_user, true},
      {"skin.bmp", restest::Bmp(24), load_user, false},
  };
  Fuzz(targets, kCases, 10);
}

TEST(ResourceFuzz, NoChangedFontKillsTheProcess) {
  vivtest::InitNullWorld();
  restest::WriteFile("glyphs.bmp", restest::Bmp(24, false, 8, 8));
  const std::string str_user = restest::WriteFile("user.xml", restest::XmlFont("glyphs.bmp"));
  restest::WriteFile("glyphs_rle.bmp", restest::Rle4Bmp());
  const std::string str_rle_user = restest::WriteFile("user_rle.xml", restest::XmlFont("glyphs_rle.bmp"));
  std::vector<Target> targets = {
      {"font.xml", restest::XmlFont("glyphs.bmp"), SetFont, true},
      {"glyphs.bmp", restest::Bmp(24, false, 8, 8),
       [str_user](const std::string&) { CWorld::SetFont(str_user); }, false},
      {"fontimage.bmp", restest::Bmp(24), SetFont, false},
      {"fontrle.bmp", restest::Rle4Bmp(), SetFont, false},
      {"wide.xml", restest::Wide(restest::XmlFont("glyphs.bmp"), 2, false), SetFont, false},
      {"glyphs_rle.bmp", restest::Rle4Bmp(),
       [str_rle_user](const std::string&) { CWorld::SetFont(str_rle_user); }, false},
  };
  Fuzz(targets, kCases, 12);
}

namespace {

// The lines of a list the corpus fetch wrote, or none when it is not there.
std::vector<std::string> CorpusList(const char* p_list) {
  const char* p_corpus = std::getenv("QUARVEL_CORPUS");
  const char* p_home = std::getenv("HOME");
  const std::string str_folder =
      p_corpus ? p_corpus : std::string(p_home ? p_home : "") + "/.cache/quarvel-corpus";
  std::ifstream in(str_folder + "/" + p_list);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string ReadAll(const std::string& str_path) {
  std::ifstream in(str_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The formats parsed apart: every case forks the loader's own process too,
// and a loader caught in a loop costs its time limit.
#ifdef __SANITIZE_ADDRESS__
const int kMeshCases = 8;
#else
const int kMeshCases = 40;
#endif

void FuzzMeshes(const std::vector<std::string>& paths, uint64_t n_seed) {
  vivtest::InitNullWorld();
  CIsolatedMeshLoader::SetTimeLimit(1);
  std::vector<Target> targets;
  for (const std::string& path : paths) {
    const std::string str_bytes = ReadAll(path);
    const std::string str_name = "f" + path.substr(path.find_last_of('/') + 1);
    const bool b_text = str_name.find(".ply") != std::string::npos || str_name.find(".dae") != std::string::npos ||
                        str_name.find(".irrmesh") != std::string::npos || str_name.find("rise.x") != std::string::npos;
    targets.push_back({str_name, str_bytes, AddMesh, b_text});
  }
  Fuzz(targets, kMeshCases, n_seed);
}

}  // namespace

// Every real image and font loads or is refused, and so do a few seeded
// mutants of each, in a child process each.
TEST(ResourceCorpus, NoRealOrChangedFileKillsTheProcess) {
  const std::vector<std::string> images = CorpusList("images.txt"), fonts = CorpusList("fonts.txt");
  if (images.empty()) GTEST_SKIP() << "no corpus: run tests/resources/fetch_corpus.sh";
  vivtest::InitNullWorld();
  const int n_mutants = kCases / 20;
  int n_deaths = 0;
  for (const std::vector<std::string>* p_list : {&images, &fonts})
    for (const std::string& path : *p_list) {
      const bool b_font = p_list == &fonts;
      auto load = [b_font](const std::string& str_file) {
        b_font ? CWorld::SetFont(str_file) : static_cast<void>(CWorld::AddTexture(str_file));
      };
      int n_signal = SignalOfLoad([&] { load(path); });
      if (n_signal) ADD_FAILURE() << "loading " << path << " died by signal " << n_signal;
      n_deaths += n_signal != 0;
      // Mutants beside the file's own copy, under its name.
      const std::string str_name = path.substr(path.find_last_of('/') + 1);
      const std::string str_bytes = ReadAll(path);
      Rng rng(std::hash<std::string>{}(str_name));
      for (int i = 0; i < n_mutants && !b_font && n_deaths < 10; ++i) {
        const std::string str_case = MutateBytes(str_bytes, rng);
        const std::string str_path = restest::WriteFile("corpus_" + str_name, str_case);
        n_signal = SignalOfLoad([&] { load(str_path); });
        if (n_signal == 0) continue;
        ++n_deaths;
        ADD_FAILURE() << "loading a changed " << path << " died by signal " << n_signal << "; kept as "
                      << restest::WriteFile("crash" + std::to_string(i) + "_" + str_name, str_case);
      }
    }
}

TEST(ResourceFuzz, NoChangedWrittenMeshOfAnotherFormatKillsTheProcess) {
  FuzzMeshes(meshtest::WrittenMeshes(), 21);
}

TEST(ResourceFuzz, NoChangedKeptMeshOfAnotherFormatKillsTheProcess) {
  std::vector<std::string> paths;
  for (const std::string& name : meshtest::KeptMeshes()) paths.push_back(meshtest::KeptMeshPath(name));
  FuzzMeshes(paths, 22);
}
