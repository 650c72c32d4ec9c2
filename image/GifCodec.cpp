/*
 * Decodes GIF streams into the codec's raster and encodes rasters back as GIF. DecodeStream reads
 * the screen header and global table, then calls WalkFrames twice: once with no composition to
 * count frames, and once with a Composition to draw up to the requested frame. In each walk, a
 * frame's data runs through LzwDecoder into a RowSink, and Reposition then moves the stream past
 * that data; one reading budget bounds both steps. EncodeStream writes through GifWriter either
 * one image block or, for 24-bit images, a grid of 17x15 frames that each carry their own palette.
 * One of three coders turns pixels into codes, and CodePacker packs those codes into sub-blocks.
 */
#include "image/GifCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/ImageStream.h"

namespace {

// Little-endian 16-bit read: the bytes 0x34, 0x12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The 12-bit code space. It also sizes the decoder's string stack, so no string from a well-formed
// table can overflow it.
constexpr int kMaxCodes = 4096;

// --- decoding ---

// Where the rows of one frame go: from the top down, or in the four passes
// of an interlaced frame (rows 0, 8, 16 ...; 4, 12 ...; 2, 6 ...; 1, 3 ...).
class RowSink {
 public:
  // frame may be null, as in the counting walk; Put then only advances the row.
  RowSink(CRasterImage* frame, uint32_t height, bool interlaced)
      : frame_(frame), height_(height), interlaced_(interlaced) {}

  void Put(const uint8_t* indexes, uint32_t count) {
    // The row is taken before Advance so that the row order keeps moving even when this row is
    // dropped.
    int64_t y = row_;
    Advance();
    if (!frame_ || y < 0 || y >= height_) return;
    // The raster stores rows bottom-up, so GIF row y lands in bitmap row height-1-y: with height
    // 10, row 0 goes to bitmap row 9.
    uint8_t* dst = frame_->GetBits(0) + static_cast<size_t>(height_ - 1 - y) * frame_->GetRowBytes();
    const uint32_t rowBytes = frame_->GetRowBytes();
    switch (frame_->GetBpp()) {
      case 8:
        // A short row copies only count bytes, and a long one is cut at rowBytes.
        std::memcpy(dst, indexes, count < rowBytes ? count : rowBytes);
        break;
      // Even x fills the high nibble and odd x the low one: x=3 writes the low nibble of dst[1].
      case 4:
        for (uint32_t x = 0; x < count && x / 2 < rowBytes; ++x) {
          uint8_t& b = dst[x / 2];
          b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (indexes[x] & 0x0F))
                      : static_cast<uint8_t>((b & 0x0F) | (indexes[x] << 4));
        }
        break;
      // The leftmost pixel takes the most significant bit and only the index's low bit counts:
      // x=10 sets or clears bit 0x20 of dst[1].
      default:
        for (uint32_t x = 0; x < count && x / 8 < rowBytes; ++x) {
          uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
          if (indexes[x] & 1)
            dst[x / 8] |= bit;
          else
            dst[x / 8] &= static_cast<uint8_t>(~bit);
        }
        break;
    }
  }

 private:
  // Passes 2 to 4 come from kStart and kStep indexed by pass_. With height 5 the rows come out as
  // 0, 4, 2, 1, 3, and then row_ stays at 5, so any further Put is dropped by the height check.
  // The while loop also skips a pass whose first row already lies past the height.
  void Advance() {
    if (!interlaced_) {
      ++row_;
      return;
    }
    row_ += step_;
    static const int kStart[] = {0, 0, 4, 2, 1};
    static const int kStep[] = {8, 8, 8, 4, 2};
    while (row_ >= height_ && pass_ < 4) {
      ++pass_;
      row_ = kStart[pass_];
      step_ = kStep[pass_];
    }
  }

  CRasterImage* frame_;
  int64_t height_;
  bool interlaced_;
  int64_t row_ = 0;
  int64_t step_ = 8;
  // Indexing starts at 1 because the initial row 0 and step 8 already form the first pass.
  int pass_ = 1;
};

// How one frame's data ended. Reposition reads this to find where the next block starts.
struct LzwResult {
  int badCodes = 0;          // codes above the next free slot
  bool terminatorRead = false;  // the zero-length block ending the data
  int64_t blockLeft = 0;     // unread bytes of the current sub-block
  bool exhausted = false;    // the walk's reading budget ran out
};

// What one walk through the frames may read of image data: twice the file
// (an honest file's data is read once), so that damaged data found again and
// again through the frame search after bad codes cannot turn one small file
// into minutes of decoding.
int64_t ReadingBudget(CImageStream* stream) {
  // A size of zero or below leaves only the fixed 4096: a 10000-byte file gives 24096.
  const int64_t size = stream->Size();
  return 2 * (size > 0 ? size : 0) + 4096;
}

// The LZW codes of one frame's image data, least-significant bit first, out
// of its sub-blocks.  Damaged data never fails the frame: it keeps what was
// decoded.
class LzwDecoder {
 public:
  // budget: the bytes the walk may still read, shared by its frames.
  LzwDecoder(CImageStream* stream, int64_t* budget) : stream_(stream), budget_(budget) {}

