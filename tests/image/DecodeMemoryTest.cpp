// What a small file declaring a big picture costs in memory: each file is
// decoded in a child process of its own, whose peak resident size is set
// back to its size at the start (so the test program's own memory does not
// count) and read once the decode is over.  A decode may hold its bitmap,
// and the JPEG-2000 decode also OpenJPEG's planes of 4 bytes a sample that
// the bitmap is made from, and no more than a fixed margin beside them:
// never a second copy of the picture, never planes for data the file does
// not hold.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "image/ImageStream.h"
#include "image/RasterImage.h"
#include "tests/image/CostlyPictures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What a decode may hold beyond its bitmap (and OpenJPEG's planes): row
// buffers, the codec's tables, the allocator's slack.
constexpr uint64_t kMarginBytes = 32ull << 20;

// A number of kilobytes from /proc/self/status ("VmRSS:", "VmHWM:").
uint64_t StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key)));
  return 0;
}

struct ChildDecode {
  bool measured = false;  // the peak could be set back
  uint64_t growthBytes = 0;
  std::string outcome;
};

// The decoded picture's sizes and one pixel's colour (x, y from the top),
// or the error the decode failed with.
std::string Describe(const CRasterImage& image, int x, int yFromTop) {
  if (!image.IsValid()) return std::string("refused: ") + image.GetLastError();
  const RGBQUAD c = image.GetPixelColor(x, static_cast<int64_t>(image.GetHeight()) - 1 - yFromTop, false);
  char text[128];
  std::snprintf(text, sizeof text, "%u x %u, %u bits, (%d, %d) = %d %d %d", image.GetWidth(), image.GetHeight(),
                image.GetBpp(), x, yFromTop, c.rgbRed, c.rgbGreen, c.rgbBlue);
  return text;
}

