/*
 * Reads a style file line by line into the caller's Style and stops at the first line it cannot
 * accept; keys applied before that line stay applied. Colour words pass through ParseColour and
 * ColourNumber into one attribute byte. A banner becomes ANSI bytes plus the number of rows it
 * covers. For a picture that number comes from fitting its block art, and for an ANSI file from
 * playing it through the emulator on a console of its own.
 */
#include "compose/style.h"

#include <array>
#include <filesystem>

#include "base/ascii.h"
#include "base/cp437.h"
#include "compose/block_art.h"
#include "compose/cp437_text.h"
#include "compose/picture.h"
#include "compose/sources.h"
#include "console/console.h"
#include "console/services.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"

namespace mivo::compose {
namespace {

// A name's index is its colour number (yellow is 14), so the order is fixed.
constexpr std::array<std::string_view, 16> kColourNames = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light gray",    "dark gray", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

// The most rows a banner may take: the rest of the page is for the news.
constexpr int kMostBannerRows = 12;
// The most a picture in running text may take: a page's rows 2 to 22.
constexpr int kMostImageRows = 21;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return is dropped only at the end, where a CRLF file leaves it on each line.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

int ColourNumber(std::string_view word) {
  word = Trimmed(word);
  // Two digits at most keep stoi in range. "07" is 7, while 16 to 99 are refused.
  if (!word.empty() && word.size() <= 2 && word.find_first_not_of("0123456789") == word.npos) {
    const int n = std::stoi(std::string(word));
    return n <= 15 ? n : -1;
  }
  std::string spaced(word);
  // Lets "light_blue" and "Light-Blue" match "light blue".
  for (char& c : spaced)
    if (c == '_' || c == '-') c = ' ';
  if (SameIgnoringCase(spaced, "light grey")) spaced = "light gray";
  if (SameIgnoringCase(spaced, "dark grey")) spaced = "dark gray";
  for (std::size_t i = 0; i < kColourNames.size(); ++i)
    if (SameIgnoringCase(spaced, kColourNames[i])) return static_cast<int>(i);
  return -1;
}

// A banner drawn as the door starts a page: a window of rows 1 to 24 cleared
// in attribute 3 (as --render draws, without the renderer's pictures).
struct BannerScreen {
  // Members are built in this order, and each needs those before it: the console takes its
  // services from silent, the emulator takes console and screen.
  SilentPlatform silent;
  Console console{silent.AsServices()};
  ScreenAccess screen{console};
  Emulator emulator{console, screen, nullptr};
  BannerScreen() {
    console.Resize(80, 25);
    console.SetWindow(1, 1, 80, 24);
    emulator.EmulatorReset();
    console.EraseWindow();
  }
};

// The rows the banner covers from the top, as the door's emulator draws it:
// every row with something drawn on it, and the cursor's row once text has
// been written on it.
int BannerRows(const std::string& banner) {
  // Taken from an untouched screen, so a cell counts as drawn when it differs in any way from the
  // cleared one, a blank in another colour included.
  const CellWord blank = BannerScreen().console.GetScreen().Cell(1, 1);
  BannerScreen page;
  page.emulator.PutBytes(reinterpret_cast<const std::uint8_t*>(banner.data()), banner.size());
  const Console& console = page.console;
  const Screen& screen = console.GetScreen();
  // In column 1 the cursor's row has not been written on yet: five lines, each with its line end,
  // leave it at row 6, which makes 5 rows.
  int rows = console.CursorColumn() > 1 ? console.CursorRow() : console.CursorRow() - 1;
  // Finds rows below the cursor as well, as when a banner draws at row 9 and then moves back up.
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column)
      if (screen.Cell(column, row) != blank && row > rows) rows = row;
  return rows;
}

// A picture banner as ANSI: its block art from row 2 (row 1 is the door's
// page line), centred in the page's 79 columns, each row placed by the
// cursor so that nothing wraps.
std::string PictureBanner(const Picture& picture, int& rows) {
  int columns = 0;
  // One row less than the limit is asked for, because the art starts at row 2: 11 rows of art and
  // the page line make 12.
  FitCells(picture.source_width, picture.source_height, 79, kMostBannerRows - 1, columns, rows);
  const BlockArt art = DrawBlockArt(picture, columns, rows);
  // With 40 columns left is 1 + 39 / 2 = 20, so the art fills columns 20 to 59 of 79.
  const int left = 1 + (79 - columns) / 2;
  std::string out;
  for (int row = 0; row < rows; ++row) {
    out += "\x1B[" + std::to_string(2 + row) + ";" + std::to_string(left) + "H";
    // No attribute is -1, so each row sets its colour anew at its first cell.
    int current = -1;
    for (int column = 0; column < columns; ++column) {
      const ArtCell& cell = art.At(column, row);
      if (cell.attribute != current) {
        // The leading 0 clears a bold left from the cell before. Attribute 0x1E, yellow on blue,
        // becomes ESC[0;1;33;44m, as ANSI numbers the colours in another order than the PC does.
        out += "\x1B[0;";
        if (cell.attribute & 0x08) out += "1;";
        out += "3" + std::to_string(PcToAnsiColour(cell.attribute & 0x07)) + ";4" +
               std::to_string(PcToAnsiColour((cell.attribute >> 4) & 0x07)) + "m";
        current = cell.attribute;
      }
      out.push_back(static_cast<char>(cell.glyph));
    }
  }
  // Keeps the last cell's colour from running on into what is drawn after the banner.
  out += "\x1B[0m";
  return out;
}

}  // namespace

