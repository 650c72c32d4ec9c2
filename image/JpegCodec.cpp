/*
 * Decodes JPEG data from a CImageStream into the raster image and encodes the image back to JPEG
 * through libjpeg. Library errors become a longjmp back into the calling Run method. DecodeStream
 * first lets the EXIF reader scan the stream and then rewinds. RunDecompress reads the header,
 * applies the codec option bits, checks memory and copies each output row bottom-up into the
 * bitmap. EncodeStream checks the image, RunCompress writes it, and when EXIF data was read
 * earlier the written file is rewritten together with those sections.
 */
#include "image/JpegCodec.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "image/ImageLog.h"
#include "image/ImageStream.h"
#include "image/NumberCast.h"

namespace {

// Size in bytes of the buffer that the source and destination managers use to read or write the
// stream; the fill, empty and terminate callbacks all count in it.
constexpr size_t kStreamBuffer = 4096;

// pub must stay first: the library holds only a jpeg_error_mgr pointer, and ErrorExit and
// WatchScans cast it back to reach jump and lastError.
struct ErrorManager {
  jpeg_error_mgr pub;
  // Set by setjmp in RunDecompress or RunCompress, and meaningful only while that call runs.
  std::jmp_buf jump;
  // The image's error text; writes into it are bounded to 256 bytes.
  char* lastError;
};

// Replaces libjpeg's default exit. The formatted message is copied into lastError and control
// jumps to the setjmp in the Run method, which destroys the struct and returns false; this never
// returns to the library.
void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(err->lastError, 256, "%s", text);
  std::longjmp(err->jump, 1);
}

// The library's warnings (a premature end of data among them) go to the log.
void OutputMessage(j_common_ptr cinfo) {
  // One byte larger than the library's message buffer, so the appended newline still fits.
  char text[JMSG_LENGTH_MAX + 1];
  (*cinfo->err->format_message)(cinfo, text);
  std::strcat(text, "\n");
  image::LogLine(text);
}

// Our error manager for one call: errors land in the image's lastError.
jpeg_error_mgr* UseErrorManager(ErrorManager& jerr, char* lastError) {
  // jpeg_std_error installs every default handler first. Only exit and message output are
  // replaced, so warnings are logged and errors jump back instead of ending the process.
  jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = ErrorExit;
  jerr.pub.output_message = OutputMessage;
  jerr.lastError = lastError;
  return &jerr.pub;
}

// Scans a decode reads at most.  Real encoders write about ten (libjpeg's
// progression) to a few dozen; each scan of a large picture walks all its
// blocks, so a small file of many scans would hold the decode for seconds.
constexpr int kMaxScans = 1000;

// Called by the library between its steps: notes how far into the file's
// scans the decode has come, and ends a decode that went past the last scan
// allowed as the library ends one of a damaged file.
struct ScanWatch {
  jpeg_progress_mgr pub;
  int32_t* scansSeen;
};

// Runs as the progress monitor. input_scan_number is the scan being read, and the highest one seen
// is kept. Once it passes kMaxScans (e.g. scan 1001), the message goes to lastError and the same
// jump as ErrorExit makes the decode return false.
void WatchScans(j_common_ptr cinfo) {
  auto* watch = reinterpret_cast<ScanWatch*>(cinfo->progress);
  const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
  if (scan > *watch->scansSeen) *watch->scansSeen = scan;
  if (scan > kMaxScans) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->lastError, 256, "Progressive JPEG file has more than %d scans", kMaxScans);
    std::longjmp(err->jump, 1);
  }
}

// pub comes first so cinfo->src can be cast back; startOfFile tells an empty stream apart from a
// file cut short.
struct SourceManager {
  jpeg_source_mgr pub;
  CImageStream* stream;
  JOCTET* buffer;
  boolean startOfFile;
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<SourceManager*>(cinfo->src)->startOfFile = TRUE;
}

// Refills the whole buffer from the stream. An empty read at the very start is a fatal empty-input
// error. Later, a warning is logged and a two-byte end-of-image marker is supplied, so the library
// finishes with the data it has. The function always returns TRUE because reads are synchronous.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  size_t n = src->stream->Read(src->buffer, 1, kStreamBuffer);
  if (n == 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = FALSE;
  return TRUE;
}

