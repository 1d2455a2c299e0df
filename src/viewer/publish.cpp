// The door runs as in a caller's session on the silent platform: a scripted
// caller presses keys on a link that records what is sent, and a caller-side
// emulator draws those bytes, so a page keeps the colours the door left
// before it.
#include "viewer/publish.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "base/cp437.h"
#include "console/services.h"
#include "doorlink/caller_session.h"
#include "dos/dos.h"
#include "dos/host_files.h"
#include "emulator/render.h"
#include "emulator/render_html.h"
#include "emulator/render_png.h"
#include "link/link.h"
#include "viewer/viewer.h"

namespace mivo {

namespace {

constexpr int kWindowRows = 24;
constexpr int kMenuRow = 23;

// Carries no data and has no standard base class, so handlers for std::runtime_error let it pass
// and it reaches the catch in RunSession.
struct SessionEnded {};

// The door's end, as a throw: the closing screens end the program.
class ThrowingEnd : public ProgramEnd {
  // Text meant for standard error is dropped, because the end of a recorded session is no event
  // for the person who publishes.
  void WriteStandardError(const std::string&) override {}
  [[noreturn]] void Exit(int) override { throw SessionEnded{}; }
};

std::string Utf8(const CountedString& text) {
  std::string out;
  // Converts byte by byte. The cast keeps codes from 128 up positive where char is signed.
  for (std::size_t i = 0; i < text.size(); ++i)
    out += Cp437ToUtf8(static_cast<std::uint8_t>(text[i]));
  return out;
}

// The caller: each time the door asks whether a key is there, it is waiting
// for one, so the screen it sent is complete; next_key gives the answer.
class ScriptedCaller {
 public:
  // Both functions must be set before RunSession, since calling an empty std::function throws. At
  // each wait on_wait runs first and sees the finished screen, then next_key supplies the answer.
  std::function<std::uint8_t()> next_key;
  std::function<void()> on_wait;

  void Sent(const std::uint8_t* bytes, std::size_t n) { page_.Put(bytes, n); }
  const Screen& CallerScreen() const { return page_.GetConsole().GetScreen(); }

 private:
  PageEmulator page_;
};

// The door's end of the scripted call: output goes to the caller's emulator, input comes from its
// script. A key_ of 0 means that no key is waiting, so a script must not return 0.
class ScriptedLink : public Link {
 public:
  explicit ScriptedLink(ScriptedCaller& caller) : caller_(caller) {}
  void Send(const std::uint8_t* bytes, std::size_t n) override { caller_.Sent(bytes, n); }
  void Flush() override {}
  bool CharReady() override {
    // Asking again before the key is read changes nothing, so one wait gives one snapshot however
    // often the door polls.
    if (!key_) {
      caller_.on_wait();
      key_ = caller_.next_key();
    }
    return true;
  }
  std::uint8_t ReadChar() override {
    // Fetches a key when the door reads without having asked first. Clearing key_ afterwards makes
    // the next question a new wait.
    CharReady();
    const std::uint8_t key = key_;
    key_ = 0;
    return key;
  }

