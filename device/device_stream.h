// What the serial and TCP port kinds share: both stream bytes through one
// descriptor, so both keep a send time-out, a send-rate limit and the bytes
// a read took past what it was asked for.
#pragma once

#include <algorithm>
#include <chrono>

#include "device/device.h"

class TDeviceStream : public TDeviceClass {
 public:
  using TDeviceClass::TDeviceClass;

  int GetMaxSendBandwidth() override { return FMaxBandwidth; }
  int GetTimeOutMilissegundos() override { return FTimeOut; }
  // Bytes per second, 0 for no limit; a negative value is no limit too.
  void SetMaxSendBandwidth(int Value) override { FMaxBandwidth = std::max(0, Value); }
  void SetTimeOutMilissegundos(int Value) override { FTimeOut = Value; }

 protected:
  int FTimeOut = 3000;
  int FMaxBandwidth = 0;
  std::chrono::steady_clock::time_point FLiberadoEm{};  // send-rate limit
  AnsiString FPendente;  // bytes read past a terminator, kept for the next read
};
