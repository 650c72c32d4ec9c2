// Small files declaring big pictures and grey samples of every precision,
// into the image library as written and with a few bytes changed: JPEG-2000
// code streams of empty packets, BMP files of a few pixels (top-down and of
// 32 bits), PNM, PGX and Sun raster headers without their data, and grey
// PNM, PGX and code streams of 1 to 8 bits.  Round 0 is the file of full
// size, round 1 a small one of the same shape, the rounds after it
// mutations of the small one; every input lies in a heap block of exactly
// its size, so the sanitizers catch any read past it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/ImageLog.h"
#include "image/ImageStream.h"
#include "image/RasterImage.h"
#include "tests/fuzz/FuzzBytes.h"
#include "tests/image/CostlyPictures.h"

namespace {

struct Shape {
  const char* name;
  uint32_t type;  // the format the file is decoded as
  std::vector<uint8_t> full, small;
  bool fullDecodes;  // else refused
  uint32_t fullBpp;
};

// Each round decodes or fails; what decodes stays within the memory limit,
// has a bit count of the library's and, unless a BMP, no palette or a grey
// one.
void RunRounds(const Shape& shape, uint32_t seed) {
  SCOPED_TRACE(shape.name);
  fuzz::Bytes bytes(seed);
  const std::string smallText(shape.small.begin(), shape.small.end());
  for (int round = 0; round < 41 && !::testing::Test::HasFatalFailure(); ++round) {
    SCOPED_TRACE(round);
    const std::string input = round == 0   ? std::string(shape.full.begin(), shape.full.end())
                              : round == 1 ? smallText
                                           : bytes.Mutate(smallText);
    fuzz::ExactBlock block(input);
    CImageMemoryStream stream(block.View().data(), input.size());
    CRasterImage image(shape.type);
    const bool decoded = image.Decode(&stream, shape.type) && image.IsValid();
    if (round == 0) {
      ASSERT_EQ(decoded, shape.fullDecodes) << image.GetLastError();
      if (decoded) {
        ASSERT_EQ(image.GetBpp(), shape.fullBpp);
      }
    }
    if (!decoded) continue;
    ASSERT_GT(image.GetWidth(), 0u);
    ASSERT_LE(static_cast<uint64_t>(image.GetRowBytes()) * image.GetHeight(), RASTER_IMAGE_MAX_MEMORY);
    const uint32_t bpp = image.GetBpp();
    ASSERT_TRUE(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24) << bpp;
    if (image.GetPalette() && shape.type != FormatBmp)
      for (uint32_t i = 0; i < image.GetNumColors(); ++i) {
        const RGBQUAD c = image.GetPaletteColor(i);
        ASSERT_TRUE(c.rgbRed == c.rgbGreen && c.rgbGreen == c.rgbBlue) << i;
      }
  }
}

class ImageSizesFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = image::SetLogSink([](std::string_view) {});
  }
  void TearDown() override { image::SetLogSink(previous_); }
  image::LogSink previous_;
};

TEST_F(ImageSizesFuzzTest, SmallFilesOfBigPictures) {
  using namespace imagetest;
  const Shape shapes[] = {
      {"code stream of empty packets", FormatJpc, EmptyPacketCodeStream(2000, 2000, 3, 8),
       EmptyPacketCodeStream(40, 40, 3, 8), true, 24},
      {"top-down BMP", FormatBmp, ShortBmp(9000, -9000, 24, 100), ShortBmp(30, -20, 24, 100), true, 24},
      {"32-bit BMP", FormatBmp, ShortBmp(8000, 8000, 32, 100), ShortBmp(20, 20, 32, 100), true, 24},
      {"grey PNM header", FormatPnm, ShortPnm(false, 8000, 7900, 100), ShortPnm(false, 20, 20, 100), false, 0},
      {"colour PNM header", FormatPnm, ShortPnm(true, 4600, 4600, 100), ShortPnm(true, 10, 10, 100), false, 0},
      {"PGX header", FormatPgx, ShortPgx(8, 16000, 4000, 100), ShortPgx(8, 20, 20, 100), false, 0},
      {"Sun raster header", FormatRas, ShortRas(4600, 4600, 24, 1, 88), ShortRas(10, 10, 24, 1, 88), false, 0},
      {"byte-encoded Sun raster header", FormatRas, ShortRas(8000, 7900, 8, 2, 88), ShortRas(100, 100, 8, 2, 88), false,
       0},
  };
  uint32_t seed = 8601;
  for (const Shape& shape : shapes) RunRounds(shape, seed++);
}

TEST_F(ImageSizesFuzzTest, GreySamplesOfEveryPrecision) {
  using namespace imagetest;
  uint32_t seed = 8651;
  for (uint8_t precision = 1; precision <= 8; ++precision) {
    SCOPED_TRACE(static_cast<int>(precision));
    const uint32_t bpp = precision == 1 || precision == 4 ? precision : 8;
    RunRounds({"code stream", FormatJpc, EmptyPacketCodeStream(256, 256, 1, precision),
               EmptyPacketCodeStream(32, 32, 1, precision), true, bpp},
              seed++);
    RunRounds({"signed code stream", FormatJpc, EmptyPacketCodeStream(64, 64, 1, precision, true),
               EmptyPacketCodeStream(32, 32, 1, precision, true), true, bpp},
              seed++);
    RunRounds({"PGX", FormatPgx, ShortPgx(precision, 10, 10, 100), ShortPgx(precision, 6, 6, 40), true, bpp}, seed++);
    // A PGM whose maxval takes exactly `precision` bits.
    auto pgm = [&](int side) {
      std::string text = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n" +
                         std::to_string((1 << precision) - 1) + "\n";
      std::vector<uint8_t> b(text.begin(), text.end());
      for (int i = 0; i < side * side; ++i) b.push_back(static_cast<uint8_t>((i * 37 + 11) & ((1 << precision) - 1)));
      return b;
    };
    RunRounds({"PGM", FormatPnm, pgm(12), pgm(6), true, bpp}, seed++);
  }
}

}  // namespace
