// Reads and edits of a settings file of 20 MB (a large section kept there by another tool) through
// TIniFile: the program's own keys read from a file that has not changed for a while (also of a
// 22 KB file, and of both in a folder in which no file can be made, where no stamp settles and the
// file's bytes decide), a save of the window's bounds followed by reads, and reads just after another
// writer replaced the file. The counter "parses" is the number of times the file was parsed per
// iteration. The file lies in the system's temporary folder (TMPDIR); every edit is written through a
// synced temporary file.
// BM_Settings_HeapAfterWrite gives the heap that the parsed copy holds after a read and after a
// write (heap in use, from malloc's own count), and what the write added.
//
//   build/bin/bench_settings [--settings_mb=N] [benchmark options]
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/rtl/IniCache.h"
#include "platform/rtl/IniFiles.h"
#include "tests/support/PrivateMounts.h"

namespace {

int settingsMegabytes = 20;

// The program's keys at the head, then another tool's section up to the size.
std::string SettingsText(int left, size_t size) {
  std::string text = "[FORM]\r\nLeft=" + std::to_string(left) +
                     "\r\nTop=120\r\nWidth=900\r\nHeight=650\r\nMAXIMIZED=0\r\n[GRID]\r\nColor=255\r\n"
                     "Transparence=99\r\nSize=3\r\n\r\n[FOREIGN]\r\n";
  for (int i = 0; text.size() < size; ++i) text += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  return text;
}

class SettingsFile {
 public:
  explicit SettingsFile(size_t size = size_t(settingsMegabytes) << 20) : size_(size) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rt7731_bench_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    path_ = folder_ + "/RT7731IV.INI";
    Replace(150);
  }
  ~SettingsFile() { std::filesystem::remove_all(folder_); }
  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return folder_; }

  // Another writer's new file, put in place by a rename.
  void Replace(int left) const {
    std::ofstream(path_ + ".new", std::ios::binary) << SettingsText(left, size_);
    std::filesystem::rename(path_ + ".new", path_);
  }
  // Waits until the file's last change lies in an earlier tick of the file system's clock than any
  // time written after it: a quarter second is longer than the tick of the file systems a build folder
  // lies on here (ext4, tmpfs), not than a whole-second file system's.
  static void LetAge() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

 private:
  size_t size_;
  std::string folder_, path_;
};

// The keys the program reads of its window and grid.
int ReadProgramKeys(const TIniFile& ini) {
  int sum = 0;
  for (const char* key : {"Left", "Top", "Width", "Height", "MAXIMIZED"}) sum += ini.ReadInteger("FORM", key, 0);
  for (const char* key : {"Color", "Transparence", "Size"}) sum += ini.ReadInteger("GRID", key, 0);
  sum += ini.SectionExists("SKIN") ? 1 : 0;
  sum += ini.ValueExists("FORM", "Left") ? 1 : 0;
  return sum;
}

void CountParses(benchmark::State& state, uint64_t before) {
  state.counters["parses"] =
      benchmark::Counter(double(rtl_detail::IniFileParseCount() - before), benchmark::Counter::kAvgIterations);
}

void ReadUnchanged(benchmark::State& state, const std::string& path) {
  TIniFile ini(path);
  ReadProgramKeys(ini);
  const uint64_t before = rtl_detail::IniFileParseCount();
  for (auto _ : state) benchmark::DoNotOptimize(ReadProgramKeys(ini));
  CountParses(state, before);
}

// Ten reads of a file (of state.range(0) KB) that has not changed since long before.
void BM_Settings_ReadUnchanged(benchmark::State& state) {
  SettingsFile file(size_t(state.range(0)) << 10);
  SettingsFile::LetAge();
  ReadUnchanged(state, file.Path());
}

// The same in a folder in which no file can be made: no stamp settles, so each read hashes the file.
void BM_Settings_ReadUnchangedInReadOnlyFolder(benchmark::State& state) {
  SettingsFile file(size_t(state.range(0)) << 10);
  SettingsFile::LetAge();
  const ReadOnlyView view(file.Folder() + "/");
  if (!view.ok()) {
    state.SkipWithError(("no read-only view of the settings folder: " + view.why()).c_str());
    return;
  }
  ReadUnchanged(state, view / "RT7731IV.INI");
}

// The window's bounds saved (five keys), then the ten reads at once.
void BM_Settings_SaveBoundsThenRead(benchmark::State& state) {
  SettingsFile file;
  SettingsFile::LetAge();
  TIniFile ini(file.Path());
  ReadProgramKeys(ini);
  const uint64_t before = rtl_detail::IniFileParseCount();
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (const char* key : {"Left", "Top", "Width", "Height", "MAXIMIZED"}) ini.WriteInteger("FORM", key, round);
    benchmark::DoNotOptimize(ReadProgramKeys(ini));
  }
  CountParses(state, before);
}

// Another writer replaces the file (not timed), then the ten reads at once.
void BM_Settings_ReadAfterForeignChange(benchmark::State& state) {
  SettingsFile file;
  TIniFile ini(file.Path());
  const uint64_t before = rtl_detail::IniFileParseCount();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    file.Replace(++round);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ReadProgramKeys(ini));
  }
  CountParses(state, before);
}

double HeapInUseMegabytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return double(info.uordblks + info.hblkhd) / double(1 << 20);
}

// The heap held for the file: after the first read (the parsed copy), and just after a write of one
// key, with no use since.
void BM_Settings_HeapAfterWrite(benchmark::State& state) {
  SettingsFile file;
  SettingsFile::LetAge();
  double afterRead = 0, afterWrite = 0;
  for (auto _ : state) {
    const double before = HeapInUseMegabytes();
    TIniFile ini(file.Path());
    ReadProgramKeys(ini);
    afterRead = HeapInUseMegabytes() - before;
    ini.WriteInteger("FORM", "Left", 151);
    afterWrite = HeapInUseMegabytes() - before;
  }
  state.counters["read_MB"] = afterRead;
  state.counters["write_MB"] = afterWrite;
  state.counters["added_by_write_MB"] = afterWrite - afterRead;
}

BENCHMARK(BM_Settings_SaveBoundsThenRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Settings_ReadAfterForeignChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Settings_HeapAfterWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--settings_mb=", 14) == 0) settingsMegabytes = std::atoi(argv[i] + 14);
  // 22 KB (the program's own file) and the large file, in KB.
  using Workload = void (*)(benchmark::State&);
  const std::pair<const char*, Workload> readsOfUnchangedFiles[] = {
      {"BM_Settings_ReadUnchanged", BM_Settings_ReadUnchanged},
      {"BM_Settings_ReadUnchangedInReadOnlyFolder", BM_Settings_ReadUnchangedInReadOnlyFolder}};
  for (const auto& [name, function] : readsOfUnchangedFiles)
    benchmark::RegisterBenchmark(name, function)
        ->ArgName("KB")
        ->Arg(22)
        ->Arg(int64_t(settingsMegabytes) << 10)
        ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
