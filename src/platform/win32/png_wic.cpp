// PNG through the Windows Imaging Component: the palette indices as an 8-bit
// indexed frame with the picture's colours as its palette, encoded into a
// stream on memory. The factory comes from CoCreateInstance, so the program
// imports no windowscodecs.dll and starts where WIC cannot be had.
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "console/png_encoder.h"
#include "platform/win32/win32.h"

namespace mivo {

namespace {

[[noreturn]] void Fail(const char* step, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  // The system has no text for most of WIC's own codes.
  std::string reason = WindowsReason(static_cast<DWORD>(hr));
  reason =
      reason.rfind("error ", 0) == 0 ? std::string("error ") + code : reason + " (" + code + ")";
  throw std::runtime_error(std::string("PNG: ") + step + ": " + reason);
}

void Check(const char* step, HRESULT hr) {
  if (FAILED(hr)) Fail(step, hr);
}

// COM on this thread for as long as one picture is written. A thread whose
// COM is already up in the other model (RPC_E_CHANGED_MODE) uses it as it is
// and takes nothing to give back; S_OK and S_FALSE both take a reference that
// the one CoUninitialize gives back.
class ComOnThisThread {
 public:
  ComOnThisThread() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr == RPC_E_CHANGED_MODE) return;
    Check("CoInitializeEx", hr);
    initialised_ = true;
  }
  ~ComOnThisThread() {
    if (initialised_) CoUninitialize();
  }
  ComOnThisThread(const ComOnThisThread&) = delete;
  ComOnThisThread& operator=(const ComOnThisThread&) = delete;

 private:
  bool initialised_ = false;
};

// One reference to a COM object, released at the end of its scope.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }
  void** out_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

std::string StreamBytes(IStream* stream) {
  STATSTG stat{};
  Check("IStream::Stat", stream->Stat(&stat, STATFLAG_NONAME));
  std::string out(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
  Check("IStream::Seek", stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
  ULONG got = 0;
  Check("IStream::Read", stream->Read(out.data(), static_cast<ULONG>(out.size()), &got));
  out.resize(got);
  return out;
}

}  // namespace

std::string EncodePng(const IndexedPicture& picture) {
  // First, so that every object below is released before COM is given back.
  const ComOnThisThread com;

  Com<IWICImagingFactory> factory;
  Check("the imaging factory",
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, factory.out_void()));
  Com<IStream> stream;
  Check("CreateStreamOnHGlobal", CreateStreamOnHGlobal(nullptr, TRUE, stream.out()));
  Com<IWICBitmapEncoder> encoder;
  Check("the PNG encoder", factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()));
  Check("IWICBitmapEncoder::Initialize",
        encoder->Initialize(stream.get(), WICBitmapEncoderNoCache));

  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  Check("CreateNewFrame", encoder->CreateNewFrame(frame.out(), options.out()));
  Check("IWICBitmapFrameEncode::Initialize", frame->Initialize(options.get()));
  Check("SetSize",
        frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height)));
  WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
  Check("SetPixelFormat", frame->SetPixelFormat(&format));
  // The encoder may answer with a format of its own; the pixels are indices.
  if (!IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed))
    Fail("SetPixelFormat", WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);

  std::vector<WICColor> colours(static_cast<std::size_t>(picture.colours));
  for (int i = 0; i < picture.colours; ++i) colours[i] = 0xFF000000u | picture.palette[i];
  Com<IWICPalette> palette;
  Check("CreatePalette", factory->CreatePalette(palette.out()));
  Check("IWICPalette::InitializeCustom",
        palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size())));
  Check("SetPalette", frame->SetPalette(palette.get()));

  const UINT stride = static_cast<UINT>(picture.width);
  Check("WritePixels", frame->WritePixels(static_cast<UINT>(picture.height), stride,
                                          stride * static_cast<UINT>(picture.height),
                                          const_cast<BYTE*>(picture.pixels)));
  Check("the frame's Commit", frame->Commit());
  Check("the encoder's Commit", encoder->Commit());
  return StreamBytes(stream.get());
}

}  // namespace mivo
