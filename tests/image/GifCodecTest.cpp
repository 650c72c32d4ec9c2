// The GIF codec: transparency and palette padding, frames drawn over frames,
// tiled true-colour files, interlacing, damaged files; the encoder's bytes,
// its mosaic and its three coders; giflib and Qt as the other side.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <random>

#include "image/GifCodec.h"
#include "image/ImageStream.h"
#include "tests/image/CostlyPictures.h"
#include "tests/image/HiddenFramesGif.h"
#include "tests/image/ImageTestSupport.h"

namespace {

using namespace imagetest;

// --- hand-made files ---

// Pixels as single codes of code size + 1 bits, with a clear code often
// enough that the decoder's code width never grows: a plain encoder of our
// own, independent of the codec's.
Bytes PlainLzw(const Bytes& pixels, int codeSize) {
  // The clear code is 2^codeSize and the end code is one above it. Every code is written codeSize
  // + 1 bits wide: codeSize 2 gives clear 4, end 5 and 3-bit codes, so each pixel value must stay
  // below the clear code.
  const int clear = 1 << codeSize;
  const int width = codeSize + 1;
  Bytes data;
  uint32_t accumulator = 0;
  int bits = 0;
  // Packs codes from the low bit up, as GIF expects, and flushes each full byte. Fewer than 8 bits
  // stay behind, so a 13-bit code cannot overflow the 32-bit accumulator.
  auto put = [&](int code) {
    accumulator |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(accumulator));
      accumulator >>= 8;
      bits -= 8;
    }
  };
  // Starting at `clear` forces a clear code before the first pixel, so a decoder begins with a
  // fresh table.
  int sinceClear = clear;
  for (uint8_t p : pixels) {
    // After a clear, each code but the first adds a table entry from slot clear + 2, so k codes
    // leave the next slot at clear + 1 + k. A decoder widens its codes when that reaches 2 *
    // clear, at k = clear - 1. Clearing after clear - 2 codes keeps the width fixed, including for
    // the end code; with codeSize 2 that is a clear every 2 pixels.
    if (sinceClear >= clear - 2) {
      put(clear);
      sinceClear = 0;
    }
    put(p);
    ++sinceClear;
  }
  put(clear + 1);
  // Flushes the last partial byte; its unused high bits are zero.
  if (bits) data.push_back(static_cast<uint8_t>(accumulator));
  // The stream starts with the minimum code size byte, then the data in sub-blocks of at most 255
  // bytes, each led by its length, and ends with a zero-length block.
  Bytes out{static_cast<uint8_t>(codeSize)};
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  out.push_back(0);
  return out;
}

// A table of `n` colours: entry i is (i * 7, 255 - i, i * 3).
Bytes Table(int n) {
  Bytes t;
  for (int i = 0; i < n; ++i) Append(t, {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
  return t;
}

// Returns the smallest s with 2 << s >= entries, the size field of a GIF colour table holding 2^(s
// + 1) colours: 32 gives 4, 16 gives 3, 4 gives 1, and 2, 1 or 0 give 0.
uint8_t SizeBits(int entries) {
  uint8_t s = 0;
  while ((2 << s) < entries) ++s;
  return s;
}

// Writes the GIF89a header and logical screen descriptor. The packed byte sets the global table
// flag 0x80 with its size bits only when there is a table; the background index and aspect bytes
// are zero.
Bytes Screen(uint32_t width, uint32_t height, int globalEntries) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, width);
  Put16(b, height);
  b.push_back(globalEntries ? static_cast<uint8_t>(0x80 | SizeBits(globalEntries)) : 0);
  b.push_back(0);
  b.push_back(0);
  if (globalEntries) Append(b, Table(globalEntries));
  return b;
}

// A graphic control extension: 0x21 0xF9, then a 4-byte block. The block holds the flags (bit 0
// transparency, bits 2-4 the disposal method), the delay and the transparent index, followed by
// the zero terminator.
Bytes Control(uint8_t flags, uint8_t transparent, uint16_t delay = 0) {
  Bytes b{0x21, 0xF9, 4, flags};
  Put16(b, delay);
  Append(b, {transparent, 0});
  return b;
}

struct Frame {
  uint32_t left, top, width, height;
  Bytes pixels;  // rows from the top
  // Zero means the frame uses the table passed to FrameBytes; otherwise a local table of this many
  // colours is written.
  int localEntries = 0;
  // Only sets the descriptor's interlace flag. Pixels are coded in the order given, so the caller
  // supplies rows in data order.
  bool interlaced = false;
  // A nonzero value overwrites the code size byte after the data has been coded, so the header and
  // the data can disagree.
  int codeSize = 0;  // 0: from the table
};

// Writes the 0x2C image descriptor: position, size, and a packed byte with 0x40 for interlacing
// and 0x80 plus size bits for a local table.
Bytes FrameBytes(const Frame& f, int tableEntries) {
  Bytes b{0x2C};
  Put16(b, f.left);
  Put16(b, f.top);
  Put16(b, f.width);
  Put16(b, f.height);
  uint8_t flags = f.interlaced ? 0x40 : 0;
  if (f.localEntries) flags |= static_cast<uint8_t>(0x80 | SizeBits(f.localEntries));
  b.push_back(flags);
  if (f.localEntries) Append(b, Table(f.localEntries));
  int entries = f.localEntries ? f.localEntries : tableEntries;
  // Marks where PlainLzw's first byte, the code size, lands, so that byte can be overwritten
  // below.
  size_t codeSizeAt = b.size();
  // The code size follows the table in use but never drops below 2, the GIF minimum: 32 entries
  // give 5, 16 give 4, and 4 or 2 entries give 2.
  Append(b, PlainLzw(f.pixels, std::max<int>(2, SizeBits(entries) + 1)));
  // Overwrites only the header byte; the data stays coded at the real size. This is how a test
  // builds a frame whose header the decoder must stop at.
  if (f.codeSize) b[codeSizeAt] = static_cast<uint8_t>(f.codeSize);
  return b;
}

// The index of a pixel counted from the top row.
int IndexAt(const CRasterImage& image, uint32_t x, uint32_t yFromTop) {
  // The helper flips y: with height 3, yFromTop 0 reads the image's row 2.
  return image.GetPixelIndex(x, image.GetHeight() - 1 - yFromTop);
}

// Same flip as IndexAt, but reads the pixel's colour rather than its index.
RGBQUAD ColourAt(const CRasterImage& image, uint32_t x, uint32_t yFromTop) {
  return image.GetPixelColor(x, image.GetHeight() - 1 - yFromTop, false);
}

// An image whose frame index a test can choose.
class Picking : public CRasterImage {
 public:
  // frameIndex lives in the protected info, so this subclass lets a test pick the frame before
  // decoding.
  Picking() : CRasterImage(0u) {}
  // The index takes effect on the next decode and stays for later decodes of the same object until
  // picked again.
  void PickFrame(int32_t index) { info.frameIndex = index; }
};