// Skips count bytes, refilling as needed. E.g. 10 bytes buffered and count 5000: 10 are dropped,
// one full refill drops 4096, and the remaining 894 are skipped inside the next fill. At end of
// stream each refill yields the two-byte marker, so the loop still ends.
void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  if (count <= 0) return;
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// The manager and its buffer come from JPOOL_PERMANENT, so jpeg_destroy_decompress frees them,
// also after a jump. Starting with an empty buffer makes the first read call FillInputBuffer.
void UseStreamSource(j_decompress_ptr cinfo, CImageStream* stream) {
  auto* src = static_cast<SourceManager*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(SourceManager)));
  src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kStreamBuffer));
  src->stream = stream;
  src->startOfFile = TRUE;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  cinfo->src = &src->pub;
}

struct DestinationManager {
  jpeg_destination_mgr pub;
  CImageStream* stream;
  JOCTET* buffer;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBuffer;
}

// Called when the buffer is full. The whole kStreamBuffer is written, and a short write becomes a
// write error that jumps out.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
  if (dest->stream->Write(dest->buffer, 1, kStreamBuffer) != kStreamBuffer)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBuffer;
  return TRUE;
}

// Called by jpeg_finish_compress. It writes the partial last buffer (e.g. 1000 bytes free leaves
// 3096 to write), then flushes and checks the stream's error state, so a failed flush also jumps
// back.
void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
  size_t left = kStreamBuffer - dest->pub.free_in_buffer;
  if (left > 0 && dest->stream->Write(dest->buffer, 1, left) != left)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->stream->Flush();
  if (dest->stream->Error()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void UseStreamDestination(j_compress_ptr cinfo, CImageStream* stream) {
  auto* dest = static_cast<DestinationManager*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(DestinationManager)));
  dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kStreamBuffer));
  dest->stream = stream;
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  cinfo->dest = &dest->pub;
}

}  // namespace

CJpegCodec::CJpegCodec() : CRasterImage(FormatJpeg) {}

// The EXIF reader is created by DecodeStream and owned here.
CJpegCodec::~CJpegCodec() { delete exifReader; }

// EXIF sections are read first from the current position, then the stream seeks back so libjpeg
// starts at the same byte. Any earlier reader is replaced, so exifData describes only the last
// decode.
bool CJpegCodec::DecodeStream(CImageStream* stream) {
  if (!stream) return false;
  delete exifReader;
  exifReader = new CExifReader(&exifData);
  int64_t start = stream->Tell();
  exifReader->ReadSections(stream, CExifReader::kReadExif);
  stream->Seek(start, 0);
  return RunDecompress(stream, exifData.isExif);
}

