// Cost of a text lookup: the language pass looks up a few hundred ids in a row, and the worker
// builds progress texts many times a second during a download.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "i18n/language_text.h"
#include "i18n/profile_file.h"

namespace {

// A language file of realistic size: 600 texts of 40 characters, some of them Chinese.
std::string MakeLanguageFile() {
  std::string text = "\xEF\xBB\xBF[LAN]\r\n";
  for (int id = 1; id <= 600; ++id)
    text += std::to_string(id) + "=" + (id % 3 ? std::string(40, 'x') : std::string("下载进度设置") + "abc") + "\r\n";
  return text;
}

struct Folder {
  Folder() {
    char pattern[] = "/tmp/qvbench.XXXXXX";
    path = ::mkdtemp(pattern);
    path += '/';
    ::mkdir((path + "language").c_str(), 0755);
    std::FILE* f = std::fopen(qv::LanguageFilePath(path, 1033).c_str(), "wb");
    const std::string text = MakeLanguageFile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ~Folder() {
    std::remove(qv::LanguageFilePath(path, 1033).c_str());
    ::rmdir((path + "language").c_str());
    ::rmdir(path.c_str());
  }
  std::string path;
};

void BM_LookupText(benchmark::State& state) {
  Folder folder;
  int id = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::LookupText(id, folder.path, 1033));
    id = id % 600 + 1;
  }
}
BENCHMARK(BM_LookupText);

// What every lookup would cost if the file were read and parsed each time.
void BM_ParseLanguageFile(benchmark::State& state) {
  Folder folder;
  const std::string path = qv::LanguageFilePath(folder.path, 1033);
  for (auto _ : state) benchmark::DoNotOptimize(qv::ReadProfileString(path, "LAN", "580"));
}
BENCHMARK(BM_ParseLanguageFile);

}  // namespace