TEST(GifCodecTest, TransparentIndexFivePadsThePaletteWithWhite) {
  // A 32-colour global table, so code size 5 and indices 0 to 31.
  Bytes file = Screen(4, 3, 32);
  // Flags 0x01 turn on transparency with index 5, plus a delay of 7.
  Append(file, Control(0x01, 5, 7));
  Append(file, FrameBytes({0, 0, 4, 3, {0, 5, 31, 2, 5, 5, 9, 1, 30, 4, 5, 0}}, 32));
  file.push_back(0x3B);
  // The same bytes are decoded once with the type named and once with the type left to detection;
  // both must yield a GIF.
  for (uint32_t type : {FormatGif, FormatUnknown}) {
    CRasterImage image(0u);
    ASSERT_TRUE(DecodeBytes(image, file, type)) << type;
    EXPECT_EQ(image.GetType(), FormatGif);
    EXPECT_EQ(image.GetBpp(), 8u);
    EXPECT_EQ(image.GetTransparentIndex(), 5);
    // The 32-entry table comes back widened to 256 entries, with entries 32 to 255 filled with
    // white as checked below.
    EXPECT_EQ(image.GetNumColors(), 256u);
    EXPECT_EQ(image.GetInfo().frameDelay, 7u);
    EXPECT_EQ(image.GetFrameCount(), 1);
    // Entry 31 keeps Table's colour: (217, 224, 93).
    RGBQUAD c = image.GetPaletteColor(31);
    EXPECT_EQ(c.rgbRed, 31 * 7);
    EXPECT_EQ(c.rgbGreen, 255 - 31);
    EXPECT_EQ(c.rgbBlue, 31 * 3);
    for (uint32_t i : {32u, 100u, 255u}) {
      c = image.GetPaletteColor(i);
      EXPECT_EQ(c.rgbRed, 255);
      EXPECT_EQ(c.rgbGreen, 255);
      EXPECT_EQ(c.rgbBlue, 255);
    }
    // Transparent pixels stay as the background was filled: index 5.
    const int expected[3][4] = {{0, 5, 31, 2}, {5, 5, 9, 1}, {30, 4, 5, 0}};
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(image, x, y), expected[y][x]) << x << "," << y;
  }
}

// Frame 0 fills a 6 x 4 screen, frame 1 covers (1, 1)-(2, 2) and is disposed
// of with method 2, frame 2 covers (3, 2)-(4, 2).  Index 0 is transparent.
Bytes ThreeFrames() {
  // A 16-colour table, with index 0 transparent on every frame.
  Bytes file = Screen(6, 4, 16);
  Append(file, Control(0x01, 0));
  Bytes first;
  // The background frame cycles 1 to 5 over the 24 pixels, so row 0 reads 1, 2, 3, 4, 5, 1 and
  // each row starts one value later.
  for (int i = 0; i < 24; ++i) first.push_back(static_cast<uint8_t>(1 + i % 5));
  Append(file, FrameBytes({0, 0, 6, 4, first}, 16));
  // 0x01 | (2 << 2) = 0x09: transparency on and disposal method 2 for frame 1.
  Append(file, Control(0x01 | (2 << 2), 0));
  // Pixel 0 is transparent, so at (2, 1) frame 0's 4 shows through in the picture of frame 1.
  Append(file, FrameBytes({1, 1, 2, 2, {7, 0, 7, 7}}, 16));
  Append(file, Control(0x01, 0));
  Append(file, FrameBytes({3, 2, 2, 1, {9, 10}}, 16));
  file.push_back(0x3B);
  return file;
}

TEST(GifCodecTest, FramesAreDrawnOverTheFramesBefore) {
  Bytes file = ThreeFrames();
  struct Pick {
    int32_t index;
    int expected[4][6];
  } picks[] = {
      {0, {{1, 2, 3, 4, 5, 1}, {2, 3, 4, 5, 1, 2}, {3, 4, 5, 1, 2, 3}, {4, 5, 1, 2, 3, 4}}},
      {1, {{1, 2, 3, 4, 5, 1}, {2, 7, 4, 5, 1, 2}, {3, 7, 7, 1, 2, 3}, {4, 5, 1, 2, 3, 4}}},
      // Disposal 2 of frame 1 clears the screen to the first transparent index.
      {2, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 9, 10, 0}, {0, 0, 0, 0, 0, 0}}},
  };
  // Each pick decodes afresh into its own Picking object, so every picture is built from the file
  // alone.
  for (const auto& pick : picks) {
    Picking decoder;
    decoder.PickFrame(pick.index);
    ASSERT_TRUE(DecodeBytes(decoder, file, FormatGif)) << pick.index;
    EXPECT_EQ(decoder.GetFrameCount(), 3);
    // Transparent index 0 is reported whichever frame is chosen.
    EXPECT_EQ(decoder.GetTransparentIndex(), 0);
    EXPECT_EQ(decoder.GetWidth(), 6u);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 6; ++x)
        EXPECT_EQ(IndexAt(decoder, x, y), pick.expected[y][x]) << pick.index << ": " << x << "," << y;
  }
}

TEST(GifCodecTest, TiledFileBecomesOneTrueColourPicture) {
  // No global table, four 3 x 2 frames with their own tables tile 6 x 4.
  Bytes file = Screen(6, 4, 0);
  // Tile origins in reading order; each tile is 3 x 2, so the four cover the 6 x 4 screen.
  struct Tile {
    uint32_t left, top;
  } tiles[] = {{0, 0}, {3, 0}, {0, 2}, {3, 2}};
  int n = 0;
  for (const auto& t : tiles) {
    // Control(0, 0) turns transparency off, so no index in any tile is see-through.
    Append(file, Control(0, 0));
    Bytes pixels;
    // Tile n holds indices n * 6 to n * 6 + 5, so the four tiles use 0 to 23, all under 32.
    for (int i = 0; i < 6; ++i) pixels.push_back(static_cast<uint8_t>(n * 6 + i));
    // Each tile carries its own 32-entry local table. The tables are identical, so colours can be
    // checked with Table's formula.
    Append(file, FrameBytes({t.left, t.top, 3, 2, pixels, 32}, 0));
    ++n;
  }
  file.push_back(0x3B);
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, file, FormatUnknown));
  // Frames with local tables and no global table come back composed as one 24-bit picture of the
  // whole screen.
  EXPECT_EQ(image.GetBpp(), 24u);
  EXPECT_EQ(image.GetWidth(), 6u);
  EXPECT_EQ(image.GetHeight(), 4u);
  EXPECT_EQ(image.GetFrameCount(), 4);
  EXPECT_FALSE(image.IsTransparent());
  n = 0;
  for (const auto& t : tiles) {
    for (int i = 0; i < 6; ++i) {
      int index = n * 6 + i;
      // Pixel i of a tile sits at column i % 3 and row i / 3 within it: i = 4 is (1, 1), so in
      // tile {3, 2} it lands at (4, 3).
      RGBQUAD c = ColourAt(image, t.left + i % 3, t.top + i / 3);
      EXPECT_EQ(c.rgbRed, static_cast<uint8_t>(index * 7)) << index;
      EXPECT_EQ(c.rgbGreen, 255 - index) << index;
      EXPECT_EQ(c.rgbBlue, index * 3) << index;
    }
    ++n;
  }
}

