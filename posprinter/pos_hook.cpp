/*
 * Keeps the process-wide list of hook classes in a function-local static vector: RegisterHook
 * appends, UnregisterHook drops every entry of a brand, RegisteredHooks reads it in registration
 * order.
 */
#include "posprinter/pos_hook.h"

#include <algorithm>
#include <utility>

namespace pos::posprinter {

namespace {

std::vector<TPosPrinterHookClass>& Registro() {
  static std::vector<TPosPrinterHookClass> classes;
  return classes;
}

}  // namespace

void RegisterHook(TPosPrinterHookClass AClass) { Registro().push_back(std::move(AClass)); }

void UnregisterHook(const std::string& ABrand) {
  auto& r = Registro();
  r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& c) { return c.Brand == ABrand; }), r.end());
}

const std::vector<TPosPrinterHookClass>& RegisteredHooks() { return Registro(); }

}  // namespace pos::posprinter
