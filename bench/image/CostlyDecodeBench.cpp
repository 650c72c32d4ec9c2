// Small files that declare big pictures or much work, decoded through the
// image library, each beside a real picture of the same pixel count in the
// same format: a 4,500 x 4,500 JPEG-2000 code stream of empty packets; a
// top-down 24-bit and a 32-bit BMP of 9,000 x 9,000 and 8,000 x 8,000 with a
// hundred bytes of pixels; PNM and Sun raster headers whose data is missing
// (refused before anything is allocated); a whole 750 KB byte-encoded Sun
// raster of 8,000 x 8,000 in runs of 256, and one of the same pixels in one
// row of 64,000,000; a 15 KB GIF of a thousand
// screen-sized tiles; a 13 KB metafile of a hundred run-length bitmaps; and a
// JPEG of 10,000 repeated scans (refused after its thousandth).  The files
// come from tests/image/CostlyPictures.h; the real pictures are a
// photograph-like scene written through the library's encoders (or, for the
// metafile, one uncompressed bitmap record of the scene).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/RasterImage.h"
#include "tests/image/CostlyPictures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A photograph-like scene of `width` x `height`: 24-bit colour, or grey
// (8 bits with a grey palette).
std::unique_ptr<CRasterImage> MakeScene(uint32_t width, uint32_t height, bool grey) {
  auto image = std::make_unique<CRasterImage>(width, height, grey ? 8 : 24, FormatUnknown);
  if (grey) image->SetGrayPalette();
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = image->GetBits(0) + static_cast<size_t>(y) * image->GetRowBytes();
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t smooth = static_cast<uint8_t>(128 + 100 * std::sin(x / 37.0) * std::cos(y / 23.0));
      if (grey) {
        row[x] = static_cast<uint8_t>(smooth ^ ((x * y) & 7));
        continue;
      }
      row[3 * x] = smooth;
      row[3 * x + 1] = static_cast<uint8_t>(x * 255 / width);
      row[3 * x + 2] = static_cast<uint8_t>((y * 255 / height) ^ ((x * y) & 15));
    }
  }
  return image;
}

Bytes Encode(CRasterImage& image, uint32_t type) {
  uint8_t* buffer = nullptr;
  size_t size = 0;
  Bytes out;
  if (image.Encode(buffer, size, type)) out.assign(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The scene as a 32-bit BMP: the library writes no 32-bit BMP, so the
// header and the rows (blue, green, red, a zero byte) are written here.
Bytes Bmp32(const CRasterImage& scene) {
  const uint32_t w = scene.GetWidth(), h = scene.GetHeight();
  Bytes b = imagetest::ShortBmp(static_cast<int32_t>(w), static_cast<int32_t>(h), 32, 0);
  b.reserve(b.size() + static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = scene.GetBits(0) + static_cast<size_t>(y) * scene.GetRowBytes();
    for (uint32_t x = 0; x < w; ++x) b.insert(b.end(), {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0});
  }
  return b;
}

// The scene as a top-down 24-bit BMP.
Bytes TopDownBmp(const CRasterImage& scene) {
  const uint32_t w = scene.GetWidth(), h = scene.GetHeight();
  Bytes b = imagetest::ShortBmp(static_cast<int32_t>(w), -static_cast<int32_t>(h), 24, 0);
  b.reserve(b.size() + static_cast<size_t>(scene.GetRowBytes()) * h);
  for (uint32_t y = h; y-- > 0;) {
    const uint8_t* row = scene.GetBits(0) + static_cast<size_t>(y) * scene.GetRowBytes();
    b.insert(b.end(), row, row + scene.GetRowBytes());
  }
  return b;
}

// An enhanced metafile of `side` x `side` pixels whose one StretchDIBits
// record draws the 24-bit scene uncompressed over the whole picture.
Bytes SceneMetafile(const CRasterImage& scene) {
  using imagetest::costly::Le16;
  using imagetest::costly::Le32;
  const uint32_t side = scene.GetWidth();
  const uint32_t bits = scene.GetRowBytes() * scene.GetHeight();
  const uint32_t recordSize = 8 + 72 + 40 + bits;
  Bytes b;
  Le32(b, 1);
  Le32(b, 88);
  for (uint32_t v : {0u, 0u, side, side}) Le32(b, v);
  for (uint32_t v : {0u, 0u, side * 2540 / 96, side * 2540 / 96}) Le32(b, v);
  Le32(b, 0x464D4520);
  Le32(b, 0x10000);
  Le32(b, 88 + recordSize + 20);
  Le32(b, 3);
  Le16(b, 1);
  Le16(b, 0);
  for (uint32_t v : {0u, 0u, 0u, 960u, 960u, 254u, 254u}) Le32(b, v);
  Le32(b, 81);
  Le32(b, recordSize);
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, side, side}) Le32(b, v);
  Le32(b, 80);   // header at
  Le32(b, 40);   // header bytes, no palette
  Le32(b, 120);  // bits at
  Le32(b, bits);
  Le32(b, 0);
  Le32(b, 0x00CC0020);
  Le32(b, side);
  Le32(b, side);
  Le32(b, 40);
  Le32(b, side);
  Le32(b, side);
  Le16(b, 1);
  Le16(b, 24);
  for (uint32_t v : {0u, bits, 0u, 0u, 0u, 0u}) Le32(b, v);
  b.insert(b.end(), scene.GetBits(0), scene.GetBits(0) + bits);
  for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) Le32(b, v);
  return b;
}

