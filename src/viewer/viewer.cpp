/*
 * Shows the numbered news pages one at a time and lets the caller move through them with a
 * three-part menu bar. StartUp settles the door information, then OpenCatalogue counts the pages
 * and draws page 1 with the bar; one of the two has to run before NavigationLoop, which expects a
 * page on the screen. Each pass reads one key, moves menu_choice_ or acts on it, and redraws the
 * bar. A missing page only sets end_of_pages_, and the pass that sees it shows the closing screen.
 * Every closing screen leaves through End, which does not return.
 */
#include "viewer/viewer.h"

#include <utility>

#include "dos/dos.h"
#include "dos/text_lines.h"

namespace mivo {
namespace {

// menu_choice_ holds these numbers; 0 and 4 occur only within a pass, before they are clamped.
constexpr std::uint8_t kChoiceNext = 1;
constexpr std::uint8_t kChoicePrev = 2;
constexpr std::uint8_t kChoiceExit = 3;

// The sharp s (E1h) is the fifteenth character; the "2" after it must not
// join the escape.
constexpr const char* kTitle = "Mivo-News v1.2\xE1" "2";
constexpr const char* kCredit = "by Mivo-Productions";

// Enter counts too, because the bar must be drawn again after a new page has cleared the screen.
bool IsNavigationKey(KeyCode key) {
  return key == kKeyUpperD || key == kKeyLeft || key == kKeyUpperC || key == kKeyRight ||
         key == kKeyEnter;
}

}  // namespace

DoorSession DoorSession::FromFirstWord(const CountedString& word) {
  if (word == "!") return DoorSession{true, CountedString()};
  return DoorSession{false, word};
}

Viewer::Viewer(Console& console, CallerSession& link, DoorSession session)
    : console_(console), link_(link), session_(std::move(session)) {}

CountedString Viewer::DoorFile(const CountedString& name) const {
  // A local session has an empty directory, so joining would give "\MVO1.Ans", a path from the
  // root.
  if (LocalSession()) return name;
  return session_.directory + "\\" + name;
}

void Viewer::End(const char* how) { console_.GetServices().end->End(0, {}, how); }

// --- Start-up and the page catalogue ---

void Viewer::MainBody() {
  StartUp();
  NavigationLoop();
}

// Takes effect only when called before StartUp, which picks between the drop file and the
// configuration.
void Viewer::UseDropFile(const DoorInfo& info, const CountedString& path) {
  drop_file_ = info;
  door_info_path_ = path;
}

void Viewer::StartUp() {
  end_of_pages_ = false;
  menu_choice_ = 1;
  link_.SendClearScreen();
  if (drop_file_) {
    link_.UseDoorInfo(*drop_file_);
  } else {
    ReadConfiguration();
  }
  // Stands after both sources of door information and before the first page is sent.
  link_.EndIfNobodyIsServed();
  OpenCatalogue();
}

void Viewer::OpenCatalogue() {
  // Leaves end_of_pages_ and menu_choice_ alone: they come from StartUp or, when this is called
  // directly, from their initial values.
  page_count_ = 0;
  SearchRecord search;
  int found = SearchFirst(DoorFile("MVO*.Ans"), kAttrArchive, search);
  while (found == 0) {
    ++page_count_;
    found = SearchNext(search);
  }

  current_page_ = 1;
  // Must be set before ShowCurrentPage, whose page line includes the count.
  page_count_text_ = DecimalText(page_count_);
  ShowCurrentPage();
  DrawMenuBar();
  HighlightChoice(menu_choice_);
}

void Viewer::ReadConfiguration() {
  TextFile config;
  int open_result;
  if (LocalSession()) {
    link_.ReadDoorInfo("Mivonews.Dat");
    open_result = OpenText(config, "Mivonews.lcl");
  } else {
    open_result = OpenText(config, DoorFile("Mivonews.cfg"));
  }
  // ShowConfigError does not return, so the reads below always have an open file.
  if (open_result != 0) ShowConfigError();
  door_info_path_ = WithoutTrailingBlanks(ReadLine(config));
  install_dir_ = WithoutTrailingBlanks(ReadLine(config));
  link_.ReadDoorInfo(door_info_path_);
  CloseText(config);
}

CountedString Viewer::PageFilePath(const CountedString& n) const {
  return DoorFile("MVO" + n + ".Ans");
}

CountedString Viewer::PageLine() const {
  return "Page (" + page_text_ + ") of (" + page_count_text_ + ")";
}

void Viewer::ShowPageLine() {
  link_.SetColor(15, 0);
  link_.SendBoth(PageLine());
}

void Viewer::ShowCurrentPage() {
  link_.SendClearScreen();
  page_text_ = DecimalText(current_page_);
  // A page hidden from the search counts as missing, so existence is the
  // search's answer, not the open's.
  SearchRecord search;
  // The first gap ends the series whatever the count says: with pages 1, 2 and 4 the count is 3,
  // but Next from page 2 ends it.
  if (SearchFirst(PageFilePath(page_text_), kAttrArchive, search) != 0)
    end_of_pages_ = true;
  else
    link_.ShowPageFile(PageFilePath(page_text_));
  if (!end_of_pages_) link_.SendCursorPos(1, 5);
  ShowPageLine();
}

// --- Navigation loop and menu bar ---

void Viewer::DrawMenuBar() {
  link_.SetColor(15, 0);
  link_.SendCursorPos(23, 10);
  link_.SendBoth("[ Next ]    [ Prev ]    [ Exit ]");
}

// Call after DrawMenuBar, which repaints all labels plainly and so removes the old highlight. The
// columns follow from the bar's start at 10: its brackets open at 10, 22 and 34, so the labels
// begin at 11, 23 and 35.
void Viewer::HighlightChoice(std::uint8_t choice) {
  link_.SetColor(11, 1);
  switch (choice) {
    case kChoiceNext:
      link_.SendCursorPos(23, 11);
      link_.SendBoth(" Next ");
      break;
    case kChoicePrev:
      link_.SendCursorPos(23, 23);
      link_.SendBoth(" Prev ");
      break;
    case kChoiceExit:
      link_.SendCursorPos(23, 35);
      link_.SendBoth(" Exit ");
      break;
    default:
      break;
  }
  link_.SetColor(15, 0);
}

void Viewer::NavigationLoop() {
  for (;;) NavigationPass();
}

void Viewer::NavigationPass() {
  // The wait is black on black below the bar, so whatever is drawn after the key has to set its
  // colour first.
  link_.SetColor(0, 0);
  link_.SendCursorPos(24, 1);
  const KeyCode key = link_.ReadKeyEither();
  const bool navigation = IsNavigationKey(key);

  if (navigation) {
    // A page starts in the colour left before it, which would still be black on black.
    link_.SetColor(15, 0);
    if (key == kKeyUpperD || key == kKeyLeft) --menu_choice_;
    if (key == kKeyUpperC || key == kKeyRight) ++menu_choice_;
    // The choice stops at both ends: left from 1 gives 0 and goes back to 1, right from 3 gives 4
    // and goes back to 3.
    if (menu_choice_ == 0) menu_choice_ = 1;
    if (menu_choice_ == 4) menu_choice_ = 3;
  }

  if (key == kKeyEnter) {
    switch (menu_choice_) {
      case kChoiceNext:
        ++current_page_;
        ShowCurrentPage();
        break;
      case kChoicePrev:
        --current_page_;
        if (current_page_ < 1) current_page_ = 1;
        link_.SendClearScreen();
        page_text_ = DecimalText(current_page_);
        // Not searched first: a page gone since start-up shows an empty
        // screen and does not end the series.
        link_.ShowPageFile(PageFilePath(page_text_));
        link_.SendCursorPos(1, 5);
        ShowPageLine();
        break;
      case kChoiceExit:
        ShowExitScreen();
      default:
        break;
    }
  }

  if (navigation) {
    DrawMenuBar();
    HighlightChoice(menu_choice_);
  }

  // Checked last, after the key has been handled. When page 1 is missing the flag is set before
  // the loop starts, so the door still waits for one key and then ends.
  if (end_of_pages_) ShowEndOfPages();
}

// --- Title effect and closing screens ---

void Viewer::ColourCycleText(const CountedString& text, std::uint8_t column_offset,
                             std::uint8_t row, std::uint8_t steps, std::uint8_t step_pause,
                             const std::array<std::uint8_t, 9>& colours) {
  for (std::size_t i = 1; i <= text.size(); ++i) {
    CountedString character;
    character.push_back(text[i - 1]);
    for (int k = 1; k <= steps; ++k) {
      // Past the ninth step the ninth colour stays.
      if (k <= 9) link_.SetColor(colours[k - 1], 0);
      // The cursor is set again at each step, since sending the character moves it on. With i from
      // 1, offset 1 starts the text in column 2.
      link_.SendCursorPos(row, static_cast<std::int16_t>(column_offset + i));
      link_.SendBoth(character);
      console_.PauseMs(step_pause);
    }
  }
}

void Viewer::ShowClosingScreen(const char* file_name, const char* headline,
                               const char* how) {
  link_.SendClearScreen();
  link_.ShowPageFile(DoorFile(file_name));
  link_.SendCursorPos(1, 1);
  link_.SetColor(3, 0);
  link_.SendBoth(headline);
  // The title's 16 characters fill columns 2 to 17, so the credit, from column 19, leaves one
  // blank between. Only the first three colours are used here and four below, so the texts come to
  // rest in 14 and 7.
  ColourCycleText(kTitle, 1, 2, 3, 5, {11, 7, 14, 7, 11, 1, 1, 1, 1});
  ColourCycleText(kCredit, 18, 2, 4, 5, {8, 7, 15, 7, 1, 1, 1, 1, 1});
  console_.PauseMs(300);
  link_.SendCursorPos(22, 1);
  End(how);
}

void Viewer::ShowEndOfPages() {
  ShowClosingScreen("Endnews.ans", "End of The NewsPages", "end of pages");
}

void Viewer::ShowExitScreen() { ShowClosingScreen("Endmivo.ans", "End of Mivo-News", "exit"); }

void Viewer::ShowConfigError() {
  link_.SendClearScreen();
  // Local only: light blue and blinking on the sysop's screen; the caller's
  // colour stays as it was.
  console_.SetForeground(25);
  link_.SendCursorPos(2, 12);
  link_.SendBoth(" De betreffende CONFIG kon niet gevonden worden ! ");
  console_.PauseMs(2000);
  link_.SendCursorPos(22, 1);
  End("error: no configuration file");
}

}  // namespace mivo