  // At most `pixelLimit` pixels come out: an honest frame yields its own
  // area, and damaged codes beyond it only cost time.
  LzwResult Run(RowSink& sink, uint32_t width, uint64_t pixelLimit) {
    // The first byte is the minimum code size. Outside 2..9 nothing is decoded, and the empty
    // result sends Reposition to skip the sub-blocks.
    LzwResult result;
    int size = stream_->GetC();
    if (size < 2 || size > 9) return result;
    std::vector<uint8_t> row(static_cast<size_t>(width) + 1);
    // With size 8, clear is 256, end is 257, and new strings start at 258.
    const int clear = 1 << size;
    const int ending = clear + 1;
    const int newCodes = clear + 2;
    // Codes start one bit wider than the size. topSlot is the first slot that needs another bit:
    // 512 for size 8.
    codeSize_ = size + 1;
    int slot = newCodes;
    int topSlot = 1 << codeSize_;
    int oldCode = 0, firstChar = 0;
    uint32_t filled = 0;
    uint64_t produced = 0;
    // Collects single pixels into the row buffer and hands each full row to the sink. A zero width
    // emits nothing.
    auto emit = [&](int pixel) {
      if (width == 0) return;
      row[filled++] = static_cast<uint8_t>(pixel);
      if (filled == width) {
        sink.Put(row.data(), width);
        filled = 0;
      }
    };
    // The stack holds a string last character first.
    auto emitStack = [&](int count) {
      if (width == 0) return;
      while (count > 0) {
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), width - filled);
        uint8_t* to = row.data() + filled;
        for (uint32_t i = 0; i < n; ++i) to[i] = stack_[count - 1 - static_cast<int>(i)];
        count -= static_cast<int>(n);
        filled += n;
        if (filled == width) {
          sink.Put(row.data(), width);
          filled = 0;
        }
      }
    };
    for (;;) {
      int c = NextCode(ending, result);
      // A negative code means the data or the budget ran out. Either that or the end code stops
      // the frame.
      if (c < 0 || c == ending) break;
      // A clear resets the code width and the free slot and drops repeated clears. The code after
      // a clear is a literal pixel, and anything at or past the first free slot becomes 0.
      if (c == clear) {
        codeSize_ = size + 1;
        slot = newCodes;
        topSlot = 1 << codeSize_;
        do c = NextCode(ending, result);
        while (c == clear);
        if (c < 0 || c == ending) break;
        if (c >= slot) c = 0;
        oldCode = firstChar = c;
        emit(c);
        continue;
      }
      int code = c;
      int sp = 0;
      // code == slot is the string not yet in the table: the previous string plus its own first
      // pixel. Codes further ahead are counted as bad and treated the same way.
      if (code >= slot) {
        if (code > slot) ++result.badCodes;
        code = oldCode;
        // firstChar goes in first because the stack is emptied last character first, so it comes
        // out as the string's last pixel.
        stack_[sp++] = static_cast<uint8_t>(firstChar);
      }
      // A looping prefix chain in damaged data ends the frame.
      while (code >= newCodes) {
        // A chain longer than the stack can only be a loop. What is buffered is handed on, and the
        // frame ends.
        if (sp >= kMaxCodes) {
          flushPartial(sink, row, filled);
          return result;
        }
        stack_[sp++] = suffix_[code];
        code = prefix_[code];
      }
      // The chain filled the stack exactly, so there is no room for its root pixel.
      if (sp >= kMaxCodes) break;
      stack_[sp++] = static_cast<uint8_t>(code);
      // produced counts pixels before they are emitted, so a string that would pass the limit is
      // dropped whole.
      produced += static_cast<uint64_t>(sp);
      if (produced > pixelLimit) break;
      // The new entry is the previous string plus this string's root, and firstChar keeps that
      // root for the next unknown code. Once slot reaches 4096 at 12 bits, nothing is added until
      // a clear.
      if (slot < topSlot) {
        suffix_[slot] = static_cast<uint8_t>(firstChar = code);
        prefix_[slot++] = static_cast<uint16_t>(oldCode);
        oldCode = c;
      }
      // The width grows as the slots fill: at 9 bits, slot 512 raises topSlot to 1024 and the
      // width to 10. It stops at 12.
      if (slot >= topSlot && codeSize_ < 12) {
        topSlot <<= 1;
        ++codeSize_;
      }
      emitStack(sp);
    }
    // A partial last row still reaches the sink with its own count.
    flushPartial(sink, row, filled);
    return result;
  }

 private:
  static void flushPartial(RowSink& sink, const std::vector<uint8_t>& row, uint32_t filled) {
    if (filled) sink.Put(row.data(), filled);
  }

  // The next code; the end code for a zero-length block met inside the
  // data; -1 when the data runs out.
  int NextCode(int ending, LzwResult& result) {
    // Bits are fed in least-significant first, one byte at a time, taking a new sub-block whenever
    // the current one is used up.
    while (bits_ < codeSize_) {
      if (result.blockLeft == 0) {
        // One sub-block costs at most 256 bytes (length plus data), so a budget below that stops
        // reading before it could go negative.
        if (*budget_ < 256) {
          result.exhausted = true;
          return -1;
        }
        int length = stream_->GetC();
        if (length < 0) return -1;
        // A zero-length block read here is the data's terminator. Noting it keeps Reposition from
        // skipping past it again.
        if (length == 0) {
          result.terminatorRead = true;
          return ending;
        }
        size_t n = stream_->Read(block_, 1, static_cast<size_t>(length));
        *budget_ -= 1 + static_cast<int64_t>(n);
        // A short read keeps only the bytes that arrived as the block's contents.
        if (n == 0) return -1;
        blockPos_ = 0;
        result.blockLeft = static_cast<int64_t>(n);
      }
      accumulator_ |= static_cast<uint32_t>(block_[blockPos_++]) << bits_;
      bits_ += 8;
      --result.blockLeft;
    }
    // The low codeSize bits form the code: at 9 bits, an accumulator of 0x3FF gives 0x1FF and
    // leaves one bit.
    int code = static_cast<int>(accumulator_ & ((1u << codeSize_) - 1));
    accumulator_ >>= codeSize_;
    bits_ -= codeSize_;
    return code;
  }

  // Each frame gets a new decoder, so its bit state, block and tables start empty.
  CImageStream* stream_;
  int64_t* budget_;
  int codeSize_ = 0;
  uint32_t accumulator_ = 0;
  int bits_ = 0;
  uint8_t block_[255] = {};
  int blockPos_ = 0;
  uint8_t stack_[kMaxCodes] = {};
  uint8_t suffix_[kMaxCodes] = {};
  // prefix_ and suffix_ describe each string from slot newCodes up as an earlier code plus one
  // last pixel.
  uint16_t prefix_[kMaxCodes] = {};
};

// Skips sub-blocks up to and including the zero-length one.
void SkipSubBlocks(CImageStream* stream) {
  // Ends on the zero-length terminator or at end of stream. Each block is skipped by seeking its
  // length forward from the current position.
  for (;;) {
    int length = stream->GetC();
    if (length <= 0) return;
    stream->Seek(length, 1);
  }
}

