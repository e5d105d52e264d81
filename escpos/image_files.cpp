// Image files read into a TPosBitmap: Windows bitmaps by our own reader,
// PNG through libpng and JPEG through libjpeg-turbo. Files come from ticket
// text and from the settings, so every size a header announces is checked
// against the bytes present and against the limits of raster_image.h before
// the pixels are allocated, and every library error becomes EPosImage.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <jpeglib.h>
#include <png.h>

#include "escpos/raster_image.h"
#include "escpos/raster_image_internal.h"

namespace pos::escpos {

using namespace raster_interno;

namespace {

// ---- Windows bitmap ---------------------------------------------------------------

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;

// One colour channel of a 16- or 32-bit pixel, given by its bit mask.
struct TCanal {
  uint32_t Mascara = 0;
  int Deslocamento = 0;
  uint32_t Maximo = 0;  // the channel's largest value; 0 for an empty mask

  explicit TCanal(uint32_t AMascara) : Mascara(AMascara) {
    if (Mascara == 0) return;
    while (((Mascara >> Deslocamento) & 1u) == 0) ++Deslocamento;
    const uint32_t v = Mascara >> Deslocamento;
    // The span from the lowest to the highest set bit (a mask with holes
    // reads as if it had none).
    int bits = 0;
    while (bits < 32 && (v >> bits) != 0) ++bits;
    Maximo = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  }

  unsigned Valor(uint32_t APixel) const {
    if (Maximo == 0) return 0;
    const uint64_t v = (APixel & Mascara) >> Deslocamento;
    return static_cast<unsigned>(v * 255u / Maximo);
  }
};

TPosColor Rgb(unsigned R, unsigned G, unsigned B) { return R | G << 8 | B << 16; }

// A colour laid on white paper through its opacity A.
TPosColor SobreBranco(unsigned R, unsigned G, unsigned B, unsigned A) {
  auto c = [A](unsigned v) { return (v * A + 255u * (255u - A) + 127u) / 255u; };
  return Rgb(c(R), c(G), c(B));
}

// ---- JPEG -------------------------------------------------------------------------

// Progressive files may hold any number of scans, each one a pass over the
// whole image: a few hundred bytes could keep the decoder busy for seconds.
// Real progressive files have about ten.
constexpr int kMaxVarredurasJpeg = 100;
// Coefficient buffers of a progressive file at the pixel limit need about
// 100 MB; anything asking for more is refused by the library.
constexpr long kMaxMemoriaJpeg = 256L << 20;

struct TErroJpeg {
  jpeg_error_mgr Base;
  std::jmp_buf Salto;
  char Mensagem[JMSG_LENGTH_MAX];
};

struct TLeituraJpeg {
  jpeg_decompress_struct Info;
  TErroJpeg Erro;
  jpeg_progress_mgr Progresso;
  bool Criado = false;

