// Random and damaged pictures into the image library's decoders and the EXIF
// reader: truncated files, huge declared sizes, bad markers, looping
// directories.  Every input lies in a heap block of exactly its size, so the
// sanitizers catch any read past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/BmpCodec.h"
#include "image/ExifReader.h"
#include "image/GifCodec.h"
#include "image/IconCodec.h"
#include "image/ImageLog.h"
#include "image/ImageStream.h"
#include "image/JasperCodec.h"
#include "image/JpegCodec.h"
#include "image/MetafileCodec.h"
#include "image/PcxCodec.h"
#include "image/PngCodec.h"
#include "image/RasterImage.h"
#include "image/TgaCodec.h"
#include "tests/fuzz/FuzzBytes.h"
#include "tests/image/CostlyPictures.h"
#include "tests/image/HiddenFramesGif.h"
#include "tests/image/MisreadPictures.h"

namespace {

using fuzz::ExactBlock;

// Appends only the low 16 bits of v, low byte first; higher bits are dropped, so Put16(s, 65536)
// writes two zero bytes.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// Little-endian 32 bits as two 16-bit halves, low half first; Put32(s, 40) appends 40, 0, 0, 0.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v);
  Put16(s, v >> 16);
}
// Big-endian 16 bits, the order of JPEG segment lengths and PNG fields; Be32 is built from two of
// these.
void Put16Be(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

// Writes a 14-byte file header and a 40-byte info header, then the palette and pixel bytes
// verbatim; nothing checks that the pixels fill the declared width, height and depth, so callers
// can declare pictures the data never covers.
std::string Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                const std::string& palette, const std::string& pixels) {
  std::string s = "BM";
  // File size and pixel offset both count the 54 header bytes, so with a 1024-byte palette the
  // pixels start at byte 1078.
  Put32(s, static_cast<uint32_t>(54 + palette.size() + pixels.size()));
  Put32(s, 0);
  Put32(s, static_cast<uint32_t>(54 + palette.size()));
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(width));
  Put32(s, static_cast<uint32_t>(height));
  Put16(s, 1);
  Put16(s, bits);
  Put32(s, compression);
  // The five remaining fields of the info header stay zero; callers that strip the file header
  // later set the colours-used field, at offset 32 of what remains.
  for (int i = 0; i < 5; ++i) Put32(s, 0);
  return s + palette + pixels;
}

// Yields the encoded bytes, or an empty string when Encode fails, so callers test emptiness; the
// encoder's buffer is copied and then released with std::free.
std::string Encoded(CRasterImage& image, uint32_t type) {
  uint8_t* buffer = nullptr;
  size_t size = 0;
  if (!image.Encode(buffer, size, type)) return {};
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// A JPEG carrying an APP1 with a small Intel TIFF block (make, resolution,
// an EXIF sub-directory with ISO and a comment), and a comment section.
std::string ExifJpeg(const std::string& jpeg) {
  // Layout of the TIFF block: 8 header bytes, IFD0 at 8 with 4 entries ends at 8 + 2 + 48 = 58 and
  // its link at 62, so the string lands at 62, the rational at 70 and the sub-directory at 78, the
  // offsets the entries below carry.
  std::string tiff = "II";
  Put16(tiff, 42);
  Put32(tiff, 8);
  Put16(tiff, 4);
  // Each directory entry is 12 bytes: tag, format, count, then a value or an offset into the
  // block.
  auto entry = [&](uint32_t tag, uint32_t format, uint32_t count, uint32_t value) {
    Put16(tiff, tag);
    Put16(tiff, format);
    Put32(tiff, count);
    Put32(tiff, value);
  };
  entry(0x010F, 2, 8, 62);
  entry(0x011A, 5, 1, 70);
  entry(0x0128, 3, 1, 2);
  entry(0x8769, 4, 1, 78);
  Put32(tiff, 8);  // next directory: itself
  // The 8 bytes at offset 62 that the first entry's count of 8 covers, terminator included.
  tiff += "Brantle";
  tiff += '\0';
  // Numerator and denominator of the rational at offset 70.
  Put32(tiff, 72);
  Put32(tiff, 1);
  // EXIF sub-directory at 78, linking back to IFD0.
  Put16(tiff, 2);
  // With 2 entries the sub-directory ends at 78 + 2 + 24 + 4 = 108, where the 16 bytes of the
  // second entry's data begin.
  Put16(tiff, 0x8827);
  Put16(tiff, 3);
  Put32(tiff, 1);
  Put32(tiff, 2);
  Put16(tiff, 0x9286);
  Put16(tiff, 7);
  Put32(tiff, 16);
  Put32(tiff, 108);
  // The sub-directory's link is 8, IFD0 again, and IFD0 links to itself, so a reader that follows
  // links without remembering where it has been never stops.
  Put32(tiff, 8);
  tiff += std::string("ASCII\0\0\0hello   ", 16);
  std::string app1 = "\xFF\xE1";
  // The segment length counts its own 2 bytes and the 6-byte marker text, hence the extra 8.
  Put16Be(app1, static_cast<uint32_t>(tiff.size() + 8));
  app1 += std::string("Exif\0\0", 6) + tiff;
  std::string com = "\xFF\xFE";
  // 7 is the 2 length bytes plus the 5 comment bytes, which include a line break and a control
  // byte.
  Put16Be(com, 7);
  com += "a\r\nb\x01";
  // Both segments follow the first two bytes of the encoded JPEG, so they come before every
  // segment the encoder wrote.
  return jpeg.substr(0, 2) + app1 + com + jpeg.substr(2);
}

// Valid bitmaps of several depths and compressions plus baseline, EXIF-carrying, progressive and
// grey JPEGs; the truncation and mutation tests derive every input from these.
std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  std::string palette2 = std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
  // Rows of 9 one-bit pixels take 2 bytes, padded to 4, so the 3 rows are exactly the 12 pixel
  // bytes.
  seeds.push_back(Bmp(9, 3, 1, 0, palette2, std::string(12, '\x5A')));
  // Negative height gives top-down rows: 5 pixels × 3 bytes = 15, padded to 16, times 2 rows is
  // 32.
  seeds.push_back(Bmp(5, -2, 24, 0, "", std::string(32, '\x33')));
  // Compression 1 at 8 bits is run-length coded; the 1024-byte palette is 256 four-byte entries.
  seeds.push_back(Bmp(4, 3, 8, 1, std::string(1024, '\x10'),
                      std::string("\x02\x07\x00\x03\x05\x06\x08\x00\x00\x02\x01\x01\x03\x09\x00\x01", 16)));
  // Compression 2 at 4 bits is run-length coded nibbles over a 16-entry, 64-byte palette.
  seeds.push_back(Bmp(6, 2, 4, 2, std::string(64, '\x20'),
                      std::string("\x03\x12\x00\x03\x45\x60\x00\x00\x00\x02\x02\x00\x02\x77\x00\x01", 16)));
  std::string masks;
  Put32(masks, 0xF800);
  Put32(masks, 0x07E0);
  Put32(masks, 0x001F);
  // With compression 3 the three masks take the palette's place; 3 pixels × 2 bytes pad to 8, so 2
  // rows are 16 bytes.
  seeds.push_back(Bmp(3, 2, 16, 3, masks, std::string(16, '\x71')));
  seeds.push_back(Bmp(3, 2, 32, 0, "", std::string(24, '\x44')));
  // 32-bit masks of 10 bits, with a file header and without one (the masks
  // and a colour table of 2 before the pixels); a header-less 24-bit bitmap
  // with a colour table.
  std::string tenBits;
  for (uint32_t m : {0x3FF00000u, 0x000FFC00u, 0x000003FFu}) Put32(tenBits, m);
  const std::string thirtyTwo = Bmp(3, 2, 32, 3, tenBits, std::string(24, '\x6B'));
  seeds.push_back(thirtyTwo);
  // Without the 14-byte file header the info header starts at 0, so index 32 is colours used;
  // setting it to 2 and inserting 8 bytes after the 40 header bytes and 12 mask bytes gives the
  // two-entry table.
  std::string headerless = thirtyTwo.substr(14);
  headerless[32] = 2;
  headerless.insert(40 + 12, std::string(8, '\xEE'));
  seeds.push_back(headerless);
  // 2 pixels × 3 bytes pad to 8 per row, 16 for both rows; the 8 palette bytes become a declared
  // table once colours used is set to 2.
  std::string table = Bmp(2, 2, 24, 0, std::string(8, '\xEE'), std::string(16, '\x29')).substr(14);
  table[32] = 2;
  seeds.push_back(table);
  // Run-length 4-bit runs starting at odd pixels.
  const std::vector<uint8_t> rle4 = imagetest::Rle4Bmp(9, 4, imagetest::OddStartRle4Codes());
  seeds.emplace_back(rle4.begin(), rle4.end());
  CRasterImage colour(23, 11, 24, 0);
  // One coloured pixel per column, at row x % 11, on an otherwise unset picture.
  for (int x = 0; x < 23; ++x) colour.SetPixelColor(x, x % 11, RGBQUAD{static_cast<uint8_t>(x * 11), 90, 200, 0});
  std::string jpeg = Encoded(colour, FormatJpeg);
  seeds.push_back(jpeg);
  seeds.push_back(ExifJpeg(jpeg));
  // Set after the first two JPEG seeds are taken, so only the third JPEG seed is encoded with it.
  colour.SetCodecOption(0x10, FormatJpeg);  // progressive
  seeds.push_back(Encoded(colour, FormatJpeg));
  CRasterImage grey(17, 9, 8, 0);
  grey.SetGrayPalette();
  seeds.push_back(Encoded(grey, FormatJpeg));
  return seeds;
}