// After a frame's data: behind its last sub-block, or, when the codes were
// damaged, onto the first image introducer that follows a zero byte.  The
// search reads from the walk's budget; false when the budget ran out.
bool Reposition(CImageStream* stream, int64_t dataStart, const LzwResult& result, int64_t* budget) {
  // An exhausted budget ends the walk.
  if (result.exhausted) return false;
  // After bad codes the sub-block lengths cannot be trusted, so the bytes from the data's start
  // are scanned for a zero followed by an image separator. Each byte costs one unit of budget, and
  // end of stream counts as found.
  if (result.badCodes > 0) {
    stream->Seek(dataStart, 0);
    int previous = -1;
    for (;;) {
      if (--*budget < 0) return false;
      int c = stream->GetC();
      if (c < 0) return true;
      if (previous == 0 && c == 0x2C) {
        // Steps back so that the walk reads the separator itself.
        stream->Seek(-1, 1);
        return true;
      }
      previous = c;
    }
  }
  // The terminator was consumed, so the stream already sits behind the data.
  if (result.terminatorRead) return true;
  // The unread rest of the current block is skipped first, then the blocks after it.
  if (result.blockLeft) stream->Seek(result.blockLeft, 1);
  SkipSubBlocks(stream);
  return true;
}

// The pixels a frame's data may yield: its area (no more than the largest
// picture of its depth could hold), and one string more.
uint64_t PixelLimit(uint32_t width, uint32_t height, uint32_t bpp) {
  // A 100x100 frame at 8 bits gives 10000 + 4096 = 14096 when the memory cap is larger.
  const uint64_t area = static_cast<uint64_t>(width) * height;
  return std::min<uint64_t>(area, RASTER_IMAGE_MAX_MEMORY * 8 / bpp) + kMaxCodes;
}

// The pixels the tiled composition of one decode may copy: four screens
// (an honest tiled file covers its screen once).
uint64_t TiledPixelBudget(uint32_t screenWidth, uint32_t screenHeight) {
  // A 100x50 screen allows 20000 copied pixels.
  return 4 * static_cast<uint64_t>(screenWidth) * screenHeight;
}

}  // namespace

// State of one composing walk. stopAt is the frame to end on. tiledSigns counts hints of a tiled
// file: a missing global table, and a first frame that differs from the screen in both width and
// height. Two such hints with more than one frame make the walk tiled. previousDisposal carries a
// frame's disposal over to the next frame.
struct CGifCodec::Composition {
  int32_t stopAt = 0;
  bool tiledPossible = false;
  int tiledSigns = 0;
  bool failed = false;
  bool done = false;
  int32_t firstTransparent = -1;
  uint8_t previousDisposal = 0;
  std::unique_ptr<CRasterImage> canvas;  // tiled files
  RGBQUAD lastTransparentColour{};
};

// Reads one extension after its 0x21 introducer. Each case reads its first block, and
// SkipSubBlocks then consumes what is left, up to the terminator.
bool CGifCodec::ReadExtension(CImageStream* stream) {
  int label = stream->GetC();
  if (label < 0) return false;
  switch (label) {
    // Graphic control: flags, a little-endian delay and a transparent index. The index is taken
    // only when flag bit 0 is set, and the disposal comes from bits 2 to 4.
    case 0xF9: {
      int size = stream->GetC();
      uint8_t b[4];
      if (size < 0 || stream->Read(b, 1, 4) != 4 || size != 4) return false;
      graphicControl = GraphicControl{b[0], Le16(b + 1), b[3]};
      if (b[0] & 1) info.transparentIndex = b[3];
      info.frameDelay = graphicControl.delay;
      gifDisposal = static_cast<uint8_t>((b[0] >> 2) & 7);
      break;
    }
    // Only the first sub-block of a comment is kept, zero-terminated even when it arrives short.
    // Later blocks are skipped.
    case 0xFE: {
      int size = stream->GetC();
      if (size < 0) return false;
      size_t n = stream->Read(gifComment, 1, static_cast<size_t>(size));
      gifComment[n] = '\0';
      if (n != static_cast<size_t>(size)) return false;
      break;
    }
    // An application block whose identifier is not 11 bytes is skipped. Otherwise bytes 1 and 2 of
    // the first data block give the loop count.
    case 0xFF: {
      int size = stream->GetC();
      if (size < 0) return false;
      if (size != 11) {
        stream->Seek(size, 1);
        break;
      }
      uint8_t id[11];
      if (stream->Read(id, 1, 11) != 11) return false;
      int length = stream->GetC();
      if (length < 0) return false;
      // Returns at once because this zero length was the terminator; SkipSubBlocks would read past
      // it.
      if (length == 0) return true;  // that was the terminator
      uint8_t sub[255];
      if (stream->Read(sub, 1, static_cast<size_t>(length)) != static_cast<size_t>(length))
        return false;
      if (length > 2) gifLoops = Le16(sub + 1);
      break;
    }
    default:
      break;
  }
  SkipSubBlocks(stream);
  return true;
}

