// PNG through libpng's simplified writer, libpng loaded when the first
// picture is written (--format=png, --publish): a caller's session never maps
// it, nor zlib and the maths library behind it. Only libpng's header is used
// here; the programs link no libpng.
#include <dlfcn.h>
#include <png.h>

#include <stdexcept>
#include <vector>

#include "console/png_encoder.h"

namespace mivo {

namespace {

using WriteToMemory = decltype(&::png_image_write_to_memory);

WriteToMemory LoadWriter() {
  void* library = ::dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<WriteToMemory>(::dlsym(library, "png_image_write_to_memory"));
}

}  // namespace

std::string EncodePng(const IndexedPicture& picture) {
  static const WriteToMemory write = LoadWriter();
  if (write == nullptr) throw std::runtime_error("PNG: cannot load libpng16.so.16");

  std::vector<png_byte> colour_map(static_cast<std::size_t>(picture.colours) * 3);
  for (int i = 0; i < picture.colours; ++i) {
    colour_map[i * 3] = static_cast<png_byte>(picture.palette[i] >> 16);
    colour_map[i * 3 + 1] = static_cast<png_byte>(picture.palette[i] >> 8);
    colour_map[i * 3 + 2] = static_cast<png_byte>(picture.palette[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(picture.colours);
  png_alloc_size_t size = 0;
  // Asked once for the size, then written into a buffer of that size.
  if (!write(&image, nullptr, &size, 0, picture.pixels, 0, colour_map.data()))
    throw std::runtime_error(std::string("PNG: ") + image.message);
  std::string out(size, '\0');
  if (!write(&image, out.data(), &size, 0, picture.pixels, 0, colour_map.data()))
    throw std::runtime_error(std::string("PNG: ") + image.message);
  out.resize(size);
  return out;
}

}  // namespace mivo