// Every reader on one input.
void DecodeEverything(std::string_view bytes, uint32_t pick) {
  // ExactBlock holds the bytes in a heap block of exactly their size; every reader below works on
  // that block, not on the caller's storage.
  ExactBlock block(bytes);
  const auto* data = reinterpret_cast<const uint8_t*>(block.View().data());
  // FormatUnknown leaves the choice of decoder to the content; each type gets a fresh image and a
  // stream starting at the first byte.
  for (uint32_t type : {FormatUnknown, FormatBmp, FormatJpeg}) {
    CRasterImage image(0u);
    // Bit 0 of pick turns SetEscape(-1) on, so successive truncation lengths alternate between
    // both settings.
    if (pick & 1) image.SetEscape(-1);
    CImageMemoryStream stream(data, bytes.size());
    // Only images that both decode and report valid reach the checks; a failed decode is an
    // accepted outcome.
    if (image.Decode(&stream, type) && image.IsValid()) {
      ASSERT_GT(image.GetWidth(), 0u);
      // Row bytes times height is multiplied in 64 bits so a huge declared picture cannot wrap to
      // a small number below the limit.
      ASSERT_LE(static_cast<uint64_t>(image.GetRowBytes()) * image.GetHeight(), RASTER_IMAGE_MAX_MEMORY);
      // What decodes encodes again (small pictures only, to keep the run short).
      if (image.GetSize() > (1u << 20)) continue;
      std::string bmp = Encoded(image, FormatBmp);
      // The BMP writer must add exactly the 14-byte file header to what GetSize reports.
      ASSERT_EQ(bmp.size(), image.GetSize() + 14u);
    }
  }
  CExifReader reader;
  CImageMemoryStream stream(data, bytes.size());
  // Bit 1 of pick adds kReadImage to the EXIF-only flags.
  reader.ReadSections(&stream, (pick & 2) ? CExifReader::kReadExif | CExifReader::kReadImage
                                          : CExifReader::kReadExif);
  ASSERT_LE(reader.Sections().size(), static_cast<size_t>(CExifReader::kMaxSections));
  // The comment is read as a terminated string and must stay under 1000 characters whatever length
  // the input declares.
  ASSERT_LT(std::string(reader.Data().comment).size(), 1000u);
  // Reading the last thumbnail byte through a volatile keeps the load from being optimised away,
  // so a thumbnail reaching past the data the reader holds is caught by the sanitizers.
  if (reader.Data().thumbnailSize > 0) {
    // The thumbnail lies inside a section the reader holds.
    volatile uint8_t last = reader.Data().thumbnail[reader.Data().thumbnailSize - 1];
    (void)last;
  }
}

// SetUp swaps in a sink that drops all library log messages and keeps the previous sink; TearDown
// restores it, so tests run quietly without changing the sink for code outside them.
class ImageFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = image::SetLogSink([](std::string_view) {});
  }
  void TearDown() override { image::SetLogSink(previous_); }
  image::LogSink previous_;
};

// Each seed is cut at every length from 0 to its full size; the length doubles as pick, so the
// option bits change cut by cut, and ASSERT_NO_FATAL_FAILURE carries a failed ASSERT inside the
// helper up to the test.
TEST_F(ImageFuzzTest, EveryTruncationOfEverySeed) {
  for (const auto& seed : Seeds()) {
    for (size_t length = 0; length <= seed.size(); ++length)
      ASSERT_NO_FATAL_FAILURE(DecodeEverything(std::string_view(seed).substr(0, length), static_cast<uint32_t>(length)));
  }
}

TEST_F(ImageFuzzTest, MutatedSeedsAndRandomBytes) {
  // A fixed generator seed makes every round repeatable.
  fuzz::Bytes bytes(4110);
  const auto seeds = Seeds();
  for (int round = 0; round < fuzz::kRounds / 4; ++round) {
    // One round in five feeds 300 random bytes; the others mutate a seed the generator chooses.
    std::string input = round % 5 == 0 ? bytes.Random(300)
                                       : bytes.Mutate(seeds[bytes.Next() % seeds.size()]);
    ASSERT_NO_FATAL_FAILURE(DecodeEverything(input, bytes.Next()));
  }
}

// Each header declares a large picture over only three pixel bytes, and decoding must fail with
// the allocation message; 65,535 × 65,535 at 24 bits is 196,608 bytes a row, about 12.9 GB in all.
TEST_F(ImageFuzzTest, HugeDeclaredSizesAreRefusedBeforeAllocating) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
  } cases[] = {{65535, 65535, 24}, {65535, -65535, 1}, {2147483647, 1, 24}, {9000, 9000, 32},
               {70000, 70000, 16}, {1, 2147483647, 8}};
  for (const auto& c : cases) {
    // Depths of 8 bits or fewer get a full 1024-byte palette, so the header is complete up to the
    // pixels.
    std::string file = Bmp(c.width, c.height, c.bits, 0, c.bits <= 8 ? std::string(1024, '\0') : "", "xyz");
    ExactBlock block(file);
    CRasterImage image(0u);
    CImageMemoryStream stream(block.View().data(), file.size());
    EXPECT_FALSE(image.Decode(&stream, FormatBmp));
    // Either capitalisation of the message is accepted.
    EXPECT_TRUE(std::string(image.GetLastError()) == "Can't allocate memory" ||
                std::string(image.GetLastError()) == "can't allocate memory")
        << image.GetLastError();
  }
}

// --- GIF ---

// An image whose frame index the fuzz cases choose.
class FrameImage : public CRasterImage {
 public:
  FrameImage() : CRasterImage(0u) {}
  // Sets the protected frame index in the image info before Decode is called.
  void PickFrame(int32_t index) { info.frameIndex = index; }
};