// table is a copy: a local table replaces it for this frame and the frames after it in the same
// walk. With comp null, frames are only counted; otherwise each one is decoded and drawn until
// stopAt.
int32_t CGifCodec::WalkFrames(CImageStream* stream, std::vector<uint8_t> table,
                              uint32_t screenWidth, uint32_t screenHeight, Composition* comp) {
  int32_t counted = 0;
  bool skipping = false;
  // One budget covers every frame's decoding and every search in this walk.
  int64_t budget = ReadingBudget(stream);
  for (;;) {
    // A positive info.escape ends the walk, and a composing walk fails.
    if (info.escape > 0) {
      if (comp) comp->failed = true;
      break;
    }
    int c = stream->GetC();
    if (c < 0) break;
    // Bytes after a stray byte are dropped up to the next zero byte.
    if (skipping) {
      if (c == 0) skipping = false;
      continue;
    }
    // 0x3B is the trailer, 0x21 an extension and 0x2C an image descriptor.
    if (c == 0x3B) break;
    if (c == 0x21) {
      if (!ReadExtension(stream)) break;
      continue;
    }
    if (c != 0x2C) {
      // A stray byte: what follows up to the next zero byte is skipped.
      if (c != 0) skipping = true;
      continue;
    }
    uint8_t d[9];
    if (stream->Read(d, 1, 9) != 9) break;
    const uint32_t left = Le16(d), top = Le16(d + 2), width = Le16(d + 4), height = Le16(d + 6);
    const uint8_t flags = d[8];
    // A frame outside the screen is passed over, its data left for the
    // stray-byte rule.
    if (left + width > screenWidth || top + height > screenHeight) continue;
    // Only the first frame can add this sign, and only when both sides differ from the screen.
    if (comp && counted == 0 && width != screenWidth && height != screenHeight) ++comp->tiledSigns;
    // A local table holds 2 << (flags & 7) entries, which is 256 for 7. A short read leaves the
    // rest zero.
    if (flags & 0x80) {
      size_t entries = size_t{2} << (flags & 7);
      table.assign(entries * 3, 0);
      stream->Read(table.data(), 3, entries);
    }
    const size_t tableSize = table.size() / 3;
    // The depth follows the table size: 2 entries give 1 bit, 16 give 4, and 32 give 8. No table
    // at all gives 1 bit.
    const uint32_t bpp = tableSize <= 2 ? 1 : tableSize <= 16 ? 4 : 8;
    const bool interlaced = (flags & 0x40) != 0;

    if (!comp) {
      // Counting: read through the data to find where it ends.
      int64_t dataStart = stream->Tell();
      RowSink sink(nullptr, height, interlaced);
      auto decoder = std::make_unique<LzwDecoder>(stream, &budget);
      if (!Reposition(stream, dataStart, decoder->Run(sink, width, PixelLimit(width, height, bpp)), &budget)) break;
      ++counted;
      continue;
    }

    const bool tiled = comp->tiledPossible && comp->tiledSigns >= 2;
    // A tiled file's frames are copied whole whatever their data held: the
    // copies of one decode stay within a few screens, and a frame that
    // would go past them ends the picture with what was drawn.
    if (tiled && tiledPixelsCopied + static_cast<uint64_t>(width) * height > TiledPixelBudget(screenWidth, screenHeight)) {
      comp->done = true;
      break;
    }
    // A frame that covers the screen and has no transparent index hides
    // the background entirely: it becomes the picture as it is.
    const bool covers = !tiled && left == 0 && top == 0 && width == screenWidth &&
                        height == screenHeight && info.transparentIndex < 0 &&
                        (counted == 0 || GetBpp() == bpp);
    // The first frame's transparent index is the picture's for the whole walk.
    if (counted == 0) comp->firstTransparent = info.transparentIndex;
    std::unique_ptr<CRasterImage> background;
    if (!tiled && !covers) {
      // The first frame draws onto a screen-sized raster cleared to the transparent index. Later
      // frames draw onto a copy of the picture so far, which disposal 2 of the previous frame
      // clears first.
      if (counted == 0) {
        background = std::make_unique<CRasterImage>(FormatGif);
        background->CopyInfoFrom(*this);
        if (!background->Create(screenWidth, screenHeight, bpp, FormatGif)) {
          SetError(background->GetLastError());
          comp->failed = true;
          break;
        }
        background->Clear(graphicControl.transparentIndex);
      } else {
        background = std::make_unique<CRasterImage>(*this);
        if (!background->IsValid()) {
          SetError(background->GetLastError());
          comp->failed = true;
          break;
        }
        if (comp->previousDisposal == 2)
          background->Clear(static_cast<uint8_t>(comp->firstTransparent >= 0 ? comp->firstTransparent : 0));
      }
    }

    CRasterImage frame(FormatGif);
    frame.CopyInfoFrom(*this);
    if (!frame.Create(width, height, bpp, FormatGif)) {
      SetError(frame.GetLastError());
      comp->failed = true;
      break;
    }
    // Triples are stored red, green, blue, while RGBQUAD holds blue first. Unused entries are
    // white, and with a transparent index all 256 entries are set, so any index has one.
    if (tableSize) {
      std::vector<RGBQUAD> palette(256, RGBQUAD{255, 255, 255, 0});
      for (size_t i = 0; i < tableSize && i < 256; ++i)
        palette[i] = RGBQUAD{table[3 * i + 2], table[3 * i + 1], table[3 * i], 0};
      frame.SetPalette(palette.data(), info.transparentIndex >= 0 ? 256u
                                                                  : static_cast<uint32_t>(tableSize));
    }
    // Kept so that Reposition can rescan the data after bad codes.
    int64_t dataStart = stream->Tell();
    RowSink sink(&frame, height, interlaced);
    auto decoder = std::make_unique<LzwDecoder>(stream, &budget);
    LzwResult result = decoder->Run(sink, width, PixelLimit(width, height, bpp));
    // Any nonzero escape after decoding fails the decode.
    if (info.escape) {
      comp->failed = true;
      break;
    }

    // A tiled walk copies every frame, so stopAt moves to the last one. Pixels go by colour onto a
    // 24-bit canvas made once, with both sides' rows flipped for bottom-up storage.
    if (tiled) {
      comp->stopAt = info.frameCount - 1;
      if (!comp->canvas) {
        comp->canvas = std::make_unique<CRasterImage>(FormatGif);
        comp->canvas->CopyInfoFrom(*this);
        if (!comp->canvas->Create(screenWidth, screenHeight, 24, FormatGif)) {
          SetError(comp->canvas->GetLastError());
          comp->failed = true;
          break;
        }
      }
      tiledPixelsCopied += static_cast<uint64_t>(width) * height;
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
          comp->canvas->SetPixelColor(left + x, screenHeight - 1 - (top + y),
                                      frame.GetPixelColor(x, height - 1 - y, false));
      // The colour at the current transparent index is kept for the finished canvas.
      comp->lastTransparentColour = frame.GetPaletteColor(graphicControl.transparentIndex);
    } else if (covers) {
      frame.SetTransparentIndex(comp->firstTransparent);
      TakeFrom(frame);
    } else {
      // Only pixels whose index differs from the transparent one are drawn. An index of -1 never
      // matches a byte, so every pixel is drawn.
      const int32_t transparent = info.transparentIndex;
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          uint8_t index = frame.GetPixelIndexUnchecked(x, height - 1 - y);
          if (index != transparent)
            background->SetPixelIndex(left + x, static_cast<int64_t>(screenHeight) - 1 - (top + y), index);
        }
      }
      background->SetTransparentIndex(comp->firstTransparent);
      // The frame's palette replaces the background's, since the frame's indexes were drawn with
      // it.
      if (frame.GetPalette()) background->SetPalette(frame.GetPalette(), frame.GetNumColors());
      TakeFrom(*background);
    }
    // Disposal applies to the frame after this one.
    comp->previousDisposal = gifDisposal;
    if (!Reposition(stream, dataStart, result, &budget)) break;
    // The requested frame is drawn, so the walk stops without counting further.
    if (counted == comp->stopAt) {
      comp->done = true;
      break;
    }
    ++counted;
  }
  return counted;
}

