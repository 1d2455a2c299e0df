/*
 * Decodes PNG, JPEG, GIF and WebP bytes into small RGB pictures. DecodePicture picks a decoder by
 * the leading bytes; the decoder has TooBig judge the declared size, then turns its library's
 * output into RGBA rows for a BoxFilter, which sums them into a reduced grid. Finish, called once
 * the rows are in, divides the sums and is the one place where the caller's Picture gets its
 * pixels, so a failed decode leaves it empty. libpng and libjpeg report errors by a longjmp back
 * into their decoder, giflib and libwebp by return values.
 */
#include "compose/picture.h"

// libjpeg's header needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>

namespace mivo::compose {
namespace {

// Returns false whatever happens, so a decoder can end with "return Fail(...)"; a null error just
// drops the text.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// The refusal of a picture too big to decode, before it is decoded.
bool TooBig(long long width, long long height, std::string* error) {
  // Each side first: the product of two sides of 32 bits would overflow.
  if (width > 0 && height > 0 && width <= kMostPicturePixels && height <= kMostPicturePixels &&
      width * height <= kMostPicturePixels)
    return false;
  // Fail returns false, so !Fail makes these refusals true. A side of zero or less counts as too
  // big as well, which keeps the divisions in TargetSize away from zero.
  if (width <= 0 || height <= 0) return !Fail(error, "a picture of no pixels");
  return !Fail(error, std::to_string(width) + " x " + std::to_string(height) +
                          " pixels, over the limit of 16 megapixels");
}

// The size a picture of width x height is reduced to: within the most block
// art uses, its aspect ratio kept, never enlarged.
void TargetSize(int width, int height, int& target_width, int& target_height) {
  // The tighter side decides: 4000 x 3000 gives min(1, 0.158, 0.112) = 0.112, so 448 x 336.
  const double scale = std::min({1.0, static_cast<double>(kMostPictureWidth) / width,
                                 static_cast<double>(kMostPictureHeight) / height});
  // The lower bound of 1 matters for very thin pictures: 100000 x 10 scales by 0.00632, and its
  // height would round to 0.
  target_width = std::clamp(static_cast<int>(std::lround(width * scale)), 1, kMostPictureWidth);
  target_height = std::clamp(static_cast<int>(std::lround(height * scale)), 1, kMostPictureHeight);
}

// Rows of RGBA pixels (in any order) summed into the target's pixels, each
// the mean of the source pixels over it (a box filter); transparency is laid
// on black, and a pixel never given counts as black.
class BoxFilter {
 public:
  // Both sides must be at least 1 and their product within the pixel limit; the decoders see to
  // that with TooBig before they build a filter.
  BoxFilter(int width, int height) : width_(width), height_(height) {
    TargetSize(width, height, target_width_, target_height_);
    sums_.assign(static_cast<std::size_t>(target_width_) * target_height_ * 3, 0);
  }

  int width() const { return width_; }

  // rgba must hold width_ * 4 bytes, which is not checked here. Give each row once: a second time
  // would add to the sums again, while Finish divides by the area alone. Rows outside the picture
  // are ignored, which DecodeGif uses for frames that reach below the screen.
  void Row(int y, const std::uint8_t* rgba) {
    if (y < 0 || y >= height_) return;
    // Rounds down, which agrees with Boundary: 5 rows onto 2 send rows 0 to 2 to target row 0 and
    // rows 3 and 4 to row 1.
    const int ty = static_cast<int>(static_cast<long long>(y) * target_height_ / height_);
    std::uint32_t* out = &sums_[static_cast<std::size_t>(ty) * target_width_ * 3];
    int tx = 0;
    long long next = Boundary(1, width_, target_width_);
    for (int x = 0; x < width_; ++x, rgba += 4) {
      // A single step is enough: the target is never wider than the source, so each target column
      // covers at least one source column.
      if (x >= next) {
        ++tx;
        next = Boundary(tx + 1, width_, target_width_);
      }
      // Weighting by alpha is what lays the pixel on black: 200 at alpha 128 adds 200 * 128 / 255
      // = 100.
      const std::uint32_t alpha = rgba[3];
      out[tx * 3 + 0] += rgba[0] * alpha / 255;
      out[tx * 3 + 1] += rgba[1] * alpha / 255;
      out[tx * 3 + 2] += rgba[2] * alpha / 255;
    }
  }