Attribute Style::Of(Ink ink) const {
  switch (ink) {
    case Ink::kText: return text;
    case Ink::kEmphasis: return emphasis;
    case Ink::kStrong: return strong;
    case Ink::kLink: return link;
    case Ink::kCode: return code;
    case Ink::kHeading: return heading;
    case Ink::kDate: return date;
    case Ink::kCaption: return caption >= 0 ? static_cast<Attribute>(caption) : date;
  }
  return text;
}

int ParseColour(std::string_view value) {
  value = Trimmed(value);
  int background = 0;
  for (std::size_t at = 0; at + 4 <= value.size(); ++at) {
    // The blanks are part of the match. For "white on blue" it is found at 5, the background is 1
    // and the foreground 15, and the result is 15 | 1 << 4 = 0x1F.
    if (SameIgnoringCase(value.substr(at, 4), " on ")) {
      background = ColourNumber(value.substr(at + 4));
      if (background < 0 || background > 7) return -1;  // a bright background blinks
      value = value.substr(0, at);
      break;
    }
  }
  const int foreground = ColourNumber(value);
  return foreground < 0 ? -1 : foreground | (background << 4);
}

bool LoadStyle(const std::string& path, Style& style, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, kMostSourceBytes, bytes, error)) return false;
  const auto fail = [&](int line, const std::string& what) {
    if (error) *error = path + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  // style.caption is an int, so that -1 can mean unset, and does not fit the table of Attribute
  // pointers. The value lands here and is copied over.
  Attribute caption = 0;
  // Runs in step with kColourKeys: entry i of one belongs to entry i of the other, so a new colour
  // goes into both at the same place.
  Attribute* const colours[] = {&style.text,   &style.heading, &style.emphasis, &style.strong,
                                &style.link,   &style.quote,   &style.code,     &style.date,
                                &style.header, &caption};
  constexpr std::string_view kColourKeys[] = {"text",  "heading", "emphasis", "strong", "link",
                                              "quote", "code",    "date",     "header", "caption"};
  std::string_view rest = bytes;
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  // The count goes up for skipped lines too, so messages give the line as an editor shows it.
  for (int number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = Trimmed(rest.substr(0, end));
    // Moves on before any continue below, or a skipped line would be read again without end.
    rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
    // Only a mark at the start of the line makes a comment; a later '#' belongs to the value.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // The first '=' splits the line, so a value may hold others.
    const std::size_t equals = line.find('=');
    if (equals == line.npos) return fail(number, "not key = value");
    std::string key(Trimmed(line.substr(0, equals)));
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string_view value = Trimmed(line.substr(equals + 1));
    // Quotes go after the trimming, so blanks inside them survive, as in header_text = "  News".
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    bool known = false;
    for (std::size_t i = 0; i < std::size(kColourKeys); ++i) {
      if (key != kColourKeys[i]) continue;
      const int attribute = ParseColour(value);
      if (attribute < 0)
        return fail(number, "colour of " + key + ": '" + std::string(value) +
                                "' is not 0 to 15 or a colour name (on a background 0 to 7)");
      *colours[i] = static_cast<Attribute>(attribute);
      if (colours[i] == &caption) style.caption = attribute;
      known = true;
    }
    if (known) continue;
    if (key == "header_text") {
      if (!ValidUtf8(value, nullptr)) return fail(number, "header_text is not UTF-8");
      style.header_text = ToCp437(value);
    } else if (key == "margin") {
      // The tests run left to right: stoi is reached only with one or two digits, where it cannot
      // throw.
      if (value.empty() || value.size() > 2 ||
          value.find_first_not_of("0123456789") != value.npos || std::stoi(std::string(value)) > 20)
        return fail(number, "margin: '" + std::string(value) + "' is not 0 to 20");
      style.margin = std::stoi(std::string(value));
    } else if (key == "image_rows") {
      if (value.empty() || value.size() > 2 ||
          value.find_first_not_of("0123456789") != value.npos ||
          std::stoi(std::string(value)) > kMostImageRows)
        return fail(number, "image_rows: '" + std::string(value) + "' is not 0 to " +
                                std::to_string(kMostImageRows));
      style.image_rows = std::stoi(std::string(value));
    } else if (key == "banner") {
      std::filesystem::path banner(std::string{value});
      // A relative name is looked up beside the style file, not in the working directory.
      if (banner.is_relative()) banner = std::filesystem::path(path).parent_path() / banner;
      std::string bytes_of_banner;
      // Here error names the banner's own path instead of a line of the style file.
      if (!ReadWholeFile(banner.string(), kMostSourceBytes, bytes_of_banner, error)) return false;
      if (PictureFormatOf(bytes_of_banner) != PictureFormat::kNone) {
        Picture picture;
        std::string why;
        if (!DecodePicture(bytes_of_banner, picture, &why))
          return fail(number, "banner " + banner.string() + ": " + why);
        int rows = 0;
        style.banner = PictureBanner(picture, rows);
        // The 1 is row 1, left free above the art.
        style.banner_rows = 1 + rows;
        continue;
      }
      // Cut before measuring, so data after the 1Ah adds no rows. Without a 1Ah the whole file is
      // kept.
      style.banner = bytes_of_banner.substr(0, bytes_of_banner.find('\x1A'));
      style.banner_rows = BannerRows(style.banner);
      if (style.banner_rows > kMostBannerRows)
        return fail(number, "banner " + banner.string() + " takes " +
                                std::to_string(style.banner_rows) + " rows, at most " +
                                std::to_string(kMostBannerRows) + " leave room for the news");
    } else {
      return fail(number, "unknown key '" + key + "'");
    }
  }
  return true;
}

}  // namespace mivo::compose
