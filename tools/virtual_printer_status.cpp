// The status replies: what each model answers to its real-time status and
// information requests, and the Epson automatic status back, for what the
// paper and cover sensors report.
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "tools/virtual_printer.h"

namespace pos::tools {

namespace {

struct TPedido {
  AnsiString Pedido;
  AnsiString Resposta;
};

AnsiString Bytes(std::initializer_list<int> AValores) {
  AnsiString s;
  for (int v : AValores) s.push_back(text::AnsiChr(v));
  return s;
}

// ATexto and the NUL that ends it.
AnsiString ComNul(const std::string& ATexto) { return ATexto + std::string(1, '\0'); }

// Epson's status requests and automatic status back, which its descendants
// share; the other models have their own or none.
bool StatusEpson(escpos::TPosPrinterModelo AModelo) {
  switch (AModelo) {
    case escpos::ppEscBematech:
    case escpos::ppEscVox:
    case escpos::ppEscDaruma:
    case escpos::ppEscPosStar:
    case escpos::ppEscEpsonP2:
    case escpos::ppTexto:
    case escpos::ppExterno:
      return false;
    default:
      return true;
  }
}

std::vector<TPedido> PedidosDoModelo(escpos::TPosPrinterModelo AModelo, TSensores ASensores) {
  const bool semPapel = ASensores.SemPapel;
  const bool tampa = ASensores.TampaAberta;
  const bool parada = semPapel || tampa;  // the printer goes off line
  std::vector<TPedido> pedidos;
  // Manufacturer, firmware, model and serial as the GS I requests answer
  // them: "_" header, text, NUL.
  auto gsI = [&]() {
    pedidos.push_back({Bytes({0x1D, 0x49, 0x41}), ComNul("_1.00")});
    pedidos.push_back({Bytes({0x1D, 0x49, 0x42}), ComNul("_POSPRINT")});
    pedidos.push_back({Bytes({0x1D, 0x49, 0x43}), ComNul("_VIRTUAL 48")});
    pedidos.push_back({Bytes({0x1D, 0x49, 0x44}), ComNul("_00000001")});
    pedidos.push_back({Bytes({0x1D, 0x49, 0x32}), Bytes({0x02})});  // a cutter, no cheque unit
  };
  switch (AModelo) {
    case escpos::ppEscBematech:
    case escpos::ppEscVox: {
      // Byte 1: bit 3 off line. Byte 2: bits 4 and 7 set while the drawer and
      // the cover are closed; bits 1, 2 and 5 paper low and out.
      int b1 = parada ? 0x08 : 0x00;
      int b2 = 0x10 | (tampa ? 0x00 : 0x80) | (semPapel ? 0x26 : 0x00);
      pedidos.push_back({Bytes({0x1D, 0xF8, 0x31}), Bytes({b1, b2, 0x00, 0x00, 0x00})});
      pedidos.push_back({Bytes({0x1D, 0xF9, 0x27, 0x00}), "VIRTUAL 48"});
      pedidos.push_back({Bytes({0x1D, 0xF9, 0x27, 0x01}), "00000001"});
      pedidos.push_back({Bytes({0x1D, 0xF9, 0x27, 0x03}), "100"});
      if (AModelo == escpos::ppEscVox) {
        // Bit 0 on line, bit 3 cover closed, bit 1 paper out, bit 4 low.
        int b = (parada ? 0x00 : 0x01) | (tampa ? 0x00 : 0x08) | (semPapel ? 0x12 : 0x00);
        pedidos.push_back({Bytes({0x05}), Bytes({b})});
      }
      break;
    }
    case escpos::ppEscDaruma: {
      // ENQ: bit 4 on line, bit 5 paper out, bit 7 cover open.
      int enq = (parada ? 0x00 : 0x10) | (semPapel ? 0x20 : 0x00) | (tampa ? 0x80 : 0x00);
      // GS ENQ: bit 4 cover closed, bits 0 and 1 paper low and out, bit 3 off line.
      int gsEnq = (tampa ? 0x00 : 0x10) | (semPapel ? 0x03 : 0x00) | (parada ? 0x08 : 0x00);
      pedidos.push_back({Bytes({0x1D, 0x05}), Bytes({gsEnq})});
      pedidos.push_back({Bytes({0x05}), Bytes({enq})});
      pedidos.push_back({Bytes({0x1B, 0xC7}), "1.00\r"});
      pedidos.push_back({Bytes({0x1B, 0xC3}), "VIRTUAL\r"});
      // Character 9: cutter; 12: "0" for 48 columns; 40: code page.
      pedidos.push_back({Bytes({0x1B, 0xE5}), "000000001000000000000000000000000000000" "2\r"});
      break;
    }
    case escpos::ppEscPosStar:
      pedidos.push_back({Bytes({0x1D, 0x72, 0x01}), Bytes({semPapel ? 0x0F : 0x00})});
      pedidos.push_back({Bytes({0x1D, 0x72, 0x02}), Bytes({0x00})});
      gsI();
      break;
    case escpos::ppEscEpsonP2:
    case escpos::ppTexto:
    case escpos::ppExterno:
      break;
    default:
      // DLE EOT 1: bits 1 and 4 always set, bit 2 set while the drawer is
      // closed, bit 3 off line. DLE EOT 2: bit 2 cover open, bit 5 stopped
      // for want of paper. DLE EOT 4: bits 2-3 paper low, 5-6 paper out.
      pedidos.push_back({Bytes({0x10, 0x04, 0x01}), Bytes({0x16 | (parada ? 0x08 : 0x00)})});
      pedidos.push_back(
          {Bytes({0x10, 0x04, 0x02}), Bytes({0x12 | (tampa ? 0x04 : 0x00) | (semPapel ? 0x20 : 0x00)})});
      pedidos.push_back({Bytes({0x10, 0x04, 0x03}), Bytes({0x12})});
      pedidos.push_back({Bytes({0x10, 0x04, 0x04}), Bytes({0x12 | (semPapel ? 0x6C : 0x00)})});
      gsI();
      break;
  }
  // Longest first, so that a longer request wins over one it contains.
  std::stable_sort(pedidos.begin(), pedidos.end(), [](const TPedido& a, const TPedido& b) {
    return a.Pedido.size() > b.Pedido.size();
  });
  return pedidos;
}

const TPedido* PedidoEm(const std::vector<TPedido>& APedidos, const AnsiString& ABytes, size_t APos) {
  for (const TPedido& p : APedidos)
    if (ABytes.compare(APos, p.Pedido.size(), p.Pedido) == 0) return &p;
  return nullptr;
}

bool InicioDePedido(const std::vector<TPedido>& APedidos, const AnsiString& ABytes, size_t APos) {
  const size_t resto = ABytes.size() - APos;
  for (const TPedido& p : APedidos)
    if (resto < p.Pedido.size() && p.Pedido.compare(0, resto, ABytes, APos, resto) == 0) return true;
  return false;
}

}  // namespace

TSensores SensoresDe(TCondicaoImpressora ACondicao) {
  return {ACondicao == TCondicaoImpressora::SemPapel, ACondicao == TCondicaoImpressora::TampaAberta};
}

TRespostaStatus::TRespostaStatus(escpos::TPosPrinterModelo AModelo, TSensores ASensores)
    : FModelo(AModelo), FSensores(ASensores) {}

AnsiString TRespostaStatus::Receber(const AnsiString& ABytes) {
  static thread_local std::map<std::pair<int, int>, std::vector<TPedido>> cache;
  auto chave = std::make_pair(static_cast<int>(FModelo),
                              (FSensores.SemPapel ? 1 : 0) | (FSensores.TampaAberta ? 2 : 0));
  auto it = cache.find(chave);
  if (it == cache.end()) it = cache.emplace(chave, PedidosDoModelo(FModelo, FSensores)).first;
  const std::vector<TPedido>& pedidos = it->second;

  AnsiString buf = FPendente + ABytes;
  FPendente.clear();
  AnsiString resposta;
  size_t i = 0;
  while (i < buf.size()) {
    if (const TPedido* p = PedidoEm(pedidos, buf, i)) {
      resposta += p->Resposta;
      ++FRespondidas;
      i += p->Pedido.size();
    } else if (InicioDePedido(pedidos, buf, i)) {
      FPendente = buf.substr(i);
      break;
    } else {
      ++i;
    }
  }
  return resposta;
}

AnsiString StatusAutomatico(escpos::TPosPrinterModelo AModelo, TSensores ASensores) {
  if (!StatusEpson(AModelo)) return {};
  const bool parada = ASensores.SemPapel || ASensores.TampaAberta;
  return Bytes({0x14 | (parada ? 0x08 : 0x00) | (ASensores.TampaAberta ? 0x20 : 0x00), 0x00,
                ASensores.SemPapel ? 0x0F : 0x00, 0x00});
}

AnsiString MascaraStatusAutomatico(int An) {
  return Bytes({((An & 0x01) ? 0x04 : 0x00) | ((An & 0x02) ? 0x28 : 0x00), (An & 0x04) ? 0xFF : 0x00,
                (An & 0x08) ? 0x0F : 0x00, 0x00});
}

}  // namespace pos::tools
