// What each printer model does with the bytes it receives: the command sets
// of the four model families the virtual printer reads (Epson and its
// descendants, Bematech and Vox, Daruma, Epson P2), the differences between
// models of one family, and how each numbers its code pages and barcode
// symbologies. The decoder's machinery they drive is in print_decoder.cpp.
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/print_decoder.h"

namespace pos::tools {

namespace virtual_printer_internal {

TDialeto DialetoDe(escpos::TPosPrinterModelo AModelo) {
  switch (AModelo) {
    case escpos::ppEscBematech:
    case escpos::ppEscVox:
      return TDialeto::Bematech;
    case escpos::ppEscDaruma:
      return TDialeto::Daruma;
    case escpos::ppEscEpsonP2:
      return TDialeto::EpsonP2;
    default:
      return TDialeto::Epson;
  }
}

namespace {

// ---- Numbering ----------------------------------------------------------------------

// The code page a model's ESC t n selects; 0 for a number it does not know.
int PaginaEpson(int n) {
  switch (n) {
    case 0: return 437;
    case 2: return 850;
    case 3: return 860;
    case 16: return 1252;
    case 18: return 852;
    default: return 0;
  }
}

int PaginaBematech(int n) {
  switch (n) {
    case 2: return 850;
    case 3: return 437;
    case 4: return 860;
    case 8:
      return text::CP_UTF8_NUMBER;
    default: return 0;
  }
}

// The symbology a barcode command's number selects: Epson's GS k m (the
// NUL-terminated forms 0..6, the counted forms from 'A'), Daruma's ESC b c.
std::string NomeCodBarrasEpson(int m) {
  switch (m) {
    case 0: case 'A': return "UPC-A";
    case 1: case 'B': return "UPC-E";
    case 2: case 'C': return "EAN-13";
    case 3: case 'D': return "EAN-8";
    case 4: case 'E': return "CODE 39";
    case 5: case 'F': return "ITF";
    case 6: case 'G': return "CODABAR";
    case 'H': return "CODE 93";
    case 'I': return "CODE 128";
    case 'R': return "MSI";
    default: return "tipo " + std::to_string(m);
  }
}

std::string NomeCodBarrasDaruma(int c) {
  switch (c) {
    case 1: return "EAN-13";
    case 2: return "EAN-8";
    case 3: return "STANDARD 2 OF 5";
    case 4: return "ITF";
    case 5: return "CODE 128";
    case 6: return "CODE 39";
    case 7: return "CODE 93";
    case 8: return "UPC-A";
    case 9: return "CODABAR";
    case 10: return "MSI";
    case 11: return "CODE 11";
    default: return "tipo " + std::to_string(c);
  }
}

// Code 128 data with its code-set switches ("{A", "{B", "{C") resolved:
// code set C carries two digits per byte.
std::string DadosCode128(const AnsiString& ADados) {
  std::string out;
  bool c = false;
  for (size_t i = 0; i < ADados.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(ADados[i]);
    if (b == '{' && i + 1 < ADados.size()) {
      char sel = ADados[i + 1];
      if (sel == 'A' || sel == 'B' || sel == 'C') {
        c = sel == 'C';
        ++i;
        continue;
      }
      if (sel == '{') {
        out += '{';
        ++i;
        continue;
      }
    }
    if (c) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02u", b % 100u);
      out += buf;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// A QR code error level given as a letter, as 0..3.
int NivelLetra(int ALetra) {
  switch (ALetra) {
    case 'M': return 1;
    case 'Q': return 2;
    case 'H': return 3;
    default: return 0;
  }
}

bool Ligado(int n) { return (n & 1) != 0; }  // 0/1 and "0"/"1" alike

// CustomPos and Sunmi put italic into bit 6 of ESC !.
bool ItalicoNoModoImpressao(escpos::TPosPrinterModelo AModelo) {
  return AModelo == escpos::ppCustomPos || AModelo == escpos::ppEscSunmi;
}

}  // namespace

bool TDecodificador::SequenciaDeControle() {
  if (ControleComum()) return true;
  switch (FDialeto) {
    case TDialeto::Epson: return ControleEpson();
    case TDialeto::Bematech: return ControleBematech();
    case TDialeto::Daruma: return ControleDaruma();
    case TDialeto::EpsonP2: return ControleEpsonP2();
  }
  return false;
}

// ---- Sequences several dialects share -----------------------------------------------
// Each dialect's own decoder holds only what differs from these.

// Control bytes with one meaning on every model. False when b is not one.
bool TDecodificador::ControleComum() {
  switch (Byte(0)) {
    case 0x0A: PuloDeLinha(); return Consome(1);
    case 0x0D: return Consome(1);  // carriage return: the printer feeds on LF only
    case 0x09: Tabulacao(); return Consome(1);
    case 0x0C: Acao(TTipoAcao::Pagina, "avanço de página"); return Consome(1);
    case 0x0F: FEstilo.Condensado = true; return Consome(1);
    case 0x12: FEstilo.Condensado = false; return Consome(1);
    default: return false;
  }
}

// ESC c ...: the sequences that mean the same on every dialect that knows
// them. Empty when c is not one of them on this dialect; otherwise whether
// the sequence was decoded (as the dialect decoders return).
std::optional<bool> TDecodificador::EscComum(int c) {
  const bool epson = FDialeto == TDialeto::Epson;
  const bool bematech = FDialeto == TDialeto::Bematech;
  const bool daruma = FDialeto == TDialeto::Daruma;
  const bool p2 = FDialeto == TDialeto::EpsonP2;
  switch (c) {
    case '@': Reset(); return Consome(2);
    case '2': FEventos.EspacamentoLinhas(0); return Consome(2);
    case '3':  // line spacing n (Epson P2 spells it ESC 0 n)
      if (p2) break;
      if (!TemBytes(3)) return false;
      FEventos.EspacamentoLinhas(Byte(2));
      return Consome(3);
    case '!':
      if (p2) break;
      if (!TemBytes(3)) return false;
      ModoImpressao(Byte(2), ItalicoNoModoImpressao(FOpcoes.Modelo));
      return Consome(3);
    case 'E':  // Epson's ESC FEventos n takes an argument
    case 'F':
      if (!(bematech || daruma)) break;
      FEstilo.Negrito = c == 'E';
      return Consome(2);
    case 'W':  // Epson's ESC W is the page-mode area
      if (epson) break;
      if (!TemBytes(3)) return false;
      FEstilo.Largura = Ligado(Byte(2)) ? 2 : 1;
      return Consome(3);
    case '-':  // Epson reads two bits: single and double underline
      if (epson) break;
      if (!TemBytes(3)) return false;
      FEstilo.Sublinhado = Ligado(Byte(2));
      return Consome(3);
    case 0x0F:
      if (!(bematech || daruma)) break;
      FEstilo.Condensado = true;
      return Consome(2);
    case '4':  // Daruma's ESC 4 n takes an argument
    case '5':
      if (!(bematech || p2 || FOpcoes.Modelo == escpos::ppEscDiebold)) break;
      FEstilo.Italico = c == '4';
      return Consome(2);
    case 'a':  // Daruma aligns with ESC j
      if (!(epson || bematech)) break;
      if (!TemBytes(3)) return false;
      Alinhar(Byte(2));
      return Consome(3);
    case '*':
      if (!(epson || bematech)) break;
      return ColunasImagem();
    default: break;
  }
  return std::nullopt;
}

// GS c ...: the sequences Epson and Bematech share (Daruma and Epson P2
// have no GS commands of these).
std::optional<bool> TDecodificador::GsComum(int c) {
  switch (c) {
    case 'w':
    case 'h':
    case 'H':
      if (!TemBytes(3)) return false;
      (c == 'w' ? FBarras.Modulo : c == 'h' ? FBarras.Altura : FBarras.Hri) =
          c == 'H' ? Byte(2) % 48 : Byte(2);  // GS H takes 0..3 or "0".."3"
      return Consome(3);
    case 'f':
      return TemBytes(3) && Consome(3);
    case 'k': return CodBarras();
    default: return std::nullopt;
  }
}

// ESC * m nL nH data: one slice of columns; consecutive slices of one
// width (each usually followed by a line feed) are one image.
bool TDecodificador::ColunasImagem() {
  if (!TemBytes(5)) return false;
  const int m = Byte(2);
  const int colunas = Byte(3) | (Byte(4) << 8);
  int bytesColuna, altura;
  if (m == 0 || m == 1) {
    bytesColuna = 1;
    altura = 8;
  } else if (m == 32 || m == 33) {
    bytesColuna = 3;
    altura = 24;
  } else {
    return Rejeita(3);
  }
  if (!TemBytes(5 + static_cast<size_t>(colunas) * bytesColuna)) return false;
  if (FImagem.Ativa && FImagem.Largura != colunas) FecharImagem();
  if (!FImagem.Ativa) FImagem = TImagem{true, false, colunas, 0, {}};
  // The slice's columns (top byte first, top dot in the high bit) become
  // rows; the slice takes as many bytes as it had.
  const size_t linha = (static_cast<size_t>(colunas) + 7) / 8;
  const size_t base = FImagem.Raster.size();
  FImagem.Raster.resize(base + linha * altura, '\0');
  for (int x = 0; x < colunas; ++x)
    for (int k = 0; k < bytesColuna; ++k) {
      const unsigned char v = Byte(5 + static_cast<size_t>(x) * bytesColuna + k);
      if (v == 0) continue;
      for (int bit = 0; bit < 8; ++bit)
        if (v & (0x80 >> bit)) {
          const size_t y = static_cast<size_t>(k) * 8 + bit;
          FImagem.Raster[base + y * linha + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
  FImagem.Altura += altura;
  FImagem.AbsorverLF = true;
  return Consome(5 + static_cast<size_t>(colunas) * bytesColuna);
}

// GS ( L / GS 8 L: graphics in the print buffer and NV graphics (logos).
bool TDecodificador::Graficos(bool ALongo) {
  const size_t cab = ALongo ? 7 : 5;  // GS 8 L p1..p4 / GS ( L pL pH
  const size_t total = BlocoLE(3, ALongo ? 4 : 2);
  if (total == 0) return false;
  if (total < cab + 2) return Rejeita(total);
  const int fn = Byte(cab + 1);
  auto le16 = [&](size_t off) { return Byte(off) | (Byte(off + 1) << 8); };
  auto chave = [&](size_t off) {
    return std::to_string(Byte(off)) + " " + std::to_string(Byte(off + 1));
  };
  if (fn == 0x70 && total >= cab + 10) {  // store raster graphics
    FGraficoLargura = le16(cab + 6);
    FGraficoAltura = le16(cab + 8);
    // The bits of the first colour; a block shorter than its sizes keeps
    // what it has (the picture pads the rest blank).
    const size_t bytes = (static_cast<size_t>(FGraficoLargura) + 7) / 8 * FGraficoAltura;
    FGraficoRaster = FJob.substr(FPos + cab + 10, std::min(bytes, total - (cab + 10)));
    return Consome(total);
  }
  if (fn == 0x32 || fn == 2) {  // print the stored graphics
    Imagem(FGraficoLargura, FGraficoAltura, FGraficoRaster);
    return Consome(total);
  }
  if (fn == 0x45 && total >= cab + 4) {
    Acao(TTipoAcao::Logotipo, "logotipo " + chave(cab + 2));
    return Consome(total);
  }
  if (fn == 0x43 && total >= cab + 10) {
    Acao(TTipoAcao::Logotipo, "logotipo gravado " + chave(cab + 3) + " " + std::to_string(le16(cab + 6)) +
                                  "\xC3\x97" + std::to_string(le16(cab + 8)));
    return Consome(total);
  }
  if (fn == 0x42 && total >= cab + 4) {
    Acao(TTipoAcao::Logotipo, "logotipo apagado " + chave(cab + 2));
    return Consome(total);
  }
  return Rejeita(total);
}

// FS q n [xL xH yL yH d1...dk]...: legacy NV logo storage.
bool TDecodificador::GravarLogoLegado() {
  if (!TemBytes(3)) return false;
  const int n = Byte(2);
  size_t off = 3;
  std::string desc;
  for (int i = 0; i < n; ++i) {
    if (!TemBytes(off + 4)) return false;
    const int x = Byte(off) | (Byte(off + 1) << 8);
    const int y = Byte(off + 2) | (Byte(off + 3) << 8);
    const size_t dados = static_cast<size_t>(x) * y * 8;
    if (!TemBytes(off + 4 + dados)) return false;
    desc += " " + std::to_string(x) + "\xC3\x97" + std::to_string(y * 8);
    off += 4 + dados;
  }
  Acao(TTipoAcao::Logotipo, "logotipo gravado" + desc);
  return Consome(off);
}

// GS k: barcode. Epson layout; Bematech adds its QR code (m = 'Q') and
// Vox its QR code (m = 11, NUL-terminated "<level>A,<data>").
bool TDecodificador::CodBarras() {
  if (!TemBytes(3)) return false;
  const int m = Byte(2);
  if (FDialeto == TDialeto::Bematech && m == 'Q') {
    const size_t total = BlocoLE(7, 2);
    if (total == 0) return false;
    QrCode(FJob.substr(FPos + 9, total - 9), Byte(4) / 2, Byte(3));
    return Consome(total);
  }
  if (m < 0x41) {
    const size_t total = AteNul(3);
    if (total == 0) return false;
    AnsiString dados = FJob.substr(FPos + 3, total - 4);
    if (FDialeto == TDialeto::Bematech && m == 11) {
      QrCode(dados.size() >= 3 ? dados.substr(3) : dados, FBarras.QrModulo,
         NivelLetra(dados.empty() ? 0 : dados[0]));
    } else {
      CodigoBarras(NomeCodBarrasEpson(m), dados);
    }
    return Consome(total);
  }
  if (!TemBytes(4)) return false;
  const size_t total = 4 + static_cast<size_t>(Byte(3));
  if (!TemBytes(total)) return false;
  AnsiString dados = FJob.substr(FPos + 4, total - 4);
  CodigoBarras(NomeCodBarrasEpson(m), m == 'I' ? DadosCode128(dados) : dados);
  return Consome(total);
}

// GS ( k / ESC ( k (Diebold): symbol functions; QR code (cn 49) only.
bool TDecodificador::Simbolo() {
  const size_t total = BlocoLE(3, 2);
  if (total == 0) return false;
  if (total < 7 || Byte(5) != 0x31) return Rejeita(total);
  const int fn = Byte(6);
  auto nivel = [](int v) { return v >= '0' ? v - '0' : v; };
  if (fn == 0x50 && total >= 8) {
    FQrDados = FJob.substr(FPos + 8, total - 8);
  } else if (fn == 0x51) {
    QrCode(FQrDados, FBarras.QrModulo, FBarras.QrNivel);
  } else if (total >= 8 && (fn == 0x43 || (fn == 0x42 && FOpcoes.Modelo == escpos::ppCustomPos))) {
    FBarras.QrModulo = Byte(7);
  } else if (total >= 8 && fn == 0x45) {
    FBarras.QrNivel = nivel(Byte(7));
  } else if (fn < 0x41 || fn > 0x52) {
    return Rejeita(total);
  }
  return Consome(total);
}

// ---- Epson and its descendants ------------------------------------------------------

bool TDecodificador::ControleEpson() {
  const unsigned char b = Byte(0);
  switch (b) {
    case 0x07: Acao(TTipoAcao::Beep, "beep"); return Consome(1);  // Datecs
    case 0x10: return Dle();
    case 0x1B: return EscEpson();
    case 0x1D: return GsEpson();
    case 0x1C: return FsEpson();
    default: return false;
  }
}

// DLE: real-time commands. Status requests leave no mark on paper.
bool TDecodificador::Dle() {
  if (!TemBytes(2)) return false;
  const int c = Byte(1);
  if (c == 0x04 || c == 0x05) {  // DLE EOT n, DLE ENQ n
    if (!TemBytes(3)) return false;
    const int n = Byte(2);
    if (c == 0x04 && (n == 7 || n == 8)) return TemBytes(4) && Consome(4);
    return Consome(3);
  }
  if (c == 0x14) {  // DLE DC4 fn m t: fn 1 is the drawer pulse
    if (!TemBytes(5)) return false;
    if (Byte(2) != 1) return Rejeita(5);
    Acao(TTipoAcao::Gaveta, "gaveta " + std::to_string((Byte(3) & 1) + 1));
    return Consome(5);
  }
  return Rejeita(2);
}

bool TDecodificador::EscEpson() {
  if (!TemBytes(2)) return false;
  const int c = Byte(1);
  if (const auto comum = EscComum(c)) return *comum;
  switch (c) {
    case 'M':
      if (!TemBytes(3)) return false;
      FEstilo.FonteB = Ligado(Byte(2));
      return Consome(3);
    case '{':  // upside-down printing
      if (!TemBytes(3)) return false;
      FEstilo.DeCabecaParaBaixo = Ligado(Byte(2));
      return Consome(3);
    case 'E':
    case 'G':
      if (!TemBytes(3)) return false;
      FEstilo.Negrito = Ligado(Byte(2));
      return Consome(3);
    case '-':
      if (!TemBytes(3)) return false;
      FEstilo.Sublinhado = (Byte(2) & 0x03) != 0;
      return Consome(3);
    case 't':
      if (!TemBytes(3)) return false;
      if (PaginaEpson(Byte(2)) == 0) return Rejeita(3);
      FPagina = PaginaEpson(Byte(2));
      return Consome(3);
    case 'p':
      if (!TemBytes(5)) return false;
      Acao(TTipoAcao::Gaveta, "gaveta " + std::to_string((Byte(2) & 1) + 1));
      return Consome(5);
    case 'i': Acao(TTipoAcao::Corte, "corte total"); return Consome(2);    // CustomPos
    case 'm': Acao(TTipoAcao::Corte, "corte parcial"); return Consome(2);  // CustomPos
    case 'd':
      if (!TemBytes(3)) return false;
      FEventos.AvancoLinhas(Byte(2));
      return Consome(3);
    case 'J':
      if (!TemBytes(3)) return false;
      FEventos.AvancoDots(Byte(2));
      return Consome(3);
    case '(': {
      if (!TemBytes(3)) return false;
      if (Byte(2) == 'A') {
        const size_t total = BlocoLE(3, 2);
        if (total == 0) return false;
        Acao(TTipoAcao::Beep, "beep");
        return Consome(total);
      }
      if (Byte(2) == 'k') return Simbolo();  // Diebold's QR code
      const size_t total = BlocoLE(3, 2);
      return total == 0 ? false : Rejeita(total);
    }
    case 0x1D:  // ESC GS: Star and Sunmi buzzer ESC GS BEL m t1 t2
      if (!TemBytes(3)) return false;
      if (Byte(2) != 0x07) return Rejeita(3);
      if (!TemBytes(6)) return false;
      Acao(TTipoAcao::Beep, "beep");
      return Consome(6);
    case 'B':  // ZJiang and GPrinter buzzer ESC B n t
      if (!TemBytes(4)) return false;
      Acao(TTipoAcao::Beep, "beep");
      return Consome(4);
    case 'Z': {  // ZJiang QR code: ESC Z v l m nL nH data
      const size_t total = BlocoLE(5, 2);
      if (total == 0) return false;
      QrCode(FJob.substr(FPos + 7, total - 7), Byte(4), NivelLetra(Byte(3)));
      return Consome(total);
    }
    case 'L': Acao(TTipoAcao::Pagina, "modo página"); return Consome(2);
    case 'S': Acao(TTipoAcao::Pagina, "fim do modo página"); return Consome(2);
    case 0x0C: Acao(TTipoAcao::Pagina, "imprime página"); return Consome(2);
    case 'T': return TemBytes(3) && Consome(3);
    case 'W': return TemBytes(10) && Consome(10);
    case '$': return TemBytes(4) && Consome(4);
    default: return Rejeita(2);
  }
}

bool TDecodificador::GsEpson() {
  if (!TemBytes(2)) return false;
  const int c = Byte(1);
  if (const auto comum = GsComum(c)) return *comum;
  switch (c) {
    case '!': {
      if (!TemBytes(3)) return false;
      const int n = Byte(2);
      FEstilo.Largura = ((n >> 4) & 0x07) + 1;
      FEstilo.Altura = (n & 0x07) + 1;
      return Consome(3);
    }
    case 'B':
      if (!TemBytes(3)) return false;
      FEstilo.Invertido = Ligado(Byte(2));
      return Consome(3);
    case 'V': {
      if (!TemBytes(3)) return false;
      const int m = Byte(2);
      if (m == 0 || m == '0') {
        Acao(TTipoAcao::Corte, "corte total");
        return Consome(3);
      }
      if (m == 1 || m == '1') {
        Acao(TTipoAcao::Corte, "corte parcial");
        return Consome(3);
      }
      if (m == 65 || m == 66) {
        if (!TemBytes(4)) return false;
        Acao(TTipoAcao::Corte, m == 65 ? "corte total" : "corte parcial");
        return Consome(4);
      }
      return Rejeita(3);
    }
    case '(': {
      if (!TemBytes(3)) return false;
      if (Byte(2) == 'k') return Simbolo();
      if (Byte(2) == 'L') return Graficos(false);
      const size_t total = BlocoLE(3, 2);
      if (total == 0) return false;
      if (Byte(2) == 'H') return Consome(total);  // process-ID request: answered, not printed
      return Rejeita(total);
    }
    case 'a': return TemBytes(3) && Consome(3);  // automatic status back
    case 'v': {  // GS v 0 m xL xH yL yH: raster image, x bytes by y rows
      if (!TemBytes(8)) return false;
      if (Byte(2) != '0' && Byte(2) != 0) return Rejeita(3);
      const size_t linha = Byte(4) | (Byte(5) << 8);
      const size_t linhas = Byte(6) | (Byte(7) << 8);
      if (!TemBytes(8 + linha * linhas)) return false;
      Imagem(static_cast<int>(linha * 8), static_cast<int>(linhas), FJob.substr(FPos + 8, linha * linhas));
      return Consome(8 + linha * linhas);
    }
    case '8':
      if (!TemBytes(3)) return false;
      if (Byte(2) == 'L') return Graficos(true);
      return Rejeita(3);
    case '$': return TemBytes(4) && Consome(4);
    case 'I': return TemBytes(3) && Consome(3);  // information request
    case 'r': return TemBytes(3) && Consome(3);  // Star status request
    case '0':  // Diebold logo: GS 0 9 n
      if (!TemBytes(4)) return false;
      if (Byte(2) != '9') return Rejeita(3);
      Acao(TTipoAcao::Logotipo, "logotipo " + std::to_string(Byte(3)));
      return Consome(4);
    case 'S': return TemBytes(3) && Consome(3);  // Datecs, before its QR code
    case 'Q': {  // Datecs QR code: GS Q 6 m e nL nH data
      if (!TemBytes(3)) return false;
      if (Byte(2) != 0x06) return Rejeita(3);
      const size_t total = BlocoLE(5, 2);
      if (total == 0) return false;
      QrCode(FJob.substr(FPos + 7, total - 7), Byte(3), Byte(4) - 1);
      return Consome(total);
    }
    default: return Rejeita(2);
  }
}

bool TDecodificador::FsEpson() {
  if (!TemBytes(2)) return false;
  switch (Byte(1)) {
    case 'p':
      if (!TemBytes(4)) return false;
      Acao(TTipoAcao::Logotipo, "logotipo " + std::to_string(Byte(2)));
      return Consome(4);
    case 'q': return GravarLogoLegado();
    case '.': return Consome(2);  // Star, Sunmi: leave the multi-byte mode
    default: return Rejeita(2);
  }
}

// ---- Bematech and Vox ---------------------------------------------------------------

bool TDecodificador::ControleBematech() {
  const unsigned char b = Byte(0);
  switch (b) {
    case 0x05:  // Vox status request
      if (FOpcoes.Modelo != escpos::ppEscVox) return false;
      return Consome(1);
    case 0x1B: return EscBematech();
    case 0x1D: return GsBematech();
    case 0x1C: return FsEpson();
    default: return false;
  }
}

bool TDecodificador::EscBematech() {
  if (!TemBytes(2)) return false;
  const int c = Byte(1);
  if (const auto comum = EscComum(c)) return *comum;
  switch (c) {
    case 'd':
      if (!TemBytes(3)) return false;
      FEstilo.Altura = Ligado(Byte(2)) ? 2 : 1;
      return Consome(3);
    case 'H': FEstilo.Condensado = false; return Consome(2);
    case 't':
      if (!TemBytes(3)) return false;
      if (PaginaBematech(Byte(2)) == 0) return Rejeita(3);
      FPagina = PaginaBematech(Byte(2));
      return Consome(3);
    case 'w': Acao(TTipoAcao::Corte, "corte total"); return Consome(2);
    case 'm': Acao(TTipoAcao::Corte, "corte parcial"); return Consome(2);
    case 'v':
      if (FOpcoes.Modelo == escpos::ppEscVox) {  // ESC v n t
        if (!TemBytes(4)) return false;
        Acao(TTipoAcao::Gaveta, "gaveta 1");
        return Consome(4);
      }
      if (!TemBytes(3)) return false;
      Acao(TTipoAcao::Gaveta, "gaveta 1");
      return Consome(3);
    case 0x80:
      if (!TemBytes(3)) return false;
      Acao(TTipoAcao::Gaveta, "gaveta 2");
      return Consome(3);
    case '(': {
      if (!TemBytes(3)) return false;
      const size_t total = BlocoLE(3, 2);
      if (total == 0) return false;
      if (Byte(2) != 'A') return Rejeita(total);
      Acao(TTipoAcao::Beep, "beep");
      return Consome(total);
    }
    default: return Rejeita(2);
  }
}

bool TDecodificador::GsBematech() {
  if (!TemBytes(2)) return false;
  if (const auto comum = GsComum(Byte(1))) return *comum;
  switch (Byte(1)) {
    case 0xF9:  // GS F9 20 n (mode) and GS F9 27 n (information)
      if (!TemBytes(4)) return false;
      if (Byte(2) != 0x20 && Byte(2) != 0x27) return Rejeita(4);
      return Consome(4);
    case 0xF8:  // status request
      if (!TemBytes(3)) return false;
      return Consome(3);
    case 'o':  // Vox QR code settings: GS o 0 m 0 t
      if (!TemBytes(6)) return false;
      FBarras.QrModulo = Byte(3);
      return Consome(6);
    default: return Rejeita(2);
  }
}

// ---- Daruma -------------------------------------------------------------------------

bool TDecodificador::ControleDaruma() {
  const unsigned char b = Byte(0);
  switch (b) {
    case 0x14: FEstilo.Condensado = false; return Consome(1);
    case 0x07: Acao(TTipoAcao::Beep, "beep"); return Consome(1);
    case 0x05: return Consome(1);  // status request
    case 0x16:                      // SYN 08 SYN 09: print the stored logo
      if (!TemBytes(4)) return false;
      if (Byte(1) != 0x08 || Byte(2) != 0x16 || Byte(3) != 0x09) return Rejeita(1);
      Acao(TTipoAcao::Logotipo, "logotipo");
      return Consome(4);
    case 0x1D:
      if (!TemBytes(2)) return false;
      if (Byte(1) == 0x05) return Consome(2);  // second status request
      return Rejeita(2);
    case 0x1B: return EscDaruma();
    default: return false;
  }
}

bool TDecodificador::EscDaruma() {
  if (!TemBytes(2)) return false;
  const int c = Byte(1);
  if (const auto comum = EscComum(c)) return *comum;
  switch (c) {
    case 'w':
      if (!TemBytes(3)) return false;
      FEstilo.Altura = Ligado(Byte(2)) ? 2 : 1;
      return Consome(3);
    case '4':
      if (!TemBytes(3)) return false;
      FEstilo.Italico = Ligado(Byte(2));
      return Consome(3);
    case 'j':
      if (!TemBytes(3)) return false;
      Alinhar(Byte(2));
      return Consome(3);
    case 'm': Acao(TTipoAcao::Corte, "corte"); return Consome(2);  // one command for both cuts
    case 'p': Acao(TTipoAcao::Gaveta, "gaveta 1"); return Consome(2);
    case 0xC6: return TemBytes(42) && Consome(42);  // configuration block
    case 0xC7:
    case 0xC3:
    case 0xE5:
      return Consome(2);  // information requests
    case 'b': {  // ESC b c w h v data NUL
      const size_t total = AteNul(6);
      if (total == 0) return false;
      // Width 2..5, height in dots, v 1 for the text below.
      CodigoBarras(NomeCodBarrasDaruma(Byte(2)), FJob.substr(FPos + 6, total - 7), Byte(3), Byte(4),
             Byte(5) ? 2 : 0);
      return Consome(total);
    }
    case 0x81: {  // QR code: ESC 81 nL nH m e data, n counting m and e
      const size_t total = BlocoLE(2, 2);
      if (total == 0) return false;
      if (total < 6) return Rejeita(total);
      QrCode(FJob.substr(FPos + 6, total - 6), Byte(4), NivelLetra(Byte(5)));
      return Consome(total);
    }
    default: return Rejeita(2);
  }
}

// ---- Epson P2 -----------------------------------------------------------------------

bool TDecodificador::ControleEpsonP2() {
  const unsigned char b = Byte(0);
  switch (b) {
    case 0x1B: {
      if (!TemBytes(2)) return false;
      if (const auto comum = EscComum(Byte(1))) return *comum;
      switch (Byte(1)) {
        case '0': return TemBytes(3) && Consome(3);  // line spacing, n appended
        case 'G': FEstilo.Negrito = true; return Consome(2);
        case 'H': FEstilo.Negrito = false; return Consome(2);
        default: return Rejeita(2);
      }
    }
    default: return false;
  }
}

}  // namespace virtual_printer_internal

}  // namespace pos::tools
