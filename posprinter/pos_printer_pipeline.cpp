// The print pipeline: Imprimir, the single exit EnviarStringDevice, code
// pages and the direct commands.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "posprinter/pos_printer.h"
#include "posprinter/pos_printer_internal.h"
#include "text/utf8.h"

namespace pos::posprinter {

namespace {

constexpr auto kEsperaComandoDireto = std::chrono::milliseconds(500);

// Replaces every line break (CR LF, a lone CR, a lone LF) by APulo in one
// pass. With a line feed or a carriage return as the model's line break this
// is the same as replacing CR LF, then CR, then LF over the whole text; with
// CR LF it does not double the breaks it has just written.
void TrocarQuebras(AnsiString& ATexto, const AnsiString& APulo) {
  const char* p = ATexto.data();
  const size_t n = ATexto.size();
  if (APulo == "\n") {
    // The usual printer line feed: done in place, the text only shrinks.
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', n));
    if (cr == nullptr) return;
    char* w = ATexto.data();
    size_t o = static_cast<size_t>(cr - p);
    size_t i = o;
    while (i < n) {
      // w[i] is a carriage return: one line feed for it (and its LF)
      w[o++] = '\n';
      i += (i + 1 < n && w[i + 1] == '\n') ? 2 : 1;
      const char* prox = static_cast<const char*>(std::memchr(w + i, '\r', n - i));
      const size_t fim = prox ? static_cast<size_t>(prox - w) : n;
      if (fim > i) {
        std::memmove(w + o, w + i, fim - i);
        o += fim - i;
      }
      i = fim;
    }
    ATexto.resize(o);
    return;
  }
  AnsiString r;
  r.reserve(n + n / 8);
  size_t i = 0;
  while (i < n) {
    const char c = p[i];
    if (c == '\r') {
      r += APulo;
      i += (i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\n') {
      r += APulo;
      ++i;
    } else {
      // copy the run up to the next line break at once
      size_t j = i + 1;
      while (j < n && p[j] != '\r' && p[j] != '\n') ++j;
      r.append(p + i, j - i);
      i = j;
    }
  }
  ATexto.swap(r);
}

// Length of the run of ASCII bytes at the start of P, eight at a time.
size_t ContarAscii(const char* P, size_t N) {
  size_t i = 0;
  for (; i + 8 <= N; i += 8) {
    uint64_t v;
    std::memcpy(&v, P + i, 8);
    if (v & 0x8080808080808080ull) break;
  }
  while (i < N && static_cast<unsigned char>(P[i]) < 0x80) ++i;
  return i;
}

}  // namespace

uint16_t TPosPrinter::GetNumeroPaginaDeCodigo(escpos::TPosPaginaCodigo APagCod) {
  return escpos::NumeroPaginaDeCodigo(APagCod);
}

const text::TCodePageConverter* TPosPrinter::ConversorDestino(int ANumero) {
  if (!FConversorHost)
    FConversorHost =
        std::make_unique<text::TCodePageConverter>(text::CP_HOST, text::CP_UTF8_NUMBER);
  if (!FConversorDestino || FConversorDestino->Destino() != ANumero) {
    FConversorDestino = std::make_unique<text::TCodePageConverter>(ANumero, text::CP_HOST);
  }
  return FConversorDestino.get();
}

// ---- The process's character tables ----------------------------------------------

TPosPrinter::TTabelaPagina::TTabelaPagina(int ANumero)
    : Numero(ANumero),
      FHost(text::CP_HOST, text::CP_UTF8_NUMBER),
      FDestino(ANumero, text::CP_HOST) {}

std::shared_ptr<TPosPrinter::TTabelaPagina> TPosPrinter::TTabelaPagina::DaPagina(int ANumero) {
  static std::mutex trava;
  static std::unordered_map<int, std::shared_ptr<TTabelaPagina>> tabelas;
  std::lock_guard<std::mutex> guarda(trava);
  std::shared_ptr<TTabelaPagina>& t = tabelas[ANumero];
  // A page the platform lacks raises here, and again at the next try.
  if (!t) t = std::make_shared<TTabelaPagina>(ANumero);
  return t;
}

uint64_t TPosPrinter::TTabelaPagina::Bytes(char32_t ACodigo, std::string_view AUtf8) {
  if (ACodigo < 0x800) {
    std::atomic<uint64_t>& e = FBaixos[ACodigo];
    uint64_t v = e.load(std::memory_order_acquire);
    if (v != 0) return v;
    std::lock_guard<std::mutex> guarda(FTrava);
    v = e.load(std::memory_order_relaxed);
    if (v == 0) {
      v = Converter(AUtf8);
      e.store(v, std::memory_order_release);
    }
    return v;
  }
  std::lock_guard<std::mutex> guarda(FTrava);
  auto [it, novo] = FAltos.try_emplace(static_cast<uint32_t>(ACodigo), 0);
  if (novo) {
    try {
      it->second = Converter(AUtf8);
    } catch (...) {
      FAltos.erase(it);
      throw;
    }
  }
  return it->second;
}

uint64_t TPosPrinter::TTabelaPagina::Converter(std::string_view AUtf8) {
  const AnsiString b = FDestino.Convert(FHost.Convert(AnsiString(AUtf8)));
  const size_t n = std::min<size_t>(b.size(), 4);
  uint64_t v = n + 1;
  for (size_t k = 0; k < n; ++k) v |= uint64_t{static_cast<unsigned char>(b[k])} << (8 * (k + 1));
  return v;
}

// Converts valid UTF-8 character by character through the page's table;
// both conversions are stateless and character by character, so the result
// is the same as converting the whole text. AValido false: the text is not
// valid UTF-8 and the caller converts it whole (the converters decide what
// a broken sequence becomes).
AnsiString TPosPrinter::ConverterPorCaracter(const std::string& ATexto, int ANumero, bool& AValido) {
  if (!FTabelaPagina || FTabelaPagina->Numero != ANumero) FTabelaPagina = TTabelaPagina::DaPagina(ANumero);
  TTabelaPagina& tabela = *FTabelaPagina;
  const auto* u = reinterpret_cast<const unsigned char*>(ATexto.data());
  const size_t n = ATexto.size();
  AnsiString r;
  r.resize(n + 16);
  size_t o = 0;
  size_t i = 0;
  AValido = false;
  while (i < n) {
    const unsigned char c = u[i];
    if (c < 0x80) {
      // copy the ASCII run at once
      const size_t j = i + 1 + ContarAscii(ATexto.data() + i + 1, n - i - 1);
      if (o + (j - i) + 4 > r.size()) r.resize((o + (j - i)) * 2 + 16);
      std::memcpy(&r[o], ATexto.data() + i, j - i);
      o += j - i;
      i = j;
      continue;
    }
    // Decode one character, refusing what is not well-formed UTF-8.
    char32_t cp;
    const size_t len = text::DecodeUtf8(std::string_view(ATexto).substr(i), cp);
    if (len == 0) return AnsiString();

    const uint64_t e = tabela.Bytes(cp, std::string_view(ATexto).substr(i, len));
    const size_t tamanho = static_cast<size_t>(e & 0xFF) - 1;
    if (o + 8 > r.size()) r.resize(o * 2 + 16);
    for (size_t k = 0; k < tamanho; ++k) r[o + k] = static_cast<char>(e >> (8 * (k + 1)));
    o += tamanho;
    i += len;
  }
  r.resize(o);
  AValido = true;
  return r;
}

AnsiString TPosPrinter::CodificarPaginaDeCodigo(const std::string& ATexto) {
  const int numero = GetNumeroPaginaDeCodigo(FPaginaDeCodigo);
  if (numero == 0) return text::TiraAcentos(ATexto);

  // Plain ASCII is the same in every page the printers take.
  if (ContarAscii(ATexto.data(), ATexto.size()) == ATexto.size()) return ATexto;

  // Text -> host page -> printer page: a character the host page lacks
  // prints as "?" whatever the printer could show. Zero bytes stay where
  // they are instead of ending the text there (nothing after them is lost).
  bool valido = false;
  AnsiString rapido = ConverterPorCaracter(ATexto, numero, valido);
  if (valido) return rapido;
  const text::TCodePageConverter* destino = ConversorDestino(numero);

  AnsiString r;
  r.reserve(ATexto.size());
  size_t ini = 0;
  while (true) {
    const size_t z = ATexto.find('\0', ini);
    const size_t fim = z == std::string::npos ? ATexto.size() : z;
    if (fim > ini) r += destino->Convert(FConversorHost->Convert(ATexto.substr(ini, fim - ini)));
    if (z == std::string::npos) break;
    r.push_back('\0');
    ini = z + 1;
  }
  return r;
}

AnsiString TPosPrinter::DecodificarTagsFormatacao(const AnsiString& ABinaryString) {
  AnsiString texto = ABinaryString;
  return DecodificarNoLugar(texto);
}

AnsiString TPosPrinter::DecodificarNoLugar(AnsiString& ATexto) {
  FPosPrinter->AntesDecodificar(ATexto);
  AnsiString r = FTagProcessor->DecodificarTagsFormatacao(ATexto);
  FPosPrinter->DepoisDecodificar(r);
  return r;
}

void TPosPrinter::Imprimir(const AnsiString& AString, bool PulaLinha, bool DecodificarTags,
                           bool CodificarPagina, int Copias) {
  const AnsiString& pulo = FPosPrinter->Cmd().PuloDeLinha;
  AnsiString texto;
  // Whatever happens up to here, Buffer leaves empty: a refused ticket is
  // not printed again by the next one.
  try {
    if (!ControlePorta && !FAtivo) throw escpos::EPosPrinterException("Não está Ativo");
    if (!FAtivo) Ativar();

    if (VerificarImpressora) {
      const escpos::TPosPrinterStatus st = LerStatusImpressora(1);
      const char* motivo = nullptr;
      if (st.Contains(escpos::stTampaAberta))
        motivo = "com Tampa Aberta";
      else if (st.Contains(escpos::stSemPapel))
        motivo = "Sem Papel";
      else if (st.Contains(escpos::stOffLine))
        motivo = "Desligada";
      else if (st.Contains(escpos::stErro))
        motivo = "em Erro";
      if (motivo) throw escpos::EPosPrinterException(std::string("Impressora ") + motivo);
    }

    const auto& linhas = FBuffer->Linhas();
    size_t tamanho = AString.size() + 16;
    for (const auto& l : linhas) tamanho += l.size() + pulo.size();
    texto.reserve(tamanho);
    // After an automatic flush the buffer's first line starts a new line,
    // so the bytes sent are those of printing every line at once.
    if (FQuebraPendente && !linhas.empty()) texto += pulo;
    for (size_t i = 0; i < linhas.size(); ++i) {
      if (i > 0) texto += pulo;
      texto += linhas[i];
    }
  } catch (...) {
    FQuebraPendente = false;
    FBuffer->Clear();
    throw;
  }
  FQuebraPendente = false;
  FBuffer->Clear();
  texto += AString;

  if (LogAtivo()) {
    GravarLog("Imprimir, Copias:" + std::to_string(Copias) + ", DecodificarTags:" +
              (DecodificarTags ? "SIM" : "NAO") + ", TraduzirTags:" +
              (FTagProcessor->TraduzirTags ? "SIM" : "NAO"));
    GravarLog(texto, true);
  }

  if (CodificarPagina) texto = CodificarPaginaDeCodigo(texto);
  TrocarQuebras(texto, pulo);
  if (PulaLinha) texto += pulo;
  if (DecodificarTags) texto = DecodificarNoLugar(texto);

  for (int i = 0; i < Copias; ++i) EnviarStringDevice(texto);
}

void TPosPrinter::ImprimirLinha(const AnsiString& AString) { Imprimir(AString, true, true, true, 1); }

void TPosPrinter::ImprimirCmd(const AnsiString& AString) {
  if (!FBuffer->Empty()) Imprimir("", false, true, true, 1);
  FQuebraPendente = false;  // the command follows the last printed line
  if (!AString.empty()) EnviarStringDevice(AString);
}

void TPosPrinter::EnviarStringDevice(const AnsiString& AString) {
  if (AString.empty()) return;
  AtivarPorta();
  try {
    const AnsiString* envio = &AString;
    AnsiString comInicio;
    if (!FInicializada) {
      const AnsiString inicio = FPosPrinter->ComandoInicializa();
      FInicializada = inicio.empty() || AString.find(inicio) != AnsiString::npos;
      if (!FInicializada && AString != FPosPrinter->Cmd().Zera) {
        GravarLog("EnviarStringDevice - Inicializando: " + inicio, true);
        comInicio.reserve(inicio.size() + AString.size());
        comInicio = inicio;
        comInicio += AString;
        envio = &comInicio;
        FInicializada = true;
      }
    }

    bool Tratado = false;
    if (OnEnviarStringDevice) OnEnviarStringDevice(*envio, Tratado);
    if (Tratado) {
      if (LogAtivo()) GravarLog("OnEnviarStringDevice(" + *envio + ")", true);
    } else {
      if (LogAtivo()) GravarLog("EnviarStringDevice(" + *envio + ")", true);
      FDevice->EnviaString(*envio);
    }
  } catch (...) {
    if (ControlePorta) {
      try {
        DesativarPorta();
      } catch (...) {
        // the send error is the one the caller needs to see
      }
    }
    throw;
  }
  if (ControlePorta) DesativarPorta();
}

// ---- Direct commands -------------------------------------------------------------

void TPosPrinter::Zerar() {
  GravarLog("Zerar");
  ImprimirCmd(FPosPrinter->Cmd().Zera);
  FInicializada = false;
  FFonteStatus = FFonteStatus * escpos::TPosFonte{escpos::ftNormal};
  Inicializar();
}

void TPosPrinter::Inicializar() {
  GravarLog("Inicializar");
  ImprimirCmd(FPosPrinter->ComandoInicializa());
  FInicializada = true;
}

void TPosPrinter::Reset() {
  GravarLog("Reset");
  ImprimirCmd(FPosPrinter->Cmd().Zera);
  FInicializada = false;
  FFonteStatus = FFonteStatus * escpos::TPosFonte{escpos::ftNormal, escpos::ftFonteB};
}

void TPosPrinter::PularLinhas(int NumLinhas) {
  GravarLog("PularLinhas(" + std::to_string(NumLinhas) + ")");
  ImprimirCmd(FPosPrinter->ComandoPuloLinhas(NumLinhas == 0 ? LinhasEntreCupons : NumLinhas));
}

void TPosPrinter::CortarPapel(bool Parcial) {
  GravarLog(std::string("CortarPapel(") + (Parcial ? "Parcial" : "Total") + ")");
  ImprimirCmd(Parcial ? FPosPrinter->Cmd().CorteParcial : FPosPrinter->Cmd().CorteTotal);
  std::this_thread::sleep_for(kEsperaComandoDireto);
}

void TPosPrinter::AbrirGaveta(int NumGaveta) {
  GravarLog("AbrirGaveta");
  ImprimirCmd(FPosPrinter->ComandoGaveta(NumGaveta));
  std::this_thread::sleep_for(kEsperaComandoDireto);
}

}  // namespace pos::posprinter
