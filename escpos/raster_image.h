// Monochrome raster conversion for images and logos.
//
// Raster string: the image row by row from the top; each row takes
// ceil(width / 8) bytes; the most significant bit of a byte is the leftmost
// dot; a set bit prints a dot.
// ASCII art: one text line per dot row, "1" for a printed dot, "0" blank.
// Column slices: horizontal bands of B bytes per column (8 x B dot rows);
// each column gives B bytes, top byte first, top dot in the most
// significant bit; columns left to right.
//
// Input files are untrusted: every size a header announces is checked
// against the bytes present and against the limits below before anything
// large is allocated; truncated, lying or oversized images raise EPosImage
// saying what is wrong (EStreamRead for a stream shorter than the bitmap
// header the monochrome reader needs). PNG is decoded by libpng and JPEG by
// libjpeg-turbo, whose errors become EPosImage; Windows bitmaps by our own
// reader (image_files.cpp).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/text_utils.h"

namespace pos::escpos {

class EPosImage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream ended before the bytes a header promised.
class EStreamRead : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest image side accepted, in pixels (the printers' raster commands
// carry each side in 16 bits), and largest pixel count (about 16.7 million:
// a receipt 576 dots wide and 29 000 rows long). ASCII-art drawings count
// their width rounded up to whole bytes.
constexpr int kMaxImageDimension = 65535;
constexpr int64_t kMaxImagePixels = int64_t{1} << 24;
// Largest image file or bitmap stream read.
constexpr int64_t kMaxImageFileBytes = int64_t{64} << 20;

enum TPosPixelFormat { pf1bit, pf24bit, pf32bit };

// Colours are 0x00BBGGRR: red in bits 0..7, green 8..15, blue 16..23.
using TPosColor = uint32_t;
constexpr TPosColor clPosBlack = 0x000000;
constexpr TPosColor clPosWhite = 0xFFFFFF;

// A small bitmap: pixel format, size, pixel colours. A 1-bit bitmap keeps
// palette indexes and a two-colour palette, as the file had them, so saving
// it writes the same bits back.
class TPosBitmap {
 public:
  TPosBitmap() = default;

  // New image filled with white (index 1 of a black/white palette for
  // 1-bit). Raises EPosImage for sizes outside the limits.
  void SetSize(int AWidth, int AHeight, TPosPixelFormat APixelFormat = pf24bit);

  TPosPixelFormat PixelFormat() const { return FPixelFormat; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  // Out-of-range coordinates read as white and are ignored on write.
  TPosColor Pixel(int X, int Y) const;
  // On a 1-bit bitmap the palette entry nearest in luminosity is taken.
  void SetPixel(int X, int Y, TPosColor AColor);

  // 1-bit only: the colours of palette indexes 0 and 1.
  void SetPalette(TPosColor AColor0, TPosColor AColor1);
  TPosColor PaletteColor(int AIndex) const { return FPalette[AIndex & 1]; }
  // 1-bit only: the palette index stored for a pixel (0 out of range).
  int PixelIndex(int X, int Y) const;
  void SetPixelIndex(int X, int Y, int AIndex);

  // Writes a Windows bitmap file: 1 bit per pixel with its palette for a
  // 1-bit bitmap, 24 bits per pixel otherwise. Bottom-up rows, padded to
  // 4 bytes.
  void SaveToStream(std::ostream& AStream) const;

  // Reads a Windows bitmap (1, 4, 8, 16, 24 or 32 bits per pixel,
  // uncompressed or with bit-field masks; bottom-up or top-down), a PNG or
  // a JPEG. A 1-bit bitmap stays 1-bit with its palette; anything else
  // becomes 24-bit, transparent pixels laid on white. Raises EPosImage when
  // the data is not an image this can read, is cut short or corrupt, or
  // exceeds the limits; the message names the file (LoadFromFile) and says
  // what is wrong. On failure the bitmap is left empty (0 x 0).
  void LoadFromMemory(const AnsiString& AData);
  void LoadFromStream(std::istream& AStream);
  void LoadFromFile(const std::string& AFileName);

 private:
  void Carregar(const AnsiString& AData);
  void LoadBMP(const AnsiString& AData);
  void LoadPNG(const AnsiString& AData);
  void LoadJPEG(const AnsiString& AData);
  // The colours decoded as R, G, B, A bytes in place: each laid on white.
  void CompletarRGBA();

  TPosPixelFormat FPixelFormat = pf24bit;
  int FWidth = 0;
  int FHeight = 0;
  // 1-bit: one palette index (0/1) per pixel; else one colour per pixel.
  std::vector<uint8_t> FIndexes;
  std::vector<TPosColor> FColors;
  TPosColor FPalette[2] = {clPosBlack, clPosWhite};
};

// Whether S, from its current position, starts with "BM" (and, with
// CheckIsMono, has 1 colour plane and 1 bit per pixel). The position is
// restored in every case. Raises EStreamRead when S is too short.
bool IsBMP(std::istream& S, bool CheckIsMono = false);

// Converts a 1-bit bitmap file (from the stream's current position) to a
// raster. AWidth is the width rounded up to whole bytes; AHeight the rows
// read. With InvertImg the file's dark bits (0) print and the pad bits are
// blank. EPosImage "Imagem não é BMP Monocromática", "Altura do Bitmap [h]
// inválida" (also for a top-down bitmap), "Largura do Bitmap [w] inválida",
// one for a size over the pixel limit, or one naming bad or missing pixel
// data (a size field larger than the bytes present).
void BMPMonoToRasterStr(std::istream& ABMPStream, bool InvertImg, int& AWidth, int& AHeight,
                        AnsiString& ARasterStr);

// Any bitmap to a raster. 1-bit bitmaps go through BMPMonoToRasterStr;
// others keep their true width, and a pixel's bit is 1 when its luminosity
// (30 R + 59 G + 11 B) / 100, in integers so that grey 128 is 128, exceeds
// LuminosityThreshold (then inverted with InvertImg).
void BitmapToRasterStr(const TPosBitmap& ABmpSrc, bool InvertImg, int& AWidth, int& AHeight,
                       AnsiString& ARasterStr, uint8_t LuminosityThreshold = 127);

void RedGreenBlue(TPosColor rgb, uint8_t& Red, uint8_t& Green, uint8_t& Blue);

// Raster to ASCII art R x 8 characters wide (R = ceil(AWidth / 8)); bytes
// after the last full row are dropped. EPosImage
// "RasterStrToAscII: AWidth é obrigatório" when AWidth < 1.
void RasterStrToAscII(const AnsiString& ARasterStr, int AWidth, bool InvertImg,
                      std::vector<std::string>& AscIIArtLines);

// ASCII art to raster. AWidth = length of the first line; other lines are
// cut or padded with "0" to the byte-rounded width. Art wider than
// kMaxImageDimension, taller than it, or with more than kMaxImagePixels
// dots (byte-rounded width x lines) raises EPosImage before any raster is
// built; the cost is linear in the art's dots.
void AscIIToRasterStr(const std::vector<std::string>& AscIIArtLines, int& AWidth, int& AHeight,
                      AnsiString& ARasterStr);

// Raster to column slices of BytesPerSlice bytes per column (0: one slice
// of the whole height). Same result as RasterStrToAscII followed by
// AscIIToColumnStr, without building the art.
void RasterStrToColumnStr(const AnsiString& ARasterStr, int AWidth,
                          std::vector<AnsiString>& ColumnSliceLines, uint8_t BytesPerSlice = 3);

// ASCII art to column slices; BytesPerSlice 0 (or above AHeight) gives one
// slice holding the whole height. Rows beyond the art are blank. The same
// size limits as AscIIToRasterStr.
void AscIIToColumnStr(const std::vector<std::string>& AscIIArtLines, int& AWidth, int& AHeight,
                      uint8_t BytesPerSlice, std::vector<AnsiString>& ColumnSliceLines);

}  // namespace pos::escpos
