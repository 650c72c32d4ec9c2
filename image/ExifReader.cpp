/*
 * Splits a JPEG stream into marker sections, keeps some of them in sections_, and fills the
 * ExifData at data_ from the frame header, the first comment and the Exif block. ReadSections
 * drives the work. It hands an Exif APP1 body to ParseExif, which sets the byte order in motorola_
 * and the bounds in tiff_ and tiffLength_, then walks the directories through ParseDirectory,
 * which uses visited_ to stop loops. Get16, Get32 and ConvertValue read values in that byte order.
 * WriteSections needs a prior ReadSections with kReadImage, so that the scan section and the image
 * pseudo-section close the list.
 */
#include "image/ExifReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/ImageLog.h"
#include "image/ImageStream.h"
#include "image/NumberCast.h"

namespace {

// Bytes per component of the TIFF value formats 0 to 12.
constexpr uint32_t kFormatBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Accepts 0xC0 to 0xCF apart from 0xC4, 0xC8 and 0xCC, so only frame headers carrying image size
// reach the size parsing in ReadSections.
bool IsFrameMarker(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Inches per unit of the resolution-unit tags; 0 leaves the field unchanged.
double UnitFactor(int unit) {
  // Units 1 and 2 share the factor 1.0, and 3, 4 and 5 scale down by 10, 1000 and 10^6 relative to
  // centimetres. Any other unit returns 0, which both callers treat as "keep the old value".
  switch (unit) {
    case 1:
    case 2:
      return 1.0;
    case 3:
      return 0.3937007874;
    case 4:
      return 0.03937007874;
    case 5:
      return 0.00003937007874;
    default:
      return 0;
  }
}

// Copies a text value of `count` bytes into a field of `capacity` bytes,
// NUL-terminated, stopping at a NUL inside the value.
void CopyText(char* field, size_t capacity, const uint8_t* value, uint64_t count) {
  // capacity must be at least 1, since the terminator is always written. For example, capacity 4
  // with "Canon" stores "Can".
  size_t n = 0;
  while (n + 1 < capacity && n < count && value[n] != 0) {
    field[n] = static_cast<char>(value[n]);
    ++n;
  }
  field[n] = '\0';
}

}  // namespace

// With a null target the reader allocates its own ExifData and frees it in the destructor. In both
// cases the struct is zeroed, so a caller's target loses any earlier contents.
CExifReader::CExifReader(ExifData* target) : data_(target) {
  if (!data_) {
    data_ = new ExifData;
    ownsData_ = true;
  }
  std::memset(data_, 0, sizeof(ExifData));
  sections_.reserve(kMaxSections);
}

CExifReader::~CExifReader() {
  if (ownsData_) delete data_;
}

// snprintf cuts text longer than lastError_ and always terminates it.
void CExifReader::SetError(const char* text) {
  std::snprintf(lastError_, sizeof(lastError_), "%s", text);
}

// Bytes 0x12 0x34 give 0x1234 when motorola_ is set and 0x3412 when it is not. motorola_ is only
// meaningful after ParseExif has read the byte-order mark.
uint32_t CExifReader::Get16(const uint8_t* p) const {
  return motorola_ ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

uint32_t CExifReader::Get32(const uint8_t* p) const {
  if (motorola_)
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  return static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

// Reads one component of the given TIFF format. Formats 5 and 10 are two 32-bit words divided, so
// 1 and 250 give 0.004, and a zero denominator gives 0. Text and undefined formats (2, 7) and
// unknown codes give 0.
double CExifReader::ConvertValue(const uint8_t* p, uint32_t format) const {
  switch (format) {
    case 1:
      return p[0];
    case 3:
      return Get16(p);
    case 4:
      return Get32(p);
    case 5:
    case 10: {
      int32_t num = static_cast<int32_t>(Get32(p));
      int32_t den = static_cast<int32_t>(Get32(p + 4));
      return den == 0 ? 0 : static_cast<double>(num) / den;
    }
    case 6:
      return static_cast<int8_t>(p[0]);
    case 8:
      return static_cast<int16_t>(Get16(p));
    case 9:
      return static_cast<int32_t>(Get32(p));
    case 11: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case 12: {
      double d;
      std::memcpy(&d, p, 8);
      return d;
    }
    default:
      return 0;
  }
}

// A stream that does not open with 0xFF 0xD8 is rejected before any section is stored. mode
// selects whether the image data is kept (kReadImage) and whether Exif and comment sections are
// parsed (kReadExif).
bool CExifReader::ReadSections(CImageStream* stream, int mode) {
  if (!stream) return false;
  if (stream->GetC() != 0xFF || stream->GetC() != 0xD8) return false;
  for (;;) {
    if (sections_.size() >= static_cast<size_t>(kMaxSections)) {
      SetError("Too many sections in jpg file");
      return false;
    }
    int marker = 0;
    int padding = 0;
    // Skips 0xFF fill bytes before the marker code; seven in a row end the read.
    for (;;) {
      marker = stream->GetC();
      if (marker != 0xFF) break;
      if (++padding >= 7) {
        image::LogLine("too many padding bytes\n");
        return false;
      }
    }
    // The length is big-endian and counts its own two bytes, so those two bytes head section.data
    // and only length - 2 more are read.
    int high = stream->GetC();
    int low = high < 0 ? -1 : stream->GetC();
    if (marker < 0 || low < 0) {
      SetError("Premature end of file?");
      return false;
    }
    uint32_t length = static_cast<uint32_t>(high << 8 | low);
    if (length < 2) {
      SetError("invalid marker");
      return false;
    }
    Section section;
    section.marker = marker;
    section.data.resize(length);
    section.data[0] = static_cast<uint8_t>(high);
    section.data[1] = static_cast<uint8_t>(low);
    if (stream->Read(section.data.data() + 2, 1, length - 2) != length - 2) {
      SetError("Premature end of file?");
      return false;
    }
    sections_.push_back(std::move(section));
    Section& kept = sections_.back();
    const uint8_t* d = kept.data.data();
    bool discard = false;
    // Frame header layout after the length: precision at d[2], height at d[3..4], width at
    // d[5..6], component count at d[7]. Three components mark a colour image.
    if (IsFrameMarker(marker)) {
      if (length >= 8) {
        data_->height = d[3] << 8 | d[4];
        data_->width = d[5] << 8 | d[6];
        data_->isColor = d[7] == 3;
      }
      data_->process = marker;
    } else if (marker == 0xD9) {
      image::LogLine("No image in jpeg!\n");
      return false;
    } else if (marker == 0xDA) {
      if (!(mode & kReadImage)) return true;
      int64_t position = stream->Tell();
      int64_t size = stream->Size();
      uint64_t rest = size > position ? static_cast<uint64_t>(size - position) : 0;
      Section image;
      image.marker = kImageMarker;
      try {
        image.data.resize(rest);
      } catch (...) {
        SetError("could not allocate data for entire image");
        return false;
      }
      if (stream->Read(image.data.data(), 1, rest) != rest) {
        SetError("could not read the rest of the image");
        return false;
      }
      sections_.push_back(std::move(image));
      return true;
    } else if (marker == 0xE0) {
      discard = true;
    } else if (marker == 0xE1) {
      // ParseExif gets the body after the length bytes but the full length. With length 100 it has
      // 98 bytes, and 92 remain after the six-byte Exif header: length - 8.
      if ((mode & kReadExif) && length >= 6 && std::memcmp(d + 2, "Exif", 4) == 0)
        data_->isExif = ParseExif(d + 2, length);
      else
        discard = true;
    } else if (marker == 0xFE) {
      // Only the first comment section is parsed and kept; later ones are dropped.
      if ((mode & kReadExif) && !commentSeen_) {
        commentSeen_ = true;
        ProcessComment(d, length);
      } else {
        discard = true;
      }
    }
    // Sections not marked here, such as quantisation and Huffman tables or unknown markers, stay
    // in sections_.
    if (discard) sections_.pop_back();
  }
}

// length still counts the two length bytes, hence n = length - 2. A CR directly before an LF is
// dropped, and any other byte outside printable ASCII, newline and tab becomes '?'.
void CExifReader::ProcessComment(const uint8_t* data, uint64_t length) {
  if (length > 1000) length = 1000;
  uint64_t n = length - 2;
  const uint8_t* text = data + 2;
  size_t out = 0;
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t c = text[i];
    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') continue;
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t')
      data_->comment[out++] = static_cast<char>(c);
    else
      data_->comment[out++] = '?';
  }
  data_->comment[out] = '\0';
}

// Directory 0 is parsed at offset 8, and again at the header's offset when that offset is larger.
// visited_ keeps an offset from being walked twice. ccdWidth is the widest pixel size times inches
// per unit over pixels per unit: 4000 px at 1000 per cm gives about 1.57 inches.
bool CExifReader::ParseExif(const uint8_t* data, uint64_t segmentLength) {
  data_->flashUsed = 0;
  data_->comment[0] = '\0';
  exifImageWidth_ = 0;
  visited_.clear();
  if (segmentLength < 8 || std::memcmp(data, "Exif\0\0", 6) != 0) {
    SetError("Incorrect Exif header");
    return false;
  }
  tiff_ = data + 6;
  tiffLength_ = segmentLength - 8;
  if (tiffLength_ >= 2 && tiff_[0] == 'I' && tiff_[1] == 'I')
    motorola_ = false;
  else if (tiffLength_ >= 2 && tiff_[0] == 'M' && tiff_[1] == 'M')
    motorola_ = true;
  else {
    SetError("Invalid Exif alignment marker.");
    return false;
  }
  if (tiffLength_ < 8 || Get16(tiff_ + 2) != 42) {
    SetError("Invalid Exif start (1)");
    return false;
  }
  uint32_t firstOffset = Get32(tiff_ + 4);
  if (!ParseDirectory(8, 0)) return false;
  if (firstOffset > 8 && !ParseDirectory(firstOffset, 0)) return false;
  if (data_->focalPlaneXRes != 0)
    data_->ccdWidth = static_cast<float>(exifImageWidth_ * data_->focalPlaneUnit /
                                         data_->focalPlaneXRes);
  return true;
}

// Returns false only for bounds or format errors in this directory. Revisits and depth overflow
// return true, so the walk goes on.
bool CExifReader::ParseDirectory(uint64_t start, int depth) {
  // A directory already entered, or links nested too deep, end the walk.
  if (depth > kMaxDirectoryDepth || !visited_.insert(start).second) return true;
  if (start + 2 > tiffLength_) {
    SetError("Illegally sized directory");
    return false;
  }
  const uint8_t* base = tiff_;
  uint64_t entries = Get16(base + start);
  if (start + 2 + 12 * entries > tiffLength_) {
    SetError("Illegally sized directory");
    return false;
  }
  uint64_t thumbnailOffset = 0;
  uint64_t thumbnailLength = 0;
  bool thumbnailSeen = false;
  for (uint64_t e = 0; e < entries; ++e) {
    const uint8_t* entry = base + start + 2 + 12 * e;
    uint32_t tag = Get16(entry);
    uint32_t format = Get16(entry + 2);
    uint64_t components = Get32(entry + 4);
    if (format >= 13) {
      SetError("Illegal format code in EXIF dir");
      return false;
    }
    // Both factors stay below 2^32 and 8, so the 64-bit product cannot wrap. Two rationals (format
    // 5) give 16 bytes, which are read through the offset; four bytes or fewer sit inline in the
    // entry.
    uint64_t byteCount = components * kFormatBytes[format];
    const uint8_t* value;
    if (byteCount <= 4) {
      value = entry + 8;
    } else {
      uint64_t offset = Get32(entry + 8);
      if (offset + byteCount > tiffLength_) {
        SetError("Illegal pointer offset value in EXIF.");
        return false;
      }
      value = base + offset;
    }
    // A numeric value needs one whole component.
    double number = byteCount >= kFormatBytes[format] && kFormatBytes[format] > 0
                        ? ConvertValue(value, format)
                        : 0;
    switch (tag) {
      case 0x010F:
        CopyText(data_->cameraMake, sizeof(data_->cameraMake), value, byteCount);
        break;
      case 0x0110:
        CopyText(data_->cameraModel, sizeof(data_->cameraModel), value, byteCount);
        break;
      // Only values 1 to 8 are kept; anything else zeroes orientation and records an error without
      // stopping the walk.
      case 0x0112: {
        int v = image::ClampToInteger<int32_t>(number);
        if (v >= 1 && v <= 8) {
          data_->orientation = v;
        } else {
          data_->orientation = 0;
          SetError("Undefined rotation value");
        }
        break;
      }
      case 0x011A:
        data_->xResolution = static_cast<float>(number);
        break;
      case 0x011B:
        data_->yResolution = static_cast<float>(number);
        break;
      case 0x0128: {
        double f = UnitFactor(image::ClampToInteger<int32_t>(number));
        if (f != 0) data_->resolutionUnit = static_cast<float>(f);
        break;
      }
      // Thumbnail offset and length are collected per directory and checked only after the entries
      // and the next link are done.
      case 0x0201:
        thumbnailOffset = image::ClampToInteger<uint64_t>(number);
        break;
      case 0x0202:
        thumbnailLength = image::ClampToInteger<uint64_t>(number);
        thumbnailSeen = true;
        break;
      case 0x829A:
        data_->exposureTime = static_cast<float>(number);
        break;
      case 0x829D:
        data_->fNumber = static_cast<float>(number);
        break;
      case 0x8822:
        data_->exposureProgram = image::ClampToInteger<int32_t>(number);
        break;
      case 0x8827: {
        // The product is taken in 64 bits and held to the field's range.
        const int64_t iso = image::ClampToInteger<int32_t>(number);
        // For example, 2 becomes 400 and 100 stays 100.
        data_->isoEquivalent = image::ClampToInteger<int32_t>(static_cast<double>(iso < 50 ? iso * 200 : iso));
        break;
      }
      case 0x9000:
        CopyText(data_->version, sizeof(data_->version), value, byteCount);
        break;
      case 0x9003:
        CopyText(data_->dateTime, sizeof(data_->dateTime), value, byteCount);
        break;
      case 0x9102:
        data_->compressionLevel = image::ClampToInteger<int32_t>(number);
        break;
      // Used as a power of two when 0x829A has not already set a time, so 8 gives 1/256 second.
      case 0x9201:
        if (data_->exposureTime == 0)
          data_->exposureTime = static_cast<float>(1.0 / std::exp2(number));
        break;
      case 0x9202:
        // The same fallback for the f-number: a value of 4 gives 2^2 = 4.
        if (data_->fNumber == 0) data_->fNumber = static_cast<float>(std::exp2(number / 2));
        break;
      case 0x9203:
        data_->brightness = static_cast<float>(number);
        break;
      case 0x9204:
        data_->exposureBias = static_cast<float>(number);
        break;
      case 0x9206:
        data_->distance = static_cast<float>(number);
        break;
      case 0x9207:
        data_->meteringMode = image::ClampToInteger<int32_t>(number);
        break;
      case 0x9208:
        data_->lightSource = image::ClampToInteger<int32_t>(number);
        break;
      case 0x9209:
        // Only the low three bits count: 0x10 gives 0 and 0x19 gives 1.
        data_->flashUsed = (image::ClampToInteger<int64_t>(number) & 7) != 0 ? 1 : 0;
        break;
      case 0x920A:
        data_->focalLength = static_cast<float>(number);
        break;
      case 0x9286: {
        // The comment value lies in the section's own block: trailing spaces
        // become NULs there.
        uint8_t* text = const_cast<uint8_t*>(value);
        for (uint64_t i = byteCount; i > 0 && text[i - 1] == ' '; --i) text[i - 1] = 0;
        uint64_t from = 0;
        // After an "ASCII" prefix the text starts at the first byte in positions 5 to 9 that is
        // neither NUL nor space. "ASCII\0\0\0Hi" starts at 8; if none is found, nothing is copied.
        if (byteCount >= 5 && std::memcmp(text, "ASCII", 5) == 0) {
          from = byteCount;
          for (uint64_t i = 5; i < 10 && i < byteCount; ++i) {
            if (text[i] != 0 && text[i] != ' ') {
              from = i;
              break;
            }
          }
        }
        if (from < byteCount)
          CopyText(data_->comment, 200, text + from, byteCount - from);
        break;
      }
      case 0xA002:
      case 0xA003: {
        uint32_t v = image::ClampToInteger<uint32_t>(number);
        // Width and height tags both feed the largest value seen, which ParseExif uses for
        // ccdWidth.
        if (v > exifImageWidth_) exifImageWidth_ = v;
        break;
      }
      case 0xA20E:
        data_->focalPlaneXRes = static_cast<float>(number);
        break;
      case 0xA20F:
        data_->focalPlaneYRes = static_cast<float>(number);
        break;
      case 0xA210: {
        double f = UnitFactor(image::ClampToInteger<int32_t>(number));
        if (f != 0) data_->focalPlaneUnit = static_cast<float>(f);
        break;
      }
      // Subdirectory links at offset 8 or below are skipped. A false return from the nested walk
      // is not passed up, so values read before its error are kept.
      case 0x8769:
      case 0xA005: {
        uint64_t offset = byteCount >= 4 ? Get32(value) : 0;
        if (offset > 8) {
          if (offset >= tiffLength_) {
            SetError("Illegal subdirectory link");
            return false;
          }
          ParseDirectory(offset, depth + 1);
        }
        break;
      }
      default:
        break;
    }
  }
  // The link to the next directory follows the last entry; a link that does not fit inside the
  // block counts as 0.
  uint64_t linkAt = start + 2 + 12 * entries;
  uint64_t next = linkAt + 4 <= tiffLength_ ? Get32(base + linkAt) : 0;
  if (next != 0) {
    if (next >= tiffLength_) {
      SetError("Illegal subdirectory link");
      return false;
    }
    ParseDirectory(next, depth + 1);
  }
  // Compared by subtraction: a sum of two values near the top of the range
  // would wrap round and pass.
  if (thumbnailSeen && thumbnailOffset != 0 && thumbnailOffset <= tiffLength_ &&
      thumbnailLength <= tiffLength_ - thumbnailOffset) {
    // The thumbnail is a pointer into the Exif section's bytes, not a copy.
    data_->thumbnail = base + thumbnailOffset;
    data_->thumbnailSize = static_cast<int32_t>(thumbnailLength);
  }
  return true;
}

// Keeps only the first APP1, placed first, and the first comment after it; every other section is
// released.
void CExifReader::KeepOnlyExif() {
  std::vector<Section> kept;
  bool exif = false, comment = false;
  for (auto& s : sections_) {
    if (s.marker == 0xE1 && !exif) {
      exif = true;
      kept.insert(kept.begin(), std::move(s));
    } else if (s.marker == 0xFE && !comment) {
      comment = true;
      kept.push_back(std::move(s));
    }
  }
  sections_ = std::move(kept);
  sections_.reserve(kMaxSections);
}

// Writes SOI, then a fixed JFIF APP0 when the first section is neither APP0 nor APP1. Each stored
// section follows with 0xFF and its marker before its bytes, which include the length. The image
// pseudo-section goes last, with no prefix.
bool CExifReader::WriteSections(CImageStream* stream) {
  size_t n = sections_.size();
  if (!stream || n < 2 || sections_[n - 2].marker != 0xDA || sections_[n - 1].marker != kImageMarker) {
    SetError("Can't write exif : didn't read all");
    return false;
  }
  static const uint8_t kStart[2] = {0xFF, 0xD8};
  static const uint8_t kJfif[18] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                    0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
  bool ok = stream->Write(kStart, 1, 2) == 2;
  if (sections_[0].marker != 0xE1 && sections_[0].marker != 0xE0)
    ok = ok && stream->Write(kJfif, 1, sizeof(kJfif)) == sizeof(kJfif);
  // The loop stops before the last entry because the image data carries no marker prefix.
  for (size_t i = 0; i + 1 < n; ++i) {
    uint8_t code[2] = {0xFF, static_cast<uint8_t>(sections_[i].marker)};
    ok = ok && stream->Write(code, 1, 2) == 2;
    ok = ok && stream->Write(sections_[i].data.data(), 1, sections_[i].data.size()) ==
                   sections_[i].data.size();
  }
  const auto& last = sections_[n - 1].data;
  ok = ok && (last.empty() || stream->Write(last.data(), 1, last.size()) == last.size());
  if (!ok) SetError("Can't write exif : write error");
  return ok;
}