TEST(GifCodecTest, InterlacedRowsGoInFourPasses) {
  // Row k of the data holds value k; ten rows land as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  Bytes pixels;
  // Each data row k is three pixels of value k; the 16-colour table allows values up to 9.
  for (uint8_t k = 0; k < 10; ++k)
    for (int x = 0; x < 3; ++x) pixels.push_back(k);
  Bytes file = Screen(3, 10, 16);
  Frame f{0, 0, 3, 10, pixels};
  f.interlaced = true;
  Append(file, FrameBytes(f, 16));
  file.push_back(0x3B);
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  // Pass 1 takes rows 0 and 8, pass 2 takes row 4, pass 3 takes rows 2 and 6, and pass 4 takes the
  // odd rows. Data row k therefore lands on screen row order[k].
  const int order[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int k = 0; k < 10; ++k)
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(IndexAt(image, x, order[k]), k) << "data row " << k;
}

TEST(GifCodecTest, FrameOutsideTheScreenIsIgnoredAndNotCounted) {
  Bytes file = Screen(4, 2, 4);
  Append(file, FrameBytes({2, 0, 3, 2, Bytes(6, 1)}, 4));  // 2 + 3 > 4
  // This frame covers the whole 4 x 2 screen and becomes frame 0, since the bad one is not
  // counted.
  Append(file, FrameBytes({0, 0, 4, 2, {3, 2, 1, 0, 0, 1, 2, 3}}, 4));
  file.push_back(0x3B);
  Picking image;
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(image.GetFrameCount(), 1);
  EXPECT_EQ(IndexAt(image, 0, 0), 3);
  EXPECT_EQ(IndexAt(image, 3, 1), 3);
  // Frame 1 does not exist, so picking it fails while the count still reads 1.
  image.PickFrame(1);
  EXPECT_FALSE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(image.GetFrameCount(), 1);
}

TEST(GifCodecTest, CodeSizeTenStopsThatFrameOnly) {
  Bytes file = Screen(3, 1, 4);
  Frame bad{0, 0, 3, 1, {3, 3, 3}};
  // The header claims code size 10 while the data stays coded with code size 2.
  bad.codeSize = 10;
  Append(file, FrameBytes(bad, 4));
  Append(file, FrameBytes({0, 0, 3, 1, {2, 1, 2}}, 4));
  file.push_back(0x3B);
  Picking image;
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(image.GetFrameCount(), 2);
  // Nothing of the bad frame is drawn and the screen reads index 0. Yet it counts as a frame,
  // unlike a frame outside the screen.
  for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(IndexAt(image, x, 0), 0);
  // Frame 1 decodes normally from the bytes after the bad frame's data.
  image.PickFrame(1);
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(IndexAt(image, 0, 0), 2);
  EXPECT_EQ(IndexAt(image, 1, 0), 1);
}

TEST(GifCodecTest, FrameIndexBeyondTheCountReportsTheCount) {
  Bytes file = ThreeFrames();
  Picking image;
  // With three frames only indices 0 to 2 exist. Index 3 fails but still reports the count and
  // leaves the image invalid.
  image.PickFrame(3);
  EXPECT_FALSE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(image.GetFrameCount(), 3);
  EXPECT_FALSE(image.IsValid());
  // A negative index fails too.
  image.PickFrame(-1);
  EXPECT_FALSE(DecodeBytes(image, file, FormatGif));
}

TEST(GifCodecTest, StrayBytesBetweenBlocksAreSkippedUpToAZero) {
  Bytes file = Screen(2, 1, 4);
  Append(file, {0x07, 0x2C, 0x21, 0x3B, 0x00});  // stray, introducers included
  // The decoder must pass over 0x2C, 0x21 and 0x3B inside the stray bytes rather than take them as
  // block starts, resuming after the zero.
  Append(file, FrameBytes({0, 0, 2, 1, {1, 2}}, 4));
  file.push_back(0x3B);
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(image.GetFrameCount(), 1);
  EXPECT_EQ(IndexAt(image, 0, 0), 1);
  EXPECT_EQ(IndexAt(image, 1, 0), 2);
}

TEST(GifCodecTest, BeforeAnyControlBlockTheBackgroundIsIndexZeroWithoutTransparency) {
  // The first frame covers part of the screen; the rest is the background.
  Bytes file = Screen(3, 2, 4);
  // The frame covers columns 1 and 2 of the 3 x 2 screen; column 0 stays background.
  Append(file, FrameBytes({1, 0, 2, 2, {3, 3, 3, 3}}, 4));
  file.push_back(0x3B);
  CRasterImage image(0u);
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(image.GetTransparentIndex(), -1);
  EXPECT_EQ(IndexAt(image, 0, 0), 0);
  EXPECT_EQ(IndexAt(image, 0, 1), 0);
  EXPECT_EQ(IndexAt(image, 1, 0), 3);
  // A later frame's control block does not reach back to the first frame.
  Bytes two = Screen(3, 2, 4);
  Append(two, FrameBytes({0, 0, 3, 2, {1, 2, 3, 1, 2, 3}}, 4));
  // Transparency with index 2 is set only for frame 1. Frame 0's pixel 2 at (1, 0) is drawn as an
  // ordinary pixel.
  Append(two, Control(0x01, 2));
  Append(two, FrameBytes({0, 0, 1, 1, {2}}, 4));
  two.push_back(0x3B);
  ASSERT_TRUE(DecodeBytes(image, two, FormatGif));
  EXPECT_EQ(image.GetTransparentIndex(), -1);
  EXPECT_EQ(IndexAt(image, 1, 0), 2);
}

TEST(GifCodecTest, CommentLoopsAndDimensionsOnly) {
  Bytes file = Screen(5, 4, 2);
  // An application extension: 0x21 0xFF, then an 11-byte block holding the identifier and
  // authentication code.
  Append(file, {0x21, 0xFF, 11});
  for (char ch : std::string("NETSCAPE2.0")) file.push_back(static_cast<uint8_t>(ch));
  // A 3-byte sub-block: 1, then the loop count low byte first (0x2A, 0x00 = 42), then the
  // terminator.
  Append(file, {3, 1, 0x2A, 0x00, 0});
  // A comment extension holding the 5 bytes "hello".
  Append(file, {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0});
  Append(file, FrameBytes({0, 0, 5, 4, Bytes(20, 1)}, 2));
  file.push_back(0x3B);
  CGifCodec codec;
  CImageMemoryStream stream(file.data(), file.size());
  ASSERT_TRUE(codec.DecodeStream(&stream));
  EXPECT_STREQ(codec.gifComment, "hello");
  EXPECT_EQ(codec.gifLoops, 42);
  // The 2-colour global table gives a 1-bit image.
  EXPECT_EQ(codec.GetBpp(), 1u);

  CRasterImage image(0u);
  // With escape -1 the decode still returns true but leaves no valid image, only the screen's
  // width and height.
  image.SetEscape(-1);
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetWidth(), 5u);
  EXPECT_EQ(image.GetHeight(), 4u);
}