// Twelve encoder outputs (three coder options for each of four pictures), then a two-frame file
// and a file with extensions, both joined by hand from seeds[0] and seeds[4].
std::vector<std::string> GifSeeds() {
  std::vector<std::string> seeds;
  CRasterImage noise(29, 13, 8, 0);
  for (uint32_t i = 0; i < 256; ++i) noise.SetPaletteColor(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 7);
  for (uint32_t y = 0; y < 13; ++y)
    for (uint32_t x = 0; x < 29; ++x) noise.SetPixelIndex(x, y, static_cast<uint8_t>((x * 31 + y * 17) ^ (x * y)));
  // Index 4 becomes transparent, so the encoded noise file carries that index too.
  noise.SetTransparentIndex(4);
  CRasterImage runs(41, 9, 4, 0);
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t x = 0; x < 41; ++x) runs.SetPixelIndex(x, y, static_cast<uint8_t>(x / (y + 1)));
  CRasterImage mono(19, 5, 1, 0);
  for (uint32_t x = 0; x < 19; ++x) mono.SetPixelIndex(x, x % 5, 1);
  CRasterImage colour(40, 20, 24, 0);
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 40; ++x) colour.SetPixelColor(x, y, RGBQUAD{static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 12), 99, 0});
  // Coders form the outer loop and pictures the inner, so seeds[0] is the noise picture with coder
  // 0 and seeds[4] the same picture with coder 1.
  for (uint32_t coder : {0u, 1u, 2u}) {
    for (CRasterImage* image : {&noise, &runs, &mono, &colour}) {
      image->SetCodecOption(coder, FormatGif);
      seeds.push_back(Encoded(*image, FormatGif));
    }
  }
  // Two frames in one file, the second interlaced: the first file without
  // its trailer, then the second's control and image blocks.
  const std::string& first = seeds[0];
  // Skipping the 13-byte header and screen descriptor and a 768-byte (256 × 3) global table leaves
  // the second file's blocks from its first extension onward.
  std::string second = seeds[4].substr(13 + 768);
  // The control extension is 8 bytes, so the image descriptor starts at 8 and its flags byte sits
  // at 8 + 9; 0x40 is the interlace bit.
  second[8 + 9] = static_cast<char>(second[8 + 9] | 0x40);
  // Dropping the last byte, the first file's trailer, lets the second file's blocks and trailer
  // follow as a second frame.
  seeds.push_back(first.substr(0, first.size() - 1) + second);
  // A comment and a loop count in front of the frame.
  std::string extensions = std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x05\x00\x00\x21\xFE\x03" "abc\x00", 26);
  // The extensions go after the global table, ahead of the first frame's own blocks.
  seeds.push_back(first.substr(0, 13 + 768) + extensions + first.substr(13 + 768));
  return seeds;
}

// Decodes one input as detected and as GIF, picking frame 0, 1 or 2; whatever decodes is encoded
// again and decoded once more, and the widths must match.
void DecodeGif(std::string_view bytes, uint32_t pick) {
  ExactBlock block(bytes);
  const auto* data = reinterpret_cast<const uint8_t*>(block.View().data());
  for (uint32_t type : {FormatUnknown, FormatGif}) {
    FrameImage image;
    image.PickFrame(static_cast<int32_t>(pick % 3));
    // Escape is switched on for one pick in seven.
    if (pick % 7 == 0) image.SetEscape(-1);
    CImageMemoryStream stream(data, bytes.size());
    if (image.Decode(&stream, type) && image.IsValid()) {
      ASSERT_GT(image.GetWidth(), 0u);
      ASSERT_LE(static_cast<uint64_t>(image.GetRowBytes()) * image.GetHeight(), RASTER_IMAGE_MAX_MEMORY);
      // A 256 KiB cap keeps the re-encode and second decode short.
      if (image.GetSize() > (1u << 18)) continue;
      // What decodes encodes again, with any coder, and decodes once more.
      image.SetCodecOption(pick % 3, FormatGif);
      std::string gif = Encoded(image, FormatGif);
      ASSERT_FALSE(gif.empty()) << image.GetLastError();
      CRasterImage again(reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), FormatGif);
      ASSERT_TRUE(again.IsValid());
      ASSERT_EQ(again.GetWidth(), image.GetWidth());
    }
  }
}

TEST_F(ImageFuzzTest, GifEveryTruncationOfEverySeed) {
  for (const auto& seed : GifSeeds()) {
    for (size_t length = 0; length <= seed.size(); ++length)
      ASSERT_NO_FATAL_FAILURE(DecodeGif(std::string_view(seed).substr(0, length), static_cast<uint32_t>(length)));
  }
}

TEST_F(ImageFuzzTest, GifMutatedSeedsAndRandomBytes) {
  fuzz::Bytes bytes(4111);
  const auto seeds = GifSeeds();
  for (int round = 0; round < fuzz::kRounds / 4; ++round) {
    // Random rounds are prefixed with the GIF89a signature that every GIF seed also starts with.
    std::string input = round % 5 == 0 ? "GIF89a" + bytes.Random(300)
                                       : bytes.Mutate(seeds[bytes.Next() % seeds.size()]);
    ASSERT_NO_FATAL_FAILURE(DecodeGif(input, bytes.Next()));
  }
}

TEST_F(ImageFuzzTest, GifScreenOf65535SquareIsRefusedBeforeAllocating) {
  // With a global table the first frame's background is the screen; without
  // one and with two small frames the tiled canvas is.  A frame as large as
  // the screen is only read through while the frames are counted.
  const std::string frame1x1 = std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
  std::string frameHuge = std::string("\x2C\0\0\0\0\xFF\xFF\xFF\xFF\0\x02\x02\x44\x01\0", 15);
  struct Case {
    std::string body;
    bool globalTable;
  } cases[] = {{frame1x1, true}, {frame1x1 + frame1x1, false}, {frameHuge, true}};
  for (const auto& c : cases) {
    std::string file = "GIF89a";
    // Logical screen of 65,535 × 65,535, about 4.29 billion pixels.
    Put16(file, 65535);
    Put16(file, 65535);
    // Flag 0x80 with size field 0 means a two-entry global table, whose 6 bytes follow; without it
    // flags, background and aspect are all zero.
    file += c.globalTable ? std::string("\x80\0\0\0\0\0\xFF\xFF\xFF", 9) : std::string("\0\0\0", 3);
    // ';' is the GIF trailer.
    file += c.body + ";";
    ExactBlock block(file);
    CRasterImage image(0u);
    CImageMemoryStream stream(block.View().data(), file.size());
    EXPECT_FALSE(image.Decode(&stream, FormatGif));
    // All three layouts must fail on the same memory limit and leave no valid image behind.
    EXPECT_STREQ(image.GetLastError(), "RASTER_IMAGE_MAX_MEMORY exceeded");
    EXPECT_FALSE(image.IsValid());
  }
}