  TLeituraJpeg() {
    std::memset(&Info, 0, sizeof Info);
    std::memset(&Erro, 0, sizeof Erro);
    std::memset(&Progresso, 0, sizeof Progresso);
  }
  ~TLeituraJpeg() {
    if (Criado) jpeg_destroy_decompress(&Info);
  }
  TLeituraJpeg(const TLeituraJpeg&) = delete;
  TLeituraJpeg& operator=(const TLeituraJpeg&) = delete;
};

extern "C" void JpegErro(j_common_ptr AInfo) {
  auto* erro = reinterpret_cast<TErroJpeg*>(AInfo->err);
  (*AInfo->err->format_message)(AInfo, erro->Mensagem);
  std::longjmp(erro->Salto, 1);
}

// Warnings are corrupt or missing data (a file cut short decodes as grey):
// refused like errors. Trace messages (level 0 and above) are ignored.
extern "C" void JpegMensagem(j_common_ptr AInfo, int ANivel) {
  if (ANivel < 0) JpegErro(AInfo);
}

extern "C" void JpegProgresso(j_common_ptr AInfo) {
  auto* info = reinterpret_cast<j_decompress_ptr>(AInfo);
  if (info->input_scan_number <= kMaxVarredurasJpeg) return;
  auto* erro = reinterpret_cast<TErroJpeg*>(AInfo->err);
  std::snprintf(erro->Mensagem, sizeof erro->Mensagem, "mais de %d varreduras progressivas", kMaxVarredurasJpeg);
  std::longjmp(erro->Salto, 1);
}

// The two phases run under setjmp. Neither holds an object with a
// destructor, so the long jump out of the library skips nothing; the
// caller's TLeituraJpeg frees the decoder either way.
bool JpegCabecalho(TLeituraJpeg& L, const unsigned char* ADados, unsigned long ATamanho) {
  L.Info.err = jpeg_std_error(&L.Erro.Base);
  L.Erro.Base.error_exit = JpegErro;
  L.Erro.Base.emit_message = JpegMensagem;
  if (setjmp(L.Erro.Salto)) return false;
  jpeg_create_decompress(&L.Info);
  L.Criado = true;
  L.Info.mem->max_memory_to_use = kMaxMemoriaJpeg;
  L.Progresso.progress_monitor = JpegProgresso;
  L.Info.progress = &L.Progresso;
  jpeg_mem_src(&L.Info, ADados, ATamanho);
  jpeg_read_header(&L.Info, TRUE);
  // R, G, B and a filler byte: the layout of the bitmap's colours.
  L.Info.out_color_space = JCS_EXT_RGBX;
  jpeg_calc_output_dimensions(&L.Info);
  return true;
}

bool JpegPixels(TLeituraJpeg& L, unsigned char* ADestino, size_t APasso) {
  if (setjmp(L.Erro.Salto)) return false;
  jpeg_start_decompress(&L.Info);
  while (L.Info.output_scanline < L.Info.output_height) {
    JSAMPROW linha = ADestino + static_cast<size_t>(L.Info.output_scanline) * APasso;
    jpeg_read_scanlines(&L.Info, &linha, 1);
  }
  jpeg_finish_decompress(&L.Info);
  return true;
}

}  // namespace

void TPosBitmap::LoadBMP(const AnsiString& AData) {
  const uint64_t n = AData.size();
  if (n < 18) throw EPosImage("BMP truncado: cabeçalho incompleto");
  const uint64_t inicioPixels = LE32(AData, 10);
  const uint32_t dib = LE32(AData, 14);
  // The 12-byte header of the oldest bitmaps, or one of 40 bytes or more
  // whose first 40 bytes are always laid out alike.
  if (dib != 12 && dib < 40) throw EPosImage(Formata("BMP com cabeçalho de %lld bytes não suportado", dib));
  if (14 + static_cast<uint64_t>(dib) > n)
    throw EPosImage(Formata2("BMP truncado: cabeçalho de %lld bytes num arquivo de %lld bytes", dib, n));

  int64_t w, h;
  int planos, bpp;
  uint32_t compressao = kBiRgb, coresUsadas = 0;
  if (dib == 12) {
    w = LE16(AData, 18);
    h = LE16(AData, 20);
    planos = LE16(AData, 22);
    bpp = LE16(AData, 24);
  } else {
    w = static_cast<int32_t>(LE32(AData, 18));
    h = static_cast<int32_t>(LE32(AData, 22));
    planos = LE16(AData, 26);
    bpp = LE16(AData, 28);
    compressao = LE32(AData, 30);
    coresUsadas = LE32(AData, 46);
  }
  if (planos != 1) throw EPosImage(Formata("BMP com %lld planos de cor (esperado 1)", planos));
  const bool topoParaBaixo = h < 0;
  if (topoParaBaixo) h = -h;
  VerificaDimensoes(w, h);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    throw EPosImage(Formata("BMP de %lld bits por pixel não suportado", bpp));
  const bool mascaras = compressao == kBiBitFields || compressao == kBiAlphaBitFields;
  if (!(compressao == kBiRgb || (mascaras && (bpp == 16 || bpp == 32))))
    throw EPosImage(Formata2("BMP com compressão %lld não suportada em %lld bits por pixel", compressao, bpp));

  // Channel masks: after a 40-byte header, or inside a longer one at the
  // same place; the alpha mask only where the file has one.
  uint32_t mR = bpp == 16 ? 0x7C00 : 0xFF0000, mG = bpp == 16 ? 0x03E0 : 0xFF00, mB = bpp == 16 ? 0x001F : 0xFF;
  uint32_t mA = 0;
  if (mascaras) {
    const bool comAlfa = compressao == kBiAlphaBitFields || dib >= 56;
    const uint64_t fim = 54 + (comAlfa ? 16 : 12);
    if (fim > n) throw EPosImage("BMP truncado: máscaras de cor incompletas");
    mR = LE32(AData, 54);
    mG = LE32(AData, 58);
    mB = LE32(AData, 62);
    if (comAlfa) mA = LE32(AData, 66);
  }

  // Palette of 1-, 4- and 8-bit bitmaps; indexes beyond it read as black.
  TPosColor paleta[256] = {};
  uint64_t cores = 0;
  if (bpp <= 8) {
    const uint64_t maximo = uint64_t{1} << bpp;
    cores = coresUsadas == 0 || coresUsadas > maximo ? maximo : coresUsadas;
    const uint64_t tamanhoEntrada = dib == 12 ? 3 : 4;
    const uint64_t inicio = 14 + static_cast<uint64_t>(dib);
    if (inicio + cores * tamanhoEntrada > n)
      throw EPosImage(Formata("BMP truncado: paleta de %lld cores incompleta", static_cast<long long>(cores)));
    for (uint64_t i = 0; i < cores; ++i) {
      const size_t p = static_cast<size_t>(inicio + i * tamanhoEntrada);
      paleta[i] = Rgb(static_cast<unsigned char>(AData[p + 2]), static_cast<unsigned char>(AData[p + 1]),
                      static_cast<unsigned char>(AData[p]));
    }
  }

  const uint64_t passo = ((static_cast<uint64_t>(w) * static_cast<uint64_t>(bpp) + 31) / 32) * 4;
  const uint64_t necessario = passo * static_cast<uint64_t>(h);
  if (inicioPixels > n || necessario > n - inicioPixels)
    throw EPosImage(Formata2("BMP truncado: %lld bytes de pixels anunciados, %lld presentes",
                             static_cast<long long>(necessario),
                             static_cast<long long>(inicioPixels > n ? 0 : n - inicioPixels)));

  const auto* dados = reinterpret_cast<const unsigned char*>(AData.data());
  auto linhaDoArquivo = [&](int64_t y) {
    const uint64_t l = static_cast<uint64_t>(topoParaBaixo ? y : h - 1 - y);
    return dados + inicioPixels + l * passo;
  };
  const int largura = static_cast<int>(w), altura = static_cast<int>(h);

  if (bpp == 1) {
    SetSize(largura, altura, pf1bit);
    SetPalette(cores > 0 ? paleta[0] : clPosBlack, cores > 1 ? paleta[1] : clPosWhite);
    for (int y = 0; y < altura; ++y) {
      const unsigned char* linha = linhaDoArquivo(y);
      for (int x = 0; x < largura; ++x) SetPixelIndex(x, y, (linha[x / 8] >> (7 - x % 8)) & 1);
    }
    return;
  }

  SetSize(largura, altura, pf24bit);
  const TCanal r(mR), g(mG), b(mB), a(mA);
  auto pixelMascarado = [&](const unsigned char* ALinha, int x) -> uint32_t {
    if (bpp == 16) return ALinha[x * 2] | ALinha[x * 2 + 1] << 8;
    const unsigned char* p = ALinha + x * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  };
  // Many writers leave the alpha channel at zero throughout: the picture
  // is then opaque, not invisible.
  bool usaAlfa = false;
  if (a.Maximo != 0) {
    for (int y = 0; y < altura && !usaAlfa; ++y) {
      const unsigned char* linha = linhaDoArquivo(y);
      for (int x = 0; x < largura && !usaAlfa; ++x) usaAlfa = a.Valor(pixelMascarado(linha, x)) != 0;
    }
  }
  for (int y = 0; y < altura; ++y) {
    const unsigned char* linha = linhaDoArquivo(y);
    TPosColor* destino = FColors.data() + static_cast<size_t>(y) * static_cast<size_t>(largura);
    for (int x = 0; x < largura; ++x) {
      switch (bpp) {
        case 4: destino[x] = paleta[(linha[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F]; break;
        case 8: destino[x] = paleta[linha[x]]; break;
        case 24: destino[x] = Rgb(linha[x * 3 + 2], linha[x * 3 + 1], linha[x * 3]); break;
        default: {
          const uint32_t px = pixelMascarado(linha, x);
          destino[x] = usaAlfa ? SobreBranco(r.Valor(px), g.Valor(px), b.Valor(px), a.Valor(px))
                               : Rgb(r.Valor(px), g.Valor(px), b.Valor(px));
        }
      }
    }
  }
}

void TPosBitmap::CompletarRGBA() {
  for (TPosColor& c : FColors) {
    const auto* p = reinterpret_cast<const unsigned char*>(&c);
    c = SobreBranco(p[0], p[1], p[2], p[3]);
  }
}

void TPosBitmap::LoadPNG(const AnsiString& AData) {
  png_image imagem;
  std::memset(&imagem, 0, sizeof imagem);
  imagem.version = PNG_IMAGE_VERSION;
  // The simplified interface catches libpng's errors itself and frees its
  // state when a call fails; freeing again is harmless.
  struct TLibera {
    png_image* Imagem;
    ~TLibera() { png_image_free(Imagem); }
  } libera{&imagem};
  if (!png_image_begin_read_from_memory(&imagem, AData.data(), AData.size()))
    throw EPosImage(std::string("PNG inválido: ") + imagem.message);
  VerificaDimensoes(imagem.width, imagem.height);
  imagem.format = PNG_FORMAT_RGBA;
  SetSize(static_cast<int>(imagem.width), static_cast<int>(imagem.height), pf24bit);
  if (!png_image_finish_read(&imagem, nullptr, FColors.data(), static_cast<png_int_32>(imagem.width * 4), nullptr))
    throw EPosImage(std::string("PNG inválido: ") + imagem.message);
  CompletarRGBA();
}

void TPosBitmap::LoadJPEG(const AnsiString& AData) {
  TLeituraJpeg leitura;
  const auto* dados = reinterpret_cast<const unsigned char*>(AData.data());
  if (!JpegCabecalho(leitura, dados, static_cast<unsigned long>(AData.size())))
    throw EPosImage(std::string("JPEG inválido: ") + leitura.Erro.Mensagem);
  VerificaDimensoes(leitura.Info.output_width, leitura.Info.output_height);
  SetSize(static_cast<int>(leitura.Info.output_width), static_cast<int>(leitura.Info.output_height), pf24bit);
  if (!JpegPixels(leitura, reinterpret_cast<unsigned char*>(FColors.data()), static_cast<size_t>(FWidth) * 4))
    throw EPosImage(std::string("JPEG inválido: ") + leitura.Erro.Mensagem);
  CompletarRGBA();
}

void TPosBitmap::Carregar(const AnsiString& AData) {
  if (static_cast<int64_t>(AData.size()) > kMaxImageFileBytes)
    throw EPosImage(Formata2("arquivo de %lld bytes excede o limite de %lld bytes",
                             static_cast<long long>(AData.size()), kMaxImageFileBytes));
  if (AData.empty()) throw EPosImage("arquivo vazio");
  static const char kPng[] = "\x89PNG\r\n\x1A\n";
  if (AData.compare(0, 2, "BM") == 0)
    LoadBMP(AData);
  else if (AData.compare(0, 8, kPng, 8) == 0)
    LoadPNG(AData);
  else if (AData.compare(0, 3, "\xFF\xD8\xFF") == 0)
    LoadJPEG(AData);
  else
    throw EPosImage("formato não reconhecido (esperado BMP, PNG ou JPEG)");
}

void TPosBitmap::LoadFromMemory(const AnsiString& AData) {
  try {
    Carregar(AData);
  } catch (...) {
    FWidth = FHeight = 0;
    FColors.clear();
    FIndexes.clear();
    throw;
  }
}

void TPosBitmap::LoadFromStream(std::istream& AStream) { LoadFromMemory(LerResto(AStream)); }

void TPosBitmap::LoadFromFile(const std::string& AFileName) {
  try {
    std::ifstream f(AFileName, std::ios::binary | std::ios::ate);
    if (!f) throw EPosImage("não foi possível abrir o arquivo");
    // The size first, so that an oversized file is refused unread.
    const std::streamoff tamanho = f.tellg();
    if (tamanho > kMaxImageFileBytes)
      throw EPosImage(Formata2("arquivo de %lld bytes excede o limite de %lld bytes", tamanho, kMaxImageFileBytes));
    f.seekg(0);
    LoadFromStream(f);
  } catch (const EPosImage& e) {
    FWidth = FHeight = 0;
    FColors.clear();
    FIndexes.clear();
    throw EPosImage("Imagem " + AFileName + ": " + e.what());
  }
}

}  // namespace pos::escpos
