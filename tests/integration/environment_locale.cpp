// The controller's window sets the C library's locale from the environment
// when it is created; this binary does the same before its first test, so
// that a run under LC_ALL=pt_BR.UTF-8 converts numbers as a Brazilian
// kitchen PC does.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace pos::dispatch {

namespace {

const bool kLocaleInstalado = std::setlocale(LC_ALL, "") != nullptr;

TEST(EnvironmentLocale, IsInstalled) {
  const char* pedido = std::getenv("LC_ALL");
  EXPECT_TRUE(kLocaleInstalado)
      << "locale " << (pedido != nullptr ? pedido : "") << " is not installed (scripts/setup)";
}

}  // namespace

}  // namespace pos::dispatch