// Decodes the file once an iteration; `refused` tells whether the library
// must refuse it (else it must decode it).
void Decode(benchmark::State& state, const Bytes& file, bool refused) {
  if (file.empty()) {
    state.SkipWithError("the file could not be made");
    return;
  }
  for (auto _ : state) {
    CRasterImage image(file.data(), file.size(), FormatUnknown);
    if (image.IsValid() == refused) {
      state.SkipWithError(refused ? "the file was not refused" : image.GetLastError());
      break;
    }
    benchmark::DoNotOptimize(image.GetBits(0));
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

// The scene of `width` x `height` as a file: written by `write`, or else by
// the library's encoder of `type` (at quality 90 where that counts).
Bytes SceneFile(uint32_t width, uint32_t height, bool grey, uint32_t type,
                Bytes (*write)(const CRasterImage&) = nullptr) {
  std::unique_ptr<CRasterImage> scene = MakeScene(width, height, grey);
  scene->SetJpegQuality(90);
  return write ? write(*scene) : Encode(*scene, type);
}

// Each case makes its file before it times the decodes, and frees it after.
void BM_J2kEmptyPackets4500(benchmark::State& state) {
  const Bytes file = imagetest::EmptyPacketCodeStream(4500, 4500, 3, 8);
  Decode(state, file, false);
}
void BM_J2kRealPicture4500(benchmark::State& state) {
  const Bytes file = SceneFile(4500, 4500, false, FormatJpc);
  Decode(state, file, false);
}
void BM_BmpTopDownShort9000(benchmark::State& state) {
  const Bytes file = imagetest::ShortBmp(9000, -9000, 24, 100);
  Decode(state, file, false);
}
void BM_BmpTopDownRealPicture9000(benchmark::State& state) {
  const Bytes file = SceneFile(9000, 9000, false, FormatBmp, TopDownBmp);
  Decode(state, file, false);
}
void BM_Bmp32Short8000(benchmark::State& state) {
  const Bytes file = imagetest::ShortBmp(8000, 8000, 32, 100);
  Decode(state, file, false);
}
void BM_Bmp32RealPicture8000(benchmark::State& state) {
  const Bytes file = SceneFile(8000, 8000, false, FormatBmp, Bmp32);
  Decode(state, file, false);
}
void BM_PgmHeaderOnly8000x7900(benchmark::State& state) {
  const Bytes file = imagetest::ShortPnm(false, 8000, 7900, 100);
  Decode(state, file, true);
}
void BM_PgmRealPicture8000x7900(benchmark::State& state) {
  const Bytes file = SceneFile(8000, 7900, true, FormatPnm);
  Decode(state, file, false);
}
void BM_RasHeaderOnly4600(benchmark::State& state) {
  const Bytes file = imagetest::ShortRas(4600, 4600, 24, 1, 88);
  Decode(state, file, true);
}
void BM_RasRealPicture4600(benchmark::State& state) {
  const Bytes file = SceneFile(4600, 4600, false, FormatRas);
  Decode(state, file, false);
}
void BM_RasByteEncoded8000(benchmark::State& state) {
  const Bytes file = imagetest::EncodedRas(8000, 8000, false);
  Decode(state, file, false);
}
void BM_RasByteEncodedOneRow64M(benchmark::State& state) {
  const Bytes file = imagetest::EncodedRas(64000000, 1, false);
  Decode(state, file, false);
}
void BM_GifThousandTiles4000(benchmark::State& state) {
  const Bytes file = imagetest::TiledGif(4000, 3999, 1000);
  Decode(state, file, false);
}
void BM_GifRealPicture4000(benchmark::State& state) {
  const Bytes file = SceneFile(4000, 4000, true, FormatGif);
  Decode(state, file, false);
}
void BM_MetafileRunLengthBitmaps4000(benchmark::State& state) {
  const Bytes file = imagetest::RunLengthMetafile(4000, 8000, 100);
  Decode(state, file, false);
}
void BM_MetafileRealBitmap4000(benchmark::State& state) {
  const Bytes file = SceneFile(4000, 4000, false, FormatMetafile, SceneMetafile);
  Decode(state, file, false);
}
void BM_JpegTenThousandScans4000(benchmark::State& state) {
  const Bytes file = imagetest::RepeatedScanJpeg(4000, 10000);
  Decode(state, file, true);
}
void BM_JpegRealPicture4000(benchmark::State& state) {
  const Bytes file = SceneFile(4000, 4000, true, FormatJpeg);
  Decode(state, file, false);
}

BENCHMARK(BM_J2kEmptyPackets4500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_J2kRealPicture4500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpTopDownShort9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpTopDownRealPicture9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp32Short8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp32RealPicture8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgmHeaderOnly8000x7900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgmRealPicture8000x7900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasHeaderOnly4600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasRealPicture4600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasByteEncoded8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasByteEncodedOneRow64M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifThousandTiles4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifRealPicture4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetafileRunLengthBitmaps4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetafileRealBitmap4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegTenThousandScans4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegRealPicture4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
