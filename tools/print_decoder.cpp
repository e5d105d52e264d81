// The decoder's machinery, shared by every model: the cursor over the job,
// the job's text in the current code page, and the events for what the
// paper receives. The command sets that drive it are in
// virtual_printer_models.cpp.
#include "tools/print_decoder.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "text/numbers.h"
#include "tools/safe_text.h"

namespace pos::tools {

namespace virtual_printer_internal {

namespace {

const TTabelaPagina& TabelaPagina(int APagina) {
  // Built once per page; entries are never removed, so a reference stays valid.
  static std::mutex trava;
  static std::map<int, TTabelaPagina> cache;
  std::lock_guard<std::mutex> guarda(trava);
  auto it = cache.find(APagina);
  if (it != cache.end()) return it->second;
  TTabelaPagina tabela;
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string s =
        text::TranslateString(std::string(1, text::AnsiChr(b)), text::CP_UTF8_NUMBER, APagina);
    if (s.empty()) s = "?";
    // One printable character, or the byte shown as what it is.
    if (CaractereSeguro(s, 0) != s.size()) {
      s.clear();
      Escapar(s, static_cast<unsigned char>(b));
    }
    tabela[b - 0x80] = s;
  }
  return cache.emplace(APagina, std::move(tabela)).first->second;
}

// The printer completes EAN-13, EAN-8 and UPC-A data given without its
// check digit; the paper shows the completed number.
std::string ComDigitoVerificador(const std::string& ANome, const std::string& ADados) {
  size_t semDigito = ANome == "EAN-13" ? 12 : ANome == "EAN-8" ? 7 : ANome == "UPC-A" ? 11 : 0;
  if (semDigito == 0 || ADados.size() != semDigito || !text::StrIsNumber(ADados)) return ADados;
  int soma = 0;
  for (size_t i = 0; i < ADados.size(); ++i) {
    const int peso = ((ADados.size() - i) % 2 == 1) ? 3 : 1;  // 3 for the rightmost
    soma += (ADados[i] - '0') * peso;
  }
  return ADados + static_cast<char>('0' + (10 - soma % 10) % 10);
}

std::string TextoCodBarras(const std::string& ANome, const std::string& ADados) {
  return "código de barras " + ANome + " " + ComDigitoVerificador(ANome, ADados);
}

}  // namespace

TDecodificador::TDecodificador(const AnsiString& AJob, const TPreviewOptions& AOpcoes,
                               TEventosImpressao& AEventos)
    : FJob(AJob),
      FOpcoes(AOpcoes),
      FEventos(AEventos),
      FDialeto(DialetoDe(AOpcoes.Modelo)),
      FPagina(AOpcoes.PaginaCodigo) {}

void TDecodificador::Decodificar() {
  while (FPos < FJob.size()) {
    const unsigned char b = Byte(0);
    if (FImagem.Ativa) {
      if (b == 0x0A && FImagem.AbsorverLF) {
        FImagem.AbsorverLF = false;
        ++FPos;
        continue;
      }
      if (!(b == 0x1B && FPos + 1 < FJob.size() && Byte(1) == 0x2A)) FecharImagem();
    }
    if (b >= 0x20 && b != 0x7F) {
      Texto();
      continue;
    }
    FTamDesconhecido = 1;
    if (!SequenciaDeControle()) {
      // An unknown command is at least its prefix and its command byte.
      if (FTamDesconhecido == 1 && (b == 0x1B || b == 0x1D || b == 0x1C) && FPos + 1 < FJob.size())
        FTamDesconhecido = 2;
      Desconhecido();
    }
  }
  FecharImagem();
  FEventos.Fim();
}

// ---- Reading the job ----------------------------------------------------------------

unsigned char TDecodificador::Byte(size_t AOffset) const {
  return static_cast<unsigned char>(FJob[FPos + AOffset]);
}

// True when ACount bytes from the cursor are in the job; otherwise the
// rest of the job becomes the unknown sequence.
bool TDecodificador::TemBytes(size_t ACount) {
  if (FPos + ACount <= FJob.size()) return true;
  FTamDesconhecido = FJob.size() - FPos;
  return false;
}

// The sequence is known and ACount bytes long.
bool TDecodificador::Consome(size_t ACount) {
  FPos += ACount;
  return true;
}

// The sequence is not known; the first ACount bytes are shown in hex.
bool TDecodificador::Rejeita(size_t ACount) {
  FTamDesconhecido = std::min(ACount, FJob.size() - FPos);
  return false;
}

void TDecodificador::Desconhecido() {
  size_t n = std::max<size_t>(1, std::min(FTamDesconhecido, FJob.size() - FPos));
  // A long run (a block cut off by the end of the job) shows its start.
  constexpr size_t kMostrar = 32;
  std::string texto = text::HexBytes(FJob.substr(FPos, std::min(n, kMostrar)));
  if (n > kMostrar) texto += " ... +" + std::to_string(n - kMostrar) + " bytes";
  Acao(TTipoAcao::Desconhecida, texto);
  FPos += n;
}

// A length-prefixed block: the little-endian length at AOffset (ABytes
// long) and the block after it. Returns the total size or 0 when the job
// ends first (the unknown size is then set to the rest).
size_t TDecodificador::BlocoLE(size_t AOffset, int ABytes) {
  if (!TemBytes(AOffset + ABytes)) return 0;
  size_t len = 0;
  for (int i = ABytes - 1; i >= 0; --i) len = len * 256 + Byte(AOffset + i);
  if (!TemBytes(AOffset + ABytes + len)) return 0;
  return AOffset + ABytes + len;
}

// Bytes up to a NUL from AOffset: total size including the NUL, or 0.
size_t TDecodificador::AteNul(size_t AOffset) {
  size_t i = FPos + AOffset;
  while (i < FJob.size() && FJob[i] != '\0') ++i;
  if (i >= FJob.size()) {
    FTamDesconhecido = FJob.size() - FPos;
    return 0;
  }
  return i - FPos + 1;
}

// ---- Text ----------------------------------------------------------------------------

bool TDecodificador::Utf8() const { return FPagina == text::CP_UTF8_NUMBER; }

const TTabelaPagina& TDecodificador::Tabela() {
  if (FTabelaDe != FPagina) {
    FTabela = &TabelaPagina(FPagina);
    FTabelaDe = FPagina;
  }
  return *FTabela;
}

// One character of the job's text at the cursor.
void TDecodificador::Texto() {
  const unsigned char b = Byte(0);
  if (b < 0x80) {
    Caractere(std::string(1, static_cast<char>(b)));
    ++FPos;
    return;
  }
  if (Utf8()) {
    const size_t n = CaractereSeguro(FJob, FPos);
    if (n == 0) {
      // A byte of no character, or of a control character: its escape,
      // one column per character of it.
      std::string escape;
      Escapar(escape, b);
      for (char c : escape) Caractere(std::string(1, c));
      ++FPos;
      return;
    }
    Caractere(FJob.substr(FPos, n));
    FPos += n;
    return;
  }
  Caractere(FPagina > 0 ? Tabela()[b - 0x80] : "?");
  ++FPos;
}

// Data bytes of a barcode or QR code, readable in the current code page;
// control bytes and bytes of no character escaped.
std::string TDecodificador::Legivel(const AnsiString& ADados) {
  if (Utf8()) return TextoSeguro(ADados);
  std::string out;
  for (unsigned char c : ADados) {
    if (c >= 0x20 && c < 0x7F)
      out += static_cast<char>(c);
    else if (c >= 0x80 && FPagina > 0)
      out += Tabela()[c - 0x80];
    else
      Escapar(out, c);
  }
  return out;
}

// ---- What the paper receives ---------------------------------------------------------

void TDecodificador::Caractere(const std::string& AUtf8) { FEventos.Caractere(AUtf8, FEstilo); }

void TDecodificador::Tabulacao() { FEventos.Tabulacao(FEstilo); }

void TDecodificador::PuloDeLinha() { FEventos.PuloDeLinha(); }

// Any action ends a pending column image first.
void TDecodificador::Acao(TAcaoImpressa AAcao) {
  if (AAcao.Tipo != TTipoAcao::Desconhecida) FecharImagem();
  FEventos.Acao(AAcao);
}

void TDecodificador::Acao(TTipoAcao ATipo, std::string ATexto) {
  TAcaoImpressa a;
  a.Tipo = ATipo;
  a.Texto = std::move(ATexto);
  Acao(std::move(a));
}

// An image of ALargura by AAltura dots; ARaster holds its rows, empty when
// the job does not carry its bits.
void TDecodificador::Imagem(int ALargura, int AAltura, AnsiString ARaster) {
  TAcaoImpressa a;
  a.Tipo = TTipoAcao::Imagem;
  a.Texto = "imagem " + std::to_string(ALargura) + "\xC3\x97" + std::to_string(AAltura);
  a.Largura = ALargura;
  a.Altura = AAltura;
  a.Raster = std::move(ARaster);
  Acao(std::move(a));
}

// The image built from ESC * slices so far, if any, is printed.
void TDecodificador::FecharImagem() {
  if (!FImagem.Ativa) return;
  FImagem.Ativa = false;
  Imagem(FImagem.Largura, FImagem.Altura, std::move(FImagem.Raster));
}

// A QR code of AModulo dots per module (0: the printer's default) and
// error level ANivel (0..3 for L, M, Q, H).
void TDecodificador::QrCode(const AnsiString& ADados, int AModulo, int ANivel) {
  TAcaoImpressa a;
  a.Tipo = TTipoAcao::QrCode;
  a.Texto = "QR code: " + Legivel(ADados);
  a.Dados = ADados;
  a.Modulo = AModulo > 0 ? AModulo : 3;
  a.Nivel = "LMQH"[std::clamp(ANivel, 0, 3)];
  Acao(std::move(a));
}

// A barcode with the current settings (GS w, GS h, GS H).
void TDecodificador::CodigoBarras(const std::string& ANome, const AnsiString& ADados) {
  CodigoBarras(ANome, ADados, FBarras.Modulo, FBarras.Altura, FBarras.Hri);
}

void TDecodificador::CodigoBarras(const std::string& ANome, const AnsiString& ADados, int AModulo,
                                  int AAltura, int AHri) {
  TAcaoImpressa a;
  a.Tipo = TTipoAcao::CodigoBarras;
  a.Texto = TextoCodBarras(ANome, Legivel(ADados));
  a.Simbologia = ANome;
  a.Dados = ComDigitoVerificador(ANome, ADados);
  a.Modulo = std::clamp(AModulo, 1, 6);
  a.AlturaBarras = std::clamp(AAltura, 1, 255);
  a.Hri = AHri & 3;
  Acao(std::move(a));
}

void TDecodificador::Reset() {
  FEstilo = TEstiloTexto{};
  FPagina = FOpcoes.PaginaCodigo;
  FBarras = TBarras{};
  FEventos.Alinhamento(TAlinhamento::Esquerda);
  FEventos.EspacamentoLinhas(0);
}

void TDecodificador::Alinhar(int n) {
  switch (n) {
    case 0: case '0': FEventos.Alinhamento(TAlinhamento::Esquerda); break;
    case 1: case '1': FEventos.Alinhamento(TAlinhamento::Centro); break;
    case 2: case '2': FEventos.Alinhamento(TAlinhamento::Direita); break;
    default: break;
  }
}

// ESC ! n: the print mode, every style in one byte; AItalico when the model
// reads bit 6 as italic.
void TDecodificador::ModoImpressao(int n, bool AItalico) {
  FEstilo.FonteB = (n & 0x01) != 0;
  FEstilo.Negrito = (n & 0x08) != 0;
  FEstilo.Altura = (n & 0x10) ? 2 : 1;
  FEstilo.Largura = (n & 0x20) ? 2 : 1;
  if (AItalico) FEstilo.Italico = (n & 0x40) != 0;
  FEstilo.Sublinhado = (n & 0x80) != 0;
}

}  // namespace virtual_printer_internal

void DecodificarJob(const AnsiString& AJob, const TPreviewOptions& AOptions, TEventosImpressao& AEventos) {
  virtual_printer_internal::TDecodificador(AJob, AOptions, AEventos).Decodificar();
}

}  // namespace pos::tools
