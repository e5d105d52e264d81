// What the fuzz targets share. Each target defines LLVMFuzzerTestOneInput;
// built with clang it is a libFuzzer program, built with gcc it is linked
// with fuzz_driver.cpp, which feeds it the seed corpus and the reproducers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A property that must hold for every input; a violation is a finding.
#define FUZZ_CHECK(cond, what)                                                             \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

// The input read front to back: leading bytes choose settings, the rest is
// the data. Past the end every byte reads as 0.
class TEntradaFuzz {
 public:
  TEntradaFuzz(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  bool Vazia() const { return FPos >= FSize; }
  size_t Restantes() const { return FSize - FPos; }
  // The next ACount bytes (fewer at the end).
  std::string Bytes(size_t ACount) {
    const size_t n = ACount < Restantes() ? ACount : Restantes();
    std::string s(reinterpret_cast<const char*>(FData + FPos), n);
    FPos += n;
    return s;
  }
  std::string Resto() { return Bytes(Restantes()); }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize);