 private:
  ScriptedCaller& caller_;
  std::uint8_t key_ = 0;
};

// One session of the door on door_dir, keys from the caller's script; ends
// when the door ends.
void RunSession(const std::string& door_dir, ScriptedCaller& caller,
                const std::function<void(Viewer&)>& started) {
  SilentPlatform silent;
  ThrowingEnd end;
  Services services = silent.AsServices();
  services.end = &end;
  Console console(services);
  ScreenAccess screen(console);
  screen.DetectDisplay();
  Emulator emulator(console, screen, nullptr);  // no music played
  emulator.EmulatorReset();
  CallerSession link(console, emulator, [&caller](int, std::string*) -> std::unique_ptr<Link> {
    return std::make_unique<ScriptedLink>(caller);
  });
  link.StartDoorLink();
  DoorInfo info;  // a caller on COM1, with no drop file
  info.PortText = "1";
  info.PortNumber = 1;
  link.UseDoorInfo(info);
  Viewer viewer(console, link, DoorSession{false, CountedString(door_dir)});
  started(viewer);
  try {
    viewer.OpenCatalogue();
    viewer.NavigationLoop();
  } catch (const SessionEnded&) {
  }
}

PublishedScreen Snapshot(std::string name, std::string title, const ScriptedCaller& caller) {
  return PublishedScreen{std::move(name), std::move(title), caller.CallerScreen()};
}

std::string PageName(int n) { return "page-" + std::to_string(n); }

// Where " Next ", " Prev " and " Exit " stand in the menu bar on row 23.
std::vector<HtmlLink> MenuLinks(const Screen& s, const std::string& next, const std::string& prev,
                                const std::string& exit) {
  // Copies the menu row into a string in which index 0 is column 1. A word found at index 4
  // therefore covers columns 5 to 12, as each label is 8 characters long. A label that is not on
  // the screen gets no link.
  std::string row;
  for (int col = 1; col <= s.Columns(); ++col) row.push_back(static_cast<char>(CellChar(s.Cell(col, kMenuRow))));
  std::vector<HtmlLink> links;
  for (const auto& [word, href] : {std::pair<const char*, std::string>{"[ Next ]", next},
                                   {"[ Prev ]", prev}, {"[ Exit ]", exit}}) {
    const std::size_t at = row.find(word);
    if (at != std::string::npos)
      links.push_back(HtmlLink{kMenuRow, static_cast<int>(at) + 1, static_cast<int>(at) + 8,
                               href + ".html"});
  }
  return links;
}

// Takes finished markup and does not escape it; Anchor has already done that for its own parts.
std::string Nav(const std::string& links) { return "<nav>" + links + "</nav>\n"; }

std::string Anchor(const std::string& href, const std::string& text) {
  return "<a href=\"" + HtmlEscape(href) + "\">" + HtmlEscape(text) + "</a>";
}

// Titles come from the pages and are escaped. Names go in as they are, since RecordEdition builds
// them only from fixed words and a page number.
std::string IndexPage(const std::vector<PublishedScreen>& screens) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // ReplaceableEdition looks for this mark in the first 512 bytes of index.html, so it has to stay
  // near the top.
  out += kHtmlGenerator;
  out +=
      "\n<title>Mivo-News</title>\n<style>\nbody{background:#000;color:#aaa;font:16px "
      "sans-serif;margin:16px}\na{color:#5ff}\nli{margin:0 0 16px}\nimg{display:block;width:320px;"
      "height:192px;margin-top:4px}\n</style>\n</head>\n<body>\n<h1>Mivo-News</h1>\n<ul>\n";
  for (const PublishedScreen& s : screens)
    out += "<li><a href=\"" + s.name + ".html\">" + HtmlEscape(s.title) + "<img src=\"" + s.name +
           ".png\" alt=\"\"></a></li>\n";
  return out + "</ul>\n</body>\n</html>\n";
}

// An existing out_dir is replaced only when it is empty or one of ours.
bool ReplaceableEdition(const std::string& out_dir, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(out_dir, ec)) return true;
  if (!fs::is_directory(out_dir, ec)) {
    *error = out_dir + ": not a directory";
    return false;
  }
  if (fs::is_empty(out_dir, ec)) return true;
  // A directory without index.html gives an empty head, so the mark is not found and the directory
  // is left alone.
  std::ifstream index(std::filesystem::path(out_dir) / "index.html");
  std::string head(512, '\0');
  index.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(index.gcount()));
  if (head.find(kHtmlGenerator) == std::string::npos) {
    *error = out_dir + ": not empty and not a web edition; left as it is";
    return false;
  }
  return true;
}

}  // namespace

