// Image files: every input goes through the file reader (BMP, PNG, JPEG)
// and, when it reads, the raster conversion; and through the monochrome
// bitmap stream reader that printed images and stored logos use. Refusals
// are EPosImage (or EStreamRead for a stream shorter than a bitmap header);
// whatever is accepted must hold the raster its size announces.
#include <sstream>

#include "escpos/raster_image.h"
#include "tests/fuzz/fuzz_support.h"

using pos::AnsiString;
using namespace pos::escpos;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const AnsiString dados(reinterpret_cast<const char*>(AData), ASize);

  TPosBitmap bmp;
  try {
    bmp.LoadFromMemory(dados);
    FUZZ_CHECK(bmp.Width() >= 1 && bmp.Height() >= 1, "a loaded image has pixels");
    FUZZ_CHECK(static_cast<int64_t>(bmp.Width()) * bmp.Height() <= kMaxImagePixels, "pixel limit");
    int w = 0, h = 0;
    AnsiString raster;
    BitmapToRasterStr(bmp, true, w, h, raster);
    FUZZ_CHECK(raster.size() == static_cast<size_t>((w + 7) / 8) * static_cast<size_t>(h),
               "raster size matches width and height");
  } catch (const EPosImage&) {
    FUZZ_CHECK(bmp.Width() == 0 && bmp.Height() == 0, "a refused image leaves the bitmap empty");
  }

  std::istringstream stream(dados);
  try {
    int w = 0, h = 0;
    AnsiString raster;
    BMPMonoToRasterStr(stream, true, w, h, raster);
    FUZZ_CHECK(w % 8 == 0 && raster.size() == static_cast<size_t>(w / 8) * static_cast<size_t>(h),
               "monochrome raster size matches width and height");
    std::vector<AnsiString> fatias;
    if (w > 0 && h > 0 && raster.size() <= 65536) RasterStrToColumnStr(raster, w, fatias, 3);
  } catch (const EPosImage&) {
  } catch (const EStreamRead&) {
  }
  return 0;
}
