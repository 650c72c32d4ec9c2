#pragma once
// CIconCodec: one image out of a Windows icon or cursor file, its AND mask
// turned into transparency, or an image stored as a PNG stream decoded
// through the PNG codec; writes one-image icon files.

#include "image/RasterImage.h"

class CIconCodec : public CRasterImage {
 public:
  CIconCodec() : CRasterImage(FormatIcon) {}

  bool DecodeStream(CImageStream* stream);
  bool EncodeStream(CImageStream* stream);

 private:
  bool DecodePngEntry(CImageStream* stream, int64_t at);
};