bool CGifCodec::DecodeStream(CImageStream* stream) {
  // The tiled copy count is a member and must start at zero for each decode.
  tiledPixelsCopied = 0;
  if (!stream) return false;
  uint8_t head[13];
  // 13 header bytes: signature, version, screen width and height, packed flags, background index
  // and aspect.
  if (stream->Read(head, 1, 13) != 13 || std::memcmp(head, "GIF8", 4) != 0) return false;
  const uint32_t screenWidth = Le16(head + 6);
  const uint32_t screenHeight = Le16(head + 8);
  // An escape of -1 asks only for the screen size; no frame is read.
  if (info.escape == -1) {
    header.biWidth = static_cast<int32_t>(screenWidth);
    header.biHeight = static_cast<int32_t>(screenHeight);
    return true;
  }
  Composition comp;
  std::vector<uint8_t> table;
  // A global table follows the header when bit 7 is set; without one the file gains a tiled sign.
  if (head[10] & 0x80) {
    size_t entries = size_t{2} << (head[10] & 7);
    table.assign(entries * 3, 0);
    stream->Read(table.data(), 3, entries);
  } else {
    ++comp.tiledSigns;
  }

  // Count the frames first.  The settings the extensions leave behind are
  // those of the last frame; decoding starts again from the file's own.
  const int64_t blocksStart = stream->Tell();
  const GraphicControl savedControl = graphicControl;
  const int32_t savedTransparent = info.transparentIndex;
  const uint32_t savedDelay = info.frameDelay;
  const uint8_t savedDisposal = gifDisposal;
  info.frameCount = WalkFrames(stream, table, screenWidth, screenHeight, nullptr);
  stream->Seek(blocksStart, 0);
  graphicControl = savedControl;
  info.transparentIndex = savedTransparent;
  info.frameDelay = savedDelay;
  gifDisposal = savedDisposal;
  if (info.escape > 0) return false;
  // A file with no frames, or a frame index out of range, fails.
  if (info.frameIndex < 0 || info.frameIndex >= info.frameCount) return false;

  comp.tiledPossible = info.frameCount > 1;
  comp.stopAt = info.frameIndex;
  WalkFrames(stream, table, screenWidth, screenHeight, &comp);
  if (comp.failed) return false;
  if (comp.canvas) {
    // graphicControl is what the last walked frame left. Its transparency flag marks the canvas
    // with the colour saved during tiling.
    if (graphicControl.flags & 1) {
      comp.canvas->SetTransparentColor(comp.lastTransparentColour);
      comp.canvas->SetTransparentIndex(0);
    }
    // The frame count is saved around TakeFrom and restored afterwards.
    const int32_t frames = info.frameCount;
    TakeFrom(*comp.canvas);
    info.frameCount = frames;
  }
  // A file whose blocks end before any frame was drawn has no picture.
  return IsValid();
}

// --- encoding ---

namespace {

// Every byte the encoder writes; notes any write that fails.
class GifWriter {
 public:
  // A failure is latched, so one check at the end covers every write.
  explicit GifWriter(CImageStream* stream) : stream_(stream) {}
  void Bytes(const void* data, size_t n) {
    if (n && stream_->Write(data, 1, n) != n) failed_ = true;
  }
  void Byte(uint8_t b) {
    if (!stream_->PutC(b)) failed_ = true;
  }
  void Word(uint32_t v) {
    // Little-endian: 300 is written as 0x2C, 0x01.
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Bytes(b, 2);
  }
  // Whether everything reached the stream, after flushing it.
  bool Finish() {
    stream_->Flush();
    return !failed_ && stream_->Error() == 0;
  }

 private:
  CImageStream* stream_;
  bool failed_ = false;
};

// The pixels' indexes from the top row down, left to right; -1 at the end.
class PixelCursor {
 public:
  // Reads rows top-down from bottom-up storage. An empty image returns -1 at once.
  explicit PixelCursor(const CRasterImage& image)
      : image_(image), width_(image.GetWidth()), height_(image.GetHeight()) {
    left_ = static_cast<uint64_t>(width_) * height_;
  }
  int Next() {
    if (left_ == 0) return -1;
    --left_;
    int index = image_.GetPixelIndexUnchecked(x_, height_ - 1 - row_);
    if (++x_ == width_) {
      x_ = 0;
      ++row_;
    }
    return index;
  }

 private:
  const CRasterImage& image_;
  uint32_t width_, height_;
  uint32_t x_ = 0, row_ = 0;
  uint64_t left_;
};

// Codes packed least-significant bit first into sub-blocks of `blockSize`
// bytes.
class CodePacker {
 public:
  CodePacker(GifWriter& out, size_t blockSize) : out_(out), blockSize_(blockSize) {}
  // Codes go in least-significant first: 5 at width 3 and then 2 at width 3 hold bits 010101 until
  // eight bits are ready.
  void Put(int code, int width) {
    accumulator_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      Char(static_cast<uint8_t>(accumulator_));
      accumulator_ >>= 8;
      bits_ -= 8;
    }
  }
  // Pads the last partial byte and writes the open block. The zero terminator is written by
  // WriteImage.
  void Finish() {
    if (bits_ > 0) Char(static_cast<uint8_t>(accumulator_));
    accumulator_ = 0;
    bits_ = 0;
    FlushBlock();
  }

