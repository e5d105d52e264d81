// Vendor-library hooks: printers driven through their maker's library
// instead of a port ("DLL:brand" port names). A hook class registers itself
// with RegisterHook; the engine picks the class by brand when it activates a
// hook port. No class is registered on this platform, so such a port fails
// with "Nenhuma biblioteca de modo USB encontrada" unless a program
// registers one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "escpos/pos_types.h"
#include "text/text_utils.h"

namespace pos::posprinter {

class TPosPrinterHook {
 public:
  virtual ~TPosPrinterHook() = default;
  virtual std::string Brand() const = 0;
  // The model whose command set drives this printer.
  virtual escpos::TPosPrinterModelo PosPrinterModel() const = 0;
  virtual void Init() = 0;
  virtual void Open(const std::string& APort) = 0;
  virtual void Close() = 0;
  virtual void WriteData(const AnsiString& cmd) = 0;
  virtual AnsiString ReadData(int NumBytes, int ATimeOut) = 0;
};

// A registered hook class: its brand, whether its library can be loaded,
// and how to make an instance.
struct TPosPrinterHookClass {
  std::string Brand;
  std::function<bool()> CanInitilize;
  std::function<std::unique_ptr<TPosPrinterHook>()> Criar;
};

// Registration order is search order. Not thread-safe: register at start-up.
void RegisterHook(TPosPrinterHookClass AClass);
void UnregisterHook(const std::string& ABrand);
const std::vector<TPosPrinterHookClass>& RegisteredHooks();

}  // namespace pos::posprinter
