// The C library's locale switched for one scope, as creating the window does
// on a workstation whose environment names that locale (LC_NUMERIC changes
// what strtod reads and printf writes).
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

class TLocaleDoProcesso {
 public:
  // Tests that use this need the locale installed: scripts/setup generates
  // pt_BR.UTF-8.
  explicit TLocaleDoProcesso(const char* nome) {
    const char* atual = std::setlocale(LC_ALL, nullptr);
    FAnterior = atual != nullptr ? atual : "C";
    FAtivo = std::setlocale(LC_ALL, nome) != nullptr;
    EXPECT_TRUE(FAtivo) << "locale " << nome << " is not installed (scripts/setup generates it)";
  }
  ~TLocaleDoProcesso() { std::setlocale(LC_ALL, FAnterior.c_str()); }
  TLocaleDoProcesso(const TLocaleDoProcesso&) = delete;
  TLocaleDoProcesso& operator=(const TLocaleDoProcesso&) = delete;

  bool Ativo() const { return FAtivo; }

 private:
  std::string FAnterior;
  bool FAtivo = false;
};