// PNG, icon and TGA files: what our encoders write, and hand-made run-length
// and colour-mapped TGA files.
std::vector<std::string> PngIconTgaSeeds() {
  // 4 pictures × (PNG, interlaced PNG, icon) plus TGA for the 3 pictures of 8 bits or more is 15;
  // the twin icon, 2 TGAs, 3 built PNGs, 2 PNG icons and 3 bitmap-entry icons bring it to the 26
  // the truncation test checks.
  std::vector<std::string> seeds;
  CRasterImage palette(11, 6, 8, 0);
  for (uint32_t i = 0; i < 256; ++i) palette.SetPaletteColor(i, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 40);
  for (int x = 0; x < 11; ++x) palette.SetPixelIndex(x, x % 6, static_cast<uint8_t>(x * 20));
  palette.SetTransparentIndex(3);
  CRasterImage colour(9, 5, 24, 0);
  for (int x = 0; x < 9; ++x) colour.SetPixelColor(x, x % 5, RGBQUAD{static_cast<uint8_t>(x * 25), 90, 200, 0});
  CRasterImage translucent(colour);
  translucent.CreateAlpha();
  // Alpha runs 0, 30, … 240 across the columns.
  for (int x = 0; x < 9; ++x) translucent.SetAlpha(x, 4 - x % 5, static_cast<uint8_t>(x * 30));
  CRasterImage nibbles(7, 3, 4, 0);
  for (int x = 0; x < 7; ++x) nibbles.SetPixelIndex(x, x % 3, static_cast<uint8_t>(x));
  for (CRasterImage* image : {&palette, &colour, &translucent, &nibbles}) {
    seeds.push_back(Encoded(*image, FormatPng));
    // Set after the first PNG seed, so each picture's second PNG seed is the interlaced one.
    image->SetCodecOption(1, FormatPng);  // interlaced
    seeds.push_back(Encoded(*image, FormatPng));
    seeds.push_back(Encoded(*image, FormatIcon));
    // TGA seeds only for 8 bits and up, the same limit DecodePngIconTga applies before re-encoding
    // as TGA.
    if (image->GetBpp() >= 8) seeds.push_back(Encoded(*image, FormatTga));
  }
  // A two-image icon whose second entry points past the file.
  std::string icon = Encoded(colour, FormatIcon);
  // The icon header is 6 bytes with the count at 4; each directory entry is 12 bytes of sizes and
  // colours and a 4-byte offset, so two entries put the first image at 6 + 2 × 16 = 38.
  std::string twin = icon.substr(0, 4);
  Put16(twin, 2);
  twin += icon.substr(6, 12);
  Put32(twin, 38);
  twin += icon.substr(6, 12);
  // The second entry points 0x7FFFFFF0 bytes in, far beyond the file.
  Put32(twin, 0x7FFFFFF0);
  // The single original entry ended at 6 + 16 = 22, so substr(22) is its image data, now found at
  // 38.
  twin += icon.substr(22);
  seeds.push_back(twin);
  // Run-length 24-bit TGA with runs and literals crossing row ends, and a
  // top-down right-to-left 32-bit file.
  std::string rle = std::string("\0\0\x0A\0\0\0\0\0\0\0\0\0\x03\0\x03\0\x18\0", 18);
  rle += std::string("\x84\1\2\3\x02\4\5\6\7\x08\x09\x0A\x0B\x0C\x81\x0D\x0E\x0F", 18);
  seeds.push_back(rle);
  // The header declares a four-entry map of 16-bit colours; the 13 bytes after it are that 8-byte
  // map and the run-length data.
  std::string mapped = std::string("\0\1\x09\0\0\x04\0\x10\0\0\0\0\x04\0\x02\0\x08\x30", 18);
  mapped += std::string("\xFF\x7F\x1F\0\xE0\x03\0\x7C\x83\x01\x02\x00\x03", 13);
  seeds.push_back(mapped);
  // Grey PNGs of 1, 2 and 4 bits with a transparent grey (one interlaced,
  // one with a background), and icons whose first entries are PNG streams
  // (one beside a bitmap entry).
  using imagetest::BuiltPng;
  const std::vector<std::vector<uint8_t>> built = {
      BuiltPng(9, 2, 1, 0, {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0}, {{"tRNS", {0, 0}}}),
      BuiltPng(9, 3, 2, 0, std::vector<uint32_t>(27, 2), {{"tRNS", {0, 2}}}, true),
      BuiltPng(9, 2, 4, 0, {0, 3, 9, 15, 9, 1, 14, 9, 7, 9, 9, 2, 12, 5, 10, 0, 15, 9}, {{"tRNS", {0, 9}}, {"bKGD", {0, 4}}}),
  };
  for (const auto& png : built) seeds.emplace_back(png.begin(), png.end());
  const std::vector<uint8_t> rgba = imagetest::SmallRgbaPng();
  // A bitmap icon entry: a 40-byte header of width 1, height 2 (picture row plus mask row) and 24
  // bits, then one 3-byte pixel padded to 4 and a 4-byte mask row.
  std::vector<uint8_t> bitmap(40, 0);
  bitmap[0] = 40;
  bitmap[4] = 1;
  bitmap[8] = 2;
  bitmap[12] = 1;
  bitmap[14] = 24;
  bitmap.insert(bitmap.end(), {9, 8, 7, 0, 0, 0, 0, 0});
  // The first icon holds a 3 × 2 RGBA PNG; the second pairs the 1-bit grey PNG with the bitmap
  // entry.
  for (const auto& icon : {imagetest::IconOf({{3, 2, 32, rgba}}), imagetest::IconOf({{9, 2, 32, built[0]}, {1, 1, 24, bitmap}})})
    seeds.emplace_back(icon.begin(), icon.end());
  // A 16-bit icon entry with 5-6-5 masks, and an 8-bit one whose colour
  // table holds the 16 entries its colours-used field declares.
  std::string masks565;
  for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) Put32(masks565, m);
  // Icon bitmaps declare twice the entry's height: 4 here for a 2-row entry, so 16 bytes of pixels
  // (2 rows of 6, padded to 8) come before 8 mask bytes (2 rows of 4).
  const std::string sixteen = Bmp(3, 4, 16, 3, masks565, std::string(16, '\x5C') + std::string(8, '\x40')).substr(14);
  std::string shortTable =
      Bmp(4, 4, 8, 0, std::string(64, '\x31'), std::string("\1\2\3\4\5\6\7\x0F", 8) + std::string(8, '\x20')).substr(14);
  // Index 32 of the header-less bitmap is colours used, set to the 16 entries the 64-byte table
  // holds.
  shortTable[32] = 16;
  // A 32-bit entry with its masks (red and blue swapped).
  std::string swapped;
  for (uint32_t m : {0x000000FFu, 0x0000FF00u, 0x00FF0000u}) Put32(swapped, m);
  const std::string thirtyTwo = Bmp(3, 4, 32, 3, swapped, std::string(24, '\x5E') + std::string(8, '\x40')).substr(14);
  // The 8-bit entry is 4 pixels wide, the 16- and 32-bit entries 3.
  for (const auto& [bits, entry] : {std::pair{16, sixteen}, std::pair{8, shortTable}, std::pair{32, thirtyTwo}}) {
    const auto icon = imagetest::IconOf({{static_cast<uint8_t>(bits == 8 ? 4 : 3), 2, static_cast<uint16_t>(bits),
                                          std::vector<uint8_t>(entry.begin(), entry.end())}});
    seeds.emplace_back(icon.begin(), icon.end());
  }
  return seeds;
}

// Decodes one input as detected, PNG, icon and TGA; each decoded picture is encoded again and must
// give a non-empty result.
void DecodePngIconTga(std::string_view bytes, uint32_t pick) {
  ExactBlock block(bytes);
  const auto* data = reinterpret_cast<const uint8_t*>(block.View().data());
  for (uint32_t type : {FormatUnknown, FormatPng, FormatIcon, FormatTga}) {
    CRasterImage image(0u);
    CImageMemoryStream stream(data, bytes.size());
    if (image.Decode(&stream, type) && image.IsValid()) {
      ASSERT_GT(image.GetWidth(), 0u);
      ASSERT_LE(static_cast<uint64_t>(image.GetRowBytes()) * image.GetHeight(), RASTER_IMAGE_MAX_MEMORY);
      if (image.GetSize() > (1u << 20)) continue;
      // What decodes encodes again in the format it came in.
      uint32_t again = (pick & 1) ? FormatPng : image.GetType();
      // Icons with a side of 256 or more, and TGA below 8 bits, are skipped rather than
      // re-encoded.
      if (again == FormatIcon && (image.GetWidth() >= 256 || image.GetHeight() >= 256)) continue;
      if (again == FormatTga && image.GetBpp() < 8) continue;
      // The type number and the library's last error are printed if the encode comes back empty.
      ASSERT_FALSE(Encoded(image, again).empty()) << again << " " << image.GetLastError();
    }
  }
}

TEST_F(ImageFuzzTest, PngIconAndTgaTruncations) {
  const auto seeds = PngIconTgaSeeds();
  // Guards the seed count so a seed that fails to encode, and comes back empty, is noticed here.
  ASSERT_EQ(seeds.size(), 26u);
  for (const auto& seed : seeds) {
    // Each seed must be longer than an 18-byte TGA header, so every cut length runs through some
    // header-reading code.
    ASSERT_GT(seed.size(), 18u);
    for (size_t length = 0; length <= seed.size(); ++length)
      ASSERT_NO_FATAL_FAILURE(DecodePngIconTga(std::string_view(seed).substr(0, length), static_cast<uint32_t>(length)));
  }
}

TEST_F(ImageFuzzTest, PngIconAndTgaMutations) {
  // Fixed seed; an eighth of the shared round count.
  fuzz::Bytes bytes(5120);
  const auto seeds = PngIconTgaSeeds();
  for (int round = 0; round < fuzz::kRounds / 8; ++round)
    ASSERT_NO_FATAL_FAILURE(DecodePngIconTga(bytes.Mutate(seeds[bytes.Next() % seeds.size()]), bytes.Next()));
}