// --- encoding ---

// The blocks of a GIF we wrote, walked by hand.
struct Block {
  // kind is the byte that introduces the block.
  uint8_t kind = 0;  // 0x21 extension (label in `label`), 0x2C image
  uint8_t label = 0;
  // Blocks joins every sub-block into head, not only the first; a control or comment extension
  // written here has just one.
  Bytes head;    // extension: the first sub-block; image: descriptor
  Bytes table;   // image: local table
  // The minimum code size byte that precedes an image's data.
  int codeSize = 0;
  Bytes data;    // image: the sub-blocks' bytes joined
};

// `start` must point past the header, screen descriptor and any global table. The walk stops at
// the trailer 0x3B and splits everything before it into extensions and images.
std::vector<Block> Blocks(const Bytes& gif, size_t start) {
  std::vector<Block> blocks;
  size_t i = start;
  // Appends each sub-block's bytes to `into`, then steps over the zero-length block that ends the
  // run.
  auto subBlocks = [&](Bytes& into) {
    while (i < gif.size() && gif[i]) {
      size_t n = gif[i++];
      into.insert(into.end(), gif.begin() + static_cast<long>(i), gif.begin() + static_cast<long>(i + n));
      i += n;
    }
    ++i;
  };
  while (i < gif.size() && gif[i] != 0x3B) {
    Block b;
    b.kind = gif[i++];
    if (b.kind == 0x21) {
      b.label = gif[i++];
      subBlocks(b.head);
    } else if (b.kind == 0x2C) {
      // The 9 descriptor bytes: left, top, width and height as 16-bit fields, then the packed
      // byte.
      b.head.assign(gif.begin() + static_cast<long>(i), gif.begin() + static_cast<long>(i + 9));
      i += 9;
      if (b.head[8] & 0x80) {
        // A local table holds 2^(size + 1) colours of 3 bytes each: size bits 7 give 3 << 8 = 768
        // bytes.
        size_t n = size_t{3} << ((b.head[8] & 7) + 1);
        b.table.assign(gif.begin() + static_cast<long>(i), gif.begin() + static_cast<long>(i + n));
        i += n;
      }
      b.codeSize = gif[i++];
      subBlocks(b.data);
    } else {
      // Any other byte means the walk has lost its place, so the test fails and no further blocks
      // are read.
      ADD_FAILURE() << "unexpected byte " << int(b.kind);
      break;
    }
    blocks.push_back(b);
  }
  // Only the trailer may follow the last block.
  EXPECT_EQ(i + 1, gif.size()) << "the trailer ends the file";
  return blocks;
}

// How many clear codes an LZW stream holds, reading the code widths as a
// decoder would.
int ClearCodes(const Bytes& data, int codeSize) {
  const int clear = 1 << codeSize;
  // Codes start codeSize + 1 bits wide, and new entries take slots from clear + 2, past the clear
  // and end codes.
  int width = codeSize + 1, slot = clear + 2;
  bool first = true;
  int clears = 0;
  uint64_t accumulator = 0;
  int bits = 0;
  size_t at = 0;
  for (;;) {
    // Reads bytes low bit first, as PlainLzw and GIF pack them, until a whole code is buffered.
    while (bits < width && at < data.size()) {
      accumulator |= static_cast<uint64_t>(data[at++]) << bits;
      bits += 8;
    }
    // Running out of data before the end code returns -1, so a truncated stream never passes as a
    // count.
    if (bits < width) return -1;
    int code = static_cast<int>(accumulator & ((1u << width) - 1));
    accumulator >>= width;
    bits -= width;
    if (code == clear + 1) return clears;
    if (code == clear) {
      ++clears;
      width = codeSize + 1;
      slot = clear + 2;
      first = true;
      continue;
    }
    // The first code after a clear only seeds the table; each later code adds one entry, up to
    // slot 4096.
    if (!first && slot < 4096) ++slot;
    first = false;
    // Widens once the next slot no longer fits. For codeSize 8, codes start 9 bits wide at slot
    // 258. After 255 codes the slot reaches 512 and codes become 10 bits, growing no further than
    // 12.
    if (slot >= (1 << width) && width < 12) ++width;
  }
}

// The seed fixes the noise, so equal arguments give equal pixels.
CRasterImage Pattern(uint32_t width, uint32_t height, uint32_t bpp, uint32_t seed) {
  CRasterImage image(width, height, bpp, 0u);
  std::mt19937 random(seed);
  const uint32_t colours = image.GetNumColors();
  // Fills every palette entry the image reports, with colours derived from i.
  for (uint32_t i = 0; i < colours; ++i)
    image.SetPaletteColor(i, static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 11));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Runs of all lengths beside noise.
      uint32_t v = (y % 3 == 0) ? (x / (1 + y % 7)) : random();
      // RGBQUAD's order is blue, green, red. So v's low byte becomes blue, its next byte green,
      // and red follows the position.
      if (bpp == 24)
        image.SetPixelColor(x, y, RGBQUAD{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(x * 9 + y), 0});
      else
        image.SetPixelIndex(x, y, static_cast<uint8_t>(v % colours));
    }
  }
  return image;
}

// Selects the encoder's coder through the GIF codec option. The tests below treat 0, 1 and 2 as
// the LZW, uncompressed and run-length coders.
Bytes EncodeWith(CRasterImage& image, uint32_t coder) {
  image.SetCodecOption(coder, FormatGif);
  return EncodeBytes(image, FormatGif);
}

// giflib reads the file: the screen's colours, frames drawn in order.
std::vector<RGBQUAD> GiflibColours(const Bytes& gif, uint32_t* width, uint32_t* height) {
  struct Source {
    const Bytes* bytes;
    size_t at;
  } source{&gif, 0};
  // giflib pulls input through this callback. It copies at most what is left, so a short read
  // tells giflib the data has run out.
  auto read = [](GifFileType* file, GifByteType* into, int n) -> int {
    auto* s = static_cast<Source*>(file->UserData);
    int available = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), s->bytes->size() - s->at));
    std::memcpy(into, s->bytes->data() + s->at, static_cast<size_t>(available));
    s->at += static_cast<size_t>(available);
    return available;
  };
  int error = 0;
  GifFileType* file = DGifOpen(&source, read, &error);
  std::vector<RGBQUAD> screen;
  // If giflib cannot open the data or DGifSlurp fails, an empty vector comes back and width and
  // height are left untouched.
  if (!file) return screen;
  if (DGifSlurp(file) == GIF_OK) {
    *width = static_cast<uint32_t>(file->SWidth);
    *height = static_cast<uint32_t>(file->SHeight);
    screen.assign(static_cast<size_t>(*width) * *height, RGBQUAD{});
    for (int f = 0; f < file->ImageCount; ++f) {
      const SavedImage& image = file->SavedImages[f];
      // A frame's local colour map wins over the screen's global one.
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
      for (int y = 0; y < image.ImageDesc.Height; ++y) {
        for (int x = 0; x < image.ImageDesc.Width; ++x) {
          const GifColorType& c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
          // Frames are painted in file order, each over the pixels before. No transparency or
          // disposal is applied.
          screen[static_cast<size_t>(image.ImageDesc.Top + y) * *width + static_cast<size_t>(image.ImageDesc.Left + x)] =
              RGBQUAD{c.Blue, c.Green, c.Red, 0};
        }
      }
    }
  }
  DGifCloseFile(file, &error);
  return screen;
}

