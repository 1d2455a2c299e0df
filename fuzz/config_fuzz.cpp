// Text file reading from any bytes, against a model of the line rules:
// - ReadLine alone, ReadChar until AtEndOfText, and a mix of the two chosen by
//   the input all read what the model reads; nothing is read past a 1Ah or
//   the end, and every line is at most 255 bytes without CR or 1Ah;
// - inputs whose first byte has the top two bits set are read behind a filler, so
//   the read buffer's boundary falls inside the input's first 64 bytes;
// - the viewer's start-up reads the input as its configuration file and
//   keeps exactly the model's first two lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "doorlink/caller_session.h"
#include "dos/dos.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"
#include "support/bad_input_model.h"
#include "support/fakes.h"
#include "support/fuzz_check.h"
#include "support/temp_dir.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;

// Matches the text file's read buffer: what is read in one go.
constexpr std::size_t kReadChunk = 64 * 1024;

// One directory for the whole run: a configuration file and a text file.
struct Files {
  mivo::testing::TempDir temp;
  fs::path dir = temp.Root();
  std::string text = temp.Host("text.txt");
};

Files& TheFiles() {
  static Files files;
  return files;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CheckLine(const mivo::CountedString& line) {
  CHECK(line.size() <= 255);
  CHECK(line.view().find_first_of("\r\n") == std::string_view::npos);
  CHECK(line.view().find('\x1A') == std::string_view::npos);
}

// After the end (or in front of a 1Ah) nothing more comes out.
void CheckAtEnd(mivo::TextFile& f) {
  for (int i = 0; i < 3; ++i) {
    CHECK(mivo::AtEndOfText(f));
    CHECK(mivo::ReadLine(f).empty());
  }
}

// Where the input starts behind the filler (0 without one): the filler is
// one line, read with one ReadLine, and the model jumps over it.
std::size_t g_filler = 0;

void Start(mivo::TextFile& f, mivo::model::TextModel& model, const std::string& path,
           const std::string& bytes) {
  CHECK(mivo::OpenText(f, mivo::CountedString(path)) == 0);
  if (g_filler == 0) return;
  CHECK(mivo::ReadLine(f) == std::string(255, 'f'));
  model.SkipTo(g_filler + (g_filler < bytes.size() && bytes[g_filler] == '\n'));
}

void ReadLinesOnly(const std::string& path, const std::string& bytes) {
  mivo::TextFile f;
  mivo::model::TextModel model(bytes);
  Start(f, model, path, bytes);
  while (!model.AtEnd()) {
    CHECK(!mivo::AtEndOfText(f));
    const mivo::CountedString line = mivo::ReadLine(f);
    CheckLine(line);
    CHECK(line == model.ReadLine());
  }
  CheckAtEnd(f);
  mivo::CloseText(f);
}

void ReadCharsOnly(const std::string& path, const std::string& bytes) {
  mivo::TextFile f;
  mivo::model::TextModel model(bytes);
  Start(f, model, path, bytes);
  std::string read;
  while (!mivo::AtEndOfText(f)) {
    read.push_back(static_cast<char>(mivo::ReadChar(f)));
    CHECK(read.size() <= bytes.size());
  }
  CHECK(read == model.Text());
  // At the real end ReadChar keeps giving 1Ah; in front of a 1Ah byte it
  // gives that byte.
  CHECK(mivo::ReadChar(f) == 0x1A);
  mivo::CloseText(f);
}

// ReadLine and ReadChar in the order that `choice` gives, until the end.
void ReadMixed(const std::string& path, const std::string& bytes, const std::string& choice) {
  if (choice.empty()) return;
  mivo::TextFile f;
  mivo::model::TextModel model(bytes);
  Start(f, model, path, bytes);
  std::size_t step = 0;
  for (;;) {
    CHECK(mivo::AtEndOfText(f) == model.AtEnd());
    if (model.Position() >= bytes.size()) break;
    if (choice[step++ % choice.size()] & 1) {
      CHECK(static_cast<char>(mivo::ReadChar(f)) == model.ReadChar());
    } else {
      const mivo::CountedString line = mivo::ReadLine(f);
      CheckLine(line);
      const std::string expected = model.ReadLine();
      CHECK(line == expected);
      // A ReadLine in front of 1Ah reads nothing; step over it by char.
      if (model.AtEnd() && model.Position() < bytes.size()) {
        CHECK(mivo::ReadChar(f) == 0x1A);
        CHECK(model.ReadChar() == '\x1A');
      }
    }
  }
  CHECK(mivo::ReadChar(f) == 0x1A);
  CheckAtEnd(f);
  mivo::CloseText(f);
}

// The door's start-up on the bytes as its configuration file, in a door
// directory of its own (no page files). Line 1 names the door information
// file; only plain names are let through, so no device or file elsewhere on
// this machine is opened for it.
void ReadAsViewerConfig(const std::string& bytes) {
  using namespace mivo;
  Files& files = TheFiles();
  model::TextModel model(bytes);
  // Paths lose their trailing blanks.
  auto path = [](std::string line) { return line.erase(line.find_last_not_of(' ') + 1); };
  const std::string line1 = path(model.ReadLine());
  const std::string line2 = path(model.ReadLine());
  if (line1.find_first_of("/\\") != std::string::npos) return;
  WriteBytes((files.dir / "Mivonews.cfg").string(), bytes);

  testing::FakeConsole fc;
  ScreenAccess access(fc.console);
  Emulator emulator(fc.console, access, nullptr);
  struct NoLink : Link {
    using Link::Send;
    void Send(const std::uint8_t*, std::size_t) override {}
    void Flush() override {}
    bool CharReady() override { return false; }
    std::uint8_t ReadChar() override {
      mivo::testing::FuzzFail(__FILE__, "the start-up read the link");
    }
  };
  CallerSession door(fc.console, emulator,
                [](int, std::string*) -> std::unique_ptr<Link> { return std::make_unique<NoLink>(); });
  Viewer viewer(fc.console, door, DoorSession::FromFirstWord(CountedString(files.dir.string())));
  emulator.EmulatorReset();
  door.StartDoorLink();
  try {
    viewer.StartUp();
  } catch (const testing::ProgramEnded&) {
    mivo::testing::FuzzFail(__FILE__, "the start-up ended the program");
  }
  CheckLine(viewer.DoorInfoPath());
  CheckLine(viewer.InstallDir());
  CHECK(viewer.DoorInfoPath() == line1);
  CHECK(viewer.InstallDir() == line2);
  CHECK(viewer.EndOfPages());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Files& files = TheFiles();
  if (size == 0) {
    g_filler = 0;
    WriteBytes(files.text, "");
    ReadLinesOnly(files.text, "");
    ReadCharsOnly(files.text, "");
    return 0;
  }
  // The last bytes (up to 8) choose the mix; all bytes are the file.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string choice = input.substr(input.size() > 8 ? input.size() - 8 : 0);
  std::string bytes = input;
  const bool behind_filler = (data[0] & 0xC0) == 0xC0;
  if (behind_filler) {
    // One long line ended by CR, then the input without its first byte;
    // the buffer's end falls data[0] & 3Fh bytes before that rest (0: a LF
    // that opens the rest comes right after the boundary, behind the CR).
    g_filler = kReadChunk - (data[0] & 0x3F);
    bytes = std::string(g_filler - 1, 'f') + "\r" + input.substr(1);
  } else {
    g_filler = 0;
  }
  WriteBytes(files.text, bytes);
  ReadLinesOnly(files.text, bytes);
  ReadCharsOnly(files.text, bytes);
  ReadMixed(files.text, bytes, choice);
  if (!behind_filler) ReadAsViewerConfig(input);
  return 0;
}