// Everything alive across the setjmp is a plain struct, so a jump skips no destructor. Every exit
// destroys cinfo, which also frees the pooled source manager and the row buffer.
bool CJpegCodec::RunDecompress(CImageStream* stream, bool exifFound) {
  jpeg_decompress_struct cinfo;
  ErrorManager jerr;
  cinfo.err = UseErrorManager(jerr, info.lastError);
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Reset for each decode so the count reflects only this file.
  scansSeen = 0;
  ScanWatch watch{};
  watch.pub.progress_monitor = WatchScans;
  watch.scansSeen = &scansSeen;
  cinfo.progress = &watch.pub;
  UseStreamSource(&cinfo, stream);
  // TRUE requires an image: a tables-only stream is an error and jumps out.
  jpeg_read_header(&cinfo, TRUE);

  uint32_t options = GetCodecOption(FormatJpeg);
  if (options & kOptionDecodeGrey) cinfo.out_color_space = JCS_GRAYSCALE;
  if (options & kOptionQuantize) {
    cinfo.quantize_colors = TRUE;
    // The colour count reuses jpegQuality, raised to at least 2; e.g. quality 1 asks for 2
    // colours.
    cinfo.desired_number_of_colors = info.jpegQuality < 2 ? 2 : info.jpegQuality;
  }
  if (options & kOptionDither) cinfo.dither_mode = static_cast<J_DITHER_MODE>(dither);
  if (options & kOptionOnePass) {
    cinfo.two_pass_quantize = FALSE;
  }
  if (options & kOptionNoFancyUpsampling) cinfo.do_fancy_upsampling = FALSE;
  cinfo.scale_num = 1;
  // Output is 1/jpegScale of full size, and values 0 or 1 mean full size.
  cinfo.scale_denom = info.jpegScale > 1 ? info.jpegScale : 1;
  // Three-component output comes straight in the bitmap's blue-green-red order.
  if (cinfo.out_color_space == JCS_RGB && !cinfo.quantize_colors)
    cinfo.out_color_space = JCS_EXT_BGR;

  // Must follow every output setting above, since the output size and component count depend on
  // scaling, colour space and quantizing.
  jpeg_calc_output_dimensions(&cinfo);
  // Escape -1 asks only for the dimensions: they go into the header and no pixels are decoded.
  if (info.escape == -1) {
    header.biWidth = static_cast<int32_t>(cinfo.output_width);
    header.biHeight = static_cast<int32_t>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  uint32_t bits = 8 * static_cast<uint32_t>(cinfo.output_components);
  // Refused before the library sets up its own buffers for the image.
  if (!FitsMemoryLimit(cinfo.output_width, cinfo.output_height, bits)) {
    SetError("RASTER_IMAGE_MAX_MEMORY exceeded");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  if (!Create(cinfo.output_width, cinfo.output_height, 8 * cinfo.output_components, FormatJpeg)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The colormap has one row per output component; with fewer components the missing channels are
  // passed as null.
  if (cinfo.quantize_colors) {
    const uint8_t* reds = cinfo.colormap[0];
    const uint8_t* greens = cinfo.out_color_components > 1 ? cinfo.colormap[1] : nullptr;
    const uint8_t* blues = cinfo.out_color_components > 2 ? cinfo.colormap[2] : nullptr;
    SetPaletteChannels(static_cast<uint32_t>(cinfo.actual_number_of_colors), reds, greens, blues);
    header.biClrUsed = static_cast<uint32_t>(cinfo.actual_number_of_colors);
    info.pixels = GetBits(0);
  } else if (cinfo.out_color_space == JCS_GRAYSCALE) {
    SetGrayPalette();
  }

  // EXIF resolution is used when present and nonzero. Otherwise JFIF unit 2 (per centimetre) is
  // converted to per inch, e.g. 118 * 2.54 = 299.72 rounds to 300; any other unit is copied as it
  // is.
  if (exifFound && exifData.xResolution != 0 && exifData.resolutionUnit != 0) {
    SetDpiX(image::ClampToInteger<int32_t>(static_cast<double>(exifData.xResolution) / exifData.resolutionUnit));
    SetDpiY(image::ClampToInteger<int32_t>(static_cast<double>(exifData.yResolution) / exifData.resolutionUnit));
  } else if (cinfo.density_unit == 2) {
    SetDpiX(image::ClampToInteger<int32_t>(std::floor(cinfo.X_density * 2.54 + 0.5)));
    SetDpiY(image::ClampToInteger<int32_t>(std::floor(cinfo.Y_density * 2.54 + 0.5)));
  } else {
    SetDpiX(cinfo.X_density);
    SetDpiY(cinfo.Y_density);
  }

  const uint32_t width = cinfo.output_width;
  const uint32_t height = cinfo.output_height;
  // Bytes per row as the library delivers it, e.g. 100 BGR pixels give 300; info.rowBytes may
  // differ.
  const uint32_t rowLength = width * static_cast<uint32_t>(cinfo.output_components);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              rowLength, 1);
  const bool cmyk = cinfo.output_components == 4 && !cinfo.quantize_colors;
  while (cinfo.output_scanline < height) {
    // A nonzero escape cancels between rows and returns false.
    if (info.escape) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    uint32_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, row, 1);
    // Bitmap rows are stored bottom-up, so scanline y goes to row height-1-y; with height 480, the
    // first scanline lands in row 479.
    uint8_t* out = GetBits(0) + static_cast<size_t>(height - 1 - y) * info.rowBytes;
    const uint8_t* in = row[0];
    if (cmyk) {
      for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        // Each output channel is the input channel scaled by the fourth byte, k * c / 255, written
        // blue, green, red from input bytes 2, 1, 0; e.g. k 128 and c 255 give 128.
        uint32_t k = in[3];
        out[0] = static_cast<uint8_t>(k * in[2] / 255);
        out[1] = static_cast<uint8_t>(k * in[1] / 255);
        out[2] = static_cast<uint8_t>(k * in[0] / 255);
      }
    } else {
      // Copies the shorter of the two rows so neither buffer is overrun.
      std::memcpy(out, in, rowLength < info.rowBytes ? rowLength : info.rowBytes);
    }
  }
  jpeg_finish_decompress(&cinfo);
  // Finishing can read scans left after the last row, so the count is taken once more.
  if (cinfo.input_scan_number > scansSeen) scansSeen = cinfo.input_scan_number;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// A nonzero result from CheckEncodable is failure. Palette images pass only as 8-bit grey, which
// RunCompress writes as one component.
bool CJpegCodec::EncodeStream(CImageStream* stream) {
  if (CheckEncodable(stream)) return false;
  if (GetPalette() && (GetBpp() != 8 || !IsGrayScale())) {
    SetError("JPEG can save only RGB or GreyScale images");
    return false;
  }
  int64_t start = stream->Tell();
  if (!RunCompress(stream)) return false;
  // When EXIF came from an earlier decode, the reader keeps only its EXIF section, reads back the
  // image sections just written, and writes the sections again from the same start.
  if (exifReader && exifData.isExif) {
    exifReader->KeepOnlyExif();
    stream->Seek(start, 0);
    exifReader->ReadSections(stream, CExifReader::kReadImage);
    stream->Seek(start, 0);
    if (!exifReader->WriteSections(stream)) {
      SetError(exifReader->GetLastError());
      return false;
    }
  }
  return true;
}

bool CJpegCodec::RunCompress(CImageStream* stream) {
  jpeg_compress_struct cinfo;
  ErrorManager jerr;
  cinfo.err = UseErrorManager(jerr, info.lastError);
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  UseStreamDestination(&cinfo, stream);
  const bool grey = GetPalette() != nullptr;
  cinfo.image_width = GetWidth();
  cinfo.image_height = GetHeight();
  cinfo.input_components = grey ? 1 : 3;
  // The bitmap's rows are blue-green-red: the library takes them as they are.
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  // The defaults depend on in_color_space, so both colour fields are set first; everything after
  // this overrides the defaults.
  jpeg_set_defaults(&cinfo);
  uint32_t options = GetCodecOption(FormatJpeg);
  // Arithmetic coding is refused with the library's own message before
  // anything is written: many readers cannot open such a file.
  if (options & kOptionArithmetic) ERREXIT(&cinfo, JERR_ARITH_NOTIMPL);
  if (options & kOptionOptimize) cinfo.optimize_coding = TRUE;
  if (options & kOptionEncodeGrey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  // Clamped to the library's range, e.g. 150 becomes 100.
  if (options & kOptionSmoothing) cinfo.smoothing_factor = smoothing < 0 ? 0 : smoothing > 100 ? 100 : smoothing;
  jpeg_set_quality(&cinfo, info.jpegQuality, (options & kOptionBaseline) ? TRUE : FALSE);
  if (options & kOptionProgressive) jpeg_simple_progression(&cinfo);
  // Unit 1 means dots per inch.
  cinfo.density_unit = 1;
  // A resolution beyond the 16-bit fields is written as their largest value,
  // never as its low 16 bits.
  cinfo.X_density = image::ClampToInteger<uint16_t>(info.dpiX);
  cinfo.Y_density = image::ClampToInteger<uint16_t>(info.dpiY);
  jpeg_start_compress(&cinfo, TRUE);
  const uint32_t height = GetHeight();
  // A one-row buffer slightly larger than a bitmap row; rows are copied bottom-up, as in decoding.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              info.rowBytes + 8, 1);
  while (cinfo.next_scanline < height) {
    std::memcpy(row[0], GetBits(0) + static_cast<size_t>(height - 1 - cinfo.next_scanline) * info.rowBytes,
                info.rowBytes);
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  // This calls TermDestination; a write failure there jumps back and returns false.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}