TEST_F(ImageFuzzTest, PngIconAndTgaHugeSizesAndEntriesPastTheFile) {
  // A PNG header of 100,000 x 100,000 (with its right CRC) and an empty IDAT.
  std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  // 0x0001 then 0x86A0 is 100,000 as a big-endian 32-bit width, written again for the height.
  Put16Be(png, 0x0001);
  Put16Be(png, 0x86A0);
  Put16Be(png, 0x0001);
  Put16Be(png, 0x86A0);
  // Depth 8 and colour type 2 mean 3 bytes a pixel, 30 billion bytes in all; the header's CRC
  // follows.
  png += std::string("\x08\x02\0\0\0\x27\x30\x9C\x9F", 9);
  // A zero-length IDAT chunk and its CRC.
  png += std::string("\0\0\0\0IDAT\x35\xAF\x06\x1E", 12);
  ExactBlock block(png);
  CRasterImage image(0u);
  CImageMemoryStream stream(block.View().data(), png.size());
  EXPECT_FALSE(image.Decode(&stream, FormatPng));
  EXPECT_STREQ(image.GetLastError(), "RASTER_IMAGE_MAX_MEMORY exceeded");

  // A TGA of 65,535 × 65,535 at 32 bits followed by only three bytes.
  std::string tga = std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF\x20\0", 18) + "xyz";
  // The same image object is reused after the failed PNG decode.
  CImageMemoryStream tgaStream(tga.data(), tga.size());
  EXPECT_FALSE(image.Decode(&tgaStream, FormatTga));
  EXPECT_STREQ(image.GetLastError(), "TGA Create failed");

  // Icon entries whose data lies past the end, or whose offset wraps.
  for (uint32_t offset : {22u, 1000u, 0xFFFFFFF0u}) {
    std::string icon;
    Put16(icon, 0);
    Put16(icon, 1);
    Put16(icon, 1);
    icon += std::string("\x10\x10\0\0\1\0\x20\0", 8);
    // 1128 = 40 header bytes + 16 × 16 × 4 pixel bytes + 16 mask rows of 4 bytes.
    Put32(icon, 1128);
    Put32(icon, offset);
    if (offset == 22) {
      Put32(icon, 40);
      // Height 32 for a 16-row entry: picture and mask together.
      Put32(icon, 16);
      Put32(icon, 32);
      Put16(icon, 1);
      Put16(icon, 32);
    }
    ExactBlock iconBlock(icon);
    CImageMemoryStream iconStream(iconBlock.View().data(), icon.size());
    CRasterImage decoded(0u);
    // A header cut short is refused; pixels that never come stay black.
    bool ok = decoded.Decode(&iconStream, FormatIcon);
    // Every one of the three layouts must be refused.
    EXPECT_EQ(ok, false) << offset;
  }
}

// --- PCX, WBMP, the JPEG-2000 family and metafiles ---

void PutLe(std::string& s, std::initializer_list<int32_t> words) {
  // Each value's low 16 bits, low byte first; -1 becomes 0xFFFF.
  for (int32_t w : words) Put16(s, static_cast<uint32_t>(w));
}

// A placeable metafile over the given records (each: size in words,
// function, parameters) and an enhanced one.
std::string PlaceableWmf(const std::string& records, int16_t right, int16_t bottom) {
  // A 22-byte placeable header with its checksum, an 18-byte metafile header whose size field
  // covers the body, then the records and a closing record.
  std::string s;
  Put32(s, 0x9AC6CDD7);
  PutLe(s, {0, 0, 0, right, bottom, 96});
  Put32(s, 0);
  uint16_t sum = 0;
  // The checksum is the XOR of the ten 16-bit words before it, bytes 0 to 19.
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8);
  Put16(s, sum);
  std::string body = records;
  // Closing record: size 3 words, function 0.
  Put32(body, 3);
  Put16(body, 0);
  // Header type, header size of 9 words and version.
  PutLe(s, {1, 9, 0x300});
  // Whole metafile size in 16-bit words: 18 header bytes plus the body, halved.
  Put32(s, static_cast<uint32_t>((18 + body.size()) / 2));
  // Object count, largest-record field and parameter count are fixed, whatever the records hold.
  PutLe(s, {4});
  Put32(s, 40);
  PutLe(s, {0});
  return s + body;
}

// Size is counted in 16-bit words: 2 for the size, 1 for the function, one per parameter, so a
// record of two parameters is 5 words, 10 bytes.
std::string WmfRecord(uint16_t function, std::initializer_list<int32_t> words) {
  std::string s;
  Put32(s, static_cast<uint32_t>(3 + words.size()));
  Put16(s, function);
  PutLe(s, words);
  return s;
}

// Size is counted in bytes: 8 for type and size plus 4 per value; a record of two values is 16
// bytes.
std::string EmfRecord(uint32_t type, std::initializer_list<int32_t> values) {
  std::string s;
  Put32(s, type);
  Put32(s, static_cast<uint32_t>(8 + 4 * values.size()));
  for (int32_t v : values) Put32(s, static_cast<uint32_t>(v));
  return s;
}

// An 88-byte header record, then the records, then a 20-byte closing record of type 14 that the
// header's byte count includes.
std::string Emf(const std::string& records, int32_t right, int32_t bottom) {
  std::string s;
  Put32(s, 1);
  Put32(s, 88);
  // The bounds rectangle, then a second rectangle of the same sides scaled by 26.
  for (int32_t v : {0, 0, right, bottom, 0, 0, right * 26, bottom * 26}) Put32(s, static_cast<uint32_t>(v));
  Put32(s, 0x464D4520);
  Put32(s, 0x10000);
  // Total bytes: 88 for the header, the records, and 20 for the closing record.
  Put32(s, static_cast<uint32_t>(88 + records.size() + 20));
  Put32(s, 3);
  Put16(s, 4);
  Put16(s, 0);
  for (int32_t v : {0, 0, 0, 960, 960, 254, 254}) Put32(s, static_cast<uint32_t>(v));
  return s + records + EmfRecord(14, {0, 16, 20});
}