  // The source size is passed in apart from the filter's own, because JPEG and WebP rows may
  // arrive already scaled down and the Picture has to record the declared size.
  void Finish(Picture& out, int source_width, int source_height) const {
    out.width = target_width_;
    out.height = target_height_;
    out.source_width = source_width;
    out.source_height = source_height;
    out.rgb.resize(sums_.size());
    for (int ty = 0; ty < target_height_; ++ty) {
      // Target pixels do not all cover the same number of source pixels, so the area is worked out
      // for each. With 1000 x 800 reduced to 420 x 336, target columns 0 and 1 start at source
      // columns 0 and 3, and column 2 at 5: the first averages 3 columns, the second 2.
      const long long rows =
          Boundary(ty + 1, height_, target_height_) - Boundary(ty, height_, target_height_);
      for (int tx = 0; tx < target_width_; ++tx) {
        const long long columns =
            Boundary(tx + 1, width_, target_width_) - Boundary(tx, width_, target_width_);
        const long long area = std::max(1LL, rows * columns);
        const std::size_t at = (static_cast<std::size_t>(ty) * target_width_ + tx) * 3;
        for (int c = 0; c < 3; ++c)
          out.rgb[at + c] = static_cast<std::uint8_t>(sums_[at + c] / area);
      }
    }
  }

 private:
  // The first source index whose target index is k: ceil(k * size / target).
  static long long Boundary(long long k, long long size, long long target) {
    // Adding target - 1 rounds the division up: for k = 1, size 5 and target 2 it is (5 + 1) / 2 =
    // 3.
    return (k * size + target - 1) / target;
  }

  int width_, height_;
  int target_width_ = 1, target_height_ = 1;
  std::vector<std::uint32_t> sums_;  // at most 16 megapixels of 255 each: fits
};

// ---- PNG: libpng row by row (an interlaced one whole, within the limit)

struct PngInput {
  std::string_view bytes;
  // Never passes bytes.size(), so the subtraction in PngRead cannot wrap around.
  std::size_t at = 0;
  std::jmp_buf jump;
  char message[200] = {};
};

// libpng requires that its error handler does not return. The text is copied into the PngInput
// first, cut to fit, because DecodePng reads it there after the jump.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  std::snprintf(input->message, sizeof input->message, "%s", message);
  std::longjmp(input->jump, 1);
}

// Replaces libpng's default handler, which would print to stderr; decoding goes on after a
// warning.
void PngWarning(png_structp, png_const_charp) {}

// libpng expects exactly count bytes or an error, so a short read is never passed off as success.
void PngRead(png_structp png, png_bytep data, std::size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (input->bytes.size() - input->at < count) png_error(png, "truncated PNG");
  std::memcpy(data, input->bytes.data() + input->at, count);
  input->at += count;
}

bool DecodePng(std::string_view bytes, Picture& out, std::string* error) {
  // The size is the first chunk's first words: a picture too big is refused
  // before libpng reads a byte of it.
  if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
    // Reads four bytes, highest first, into a long long, so a side with its top bit set stays
    // positive for TooBig.
    const auto word = [&](std::size_t at) {
      long long v = 0;
      for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
      return v;
    };
    if (TooBig(word(16), word(20), error)) return false;
  }
  PngInput input;
  input.bytes = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, PngError, PngWarning);
  if (png == nullptr) return Fail(error, "out of memory");
  png_infop info = png_create_info_struct(png);
  // Everything the jump back may meet is made before it.
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  std::optional<BoxFilter> filter;
  std::string refusal;
  // Every png_error below lands here, so the libpng structs are released in one place on failure.
  // A refusal written by TooBig wins over the message that png_error carried.
  if (setjmp(input.jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (!refusal.empty()) return Fail(error, refusal);
    const std::string message = input.message;
    return Fail(error, message.starts_with("truncated") ? message : "PNG: " + message);
  }
  // Checked only now because png_error needs the jump target to be set.
  if (info == nullptr) png_error(png, "out of memory");
  png_set_read_fn(png, &input, PngRead);
  // Text and colour profiles are inflated in memory: never past this.
  png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Repeated on the size libpng itself read, since the early check is skipped when the first chunk
  // is not where it looks.
  if (TooBig(width, height, &refusal)) png_error(png, "too big");
  // These four conversions bring every colour type to 8-bit RGBA: palettes, low-depth greys and
  // transparency chunks are expanded, 16 bits cut to 8, grey spread to RGB, and an opaque alpha
  // added where there is none. They have to be set before png_read_update_info, which applies them
  // to the row size.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffers below are sized at width * 4 bytes a row; any other row size would write past
  // them.
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4)
    png_error(png, "unexpected row size");
  filter.emplace(static_cast<int>(width), static_cast<int>(height));
  if (passes == 1) {
    pixels.resize(static_cast<std::size_t>(width) * 4);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, pixels.data(), nullptr);
      filter->Row(static_cast<int>(y), pixels.data());
    }
  } else {
    // The passes fill every row in turn: the picture is held whole.
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    // The row pointers point into pixels, which must not be resized from here on.
    for (png_uint_32 y = 0; y < height; ++y)
      rows.push_back(pixels.data() + static_cast<std::size_t>(y) * width * 4);
    png_read_image(png, rows.data());
    for (png_uint_32 y = 0; y < height; ++y) filter->Row(static_cast<int>(y), rows[y]);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  filter->Finish(out, static_cast<int>(width), static_cast<int>(height));
  return true;
}