bool RecordEdition(const std::string& door_dir, std::vector<PublishedScreen>& screens,
                   std::string* error) {
  std::error_code ec;
  SearchRecord search;
  // The cap of 200 leaves room for the 9 characters added below within the 255 bytes of a counted
  // string.
  if (door_dir.size() > 200 || !std::filesystem::is_directory(door_dir, ec) ||
      SearchFirst(CountedString(door_dir + "\\MVO1.Ans"), kAttrArchive, search) != 0) {
    *error = door_dir + ": not a door directory (no MVO1.Ans)";
    return false;
  }
  screens.clear();
  try {
    // Next from page 1 to past the last page.
    ScriptedCaller forward;
    Viewer* viewer = nullptr;
    forward.next_key = [] { return kKeyEnter; };
    // Runs once for each page shown, while the viewer still stands on that page. The pointer is
    // set by the callback given to RunSession, before the first wait.
    forward.on_wait = [&] {
      screens.push_back(Snapshot(PageName(viewer->CurrentPage()), Utf8(viewer->PageLine()),
                                 forward));
    };
    RunSession(door_dir, forward, [&](Viewer& v) { viewer = &v; });
    // The session is over, but the caller's emulator outlives it and still holds the last screen
    // sent.
    screens.push_back(Snapshot("end-of-pages", "End of the news pages", forward));

    // Exit, chosen on page 1.
    ScriptedCaller leaving;
    const std::uint8_t keys[] = {kKeyUpperC, kKeyUpperC, kKeyEnter};
    std::size_t next = 0;
    // After the three scripted keys Enter answers any further wait, so the index never runs past
    // the array.
    leaving.next_key = [&] { return next < 3 ? keys[next++] : kKeyEnter; };
    leaving.on_wait = [] {};
    RunSession(door_dir, leaving, [](Viewer&) {});
    // The two closing screens must stay last and in this order, because WriteEdition counts the
    // last two entries as no pages.
    screens.push_back(Snapshot("exit", "End of Mivo-News", leaving));
  } catch (const RunTimeError& e) {
    *error = door_dir + ": the pages cannot be read (" + e.what() + ")";
    return false;
  }
  return true;
}

int PublishCommand(const std::string& door_dir, const std::string& out_dir,
                   std::string& message) {
  std::vector<PublishedScreen> screens;
  if (!RecordEdition(door_dir, screens, &message) || !WriteEdition(screens, out_dir, &message))
    return 1;
  return 0;
}

namespace {

// A picture the encoder cannot make fails as a file that cannot be written,
// named where it was to go, and the edition being built is removed.
bool WritePicture(const PublishedScreen& s, const std::string& staging,
                  const std::string& out_dir, std::string* error) {
  std::string png;
  try {
    png = WindowPng(s.screen, kWindowRows);
  } catch (const std::runtime_error& e) {
    if (error != nullptr) *error = out_dir + "/" + s.name + ".png: " + e.what();
    return false;
  }
  return WriteFileReplacing(staging + "/" + s.name + ".png", png, error);
}

}  // namespace

bool WriteEdition(const std::vector<PublishedScreen>& screens, const std::string& out_dir,
                  std::string* error) {
  if (!ReplaceableEdition(out_dir, error)) return false;
  const std::string staging = MakeSiblingDirectory(out_dir, error);
  if (staging.empty()) return false;

  // The pages come first, then the two closing screens.
  const std::size_t pages = screens.size() >= 2 ? screens.size() - 2 : 0;
  bool ok = WriteFileReplacing(staging + "/index.html", IndexPage(screens), error);
  for (std::size_t i = 0; ok && i < screens.size(); ++i) {
    const PublishedScreen& s = screens[i];
    HtmlPage page{s.title + " - Mivo-News", {}, {}};
    if (i < pages) {
      const std::string next = i + 1 < pages ? screens[i + 1].name : "end-of-pages";
      const std::string prev = screens[i == 0 ? 0 : i - 1].name;
      page.links = MenuLinks(s.screen, next, prev, "exit");
      page.after = Nav(Anchor("index.html", "All screens"));
    } else {
      page.after = Nav(Anchor(screens.front().name + ".html", "Page 1") +
                       Anchor("index.html", "All screens"));
    }
    ok = WriteFileReplacing(staging + "/" + s.name + ".html",
                            WindowHtml(s.screen, kWindowRows, page), error) &&
         WritePicture(s, staging, out_dir, error);
  }
  if (ok) ok = SwapDirectoryIn(staging, out_dir, error);
  if (!ok) RemoveTree(staging);
  return ok;
}

}  // namespace mivo