 private:
  void Char(uint8_t c) {
    block_[length_++] = c;
    if (length_ >= blockSize_) FlushBlock();
  }
  // Each block is written as its length byte followed by its data.
  void FlushBlock() {
    if (!length_) return;
    out_.Byte(static_cast<uint8_t>(length_));
    out_.Bytes(block_, length_);
    length_ = 0;
  }
  GifWriter& out_;
  size_t blockSize_;
  uint64_t accumulator_ = 0;
  int bits_ = 0;
  uint8_t block_[255] = {};
  size_t length_ = 0;
};

// The code width bookkeeping shared by the LZW and the uncompressed coder.
class CodeOutput {
 public:
  // initBits is the code size plus one: 9 gives clear 256, end 257, first free code 258 and a
  // largest 9-bit code of 511.
  CodeOutput(GifWriter& out, int initBits)
      : packer_(out, 254), initBits_(initBits), width_(initBits), maxCode_((1 << initBits) - 1),
        clearCode_(1 << (initBits - 1)), endCode_(clearCode_ + 1), freeCode_(clearCode_ + 2) {}

  // A code is written at the current width before the width changes, so the decoder sees the
  // change at the same code. At 12 bits maxCode becomes 4096, which keeps the width there.
  void Output(int code) {
    packer_.Put(code, width_);
    if (freeCode_ > maxCode_ || clearFlag_) {
      if (clearFlag_) {
        width_ = initBits_;
        maxCode_ = (1 << width_) - 1;
        clearFlag_ = false;
      } else {
        ++width_;
        maxCode_ = width_ == 12 ? kMaxCodes : (1 << width_) - 1;
      }
    }
    // The end code also pads and writes the last block.
    if (code == endCode_) packer_.Finish();
  }
  // A clear code: the decoder's table starts again.
  void Clear() {
    freeCode_ = clearCode_ + 2;
    clearFlag_ = true;
    Output(clearCode_);
  }

  CodePacker packer_;
  int initBits_, width_, maxCode_;
  int clearCode_, endCode_, freeCode_;
  bool clearFlag_ = false;
};

// An open-addressed table maps prefix code plus pixel to a code. The key (c << 12) + prefix is
// unique because prefixes stay below 4096. The first probe (c << 4) ^ prefix stays below 4096,
// inside the 5003 slots.
void EncodeLzw(GifWriter& out, const CRasterImage& image, int initBits) {
  constexpr int kHashSize = 5003;
  std::vector<int32_t> keys(kHashSize, -1);
  std::vector<uint16_t> codes(kHashSize, 0);
  CodeOutput o(out, initBits);
  PixelCursor pixels(image);
  int prefix = pixels.Next();
  o.Output(o.clearCode_);
  if (prefix >= 0) {
    for (int c = pixels.Next(); c >= 0; c = pixels.Next()) {
      const int32_t key = (c << 12) + prefix;
      int i = (c << 4) ^ prefix;
      bool found = false;
      if (keys[i] == key) {
        found = true;
      } else if (keys[i] >= 0) {
        // Probes move backwards by a step that depends on the start slot and wrap around, until
        // the key or an empty slot is found.
        const int step = i == 0 ? 1 : kHashSize - i;
        do {
          if ((i -= step) < 0) i += kHashSize;
          if (keys[i] == key) {
            found = true;
            break;
          }
        } while (keys[i] >= 0);
      }
      if (found) {
        prefix = codes[i];
        continue;
      }
      // The longest known string is written. Its extension takes the empty slot where probing
      // stopped, or, once 4096 codes exist, the table is emptied and a clear code is sent.
      o.Output(prefix);
      prefix = c;
      if (o.freeCode_ < kMaxCodes) {
        codes[i] = static_cast<uint16_t>(o.freeCode_++);
        keys[i] = key;
      } else {
        std::fill(keys.begin(), keys.end(), -1);
        o.Clear();
      }
    }
    o.Output(prefix);
  }
  // An empty image yields only the clear and end codes.
  o.Output(o.endCode_);
}

// Each pixel is written as a literal. freeCode_ still counts the entry a decoder adds for each
// code, so the widths stay in step, and a clear comes before 4096 is reached.
void EncodeUncompressed(GifWriter& out, const CRasterImage& image, int initBits) {
  CodeOutput o(out, initBits);
  PixelCursor pixels(image);
  o.Output(o.clearCode_);
  for (int c = pixels.Next(); c >= 0; c = pixels.Next()) {
    o.Output(c);
    if (++o.freeCode_ > kMaxCodes - 1) o.Clear();
  }
  o.Output(o.endCode_);
}

// Runs of equal pixels as codes the decoder's table learns as it goes: after
// a clear, the pixel and then the codes for runs of 2, 3, ... pixels.
class RunLengthCoder {
 public:
  // With initBits 9: clear 256, end 257, run codes from 258, first width growth after 255 codes, a
  // clear after 254 codes and a limit of 4096 - 259 = 3837 codes. With initBits 3, the clear comes
  // after 9 codes.
  RunLengthCoder(GifWriter& out, int initBits)
      : packer_(out, 255), clearCode_(1 << (initBits - 1)), endCode_(clearCode_ + 1),
        baseCode_(endCode_ + 1), bitsInit_(initBits),
        bumpInit_((1 << (initBits - 1)) - 1),
        clearInit_(initBits <= 3 ? 9 : bumpInit_ - 1),
        maxCodes_((1 << 12) - ((1 << (initBits - 1)) + 3)) {}

  // Collects runs of equal pixels and hands each finished run to Flush.
  void Run(const CRasterImage& image) {
    DidClear();
    Output(clearCode_);
    PixelCursor pixels(image);
    for (int c = pixels.Next(); c >= 0; c = pixels.Next()) {
      if (runCount_ > 0 && c != runPixel_) Flush();
      if (runPixel_ == c) {
        ++runCount_;
      } else {
        runPixel_ = c;
        runCount_ = 1;
      }
    }
    if (runCount_ > 0) Flush();
    Output(endCode_);
    packer_.Finish();
  }

