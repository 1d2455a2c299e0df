// libpng, loaded when the first picture is written (--format=png, --publish):
// a caller's session never maps it, nor zlib and the maths library behind it.
// This definition stands in for libpng's own; the programs link no libpng,
// and it passes each call on to the library's function, found with dlsym.
#include <dlfcn.h>
#include <png.h>

#include <cstdio>

namespace {

using WriteToMemory = decltype(&::png_image_write_to_memory);

WriteToMemory LoadWriter() {
  void* library = ::dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<WriteToMemory>(::dlsym(library, "png_image_write_to_memory"));
}

}  // namespace

extern "C" int png_image_write_to_memory(png_imagep image, void* memory,
                                         png_alloc_size_t* PNG_RESTRICT memory_bytes,
                                         int convert_to_8_bit, const void* buffer,
                                         png_int_32 row_stride, const void* colormap) {
  static const WriteToMemory write = LoadWriter();
  if (write == nullptr) {
    image->warning_or_error = PNG_IMAGE_ERROR;
    std::snprintf(image->message, sizeof image->message, "cannot load libpng16.so.16");
    return 0;
  }
  return write(image, memory, memory_bytes, convert_to_8_bit, buffer, row_stride, colormap);
}