// ---- JPEG: libjpeg-turbo, scaled by 1/2, 1/4 or 1/8 as it decodes

struct JpegErrors {
  // Must stay the first member: JpegExit and JpegMessage cast libjpeg's pointer to it back to the
  // whole JpegErrors.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg's error_exit must not return either; the text is formatted before the jump, while info
// still describes the error.
[[noreturn]] void JpegExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// A JPEG that ends early is decoded on as grey by libjpeg: refused here.
void JpegMessage(j_common_ptr info, int level) {
  // A negative level marks a warning. Other warnings and trace messages are dropped, and decoding
  // carries on.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "truncated JPEG");
    std::longjmp(errors->jump, 1);
  }
}

bool DecodeJpeg(std::string_view bytes, Picture& out, std::string* error) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegExit;
  errors.manager.emit_message = JpegMessage;
  std::vector<std::uint8_t> row, rgba;
  std::optional<BoxFilter> filter;
  std::string refusal;
  // Set before jpeg_create_decompress, which can already fail and call JpegExit.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    if (!refusal.empty()) return Fail(error, refusal);
    const std::string message = errors.message;
    // Avoids naming the format twice: "truncated JPEG" stays as it is, while a text without the
    // word gets the prefix.
    return Fail(error, message.find("JPEG") == std::string::npos ? "JPEG: " + message : message);
  }
  jpeg_create_decompress(&info);
  // A progressive JPEG keeps all its coefficients: never more than this.
  info.mem->max_memory_to_use = 64L * 1024 * 1024;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const long long width = info.image_width, height = info.image_height;
  // Used for its jump to the cleanup above; the text reported is the one in refusal.
  if (TooBig(width, height, &refusal)) ERREXIT(&info, JERR_IMAGE_TOO_BIG);
  int target_width = 0, target_height = 0;
  TargetSize(static_cast<int>(width), static_cast<int>(height), target_width, target_height);
  info.scale_num = 1;
  info.scale_denom = 1;
  // Takes the strongest reduction that still leaves at least the target size, so the filter never
  // has to enlarge. For 4000 x 3000 the target is 448 x 336, and 1/8 gives 500 x 375, which is
  // enough. For 1000 x 800 the target is 420 x 336: 1/8 and 1/4 are too small, 1/2 gives 500 x
  // 400. The division rounds up, as libjpeg does for its output size.
  for (unsigned denom : {8u, 4u, 2u}) {
    if ((width + denom - 1) / denom >= target_width &&
        (height + denom - 1) / denom >= target_height) {
      info.scale_denom = denom;
      break;
    }
  }
  // libjpeg does not convert CMYK to RGB, so these two kinds are taken as CMYK and converted in
  // the loop below.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  const int components = info.output_components;
  row.resize(static_cast<std::size_t>(info.output_width) * components);
  rgba.resize(static_cast<std::size_t>(info.output_width) * 4);
  filter.emplace(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  while (info.output_scanline < info.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW line = row.data();
    jpeg_read_scanlines(&info, &line, 1);
    for (std::size_t x = 0; x < info.output_width; ++x) {
      const std::uint8_t* p = &row[x * components];
      std::uint8_t* q = &rgba[x * 4];
      if (cmyk) {  // as Adobe writes it: inverted
        // Inverted, 255 means no ink, so colour times black gives the light left: 200 with a black
        // of 128 becomes 200 * 128 / 255 = 100.
        for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(p[c] * p[3] / 255);
      } else {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      }
      q[3] = 0xFF;
    }
    filter->Row(y, rgba.data());
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  filter->Finish(out, static_cast<int>(width), static_cast<int>(height));
  return true;
}

// ---- GIF: giflib, the first frame only, line by line

struct GifInput {
  std::string_view bytes;
  std::size_t at = 0;
};

// At the end of the bytes it returns fewer than asked, down to 0, and giflib turns that into a
// read error.
int GifRead(GifFileType* gif, GifByteType* data, int count) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(count, 0)), input->bytes.size() - input->at);
  std::memcpy(data, input->bytes.data() + input->at, n);
  input->at += n;
  return static_cast<int>(n);
}