 private:
  void Output(int code) { packer_.Put(code, bits_); }

  void DidClear() {
    bits_ = bitsInit_;
    bump_ = bumpInit_;
    clear_ = clearInit_;
    count_ = 0;
    tableMax_ = 0;
    justCleared_ = true;
  }

  // Counts codes since the last clear. Reaching bump_ widens the codes, and bump_ then grows by
  // half the new code range. At the default clear_, 254 codes come before 255, so the clear
  // arrives before the width grows.
  void OutputPlain(int code) {
    justCleared_ = false;
    Output(code);
    ++count_;
    if (count_ >= bump_) {
      ++bits_;
      bump_ += 1 << (bits_ - 1);
    }
    if (count_ >= clear_) {
      Output(clearCode_);
      DidClear();
    }
  }

  // Newton's method from a power of two above the root: for 10 it starts at 4, then goes to 3, and
  // returns 3.
  static unsigned IntSqrt(unsigned x) {
    if (x < 2) return x;
    unsigned r = 1;
    for (unsigned v = x; v; v >>= 2) r <<= 1;
    for (;;) {
      unsigned v = (x / r + r) / 2;
      if (v == r || v == r + 1) return r;
      r = v;
    }
  }

  // Codes needed for `count` pixels starting from a clear table.
  static unsigned TriangleCount(unsigned count, unsigned codesPerClear) {
    // After a clear the k-th code can cover k pixels, so n codes cover n(n+1)/2. Full rounds of
    // codesPerClear codes are taken first. For 10 pixels the rest needs 4 codes, 1+2+3+4, since 3
    // codes reach only 6.
    unsigned cost = 0;
    const unsigned perRepeat = codesPerClear * (codesPerClear + 1) / 2;
    while (count >= perRepeat) {
      cost += codesPerClear;
      count -= perRepeat;
    }
    if (count > 0) {
      unsigned n = IntSqrt(count);
      while (n * (n + 1) >= 2 * count) --n;
      while (n * (n + 1) < 2 * count) ++n;
      cost += n;
    }
    return cost;
  }

  // Drops the raised limit; if the count is already past it, a clear is sent now.
  void ResetClearLimit() {
    clear_ = clearInit_;
    if (count_ >= clear_) {
      Output(clearCode_);
      DidClear();
    }
  }

  // The first code is the pixel itself, then run codes of 2, 3, ... pixels. A remainder smaller
  // than the next step uses a shorter run code or the pixel. For a count of 7: pixel, run 2, run
  // 3, pixel. n goes back to 1 when the count hits maxCodes_ and a clear resets it.
  void FlushFromClear(int count) {
    clear_ = maxCodes_;
    tablePixel_ = runPixel_;
    int n = 1;
    while (count > 0) {
      if (n == 1) {
        tableMax_ = 1;
        OutputPlain(runPixel_);
        --count;
      } else if (count >= n) {
        tableMax_ = n;
        OutputPlain(baseCode_ + n - 2);
        count -= n;
      } else if (count == 1) {
        ++tableMax_;
        OutputPlain(runPixel_);
        count = 0;
      } else {
        ++tableMax_;
        OutputPlain(baseCode_ + count - 2);
        count = 0;
      }
      n = count_ == 0 ? 1 : n + 1;
    }
    ResetClearLimit();
  }

  // Compares a clear plus the growing run codes with one literal per pixel: 10 pixels cost 5 codes
  // with a clear, so a clear is sent, while 3 pixels cost 3 and stay literal.
  void FlushClearOrRepeat(int count) {
    const unsigned withClear = 1 + TriangleCount(static_cast<unsigned>(count), static_cast<unsigned>(maxCodes_));
    if (withClear < static_cast<unsigned>(count)) {
      Output(clearCode_);
      DidClear();
      FlushFromClear(count);
    } else {
      for (; count > 0; --count) OutputPlain(runPixel_);
    }
  }

  // Repeats the longest known run and then covers the remainder. With tableMax_ 5 and 12 pixels
  // that is 3 codes, against 6 after a clear, so the table is used. The repeat count is capped at
  // what fits before maxCodes_.
  void FlushWithTable(int count) {
    int repeats = count / tableMax_;
    int leftover = count % tableMax_;
    unsigned repeatLeft = leftover ? 1 : 0;
    if (count_ + repeats + static_cast<int>(repeatLeft) > maxCodes_) {
      repeats = maxCodes_ - count_;
      leftover = count - repeats * tableMax_;
      repeatLeft = 1 + TriangleCount(static_cast<unsigned>(leftover), static_cast<unsigned>(maxCodes_));
    }
    if (1 + TriangleCount(static_cast<unsigned>(count), static_cast<unsigned>(maxCodes_)) <
        static_cast<unsigned>(repeats) + repeatLeft) {
      Output(clearCode_);
      DidClear();
      FlushFromClear(count);
      return;
    }
    clear_ = maxCodes_;
    for (; repeats > 0; --repeats) OutputPlain(baseCode_ + tableMax_ - 2);
    // If the repeats reached the limit and caused a clear, the remainder starts over from a clear
    // table.
    if (leftover) {
      if (justCleared_)
        FlushFromClear(leftover);
      else if (leftover == 1)
        OutputPlain(runPixel_);
      else
        OutputPlain(baseCode_ + leftover - 2);
    }
    ResetClearLimit();
  }

  // A single pixel is a literal. Runs use the fresh-table path, the table's runs when it holds
  // runs of this pixel, or the choice between clear and literals.
  void Flush() {
    if (runCount_ == 1) {
      OutputPlain(runPixel_);
    } else if (justCleared_) {
      FlushFromClear(runCount_);
    } else if (tableMax_ < 2 || tablePixel_ != runPixel_) {
      FlushClearOrRepeat(runCount_);
    } else {
      FlushWithTable(runCount_);
    }
    runCount_ = 0;
  }

  CodePacker packer_;
  const int clearCode_, endCode_, baseCode_, bitsInit_, bumpInit_, clearInit_, maxCodes_;
  int bits_ = 0, bump_ = 0, clear_ = 0, count_ = 0;
  int tableMax_ = 0, tablePixel_ = -1;
  bool justCleared_ = true;
  int runPixel_ = -1, runCount_ = 0;
};