// 5 PCX, 1 WBMP, five encodes each of colour and grey, 1 PGX, 2 Sun rasters, 3 text PNMs, 3 wide
// files, one WMF and one EMF make the 27 the truncation test checks.
std::vector<std::string> LastFormatSeeds() {
  std::vector<std::string> seeds;
  CRasterImage palette(11, 6, 8, 0);
  for (uint32_t i = 0; i < 256; ++i) palette.SetPaletteColor(i, static_cast<uint8_t>(i), 3, static_cast<uint8_t>(255 - i));
  for (int x = 0; x < 11; ++x) palette.SetPixelIndex(x, x % 6, static_cast<uint8_t>(x * 23));
  CRasterImage colour(9, 5, 24, 0);
  for (int x = 0; x < 9; ++x) colour.SetPixelColor(x, x % 5, RGBQUAD{static_cast<uint8_t>(x * 25), 90, 200, 0});
  CRasterImage translucent(colour);
  translucent.CreateAlpha();
  translucent.SetAlpha(3, 2, 7);
  CRasterImage sixteen(7, 3, 4, 0);
  for (int x = 0; x < 7; ++x) sixteen.SetPixelIndex(x, x % 3, static_cast<uint8_t>(x * 2));
  CRasterImage mono(13, 4, 1, 0);
  for (int x = 0; x < 13; ++x) mono.SetPixelIndex(x, x % 4, 1);
  CRasterImage grey(6, 4, 8, 0);
  grey.SetGrayPalette();
  for (int x = 0; x < 6; ++x) grey.SetPixelIndex(x, x % 4, static_cast<uint8_t>(x * 40));
  for (CRasterImage* image : {&palette, &colour, &translucent, &sixteen, &mono}) seeds.push_back(Encoded(*image, FormatPcx));
  seeds.push_back(Encoded(mono, FormatWbmp));
  for (CRasterImage* image : {&colour, &grey}) {
    // Quality 100 for the four encodes, then 40 for one more code stream of the same picture.
    image->SetJpegQuality(100);
    for (uint32_t type : {FormatJp2, FormatJpc, FormatPnm, FormatRas}) seeds.push_back(Encoded(*image, type));
    image->SetJpegQuality(40);
    seeds.push_back(Encoded(*image, FormatJpc));
  }
  seeds.push_back(Encoded(grey, FormatPgx));
  // Byte-encoded Sun rasters whose runs go on across rows, grey and
  // colour-mapped.
  for (bool mapped : {false, true}) {
    const std::vector<uint8_t> ras = imagetest::EncodedRas(10, 40, mapped);
    seeds.emplace_back(ras.begin(), ras.end());
  }
  // Plain-text colour PNM of 2 × 2 with maximum 255.
  seeds.push_back("P3 2 2 255 1 2 3 4 5 6 7 8 9 10 11 12\n");
  // Plain-text bilevel PNM of 3 × 2.
  seeds.push_back("P1 3 2 1 0 1 0 1 0\n");
  // Binary grey PNM with a comment after each header value.
  seeds.push_back(std::string("P5 3#w\n2#h\n255#m\n") + "\x01\x80\xFF\x10\x20\x30");
  // Rows longer than the piece a reader hands over at once.
  for (const std::vector<uint8_t>& wide :
       {imagetest::WidePgx(4200), imagetest::WideP4(8300), imagetest::EncodedRas(4400, 2, true, 2)})
    seeds.emplace_back(wide.begin(), wide.end());
  // Metafiles with objects, shapes, text and a bitmap.
  std::string dib = std::string(Bmp(2, 2, 24, 0, "", std::string(16, '\x40')).substr(14));
  std::string blit;
  Put32(blit, 0x00CC0020);
  PutLe(blit, {0, 2, 2, 0, 0, 30, 30, 5, 5});
  std::string stretch;
  // 3 + (22 + 56) / 2 = 42 words for the bitmap record.
  Put32(stretch, static_cast<uint32_t>(3 + (blit.size() + dib.size()) / 2));
  Put16(stretch, 0x0F43);
  stretch += blit + dib;
  std::string text;
  // 9 words: 3 for size and function, 4 parameters, and the 4 string bytes as 2 words.
  Put32(text, 3 + 6);
  Put16(text, 0x0A32);
  PutLe(text, {10, 10, 3, 0});
  text += "abc";
  text += '\0';
  std::string records = WmfRecord(0x020B, {0, 0}) + WmfRecord(0x020C, {100, 100}) +
                        WmfRecord(0x02FA, {0, 3, 0, 0xFF, 0}) + WmfRecord(0x02FC, {0, 0xFF00, 0, 0}) +
                        WmfRecord(0x012D, {0}) + WmfRecord(0x012D, {1}) + WmfRecord(0x001E, {}) +
                        WmfRecord(0x0416, {80, 80, 10, 10}) + WmfRecord(0x041B, {50, 50, 10, 10}) +
                        WmfRecord(0x0418, {90, 90, 40, 40}) + WmfRecord(0x0324, {3, 0, 0, 90, 0, 45, 90}) +
                        WmfRecord(0x0538, {2, 3, 3, 0, 0, 9, 0, 9, 9, 20, 20, 29, 20, 29, 29}) +
                        WmfRecord(0x081A, {0, 100, 100, 0, 100, 100, 0, 0}) + WmfRecord(0x0127, {-1}) +
                        WmfRecord(0x0214, {5, 5}) + WmfRecord(0x0213, {95, 95}) + WmfRecord(0x01F0, {0}) +
                        stretch + text;
  // A 100 × 100 placeable metafile over all the records above.
  seeds.push_back(PlaceableWmf(records, 100, 100));
  std::string emf = EmfRecord(17, {8}) + EmfRecord(9, {100, 100}) + EmfRecord(11, {50, 50}) +
                    EmfRecord(39, {1, 0, 0xFF, 0}) + EmfRecord(37, {1}) + EmfRecord(43, {0, 0, 50, 50}) +
                    EmfRecord(59, {}) + EmfRecord(27, {5, 5}) + EmfRecord(88, {0, 0, 0, 0, 3, 10 | 10 << 16, 20, 30 << 16}) +
                    EmfRecord(61, {}) + EmfRecord(60, {}) + EmfRecord(63, {0, 0, 0, 0}) +
                    EmfRecord(91, {0, 0, 0, 0, 2, 6, 3, 3, 0, 5 << 16, 5, 9, 9 << 16, 9 | 9 << 16}) +
                    EmfRecord(47, {0, 0, 90, 90, 90, 45, 45, 0}) + EmfRecord(33, {}) + EmfRecord(30, {1, 1, 40, 40}) +
                    EmfRecord(34, {-1}) + EmfRecord(75, {0, 5});
  // An enhanced metafile of 49 × 49 over the records above.
  seeds.push_back(Emf(emf, 49, 49));
  return seeds;
}

// Same as FrameImage: lets the caller set the protected frame index before Decode.
class FramePickImage : public CRasterImage {
 public:
  FramePickImage() : CRasterImage(0u) {}
  void PickFrame(int32_t index) { info.frameIndex = index; }
};

// Decodes one input as detected, PCX, WBMP, metafile and JPEG 2000 with frame pick % 3; each
// decoded picture of up to 1 MiB must encode again to a non-empty result.
void DecodeLastFormats(std::string_view bytes, uint32_t pick) {
  ExactBlock block(bytes);
  const auto* data = reinterpret_cast<const uint8_t*>(block.View().data());
  for (uint32_t type : {FormatUnknown, FormatPcx, FormatWbmp, FormatMetafile, FormatJp2}) {
    FramePickImage image;
    image.PickFrame(static_cast<int32_t>(pick % 3));
    CImageMemoryStream stream(data, bytes.size());
    if (image.Decode(&stream, type) && image.IsValid()) {
      ASSERT_GT(image.GetWidth(), 0u);
      ASSERT_LE(static_cast<uint64_t>(image.GetRowBytes()) * image.GetHeight(), RASTER_IMAGE_MAX_MEMORY);
      if (image.GetSize() > (1u << 20)) continue;
      // What decodes encodes again (quickly: lossless PNM or PCX).
      std::string again = Encoded(image, (pick & 1) ? FormatPcx : FormatBmp);
      ASSERT_FALSE(again.empty()) << image.GetLastError();
    }
  }
}

TEST_F(ImageFuzzTest, PcxWbmpJpeg2000AndMetafileTruncations) {
  const auto seeds = LastFormatSeeds();
  // Guards the seed count, catching seeds whose encode came back empty.
  ASSERT_EQ(seeds.size(), 27u);
  for (const auto& seed : seeds) {
    ASSERT_GT(seed.size(), 11u);
    // Every length of the small files; the code streams at every 7th.
    const size_t step = seed.size() > 400 ? 7 : 1;
    for (size_t length = 0; length <= seed.size(); length += step)
      ASSERT_NO_FATAL_FAILURE(DecodeLastFormats(std::string_view(seed).substr(0, length), static_cast<uint32_t>(length)));
  }
}

TEST_F(ImageFuzzTest, PcxWbmpJpeg2000AndMetafileMutations) {
  // Fixed seed; a fifth of the shared round count.
  fuzz::Bytes bytes(5121);
  const auto seeds = LastFormatSeeds();
  for (int round = 0; round < fuzz::kRounds / 5; ++round)
    ASSERT_NO_FATAL_FAILURE(DecodeLastFormats(bytes.Mutate(seeds[bytes.Next() % seeds.size()]), bytes.Next()));
}