// Compares red, green and blue only, ignoring the reserved byte. It counts mismatches so one
// failure reports the total; a size mismatch returns early.
void ExpectSameColours(const CRasterImage& expected, const CRasterImage& actual, const std::string& what) {
  ASSERT_EQ(actual.GetWidth(), expected.GetWidth()) << what;
  ASSERT_EQ(actual.GetHeight(), expected.GetHeight()) << what;
  int wrong = 0;
  for (uint32_t y = 0; y < expected.GetHeight(); ++y) {
    for (uint32_t x = 0; x < expected.GetWidth(); ++x) {
      RGBQUAD a = expected.GetPixelColor(x, y, false), b = actual.GetPixelColor(x, y, false);
      if (a.rgbRed != b.rgbRed || a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(GifCodecTest, HeaderPackedBytesAndCodeSizes) {
  struct Case {
    uint32_t bpp;
    uint8_t packed;
    size_t tableBytes;
    int codeSize;
  } cases[] = {{1, 0x80, 6, 2}, {4, 0xE3, 48, 4}, {8, 0xE7, 768, 8}};
  for (const auto& c : cases) {
    CRasterImage image = Pattern(7, 3, c.bpp, 1);
    Bytes gif = EncodeWith(image, 0);
    ASSERT_GT(gif.size(), 13u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    // Width and height are 16-bit fields; their low bytes at offsets 6 and 8 hold 7 and 3.
    EXPECT_EQ(gif[6], 7);
    EXPECT_EQ(gif[8], 3);
    EXPECT_EQ(gif[10], c.packed);
    // Background index and pixel aspect are both zero.
    EXPECT_EQ(gif[11], 0);
    EXPECT_EQ(gif[12], 0);
    // The global table starts right after the 13-byte header, with palette entry 0's red first.
    EXPECT_EQ(gif[13], image.GetPaletteColor(0).rgbRed);
    auto blocks = Blocks(gif, 13 + c.tableBytes);
    ASSERT_EQ(blocks.size(), 2u) << c.bpp;
    // The control block is always written: no transparency, index 0xFF.
    EXPECT_EQ(blocks[0].label, 0xF9);
    EXPECT_EQ(blocks[0].head, (Bytes{0, 0, 0, 0xFF}));
    // Left 0, top 0, width 7, height 3, packed 0: no local table and no interlacing.
    EXPECT_EQ(blocks[1].head, (Bytes{0, 0, 0, 0, 7, 0, 3, 0, 0}));
    EXPECT_EQ(blocks[1].codeSize, c.codeSize);
  }
}

TEST(GifCodecTest, ControlBlockCarriesTransparencyDelayDisposalAndComment) {
  CGifCodec codec;
  // A 2 x 2 4-bit image, so a 16-colour global table of 48 bytes precedes the blocks.
  codec.Create(2, 2, 4, FormatGif);
  codec.SetTransparentIndex(3);
  codec.gifDisposal = 2;
  std::snprintf(codec.gifComment, sizeof codec.gifComment, "%s", "depot");
  CImageMemoryStream stream;
  stream.Open();
  ASSERT_TRUE(codec.EncodeStream(&stream));
  Bytes gif(stream.GetBuffer(false), stream.GetBuffer(false) + stream.Size());
  auto blocks = Blocks(gif, 13 + 48);
  ASSERT_EQ(blocks.size(), 3u);
  // 0x09 is disposal 2 shifted into bits 2-4 plus the transparency bit, with delay 0 and index 3.
  EXPECT_EQ(blocks[0].head, (Bytes{0x09, 0, 0, 3}));
  // The comment extension follows the control block and comes before the image.
  EXPECT_EQ(blocks[1].label, 0xFE);
  EXPECT_EQ(std::string(blocks[1].head.begin(), blocks[1].head.end()), "depot");
  // Read back: the same settings.
  CGifCodec back;
  CImageMemoryStream in(gif.data(), gif.size());
  // Decoding the written bytes restores transparency, disposal and comment from those blocks.
  ASSERT_TRUE(back.DecodeStream(&in));
  EXPECT_EQ(back.GetTransparentIndex(), 3);
  EXPECT_EQ(back.gifDisposal, 2);
  EXPECT_STREQ(back.gifComment, "depot");
}

TEST(GifCodecTest, TrueColourBecomesAMosaicOfSeventeenByFifteen) {
  CRasterImage image = Pattern(34, 30, 24, 2);
  Bytes gif = EncodeWith(image, 0);
  ASSERT_GT(gif.size(), 13u);
  // 0x11 has the global table flag clear, so no table follows the header and the blocks start at
  // offset 13.
  EXPECT_EQ(gif[10], 0x11);
  auto blocks = Blocks(gif, 13);
  // 34 x 30 splits into 2 x 2 tiles of 17 x 15 = 255 pixels, so each tile's colours fit a
  // 256-entry table. Each tile is a control block plus an image: 8 blocks.
  ASSERT_EQ(blocks.size(), 8u);
  const uint32_t positions[4][2] = {{0, 0}, {17, 0}, {0, 15}, {17, 15}};
  for (int f = 0; f < 4; ++f) {
    const Block& control = blocks[2 * f];
    const Block& frame = blocks[2 * f + 1];
    EXPECT_EQ(control.label, 0xF9);
    EXPECT_EQ(control.head, (Bytes{0, 0, 0, 0xFF}));
    ASSERT_EQ(frame.kind, 0x2C);
    Bytes expected;
    Put16(expected, positions[f][0]);
    Put16(expected, positions[f][1]);
    Put16(expected, 17);
    Put16(expected, 15);
    // 0x87: a local table of 2^(7 + 1) = 256 colours, 768 bytes, with no interlacing.
    expected.push_back(0x87);
    EXPECT_EQ(frame.head, expected) << f;
    EXPECT_EQ(frame.table.size(), 768u);
    EXPECT_EQ(frame.codeSize, 8);
  }
  CRasterImage back(0u);
  ASSERT_TRUE(DecodeBytes(back, gif, FormatGif));
  // The decoder composes the tiles back into one 24-bit picture.
  EXPECT_EQ(back.GetBpp(), 24u);
  ExpectSameColours(image, back, "mosaic");
}

TEST(GifCodecTest, TheThreeCodersDecodeToTheSamePixels) {
  struct Case {
    uint32_t width, height, bpp;
  } cases[] = {{1, 1, 1}, {37, 23, 1}, {61, 40, 4}, {300, 211, 8}, {3, 2, 8}, {50, 47, 24}};
  for (const auto& c : cases) {
    // The width doubles as the seed, so each case gets its own noise.
    CRasterImage image = Pattern(c.width, c.height, c.bpp, c.width);
    size_t lzwSize = 0;
    for (uint32_t coder : {0u, 1u, 2u}) {
      std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                         std::to_string(c.bpp) + " coder " + std::to_string(coder);
      Bytes gif = EncodeWith(image, coder);
      ASSERT_FALSE(gif.empty()) << what << image.GetLastError();
      // Coders run in the order 0, 1, 2, so lzwSize is set before coder 1 is compared with it.
      if (coder == 0) lzwSize = gif.size();
      // Above 1000 pixels the uncompressed coder's file must be larger than the LZW one; tiny
      // images skip that check.
      if (coder == 1 && c.width * c.height > 1000) {
        EXPECT_GT(gif.size(), lzwSize) << what;
      }
      CRasterImage back(0u);
      ASSERT_TRUE(DecodeBytes(back, gif, FormatGif)) << what;
      ExpectSameColours(image, back, what + " (ours)");
      // Indexed images must also keep their bit depth and every index, not just the colours.
      if (c.bpp != 24) {
        EXPECT_EQ(back.GetBpp(), c.bpp) << what;
        for (uint32_t y = 0; y < c.height; ++y)
          for (uint32_t x = 0; x < c.width; ++x)
            ASSERT_EQ(back.GetPixelIndex(x, y), image.GetPixelIndex(x, y)) << what;
      }
      uint32_t width = 0, height = 0;
      // giflib serves as a second decoder; its top-down screen is compared with ColourAt.
      std::vector<RGBQUAD> screen = GiflibColours(gif, &width, &height);
      ASSERT_EQ(screen.size(), static_cast<size_t>(c.width) * c.height) << what << " (giflib)";
      int wrong = 0;
      for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
          RGBQUAD a = ColourAt(image, x, y), b = screen[static_cast<size_t>(y) * c.width + x];
          if (a.rgbRed != b.rgbRed || a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << what << " (giflib)";
    }
  }
}

TEST(GifCodecTest, RunLengthCoderOnLongRunsOfFewColours) {
  // Long runs of one pixel, runs that alternate, and runs longer than a
  // table holds: every path of the run-length coder.
  CRasterImage image(997, 61, 8, 0u);
  image.SetGrayPalette();
  // Rows 0-19 are all index 7. Rows 20-39 repeat each of 3 values for y - 19 pixels, so row 22
  // runs in threes. Rows 40-60 follow a quadratic pattern of 5 values.
  for (uint32_t y = 0; y < 61; ++y)
    for (uint32_t x = 0; x < 997; ++x)
      image.SetPixelIndex(x, y, static_cast<uint8_t>(y < 20 ? 7 : y < 40 ? (x / (y - 19)) % 3 : (x * x / 97 + y) % 5));
  // Each depth takes the indices modulo its colour count (2, 16 or 256), so the same shapes are
  // coded at 1, 4 and 8 bits.
  for (uint32_t codeBits : {1u, 4u, 8u}) {
    CRasterImage narrowed(997, 61, codeBits, 0u);
    narrowed.SetGrayPalette();
    for (uint32_t y = 0; y < 61; ++y)
      for (uint32_t x = 0; x < 997; ++x)
        narrowed.SetPixelIndex(x, y, static_cast<uint8_t>(image.GetPixelIndex(x, y) % narrowed.GetNumColors()));
    // Only coder 2 is used, and it is checked by an index round trip.
    Bytes gif = EncodeWith(narrowed, 2);
    CRasterImage back(0u);
    ASSERT_TRUE(DecodeBytes(back, gif, FormatGif)) << codeBits;
    int wrong = 0;
    for (uint32_t y = 0; y < 61; ++y)
      for (uint32_t x = 0; x < 997; ++x) wrong += back.GetPixelIndex(x, y) != narrowed.GetPixelIndex(x, y);
    EXPECT_EQ(wrong, 0) << codeBits;
  }
}

TEST(GifCodecTest, ClearCodesAppearWhenTheTableFills) {
  // 4,097 pixels of one colour: only the leading clear code.
  CRasterImage flat(4097, 1, 8, 0u);
  // LZW strings grow by one pixel per code, so about 90 codes cover 4,097 pixels. That is far
  // fewer than the 3,838 free entries.
  flat.Clear(9);
  Bytes gif = EncodeWith(flat, 0);
  auto blocks = Blocks(gif, 13 + 768);
  ASSERT_EQ(blocks.size(), 2u);
  // The data is counted at code size 8, that of the 256-colour table.
  EXPECT_EQ(ClearCodes(blocks[1].data, 8), 1);

  // 100,000 pixels of noise fill the 4,096-code table again and again.
  CRasterImage noise(400, 250, 8, 0u);
  std::mt19937 random(7);
  for (uint32_t y = 0; y < 250; ++y)
    for (uint32_t x = 0; x < 400; ++x) noise.SetPixelIndex(x, y, static_cast<uint8_t>(random()));
  gif = EncodeWith(noise, 0);
  blocks = Blocks(gif, 13 + 768);
  ASSERT_EQ(blocks.size(), 2u);
  // Each table holds 4096 - 258 strings of mostly two pixels.
  int clears = ClearCodes(blocks[1].data, 8);
  // Two-pixel codes fill a 3,838-entry table every 7,676 pixels, giving at least 1 + 13 - 2 = 12
  // clears. One-pixel codes would fill it every 3,838, giving at most 1 + 26 = 27.
  EXPECT_GE(clears, 1 + 100000 / (2 * (4096 - 258)) - 2);
  EXPECT_LE(clears, 1 + 100000 / (4096 - 258));
  CRasterImage back(0u);
  ASSERT_TRUE(DecodeBytes(back, gif, FormatGif));
  ExpectSameColours(noise, back, "noise");

  // The uncompressed coder clears before its codes run past 4,095.
  gif = EncodeWith(noise, 1);
  blocks = Blocks(gif, 13 + 768);
  ASSERT_EQ(blocks.size(), 2u);
  // One pixel per code and a clear after each 3,838 codes: the leading clear plus 26 more for
  // 100,000 pixels, 27 in all.
  EXPECT_EQ(ClearCodes(blocks[1].data, 8), 1 + 100000 / (4096 - 258));
}

// A memory stream that fails every write once `limit` bytes are written.
class FailingStream : public CImageMemoryStream {
 public:
  // Open() makes the stream writable before the encoder starts.
  explicit FailingStream(size_t limit) : limit_(limit) { Open(); }
  // A write that would pass the limit writes nothing, returns 0 and marks the stream failed;
  // earlier writes reach memory.
  size_t Write(const void* buffer, size_t size, size_t count) override {
    if (written_ + size * count > limit_) {
      failed_ = true;
      return 0;
    }
    written_ += size * count;
    return CImageMemoryStream::Write(buffer, size, count);
  }
  // Single bytes go through Write, so they count against the limit too.
  bool PutC(uint8_t byte) override { return Write(&byte, 1, 1) == 1; }
  // Once a write has failed, Error keeps reporting 1.
  int Error() override { return failed_ ? 1 : 0; }

 private:
  size_t limit_;
  size_t written_ = 0;
  bool failed_ = false;
};

TEST(GifCodecTest, AFailedWriteIsReportedWithEveryCoder) {
  for (uint32_t bpp : {8u, 24u}) {
    CRasterImage image = Pattern(40, 20, bpp, 3);
    for (uint32_t coder : {0u, 1u, 2u}) {
      // The whole file's size sets the limits below, per depth and coder.
      Bytes whole = EncodeWith(image, coder);
      ASSERT_FALSE(whole.empty());
      // Failing in the pixel codes, and only at the trailer.
      for (size_t limit : {whole.size() / 2, whole.size() - 1}) {
        FailingStream stream(limit);
        // The encoder must notice the failure even when only the trailer is lost, and report the
        // same message.
        EXPECT_FALSE(image.Encode(&stream, FormatGif)) << bpp << " coder " << coder << " at " << limit;
        EXPECT_STREQ(image.GetLastError(), "Write Error in GIF file");
      }
    }
  }
}

// Qt reads what we write with the same colours; a mosaic shows whole once
// Qt has drawn its last frame.
TEST(GifCodecTest, QtReadsOurFilesWithEqualPixels) {
  struct Case {
    uint32_t width, height, bpp;
  } cases[] = {{19, 7, 1}, {33, 12, 4}, {70, 41, 8}, {52, 33, 24}};
  for (const auto& c : cases) {
    CRasterImage image = Pattern(c.width, c.height, c.bpp, 5);
    for (uint32_t coder : {0u, 2u}) {
      Bytes gif = EncodeWith(image, coder);
      QByteArray bytes(reinterpret_cast<const char*>(gif.data()), static_cast<qsizetype>(gif.size()));
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer, "gif");
      QImage qt;
      // Reading stops at the first failed read, so qt holds the last frame Qt returned.
      for (QImage frame; reader.read(&frame);) qt = frame;
      ASSERT_FALSE(qt.isNull()) << c.bpp << ": " << reader.errorString().toStdString();
      ASSERT_EQ(qt.width(), static_cast<int>(c.width));
      ASSERT_EQ(qt.height(), static_cast<int>(c.height));
      int wrong = 0;
      for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
          RGBQUAD a = ColourAt(image, x, y);
          // Qt's y counts from the top, as ColourAt's does.
          QRgb b = qt.pixel(static_cast<int>(x), static_cast<int>(y));
          if (a.rgbRed != qRed(b) || a.rgbGreen != qGreen(b) || a.rgbBlue != qBlue(b)) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << c.bpp << " coder " << coder;
    }
  }
}


// giflib writes rows in the order given; for an interlaced frame the caller
// hands them over pass by pass.
Bytes GiflibWrite(const CRasterImage& image, bool interlaced) {
  Bytes out;
  // giflib pushes output through this callback. It appends to the vector given as user data and
  // reports every byte written.
  auto write = [](GifFileType* file, const GifByteType* data, int length) -> int {
    auto* bytes = static_cast<Bytes*>(file->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
  };
  // The image's palette becomes giflib's colour map, one entry per colour the image reports.
  std::vector<GifColorType> colours(image.GetNumColors());
  for (uint32_t i = 0; i < image.GetNumColors(); ++i) {
    RGBQUAD c = image.GetPaletteColor(i);
    colours[i] = GifColorType{c.rgbRed, c.rgbGreen, c.rgbBlue};
  }
  int error = 0;
  GifFileType* file = EGifOpen(&out, write, &error);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  const int width = static_cast<int>(image.GetWidth()), height = static_cast<int>(image.GetHeight());
  // Colour resolution 8 and background 0. The map goes in as the global table, and the frame below
  // gets no local one.
  EGifPutScreenDesc(file, width, height, 8, 0, map);
  EGifPutImageDesc(file, 0, 0, width, height, interlaced, nullptr);
  std::vector<int> rows;
  if (interlaced) {
    // Rows 0, 8, 16 and on, then 4, 12 and on, then 2, 6 and on, then the odd rows: the pass order
    // of an interlaced frame.
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < height; y += step) rows.push_back(y);
  } else {
    for (int y = 0; y < height; ++y) rows.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (int y : rows) {
    // Rows are read top-down through IndexAt.
    for (int x = 0; x < width; ++x) line[static_cast<size_t>(x)] = static_cast<GifPixelType>(IndexAt(image, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    EGifPutLine(file, line.data(), width);
  }
  EGifCloseFile(file, &error);
  // The map is freed only after the file is closed.
  GifFreeMapObject(map);
  return out;
}

TEST(GifCodecTest, WeReadGiflibsFilesWithEqualPixels) {
  struct Case {
    uint32_t width, height, bpp;
    bool interlaced;
  } cases[] = {{23, 9, 1, false}, {64, 33, 4, true}, {311, 157, 8, false}, {120, 77, 8, true}};
  for (const auto& c : cases) {
    CRasterImage image = Pattern(c.width, c.height, c.bpp, 11);
    Bytes gif = GiflibWrite(image, c.interlaced);
    ASSERT_GT(gif.size(), 13u);
    CRasterImage back(0u);
    // Detection must find giflib's file, and the bit depth must follow its table of 2^bpp colours.
    ASSERT_TRUE(DecodeBytes(back, gif, FormatUnknown)) << c.bpp;
    EXPECT_EQ(back.GetBpp(), c.bpp);
    int wrong = 0;
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) wrong += back.GetPixelIndex(x, y) != image.GetPixelIndex(x, y);
    EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << "x" << c.bpp;
  }
}

TEST(GifCodecTest, LoadedWithTypeZeroFromAFileAndFromMemory) {
  CRasterImage image = Pattern(21, 8, 4, 4);
  Bytes gif = EncodeBytes(image, FormatGif);
  ASSERT_FALSE(gif.empty());
  // The file goes under the test temp directory and is removed at the end.
  std::string path = testing::TempDir() + "gif_codec_test.gif";
  WriteFile(path, gif);
  // Both loads name no type, so GIF must be detected from a file and from memory alike.
  CRasterImage fromFile(path.c_str(), FormatUnknown);
  CRasterImage fromMemory(gif.data(), gif.size(), FormatUnknown);
  for (CRasterImage* loaded : {&fromFile, &fromMemory}) {
    ASSERT_TRUE(loaded->IsValid()) << loaded->GetLastError();
    EXPECT_EQ(loaded->GetType(), FormatGif);
    EXPECT_EQ(loaded->GetBpp(), 4u);
    ExpectSameColours(image, *loaded, "loaded");
  }
  std::remove(path.c_str());
}

TEST(GifCodecTest, TransparentTrueColourKeepsItsColourThroughTheMosaic) {
  CRasterImage image = Pattern(40, 31, 24, 6);
  // In RGBQUAD order the key is red 30, green 200, blue 10.
  const RGBQUAD key{10, 200, 30, 0};
  image.SetTransparentColor(key);
  image.SetTransparentIndex(0);
  // Row 5 is painted with the key across the whole width.
  for (uint32_t x = 0; x < 40; ++x) image.SetPixelColor(x, 5, key);
  Bytes gif = EncodeBytes(image, FormatGif);
  auto blocks = Blocks(gif, 13);
  // 40 x 31 needs 3 columns and 3 rows of tiles at most 17 x 15.
  ASSERT_EQ(blocks.size(), 18u);  // 3 x 3 tiles, each with its control block
  for (size_t f = 0; f < blocks.size(); f += 2) {
    // Every tile sets transparency with index 0 and delay 0.
    EXPECT_EQ(blocks[f].head, (Bytes{0x01, 0, 0, 0})) << f;
    const Bytes& table = blocks[f + 1].table;
    // Each local table starts with the key, red first as GIF tables store it.
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 3), (Bytes{30, 200, 10})) << f;
  }
  CRasterImage back(0u);
  ASSERT_TRUE(DecodeBytes(back, gif, FormatGif));
  EXPECT_EQ(back.GetBpp(), 24u);
  // The decoded picture keeps index 0 as transparent, with the key as its colour.
  EXPECT_EQ(back.GetTransparentIndex(), 0);
  RGBQUAD t = back.GetTransparentColor();
  EXPECT_EQ(t.rgbRed, 30);
  EXPECT_EQ(t.rgbGreen, 200);
  EXPECT_EQ(t.rgbBlue, 10);
  ExpectSameColours(image, back, "transparent mosaic");
}

TEST(GifCodecTest, DecodingGoesOnPastABadCode) {
  // Codes of 3 bits: clear, 1, 7 (above the next free slot 6), end.  The bad
  // code repeats the last string with its first pixel: 1, 1, 1.  The next
  // frame is found again at the first image introducer after a zero byte.
  Bytes file = Screen(3, 1, 4);
  // A descriptor for a 3 x 1 frame at (0, 0) with packed byte 0: no local table.
  Append(file, {0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0});
  // Code size 2 and one 2-byte sub-block, then the terminator. Read low bit first, the bytes give
  // the 3-bit codes 4 (clear), 1, 7 and 5 (end).
  Append(file, {2, 2, 0xCC, 0x0B, 0});
  Append(file, FrameBytes({0, 0, 3, 1, {2, 0, 3}}, 4));
  file.push_back(0x3B);
  Picking image;
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(image.GetFrameCount(), 2);
  // The bad code's 1, 1 after the first 1 fills the 3-pixel frame with 1.
  for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(IndexAt(image, x, 0), 1) << x;
  image.PickFrame(1);
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  // The second frame's pixels 2, 0, 3 come through, so its descriptor was found again.
  EXPECT_EQ(IndexAt(image, 0, 0), 2);
  EXPECT_EQ(IndexAt(image, 1, 0), 0);
  EXPECT_EQ(IndexAt(image, 2, 0), 3);
}

TEST(GifCodecTest, DamagedDataHidingFurtherFramesIsReadAFewTimesAtMost) {
  // About 1 MB whose every frame, found again after the bad codes of the
  // one before, would read the rest of the file once more.
  const Bytes file = HiddenFramesGif(1000, 4096);
  // Frame 0, frame 1 and an index far past the frames must all stay within the read budget,
  // whether or not the decode succeeds.
  for (int pick : {0, 1, 5000}) {
    SCOPED_TRACE(pick);
    Picking image;
    image.PickFrame(pick);
    // CountingStream tallies the bytes read in `read`.
    CountingStream stream(file.data(), file.size());
    image.Decode(&stream, FormatGif);
    // Read through once to count the frames and once to draw the one
    // chosen, each walk within twice the file.
    EXPECT_LE(stream.read, 4 * file.size() + 16384) << stream.read << " bytes read of " << file.size();
  }
  // The first frame reads the whole file, the second all but its first unit;
  // the third finds the walk's budget spent, and the walk ends there.
  Picking image;
  // A plain decode still returns a picture and counts 2 frames.
  ASSERT_TRUE(DecodeBytes(image, file, FormatGif));
  EXPECT_EQ(image.GetFrameCount(), 2);
  EXPECT_EQ(image.GetWidth(), 1000u);
}

// The tiled composition copies at most four screens of pixels: a frame
// that would go past them is left out with every frame after it, and the
// picture keeps what was drawn.
TEST(GifCodecTest, TiledCompositionCopiesFourScreensAtMost) {
  struct Case {
    uint16_t screen, side;
    int frames;
    // Expected tiledPixelsCopied: side * side for each frame drawn.
    uint64_t copied;
  } cases[] = {
      {4000, 3999, 10, 4ull * 3999 * 3999},
      {4000, 3999, 100, 4ull * 3999 * 3999},
      {100, 50, 16, 40000},   // exactly four screens: all drawn
      {100, 50, 17, 40000},   // the seventeenth is one too many
      {100, 99, 5, 4ull * 99 * 99},
  };
  // Four screens of 4000 are 64,000,000 pixels. Four 3999-pixel frames copy 63,968,004 and a fifth
  // would pass that, so both frame counts stop at four. With side 99, four frames copy 39,204 and
  // a fifth would reach 49,005, over 40,000.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen) + " " + std::to_string(c.side) + " x " + std::to_string(c.frames));
    const Bytes file = TiledGif(c.screen, c.side, c.frames);
    CGifCodec codec;
    CImageMemoryStream stream(file.data(), file.size());
    ASSERT_TRUE(codec.DecodeStream(&stream));
    EXPECT_EQ(codec.tiledPixelsCopied, c.copied);
    // Frames left out still count in the frame total.
    EXPECT_EQ(codec.GetFrameCount(), c.frames);
    EXPECT_EQ(codec.GetBpp(), 24u);
    EXPECT_EQ(codec.GetWidth(), c.screen);
    EXPECT_EQ(codec.GetHeight(), c.screen);
  }
  // Our own mosaic covers its screen once, every tile drawn.
  CRasterImage image = Pattern(100, 60, 24, 3);
  const Bytes mosaic = EncodeWith(image, 0);
  CGifCodec codec;
  CImageMemoryStream stream(mosaic.data(), mosaic.size());
  ASSERT_TRUE(codec.DecodeStream(&stream));
  // 6 x 4 tiles of up to 17 x 15 cover 100 x 60, and their copies add up to the screen's 6,000
  // pixels once.
  EXPECT_EQ(codec.tiledPixelsCopied, 6000u);
  EXPECT_EQ(codec.GetFrameCount(), 24);
  ExpectSameColours(image, codec, "mosaic");
}

}  // namespace