// Decodes the file as the format `type` in a child process.
ChildDecode DecodeInChild(const Bytes& file, uint32_t type, int x, int yFromTop) {
  ChildDecode result;
  int channel[2];
  if (pipe(channel) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // "5" sets the peak resident size back to the present one.
    bool measured = false;
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
      measured = std::fputs("5", clear) >= 0;
      measured = std::fclose(clear) == 0 && measured;
    }
    const uint64_t startKb = StatusKb("VmRSS:");
    std::string outcome;
    {
      CRasterImage image(type);
      CImageMemoryStream stream(file.data(), file.size());
      image.Decode(&stream, type);
      outcome = Describe(image, x, yFromTop);
    }
    const uint64_t peakKb = StatusKb("VmHWM:");
    std::string report = std::to_string(measured ? 1 : 0) + " " +
                         std::to_string(peakKb > startKb ? peakKb - startKb : 0) + " " + outcome;
    const char* at = report.data();
    size_t left = report.size();
    while (left > 0) {
      const ssize_t put = write(channel[1], at, left);
      if (put <= 0) break;
      at += put;
      left -= static_cast<size_t>(put);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; child > 0 && (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(got));
  close(channel[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  const size_t first = report.find(' '), second = report.find(' ', first + 1);
  if (first == std::string::npos || second == std::string::npos) return result;
  result.measured = report.substr(0, first) == "1";
  result.growthBytes = std::stoull(report.substr(first + 1, second - first - 1)) * 1024;
  result.outcome = report.substr(second + 1);
  return result;
}

TEST(DecodeMemoryTest, SmallFilesOfBigPicturesCostTheirBitmapAtMost) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t type;
    int x, yFromTop;  // the pixel described
    std::string outcome;
    uint64_t bitmapBytes;
    uint64_t libraryPlaneBytes;  // OpenJPEG's own planes
  } cases[] = {
      {"J2K code stream, 4,500 x 4,500 in 3 components of 8 bits", imagetest::EmptyPacketCodeStream(4500, 4500, 3, 8),
       FormatJpc, 4499, 4499, "4500 x 4500, 24 bits, (4499, 4499) = 128 128 128", 4500ull * 13500,
       3ull * 4500 * 4500 * 4},
      {"top-down 24-bit BMP, 9,000 x 9,000, 100 bytes of pixels", imagetest::ShortBmp(9000, -9000, 24, 100), FormatBmp,
       1, 0, "9000 x 9000, 24 bits, (1, 0) = 196 159 122", 9000ull * 27000, 0},
      {"32-bit BMP, 8,000 x 8,000, 100 bytes of pixels", imagetest::ShortBmp(8000, 8000, 32, 100), FormatBmp, 1, 7999,
       "8000 x 8000, 24 bits, (1, 7999) = 233 196 159", 8000ull * 24000, 0},
      {"P5 header of 8,000 x 7,900", imagetest::ShortPnm(false, 8000, 7900, 100), FormatPnm, 0, 0,
       "refused: error: cannot load image data", 0, 0},
      {"P6 header of 4,600 x 4,600", imagetest::ShortPnm(true, 4600, 4600, 100), FormatPnm, 0, 0,
       "refused: error: cannot load image data", 0, 0},
      {"PGX header of 16,000 x 4,000", imagetest::ShortPgx(8, 16000, 4000, 100), FormatPgx, 0, 0,
       "refused: error: cannot load image data", 0, 0},
      {"Sun raster header, 24 bits, 4,600 x 4,600", imagetest::ShortRas(4600, 4600, 24, 1, 88), FormatRas, 0, 0,
       "refused: error: cannot load image data", 0, 0},
      {"byte-encoded Sun raster header, 8 bits, 8,000 x 7,900", imagetest::ShortRas(8000, 7900, 8, 2, 88), FormatRas, 0,
       0, "refused: error: cannot load image data", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(c.file.size(), 160u);
    const ChildDecode decode = DecodeInChild(c.file, c.type, c.x, c.yFromTop);
    ASSERT_TRUE(decode.measured) << "the child ended without a report, or could not set its peak back";
    EXPECT_EQ(decode.outcome, c.outcome);
    EXPECT_LT(decode.growthBytes, c.bitmapBytes + c.libraryPlaneBytes + kMarginBytes)
        << decode.growthBytes / 1000000 << " MB";
  }
}

TEST(DecodeMemoryTest, WholeByteEncodedSunRastersCostTheirBitmapAtMost) {
  // Byte-encoded data take 3 bytes for every 256 pixels: the files are
  // whole, so they decode, and their samples go into the bitmap as they
  // are read (no planes of samples beside it).
  struct Case {
    const char* name;
    Bytes file;
    int x, yFromTop;
    std::string outcome;
    uint64_t bitmapBytes;
  } cases[] = {
      {"grey, 8,000 x 8,000", imagetest::EncodedRas(8000, 8000, false), 7999, 7999,
       "8000 x 8000, 8 bits, (7999, 7999) = 249 249 249", 8000ull * 8000},
      {"colour-mapped, 4,600 x 4,600", imagetest::EncodedRas(4600, 4600, true), 4599, 4599,
       "4600 x 4600, 24 bits, (4599, 4599) = 143 112 71", 13800ull * 4600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.file.size(), 760000u);
    const ChildDecode decode = DecodeInChild(c.file, FormatRas, c.x, c.yFromTop);
    ASSERT_TRUE(decode.measured) << "the child ended without a report, or could not set its peak back";
    EXPECT_EQ(decode.outcome, c.outcome);
    EXPECT_LT(decode.growthBytes, c.bitmapBytes + kMarginBytes) << decode.growthBytes / 1000000 << " MB";
  }
}

TEST(DecodeMemoryTest, PicturesOfOneLongRowCostTheirBitmapAtMost) {
  // The same bound as the square pictures: a row of many millions of
  // samples goes into the bitmap in pieces, never staged whole as 4-byte
  // samples (which made a row cost up to 33 times its bitmap).
  struct Case {
    const char* name;
    Bytes file;
    uint32_t type;
    int x;  // the pixel described, in the one row
    std::string outcome;
    uint64_t bitmapBytes;
  } cases[] = {
      // A 2-entry map: index 0 is (0, 255, 0).
      {"byte-encoded Sun raster, 20,000,000 x 1, colour-mapped", imagetest::EncodedRas(20000000, 1, true, 2),
       FormatRas, 19999999, "20000000 x 1, 24 bits, (19999999, 0) = 0 255 0", 60000000},
      // Byte 3,999,999 is 230 (11100110): pixel 31,999,998 is its bit 1, a
      // set bit, black.
      {"P4, 32,000,000 x 1", imagetest::WideP4(32000000), FormatPnm, 31999998,
       "32000000 x 1, 1 bits, (31999998, 0) = 0 0 0", 4000000},
      {"PGX, 12,000,000 x 1", imagetest::WidePgx(12000000), FormatPgx, 11999999,
       "12000000 x 1, 8 bits, (11999999, 0) = 230 230 230", 12000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildDecode decode = DecodeInChild(c.file, c.type, c.x, 0);
    ASSERT_TRUE(decode.measured) << "the child ended without a report, or could not set its peak back";
    EXPECT_EQ(decode.outcome, c.outcome);
    EXPECT_LT(decode.growthBytes, c.bitmapBytes + kMarginBytes) << decode.growthBytes / 1000000 << " MB";
  }
}

}  // namespace
