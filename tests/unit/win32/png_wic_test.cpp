// The PNG encoder on the Windows Imaging Component: pictures of any width
// decoded back by WIC to their palette's colours; COM on the calling thread
// as it was before, whether the thread had none, a multithreaded apartment or
// a single-threaded one.
#include <objbase.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "console/png_encoder.h"

namespace mivo {
namespace {

constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

// The picture's pixels as 0xRRGGBB, decoded by WIC itself.
std::vector<std::uint32_t> Decode(const std::string& png, int& width, int& height) {
  Released<IWICImagingFactory> factory;
  Released<IWICStream> stream;
  Released<IWICBitmapDecoder> decoder;
  Released<IWICBitmapFrameDecode> frame;
  Released<IWICFormatConverter> converter;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p))) ||
      FAILED(factory.p->CreateStream(&stream.p)) ||
      FAILED(stream.p->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(png.data())),
                                            static_cast<DWORD>(png.size()))) ||
      FAILED(factory.p->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                &decoder.p)) ||
      FAILED(decoder.p->GetFrame(0, &frame.p)) ||
      FAILED(factory.p->CreateFormatConverter(&converter.p)) ||
      FAILED(converter.p->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0, WICBitmapPaletteTypeCustom)))
    throw std::runtime_error("WIC cannot decode the picture");
  UINT w = 0, h = 0;
  converter.p->GetSize(&w, &h);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  std::vector<std::uint32_t> bgra(static_cast<std::size_t>(w) * h);
  if (FAILED(
          converter.p->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(bgra.data()))))
    throw std::runtime_error("WIC cannot copy the pixels");
  for (std::uint32_t& pixel : bgra) pixel &= 0xFFFFFF;  // 0xAARRGGBB in memory order B, G, R, A
  return bgra;
}

TEST(WicPngTest, EveryWidthDecodesToThePalettesColours) {
  const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {17, 5}, {640, 3}};
  for (const auto& [width, height] : sizes) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>((i * 7) % 16);
    const std::string png = EncodePng(IndexedPicture{width, height, pixels.data(), kPalette, 16});
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << width << " x " << height;

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int got_width = 0, got_height = 0;
    const std::vector<std::uint32_t> decoded = Decode(png, got_width, got_height);
    CoUninitialize();
    ASSERT_EQ(got_width, width);
    ASSERT_EQ(got_height, height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(decoded[i], kPalette[pixels[i]]) << width << " x " << height << ", pixel " << i;
  }
}

TEST(WicPngTest, TheThreadsComIsAsItWas) {
  // before: how the thread's COM stands first (none: -1); after: what a probe
  // CoInitializeEx in that model answers once the picture is written (S_OK:
  // the thread had none left). Under wine without a display the
  // single-threaded apartment waits seconds for a desktop that never comes.
  struct Case {
    const char* name;
    int before;
    DWORD probe;
    HRESULT after;
  };
  const Case cases[] = {
      {"no COM: none taken and none left", -1, COINIT_MULTITHREADED, S_OK},
      {"a multithreaded apartment: still there", COINIT_MULTITHREADED, COINIT_MULTITHREADED,
       S_FALSE},
      {"a single-threaded apartment: used as it is", COINIT_APARTMENTTHREADED,
       COINIT_APARTMENTTHREADED, S_FALSE},
  };
  const std::uint8_t pixels[4] = {0, 15, 4, 1};
  for (const Case& c : cases) {
    HRESULT after = E_FAIL;
    std::string png;
    std::thread([&] {
      if (c.before >= 0) CoInitializeEx(nullptr, static_cast<DWORD>(c.before));
      try {
        png = EncodePng(IndexedPicture{2, 2, pixels, kPalette, 16});
      } catch (const std::runtime_error& e) {
        ADD_FAILURE() << c.name << ": " << e.what();
      }
      after = CoInitializeEx(nullptr, c.probe);
      if (SUCCEEDED(after)) CoUninitialize();
      if (c.before >= 0) CoUninitialize();
    }).join();
    EXPECT_FALSE(png.empty()) << c.name;
    EXPECT_EQ(after, c.after) << c.name;
  }
}

}  // namespace
}  // namespace mivo
