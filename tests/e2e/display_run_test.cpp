// The whole program on a display of its own (a virtual X server), clicked through a few screens with
// the X server's own input and ended by SIGTERM: it ends cleanly, and in the sanitizer builds without a
// report. Skipped where the virtual X server or xdotool is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool PollFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A started child; killed and reaped if it still runs when the object goes.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  bool Running() const { return waitpid(pid, nullptr, WNOHANG) == 0; }
  // The exit code once it has ended within limit (128 + signal when a signal ended it); -1 if not.
  int WaitForExit(std::chrono::seconds limit) {
    int status = 0;
    if (!PollFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// A virtual X server on a display number it picks itself (free of other test runs).
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_.pid = fork();
    if (server_.pid == 0) {
      close(fds[0]);
      freopen("/dev/null", "w", stderr);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  const std::string& Name() const { return name_; }

 private:
  Child server_;
  std::string name_;
};

// The window's pixels (32 bits each) as the X server holds them, row by row.
struct WindowPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t BigEndian(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

// The window dump format of xwd: a header of 32-bit fields, the colour map, then the rows.
WindowPicture Dump(const std::string& display, const std::string& window, const fs::path& file) {
  std::system(("DISPLAY=" + display + " xwd -silent -id " + window + " > " + file.string()).c_str());
  const std::string d = ReadFile(file);
  WindowPicture picture;
  if (d.size() < 100 || BigEndian(d, 44) != 32) return picture;
  const size_t headerSize = BigEndian(d, 0), bytesPerLine = BigEndian(d, 48), colours = BigEndian(d, 76);
  picture.width = int(BigEndian(d, 16));
  picture.height = int(BigEndian(d, 20));
  const size_t start = headerSize + colours * 12;
  if (d.size() < start + bytesPerLine * size_t(picture.height)) return {};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const size_t at = start + size_t(y) * bytesPerLine + size_t(x) * 4;
      picture.pixels.push_back(uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 |
                               uint32_t(uint8_t(d[at + 2])) << 16);
    }
  return picture;
}

// Where the window's first layout (800 x 600, no stored bounds) takes clicks on main buttons, and
// where it shows the current category's title (its symbol and name), in window pixels.
constexpr int MainButtonY = 39;
struct MainButton {
  const char* name;
  int x;
};
constexpr MainButton Analyzer{"Analyzer", 73}, Auto{"Auto", 140}, Locate{"Locate", 220},
    Fingerprint{"Fingerprint", 416};
struct Area {
  int left, top, right, bottom;
};
constexpr Area CategoryTitle{470, 95, 600, 145};

std::vector<uint32_t> Pixels(const WindowPicture& picture, Area a) {
  std::vector<uint32_t> out;
  if (picture.width < a.right || picture.height < a.bottom) return out;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) out.push_back(picture.At(x, y));
  return out;
}

TEST(DisplayRun, ClickedThroughScreensItEndsCleanlyOnSigterm) {
  if (!Installed("Xvfb") || !Installed("xdotool") || !Installed("xwd"))
    GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "the virtual X server did not start";
  TempFolder temp;
  const fs::path root = temp.path(), program = root / "program", config = root / "config";
  fs::create_directories(program);
  fs::create_directories(config);
  for (const char* name : {"RT7731_IV", "libusb2.so", "Elements", "Images", "meshes", "Sounds"})
    if (fs::exists(fs::path(RT_BIN_DIR) / name))
      fs::copy(fs::path(RT_BIN_DIR) / name, program / name, fs::copy_options::recursive);
  std::ofstream(program / "usb2sim.ini") << "[device]\npace=fast\n";
  const fs::path err = root / "stderr.txt";

  Child run;
  run.pid = fork();
  ASSERT_GE(run.pid, 0);
  if (run.pid == 0) {
    freopen(err.c_str(), "w", stderr);
    freopen("/dev/null", "w", stdout);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    unsetenv("XAUTHORITY");
    unsetenv("USB2SIM_SCENARIO");
    const std::string exe = (program / "RT7731_IV").string();
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string xdotool = "DISPLAY=" + display.Name() + " xdotool ";
  // The main window, once it is shown in its first layout (the start splash comes first; a sanitizer
  // build starts slowly).
  std::string window;
  ASSERT_TRUE(PollFor(
      [&] {
        const std::string ids =
            Output(xdotool + "search --onlyvisible --pid " + std::to_string(run.pid) + " 2>/dev/null");
        size_t at = 0;
        while (at < ids.size()) {
          size_t end = ids.find('\n', at);
          if (end == std::string::npos) end = ids.size();
          const std::string id = ids.substr(at, end - at);
          if (Output(xdotool + "getwindowgeometry " + id + " 2>/dev/null | grep -o 'Geometry: .*'") ==
              "Geometry: 800x600") {
            window = id;
            return true;
          }
          at = end + 1;
        }
        return !run.Running();
      },
      std::chrono::seconds(240)));
  ASSERT_FALSE(window.empty()) << "no main window\n" << ReadFile(err);

  const fs::path dump = root / "window.xwd";
  auto click = [&](int x, int y) {
    std::system((xdotool + "mousemove --window " + window + " " + std::to_string(x) + " " +
                 std::to_string(y) + " click 1")
                    .c_str());
  };
  // Clicks on a few main buttons, each category given a moment to start its work (the radar's
  // textures, the locate and fingerprint sweeps).
  ASSERT_TRUE(PollFor([&] { return !Pixels(Dump(display.Name(), window, dump), CategoryTitle).empty(); },
                      std::chrono::seconds(60)));
  for (const MainButton& button : {Auto, Locate, Fingerprint, Analyzer}) {
    SCOPED_TRACE(button.name);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    click(button.x, MainButtonY);
    ASSERT_TRUE(run.Running()) << ReadFile(err);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));

  kill(run.pid, SIGTERM);
  EXPECT_EQ(run.WaitForExit(std::chrono::seconds(240)), 0) << ReadFile(err);
  const std::string said = ReadFile(err);
  for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer"})
    EXPECT_EQ(said.find(report), std::string::npos) << said;
}

}  // namespace