void WriteGraphicControl(GifWriter& out, const CGifCodec& image, uint8_t disposal) {
  // The packed byte holds the disposal in bits 2 to 4 and transparency in bit 0. Without a
  // transparent index the index byte is written as 255 with the flag off.
  const uint8_t b[] = {0x21, 0xF9, 0x04,
                       static_cast<uint8_t>(((disposal << 2) & 0x1C) | (image.GetTransparentIndex() != -1 ? 1 : 0))};
  out.Bytes(b, sizeof b);
  out.Word(image.GetInfo().frameDelay);
  out.Byte(static_cast<uint8_t>(image.GetTransparentIndex()));
  out.Byte(0);
}

void WriteComment(GifWriter& out, const char* comment) {
  // At most 255 characters fit in the one sub-block; an empty comment writes nothing.
  size_t length = strnlen(comment, 255);
  if (!length) return;
  out.Byte(0x21);
  out.Byte(0xFE);
  out.Byte(static_cast<uint8_t>(length));
  out.Bytes(comment, length);
  out.Byte(0);
}

void WritePalette(GifWriter& out, const CRasterImage& image) {
  std::vector<uint8_t> rgb;
  for (uint32_t i = 0; i < image.GetNumColors(); ++i) {
    RGBQUAD c = image.GetPaletteColor(i);
    rgb.insert(rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
  }
  out.Bytes(rgb.data(), rgb.size());
}

// The image descriptor, a 256-entry local table when asked, and the coded
// pixels with their terminator.
void WriteImage(GifWriter& out, const CRasterImage& image, bool localTable, uint32_t coder) {
  out.Byte(0x2C);
  out.Word(static_cast<uint32_t>(image.GetInfo().offsetX));
  out.Word(static_cast<uint32_t>(image.GetInfo().offsetY));
  out.Word(image.GetWidth());
  out.Word(image.GetHeight());
  // 0x87 announces a local table of 2 << 7 = 256 entries.
  out.Byte(localTable ? 0x87 : 0x00);
  if (localTable) WritePalette(out, image);
  // A 1-bit image is coded with size 2; other depths use their bit count.
  const int codeSize = image.GetBpp() < 2 ? 2 : static_cast<int>(image.GetBpp());
  out.Byte(static_cast<uint8_t>(codeSize));
  switch (coder) {
    case CGifCodec::CoderUncompressed:
      EncodeUncompressed(out, image, codeSize + 1);
      break;
    case CGifCodec::CoderRunLength:
      RunLengthCoder(out, codeSize + 1).Run(image);
      break;
    default:
      EncodeLzw(out, image, codeSize + 1);
      break;
  }
  out.Byte(0);
}

void WriteScreen(GifWriter& out, uint32_t width, uint32_t height, uint8_t packed) {
  out.Bytes("GIF89a", 6);
  out.Word(width);
  out.Word(height);
  out.Byte(packed);
  out.Byte(0);
  out.Byte(0);
}

}  // namespace

bool CGifCodec::EncodeStream(CImageStream* stream) {
  // A nonzero result from CheckEncodable ends the encode.
  if (CheckEncodable(stream)) return false;
  // The screen and the image blocks hold their sides in 16 bits.
  if (GetWidth() > 0xFFFF || GetHeight() > 0xFFFF) {
    SetError("Can't save an image wider or taller than 65535 pixels as GIF");
    return false;
  }
  GifWriter out(stream);
  const uint32_t coder = GetCodecOption(FormatGif);
  // A 24-bit image becomes 17x15 frames with a 256-entry local table each. Entry 0 holds the
  // transparent colour, and entries 1 + 17i + j hold each pixel's colour, up to 255. The screen
  // byte 0x11 announces no global table.
  if (GetBpp() == 24) {
    WriteScreen(out, GetWidth(), GetHeight(), 0x11);
    WriteComment(out, gifComment);
    const uint32_t width = GetWidth(), height = GetHeight();
    for (uint32_t top = 0; top < height; top += 15) {
      for (uint32_t left = 0; left < width; left += 17) {
        const uint32_t tileWidth = width - left < 17 ? width - left : 17;
        const uint32_t tileHeight = height - top < 15 ? height - top : 15;
        CGifCodec tile;
        if (!tile.Create(tileWidth, tileHeight, 8, FormatGif)) {
          SetError(tile.GetLastError());
          return false;
        }
        if (IsTransparent()) {
          tile.SetTransparentIndex(0);
          tile.SetPaletteColor(0, GetTransparentColor());
        }
        for (uint32_t i = 0; i < tileHeight; ++i) {
          // Tile row i counts from its bottom, so it holds the image's row top + tileHeight - 1 -
          // i from the top: with height 100 and top 0, i=0 reads bitmap row 85.
          const uint32_t sourceY = height - 1 - (top + tileHeight - 1 - i);
          for (uint32_t j = 0; j < tileWidth; ++j) {
            RGBQUAD colour = GetPixelColor(left + j, sourceY, false);
            colour.rgbReserved = 0;
            tile.SetPaletteColor(1 + 17 * i + j, colour);
            tile.SetPixelIndex(j, i, tile.FindNearestIndex(colour));
          }
        }
        tile.SetOffset(static_cast<int32_t>(left), static_cast<int32_t>(top));
        WriteGraphicControl(out, tile, 0);
        WriteImage(out, tile, true, coder);
      }
    }
  } else {
    // The global table flag plus size bits give 2, 16 or 256 entries for 1, 4 or 8 bits.
    const uint8_t packed = GetBpp() == 1 ? 0x80 : GetBpp() == 4 ? 0xE3 : 0xE7;
    WriteScreen(out, GetWidth(), GetHeight(), packed);
    WritePalette(out, *this);
    WriteGraphicControl(out, *this, gifDisposal);
    WriteComment(out, gifComment);
    WriteImage(out, *this, false, coder);
  }
  // Trailer byte ending the stream.
  out.Byte(0x3B);
  // Every coder's output is checked, the trailer's too.
  if (!out.Finish()) {
    SetError("Write Error in GIF file");
    return false;
  }
  return true;
}