bool DecodeGif(std::string_view bytes, Picture& out, std::string* error) {
  GifInput input{bytes};
  int code = 0;
  // The deleter closes the file on every return below.
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&input, GifRead, &code),
                                                           [](GifFileType* g) {
                                                             int ignored = 0;
                                                             DGifCloseFile(g, &ignored);
                                                           });
  const auto gif_error = [&](int why) {
    if (why == D_GIF_ERR_READ_FAILED || why == D_GIF_ERR_EOF_TOO_SOON)
      return Fail(error, "truncated GIF");
    const char* text = GifErrorString(why);
    return Fail(error, std::string("GIF: ") + (text ? text : "cannot be read"));
  };
  if (!gif) return gif_error(code);
  // No colour index is negative, so -1 means no transparent colour.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return gif_error(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return Fail(error, "GIF: no picture in it");
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) continue;
    int function = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR) return gif_error(gif->Error);
    // block[0] is the length of the data that starts at block + 1; a graphics control block needs
    // 4 bytes.
    if (function == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      GraphicsControlBlock control;
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
    }
    // The extension's remaining sub-blocks have to be read through to the null block before the
    // next record can be read.
    while (block != nullptr)
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gif_error(gif->Error);
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_error(gif->Error);
  const GifImageDesc& frame = gif->Image;
  int width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
  int height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
  // Both sizes are checked, as they are declared separately: the screen sizes the filter and rgba,
  // the frame sizes line.
  if (TooBig(width, height, error) || TooBig(frame.Width, frame.Height, error)) return false;
  // The frame's own colour table takes precedence over the one for the whole file.
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr) return Fail(error, "GIF: no colour table");
  BoxFilter filter(width, height);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * 4);
  // Decodes the next line in the file and places it at row y of the frame, shifted by the frame's
  // offset on the screen. Pixels right of the screen, transparent ones and indexes past the colour
  // table keep alpha 0 and so end up black.
  const auto read_line = [&](int y) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return false;
    std::fill(rgba.begin(), rgba.end(), 0);
    for (int x = 0; x < frame.Width; ++x) {
      const int at = frame.Left + x;
      const int index = line[static_cast<std::size_t>(x)];
      if (at >= width || index == transparent || index >= colours->ColorCount) continue;
      const GifColorType& c = colours->Colors[index];
      std::uint8_t* q = &rgba[static_cast<std::size_t>(at) * 4];
      q[0] = c.Red;
      q[1] = c.Green;
      q[2] = c.Blue;
      q[3] = 0xFF;
    }
    filter.Row(frame.Top + y, rgba.data());
    return true;
  };
  if (frame.Interlace) {
    // Interlaced lines are stored in four passes: with a height of 10 they come as 0, 8, then 4,
    // then 2, 6, then 1, 3, 5, 7, 9. The filter takes rows in any order, so no frame buffer is
    // needed.
    static constexpr int kFirst[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kFirst[pass]; y < frame.Height; y += kStep[pass])
        if (!read_line(y)) return gif_error(gif->Error);
  } else {
    for (int y = 0; y < frame.Height; ++y)
      if (!read_line(y)) return gif_error(gif->Error);
  }
  filter.Finish(out, width, height);
  return true;
}