TEST_F(ImageFuzzTest, LastFormatsRefuseHugeDeclaredSizesBeforeAllocating) {
  // A PCX of 65,535 x 65,535 in 24 bits.
  std::string pcx(128, '\0');
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[8] = pcx[10] = '\xFE';
  pcx[9] = pcx[11] = '\xFF';
  // 3 planes of 8 bits make 24-bit colour, with 65,535 bytes a plane line; 64 bytes of data
  // follow.
  pcx[65] = 3;
  pcx[66] = '\xFF';
  pcx[67] = '\xFF';
  pcx += std::string(64, '\xC1');
  // A code stream declaring 60,000 x 60,000 in 3 components, no tile.
  std::string j2k = "\xFF\x4F\xFF\x51";
  Put16Be(j2k, 47);
  Put16Be(j2k, 0);
  // Picture size, picture offset, tile size and tile offset as 32-bit big-endian values; a tile as
  // large as the picture means one tile covers it.
  for (uint32_t v : {60000u, 60000u, 0u, 0u, 60000u, 60000u, 0u, 0u}) {
    Put16Be(j2k, v >> 16);
    Put16Be(j2k, v & 0xFFFF);
  }
  Put16Be(j2k, 3);
  j2k += std::string("\x07\x01\x01\x07\x01\x01\x07\x01\x01", 9);
  // COD (5 levels, 64 x 64 blocks), QCD without quantisation, SOT, EOC.
  j2k += std::string("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x05\x04\x04\x00\x00", 14);
  j2k += std::string("\xFF\x5C\x00\x13\x40", 5) + std::string(16, '\x48');
  j2k += std::string("\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x01\xFF\xD9", 14);
  struct Case {
    std::string file;
    uint32_t type;
    const char* error;
  } cases[] = {
      {pcx, FormatPcx, "RASTER_IMAGE_MAX_MEMORY exceeded"},
      {j2k, FormatJpc, "RASTER_IMAGE_MAX_MEMORY exceeded"},
      {"P6 70000 70000 255\n", FormatPnm, "RASTER_IMAGE_MAX_MEMORY exceeded"},
      {"PG ML + 16 40000 40000\n", FormatPgx, "RASTER_IMAGE_MAX_MEMORY exceeded"},
      {std::string("\x59\xA6\x6A\x95\x00\x01\x00\x00\x00\x01\x00\x00\0\0\0\x18", 16) + std::string(16, '\0'), FormatRas,
       "RASTER_IMAGE_MAX_MEMORY exceeded"},
  };
  // Each format must fail with its expected message before allocating the declared picture.
  for (const auto& c : cases) {
    ExactBlock block(c.file);
    CRasterImage image(0u);
    CImageMemoryStream stream(block.View().data(), c.file.size());
    EXPECT_FALSE(image.Decode(&stream, c.type)) << c.type;
    EXPECT_STREQ(image.GetLastError(), c.error) << c.type;
  }
  // Metafile extents of 32,767 are limited to 4,000 before the picture is
  // made, the aspect kept.
  for (auto [right, bottom, w, h] : {std::tuple{32767, 32767, 4000u, 4000u}, std::tuple{32767, 100, 4000u, 12u}}) {
    // A single record over the whole extent; the decode must succeed at the limited size.
    std::string wmf = PlaceableWmf(WmfRecord(0x041B, {32767, 32767, 0, 0}), static_cast<int16_t>(right), static_cast<int16_t>(bottom));
    CRasterImage image(0u);
    CImageMemoryStream stream(wmf.data(), wmf.size());
    ASSERT_TRUE(image.Decode(&stream, FormatMetafile)) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), w);
    EXPECT_EQ(image.GetHeight(), h);
  }
  std::string emf = Emf(EmfRecord(43, {0, 0, 32767, 32767}), 32767, 32767);
  CRasterImage image(0u);
  CImageMemoryStream stream(emf.data(), emf.size());
  ASSERT_TRUE(image.Decode(&stream, FormatMetafile)) << image.GetLastError();
  EXPECT_EQ(image.GetWidth(), 4000u);
  EXPECT_EQ(image.GetHeight(), 4000u);
}

// --- hostile files: huge metafile bitmaps, GIF frames hidden in damaged
// data, numbers beyond their integer types ---

// A DIB header of 40 bytes with a two-entry palette and `bits` bytes of rows.
std::string HugeDib(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, size_t rowBytes) {
  // The 14-byte file header is stripped; 4 << bits palette bytes follow (8 for 1 bit, 1024 for 8),
  // then rowBytes bytes of rows, far fewer than declared.
  std::string dib = Bmp(width, height, bitCount, compression, "", "").substr(14);
  if (bitCount <= 8) dib += std::string(static_cast<size_t>(4) << bitCount, '\0');
  return dib + std::string(rowBytes, '\x11');
}

TEST_F(ImageFuzzTest, MetafileBitmapsDeclaringHugeSidesArePassedOver) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
  } cases[] = {{45000, 45000, 1, 0}, {45000, -45000, 1, 0}, {30000, 30000, 24, 0}, {20000, 20000, 32, 3},
               {46000, 46000, 8, 1}, {46000, 46000, 4, 2}, {2147483647, 1, 1, 0}, {5000, 5000, 16, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.bits));
    // Only 16 row bytes, whatever sides are declared.
    const std::string dib = HugeDib(c.width, c.height, c.bits, c.compression, 16);
    // StretchDIBits of the placeable kind, then of the enhanced kind.
    std::string blit;
    Put32(blit, 0x00CC0020);
    PutLe(blit, {0, 30000, 30000, 0, 0, 90, 90, 5, 5});
    std::string stretch;
    // The +1 rounds an odd byte count up to whole words; the padding two lines below makes the
    // record bytes match.
    Put32(stretch, static_cast<uint32_t>(3 + (blit.size() + dib.size() + 1) / 2));
    Put16(stretch, 0x0F43);
    stretch += blit + dib;
    if (stretch.size() & 1) stretch += '\0';
    const std::string wmf = PlaceableWmf(stretch + WmfRecord(0x041B, {60, 60, 40, 40}), 100, 100);
    std::string record;
    // Ten 32-bit fields ending in two values of 30,000, then offsets and sizes; 8 + 72 is where
    // the DIB header starts, counted from the record's first byte.
    for (int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, 30000, 30000}) Put32(record, static_cast<uint32_t>(v));
    Put32(record, 8 + 72);
    Put32(record, 40);
    // Pixels start after the 40-byte DIB header, at 8 + 72 + 40 = 120.
    Put32(record, static_cast<uint32_t>(8 + 72 + 40));
    // Everything of the DIB after its 40-byte header, palette included.
    Put32(record, static_cast<uint32_t>(dib.size() - 40));
    Put32(record, 0);
    Put32(record, 0x00CC0020);
    Put32(record, 90);
    Put32(record, 90);
    record += dib;
    std::string emfRecord;
    Put32(emfRecord, 81);
    Put32(emfRecord, static_cast<uint32_t>(8 + record.size()));
    // The rectangle after the bitmap record spans 40 to 60.
    const std::string emf = Emf(emfRecord + record + EmfRecord(43, {40, 40, 60, 60}), 99, 99);
    for (const std::string* file : {&wmf, &emf}) {
      ExactBlock block(*file);
      CRasterImage image(0u);
      CImageMemoryStream stream(block.View().data(), file->size());
      ASSERT_TRUE(image.Decode(&stream, FormatMetafile)) << image.GetLastError();
      // The rectangle after the bitmap record is drawn (white fill, black
      // pen), the bitmap's place is left white.
      const RGBQUAD corner = image.GetPixelColor(20, image.GetHeight() - 1 - 20, false);
      EXPECT_EQ(corner.rgbRed, 255);
      EXPECT_EQ(corner.rgbGreen, 255);
      EXPECT_EQ(corner.rgbBlue, 255);
      // pick 1 chooses frame 1 and a PCX re-encode.
      ASSERT_NO_FATAL_FAILURE(DecodeLastFormats(*file, 1));
    }
  }
}

TEST_F(ImageFuzzTest, GifFramesHiddenInDamagedDataAreNotReadOverAndOver) {
  // Every frame found again after the bad codes of the one before would
  // read the rest of the file once more; mutations move the zero bytes, the
  // lengths and the codes about.
  const std::vector<uint8_t> hidden = imagetest::HiddenFramesGif(200, 1024);
  const std::string file(hidden.begin(), hidden.end());
  fuzz::Bytes bytes(6868);
  for (int round = 0; round < 40; ++round) {
    const std::string input = round == 0 ? file : bytes.Mutate(file);
    ExactBlock block(input);
    for (int32_t pick : {0, 1, 700}) {
      FrameImage image;
      image.PickFrame(pick);
      imagetest::CountingStream stream(block.View().data(), input.size());
      // The decode result is ignored; only the number of bytes read counts, against 4 × the file
      // size + 16,384 of slack.
      image.Decode(&stream, FormatGif);
      // Two walks through the frames, each within twice the file.
      ASSERT_LE(stream.read, 4 * input.size() + 16384) << round << " " << pick;
    }
  }
}

// Small files that declare much work: each decodes within its bound as
// written and with a few bytes changed.  Round 0 is the file of full size,
// round 1 a smaller one of the same shape, the rounds after it mutations of
// the smaller one; each input lies in a block of exactly its size.
template <typename Check>
void CostlyRounds(const std::vector<uint8_t>& full, const std::vector<uint8_t>& small, uint32_t seed,
                  Check check) {
  // Rounds 2 to 40 mutate the smaller file; the fixed seed makes every round repeatable.
  fuzz::Bytes bytes(seed);
  const std::string smallText(small.begin(), small.end());
  // An ASSERT inside check only leaves the lambda, so HasFatalFailure stops the rounds after the
  // first fatal failure.
  for (int round = 0; round < 41 && !::testing::Test::HasFatalFailure(); ++round) {
    SCOPED_TRACE(round);
    const std::string input = round == 0   ? std::string(full.begin(), full.end())
                              : round == 1 ? smallText
                                           : bytes.Mutate(smallText);
    ExactBlock block(input);
    CImageMemoryStream stream(block.View().data(), input.size());
    check(round, &stream);
  }
}

