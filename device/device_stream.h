// What the serial and TCP port kinds share: both stream bytes through one
// channel, so both keep a send time-out, a send-rate limit and the bytes a
// read took past what it was asked for.
#pragma once

#include <algorithm>
#include <chrono>

#include "device/device.h"
#include "device/os.h"

namespace pos::device {

class TDeviceStream : public TDeviceClass {
 public:
  using TDeviceClass::TDeviceClass;

  int GetMaxSendBandwidth() override { return FMaxBandwidth; }
  int GetTimeOutMilissegundos() override { return FTimeOut; }
  // Bytes per second, 0 for no limit; a negative value is no limit too.
  void SetMaxSendBandwidth(int Value) override { FMaxBandwidth = std::max(0, Value); }
  void SetTimeOutMilissegundos(int Value) override { FTimeOut = Value; }
  // Bytes waiting in the system plus those a read took too many (0 when closed).
  int BytesParaLer() override {
    if (!FCanal.Aberto()) return 0;
    return device_os::BytesDisponiveis(FCanal) + static_cast<int>(FPendente.size());
  }

 protected:
  // Closes the channel and forgets what was read ahead: 0, or the system's
  // error code of a failed close.
  int FecharCanal() {
    FPendente.clear();
    return FCanal.Fechar();
  }

  device_os::TCanal FCanal;
  int FTimeOut = 3000;
  int FMaxBandwidth = 0;
  std::chrono::steady_clock::time_point FLiberadoEm{};  // send-rate limit
  AnsiString FPendente;  // bytes read past a terminator, kept for the next read
};

}  // namespace pos::device