// ---- WebP: libwebp, scaled as it decodes

bool DecodeWebp(std::string_view bytes, Picture& out, std::string* error) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Fail(error, "WebP: the library does not match");
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Reads only the header, so the size can be judged before any pixels are decoded.
  if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK)
    return Fail(error, "WebP: cannot be read");
  const int width = config.input.width, height = config.input.height;
  if (TooBig(width, height, error)) return false;
  if (config.input.has_animation) return Fail(error, "WebP: an animation");
  int target_width = 0, target_height = 0;
  TargetSize(width, height, target_width, target_height);
  // Scaling is requested only when it shrinks the picture; otherwise libwebp decodes at full size.
  if (target_width < width || target_height < height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = target_width;
    config.options.scaled_height = target_height;
  }
  config.output.colorspace = MODE_RGBA;
  const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
  if (status != VP8_STATUS_OK) {
    WebPFreeDecBuffer(&config.output);
    return Fail(
        error, status == VP8_STATUS_NOT_ENOUGH_DATA ? "truncated WebP" : "WebP: cannot be decoded");
  }
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  // The output already fits the limits, so this filter maps pixels one to one; it is here to lay
  // transparency on black and fill the Picture.
  BoxFilter filter(config.output.width, config.output.height);
  for (int y = 0; y < config.output.height; ++y)
    filter.Row(y, rgba.rgba + static_cast<std::size_t>(y) * rgba.stride);
  // The rows above point into this buffer, so it is freed only after the last one is summed.
  WebPFreeDecBuffer(&config.output);
  filter.Finish(out, width, height);
  return true;
}

}  // namespace

PictureFormat PictureFormatOf(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return PictureFormat::kPng;
  if (bytes.starts_with("\xFF\xD8\xFF")) return PictureFormat::kJpeg;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return PictureFormat::kGif;
  // Bytes 4 to 7 hold the RIFF length and are skipped; without the second test any other RIFF file
  // would match.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
    return PictureFormat::kWebp;
  return PictureFormat::kNone;
}

bool DecodePicture(std::string_view bytes, Picture& out, std::string* error) {
  // Clears what an earlier decode left, so out is an empty Picture whenever this returns false.
  out = Picture{};
  switch (PictureFormatOf(bytes)) {
    case PictureFormat::kPng: return DecodePng(bytes, out, error);
    case PictureFormat::kJpeg: return DecodeJpeg(bytes, out, error);
    case PictureFormat::kGif: return DecodeGif(bytes, out, error);
    case PictureFormat::kWebp: return DecodeWebp(bytes, out, error);
    case PictureFormat::kNone: break;
  }
  return Fail(error, "not a PNG, JPEG, GIF or WebP picture");
}

}  // namespace mivo::compose
