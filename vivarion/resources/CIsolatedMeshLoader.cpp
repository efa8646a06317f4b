#include "CIsolatedMeshLoader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include "CCheckedReadFile.h"

unsigned int CIsolatedMeshLoader::m_nTimeLimit = 30;

namespace {

// In the child every image is a one-pixel stand-in: only the textures' names
// go back, and the images themselves are checked and decoded here.
class StandInImageLoader : public irr::video::IImageLoader {
 public:
  explicit StandInImageLoader(irr::video::IVideoDriver* p_driver) : m_pDriver(p_driver) {}
  bool isALoadableFileExtension(const irr::io::path&) const override { return true; }
  bool isALoadableFileFormat(irr::io::IReadFile*) const override { return true; }
  irr::video::IImage* loadImage(irr::io::IReadFile*) const override {
    return m_pDriver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(1, 1));
  }

 private:
  irr::video::IVideoDriver* m_pDriver;
};

bool WriteAll(int n_fd, const std::string& str_bytes) {
  size_t n_done = 0;
  while (n_done < str_bytes.size()) {
    const ssize_t n = ::write(n_fd, str_bytes.data() + n_done, str_bytes.size() - n_done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    n_done += static_cast<size_t>(n);
  }
  return true;
}

// Exit codes of the child besides 0 (a mesh or a reason sent); any other
// is the loader's end (a sanitizer's report, say).
const int kNoMesh = 70, kNoDevice = 71, kThrew = 72;

// Parses and sends; answers the child's exit code.
int ParseAndSend(int n_fd, const std::string& str_file, const std::string& str_bytes) {
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory needs the address space
  // A runaway allocation fails in the child: 4 GiB beyond what the process
  // already maps.
  unsigned long n_pages = 0;
  if (std::FILE* p_statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(p_statm, "%lu", &n_pages) != 1) n_pages = 0;
    std::fclose(p_statm);
  }
  const rlim_t n_limit = static_cast<rlim_t>(n_pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                         (rlim_t(4) << 30);
  rlimit limit{n_limit, n_limit};
  ::setrlimit(RLIMIT_AS, &limit);
#endif
  irr::SIrrlichtCreationParameters params;
  params.DriverType = irr::video::EDT_NULL;
  params.LoggingLevel = irr::ELL_NONE;
  irr::IrrlichtDevice* p_device = irr::createDeviceEx(params);
  if (!p_device) return kNoDevice;
  irr::video::IImageLoader* p_images = new StandInImageLoader(p_device->getVideoDriver());
  p_device->getVideoDriver()->addExternalImageLoader(p_images);
  p_images->drop();
  irr::scene::ISceneManager* p_smgr = p_device->getSceneManager();
  // Named as a file opened by name is, which the loaders find textures beside.
  irr::io::IReadFile* p_file =
      new CCheckedReadFile(str_bytes, p_device->getFileSystem()->getAbsolutePath(str_file.c_str()));
  irr::scene::IAnimatedMesh* p_mesh = nullptr;
  // The engine picks the loader by the script's name, as loading by name does.
  for (irr::s32 i = static_cast<irr::s32>(p_smgr->getMeshLoaderCount()) - 1; i >= 0 && !p_mesh; --i) {
    irr::scene::IMeshLoader* p_loader = p_smgr->getMeshLoader(static_cast<irr::u32>(i));
    if (!p_loader->isALoadableFileExtension(str_file.c_str())) continue;
    p_file->seek(0);
    p_mesh = p_loader->createMesh(p_file);
  }
  p_file->drop();
  if (!p_mesh) return kNoMesh;
  std::string str_out = "M", str_why;
  if (!CMeshStream::Write(p_mesh, str_out, str_why)) str_out = "E" + str_why;
  return WriteAll(n_fd, str_out) ? 0 : kNoDevice;
}

// The child's whole life: parse, send, end without running anything of
// this process's (no exit handlers, no stdio buffers flushed twice, and no
// exception reaching the caller's frames, which are this process's copy).
[[noreturn]] void RunChild(int n_fd, const std::string& str_file, const std::string& str_bytes,
                           unsigned int n_time_limit) {
  // The time limit ends the child whatever the process had made of the
  // alarm (an interpreter's handler of its own, the signal blocked).
  ::signal(SIGALRM, SIG_DFL);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  ::sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
  ::alarm(n_time_limit);
  // Nor does it outlive the process that waits for it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  int n_code = kThrew;
  try {
    n_code = ParseAndSend(n_fd, str_file, str_bytes);
  } catch (...) {
  }
  ::_exit(n_code);
}

}  // namespace