TEST_F(ImageFuzzTest, TiledGifCopiesFourScreensAtMost) {
  CostlyRounds(imagetest::TiledGif(4000, 3999, 100), imagetest::TiledGif(300, 299, 12), 7501,
               [](int round, CImageStream* stream) {
                 CGifCodec codec;
                 if (!codec.DecodeStream(stream)) return;
                 // At most four copies of the screen, for any input that decodes.
                 ASSERT_LE(codec.tiledPixelsCopied, 4ull * codec.GetWidth() * codec.GetHeight());
                 if (round == 0) {
                   // For the full file exactly 4 × 3,999 × 3,999 = 63,968,004 pixels are copied.
                   ASSERT_EQ(codec.tiledPixelsCopied, 4ull * 3999 * 3999);
                 }
               });
}

TEST_F(ImageFuzzTest, MetafileBitmapsShareOnePixelBudget) {
  CostlyRounds(imagetest::RunLengthMetafile(4000, 8000, 100), imagetest::RunLengthMetafile(200, 600, 50), 7502,
               [](int round, CImageStream* stream) {
                 CMetafileCodec codec;
                 const bool decoded = codec.DecodeStream(stream);
                 // Never more than four pictures of the largest size.
                 ASSERT_LE(codec.bitmapPixelsDecoded, 64000000u);
                 if (decoded) {
                   // For decoded pictures the bound is four pictures of the decoded size, but
                   // never below 2^24 = 16,777,216.
                   ASSERT_LE(codec.bitmapPixelsDecoded,
                             std::max<uint64_t>(4ull * codec.GetWidth() * codec.GetHeight(), uint64_t{1} << 24));
                 }
                 if (round < 2) {
                   // The full file plays 1 bitmap record, the smaller one 46.
                   ASSERT_EQ(codec.bitmapRecordsPlayed, round == 0 ? 1u : 46u);
                 }
               });
}

TEST_F(ImageFuzzTest, JpegReadsAThousandScansAtMost) {
  CostlyRounds(imagetest::RepeatedScanJpeg(4000, 2000), imagetest::RepeatedScanJpeg(64, 1100), 7503,
               [](int round, CImageStream* stream) {
                 CJpegCodec codec;
                 const bool decoded = codec.DecodeStream(stream);
                 // The scan count may reach 1001, one past the thousand in the test's name, but
                 // never more.
                 ASSERT_LE(codec.scansSeen, 1001);
                 if (round < 2) {
                   ASSERT_FALSE(decoded);
                   // Both unmutated files must fail to decode and stop at exactly 1001 scans.
                   ASSERT_EQ(codec.scansSeen, 1001);
                 }
               });
}

// The CRC of a PNG chunk's type and data.
uint32_t ChunkCrc(const std::string& typeAndData) {
  // CRC-32 over the reflected polynomial, as PNG chunks use; 0u - (crc & 1) is all ones when the
  // low bit is set, so the polynomial is XORed in only then.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : typeAndData) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// A 32-bit value as 4 big-endian bytes.
std::string Be32(uint32_t v) {
  std::string s;
  Put16Be(s, v >> 16);
  Put16Be(s, v & 0xFFFF);
  return s;
}

// An EXIF block (Intel order) of one directory whose entries each hold one
// double after it.
std::string DoubleExif(const std::vector<std::pair<uint16_t, double>>& values) {
  // An Intel TIFF block with one directory and no link after it, wrapped in an APP1 segment; each
  // entry points at an 8-byte double stored after the directory.
  std::string tiff = "II";
  Put16(tiff, 42);
  Put32(tiff, 8);
  Put16(tiff, static_cast<uint32_t>(values.size()));
  // The doubles start after the 8-byte header, 2-byte count, 12 bytes per entry and 4-byte link:
  // 230 for 18 entries, with value i at 230 + 8i.
  const uint32_t dataAt = static_cast<uint32_t>(8 + 2 + 12 * values.size() + 4);
  for (size_t i = 0; i < values.size(); ++i) {
    Put16(tiff, values[i].first);
    // Format 12 is the 8-byte double type; count 1.
    Put16(tiff, 12);
    Put32(tiff, 1);
    Put32(tiff, dataAt + static_cast<uint32_t>(8 * i));
  }
  // A link of 0 ends the directory chain.
  Put32(tiff, 0);
  for (const auto& value : values) {
    char raw[8];
    // Each double is copied in the host's byte order under the Intel marker.
    std::memcpy(raw, &value.second, 8);
    tiff.append(raw, 8);
  }
  std::string app1 = "\xFF\xE1";
  Put16Be(app1, static_cast<uint32_t>(tiff.size() + 8));
  return app1 + std::string("Exif\0\0", 6) + tiff;
}

TEST_F(ImageFuzzTest, NumbersBeyondTheirIntegerTypesAreHeldToTheirRange) {
  CRasterImage colour(23, 11, 24, 0);
  const std::string jpeg = Encoded(colour, FormatJpeg);
  ASSERT_FALSE(jpeg.empty());
  // Values beyond the 32- and 64-bit integer ranges, NaN and both infinities.
  const double huge[] = {1e300, -1e300, 3e9, -3e9, 1.8446744073709552e19, 9.3e18, std::nan(""), HUGE_VAL, -HUGE_VAL};
  const uint16_t tags[] = {0x011A, 0x011B, 0x0128, 0x0112, 0x0201, 0x0202, 0x8822, 0x8827, 0x9102, 0x9201,
                           0x9202, 0x9207, 0x9208, 0x9209, 0xA002, 0xA003, 0xA20E, 0xA210};
  for (double value : huge) {
    std::vector<std::pair<uint16_t, double>> values;
    for (uint16_t tag : tags) values.emplace_back(tag, value);
    const std::string file = jpeg.substr(0, 2) + DoubleExif(values) + jpeg.substr(2);
    // All 18 tags carry the value at once, read with pick 2 so the image sections are read as
    // well.
    ASSERT_NO_FATAL_FAILURE(DecodeEverything(file, 2));
    // Each value alone too, with an ordinary resolution beside it.
    for (uint16_t tag : tags) {
      // Two entries put the doubles at 8 + 2 + 24 + 4 = 38 and 46.
      const std::string one = jpeg.substr(0, 2) + DoubleExif({{tag, value}, {0x011B, 72.0}}) + jpeg.substr(2);
      ASSERT_NO_FATAL_FAILURE(DecodeEverything(one, 0));
    }
  }
  // PNG pHYs of 4,294,967,295 in each unit.
  CRasterImage grey(3, 2, 8, 0);
  grey.SetGrayPalette();
  const std::string png = Encoded(grey, FormatPng);
  // 8 signature bytes + 8 length and type + 13 header data + 4 CRC = 33, the end of the IHDR
  // chunk, where pHYs goes.
  const size_t ihdrEnd = 8 + 8 + 13 + 4;
  for (uint8_t unit : {0, 1}) {
    // 9 data bytes: two 32-bit values of 4,294,967,295 and a unit byte.
    std::string chunk = "pHYs" + Be32(0xFFFFFFFFu) + Be32(0xFFFFFFFFu) + std::string(1, static_cast<char>(unit));
    const std::string file = png.substr(0, ihdrEnd) + Be32(9) + chunk + Be32(ChunkCrc(chunk)) + png.substr(ihdrEnd);
    ExactBlock block(file);
    CRasterImage image(0u);
    CImageMemoryStream stream(block.View().data(), file.size());
    ASSERT_TRUE(image.Decode(&stream, FormatPng)) << image.GetLastError();
    // 4,294,967,295 pixels a metre is held to 2,147,483,647, the int32 maximum, in both units.
    EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 2147483647);
    // The unit doubles as pick: unit 1 re-encodes as PNG, and unit 0 keeps the decoded type.
    ASSERT_NO_FATAL_FAILURE(DecodePngIconTga(file, unit));
  }
}

}  // namespace
