// Runs a fuzz target's entry point once on every file of the directories
// (or files) given, in name order, without a fuzzing engine: the seed
// corpus and the reproducers become an ordinary test under the sanitizers.
// A crash, a sanitizer report or a failed check ends the run with the
// name of the file on standard error; an empty set of inputs fails too, so
// that a missing corpus is noticed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> arquivos;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p = argv[i];
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) arquivos.push_back(e.path());
    } else if (std::filesystem::is_regular_file(p)) {
      arquivos.push_back(p);
    } else {
      std::cerr << "fuzz driver: " << p << " not found\n";
      return 1;
    }
  }
  std::sort(arquivos.begin(), arquivos.end());
  if (arquivos.empty()) {
    std::cerr << "fuzz driver: no inputs\n";
    return 1;
  }
  for (const auto& a : arquivos) {
    std::ifstream f(a, std::ios::binary);
    const std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::cerr << "input " << a.string() << " (" << dados.size() << " bytes)\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(dados.data()), dados.size());
  }
  std::cout << arquivos.size() << " inputs ran cleanly\n";
  return 0;
}