bool CIsolatedMeshLoader::IsIsolatedFormat(const std::string& str_name) {
  static const char* const kExtensions[] = {".3ds", ".b3d", ".dae", ".irrmesh", ".lwo", ".md2",
                                            ".ms3d", ".ply", ".stl", ".x"};
  const size_t n_dot = str_name.find_last_of("./");
  if (n_dot == std::string::npos || str_name[n_dot] != '.') return false;
  std::string str_extension = str_name.substr(n_dot);
  for (char& c : str_extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* p_extension : kExtensions)
    if (str_extension == p_extension) return true;
  return false;
}

void CIsolatedMeshLoader::SetTimeLimit(unsigned int n_seconds) { m_nTimeLimit = n_seconds ? n_seconds : 1; }

irr::scene::IAnimatedMesh* CIsolatedMeshLoader::Load(irr::scene::ISceneManager* p_smgr, const std::string& str_file,
                                                     const std::string& str_bytes,
                                                     const CMeshStream::TextureLoader& load_texture,
                                                     std::string& str_why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    str_why = "no process could be started to load it";
    return nullptr;
  }
  std::fflush(nullptr);
  const pid_t n_child = ::fork();
  if (n_child == 0) {
    ::close(fds[0]);
    RunChild(fds[1], str_file, str_bytes, m_nTimeLimit);
  }
  ::close(fds[1]);
  if (n_child < 0) {
    ::close(fds[0]);
    str_why = "no process could be started to load it";
    return nullptr;
  }
  std::string str_in;
  char buffer[1 << 16];
  bool b_too_large = false;
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    str_in.append(buffer, static_cast<size_t>(n));
    if (str_in.size() > 2 * CMeshStream::kMaxBytes) {
      b_too_large = true;
      ::kill(n_child, SIGKILL);
      break;
    }
  }
  ::close(fds[0]);
  int n_status = 0;
  while (::waitpid(n_child, &n_status, 0) < 0 && errno == EINTR) {
  }
  if (b_too_large) {
    str_why = "the mesh it holds is larger than accepted";
    return nullptr;
  }
  if (WIFSIGNALED(n_status)) {
    const int n_signal = WTERMSIG(n_status);
    str_why = n_signal == SIGALRM ? "the 3D engine's loader did not finish with it in " +
                                        std::to_string(m_nTimeLimit) + " s"
                                  : "the 3D engine's loader failed on it (signal " + std::to_string(n_signal) + ")";
    return nullptr;
  }
  if (WIFEXITED(n_status) && WEXITSTATUS(n_status) == kThrew) {
    str_why = "the 3D engine's loader gave up on it (an exception, such as memory running out)";
    return nullptr;
  }
  if (!WIFEXITED(n_status) || WEXITSTATUS(n_status) == kNoMesh || WEXITSTATUS(n_status) == kNoDevice) return nullptr;
  if (WEXITSTATUS(n_status) != 0) {
    str_why = "the 3D engine's loader failed on it (exit code " + std::to_string(WEXITSTATUS(n_status)) + ")";
    return nullptr;
  }
  if (str_in.empty()) return nullptr;
  if (str_in[0] == 'E') {
    str_why = str_in.substr(1);
    return nullptr;
  }
  return CMeshStream::Read(str_in.substr(1), p_smgr, load_texture, str_why);
}
