/*
 * Lays a table out as lines of CP437 characters, boxed when the columns can be made to fit and as
 * "Key: value" records when not even their longest words do. Spans are first gathered into cells,
 * then each column is measured twice, widths are chosen, and cells are wrapped to them and drawn
 * between edges. Characters and attributes travel as two strings that must stay equally long. Row
 * 0 is the header throughout.
 */
#include "compose/table_layout.h"

#include <algorithm>
#include <string>

#include "compose/cp437_text.h"

namespace mivo::compose {
namespace {

// Code page 437's single lines, and the double one under the header.
constexpr char kAcross = '\xC4';
constexpr char kDown = '\xB3';
constexpr char kHeaderAcross = '\xCD';
struct Edge {
  char left, middle, right, across;
};
constexpr Edge kTop = {'\xDA', '\xC2', '\xBF', kAcross};
constexpr Edge kUnderHeader = {'\xC6', '\xD8', '\xB5', kHeaderAcross};
constexpr Edge kBetweenRows = {'\xC3', '\xC5', '\xB4', kAcross};
constexpr Edge kBottom = {'\xC0', '\xC1', '\xD9', kAcross};

// Each character has its attribute at the same index in attrs; whatever adds to one string must
// add as much to the other.
struct Cell {
  std::string chars;  // CP437; "\n" a hard break
  std::string attrs;
};

Cell Gather(const std::vector<Span>& spans, bool header, const InkAttribute& ink_of) {
  Cell cell;
  for (const Span& span : spans) {
    std::string text = ToCp437(span.text);
    // A cell is one paragraph: only a hard break starts a line in it.
    cell.chars += text;
    // Plain text in the header turns strong, while links, code and the like keep their own ink.
    const Ink ink = header && span.ink == Ink::kText ? Ink::kStrong : span.ink;
    // Counted from the converted text, as one character can be several bytes in UTF-8 but one in
    // CP437.
    cell.attrs.append(text.size(), static_cast<char>(ink_of(ink)));
  }
  return cell;
}

// The longest run between separators: "ab cde\nf" gives 6 for "\n" and 3 for " \n".
std::size_t Widest(std::string_view chars, std::string_view separators) {
  std::size_t widest = 0, run = 0;
  for (char c : chars) {
    if (separators.find(c) != std::string_view::npos) {
      run = 0;
    } else {
      widest = std::max(widest, ++run);
    }
  }
  return widest;
}

void Add(Line& line, std::string_view chars, Attribute attr) {
  line.chars += chars;
  line.attrs.append(chars.size(), static_cast<char>(attr));
}

Line EdgeLine(const Edge& edge, const std::vector<std::size_t>& widths, Attribute attr) {
  Line line;
  Add(line, std::string(1, edge.left), attr);
  // Each column takes its width plus a blank on either side: widths 3 and 5 make 1 + 5 + 1 + 7 + 1
  // = 15 characters.
  for (std::size_t c = 0; c < widths.size(); ++c) {
    Add(line, std::string(widths[c] + 2, edge.across), attr);
    Add(line, std::string(1, c + 1 < widths.size() ? edge.middle : edge.right), attr);
  }
  return line;
}

// The table too wide to box: each row a record of "Key: value" lines.
std::vector<Line> Records(const std::vector<std::vector<Cell>>& cells, int width, Attribute blank) {
  std::vector<Line> lines;
  const std::vector<Cell>& header = cells.front();
  // Starts past the header, which only lends its keys, so a table of a header alone gives no
  // lines.
  for (std::size_t r = 1; r < cells.size(); ++r) {
    if (r > 1) lines.emplace_back();
    for (std::size_t c = 0; c < cells[r].size(); ++c) {
      const Cell key = c < header.size() ? header[c] : Cell{};
      const Cell& value = cells[r][c];
      if (key.chars.empty() && value.chars.empty()) continue;
      Cell field = key;
      if (!key.chars.empty()) {
        field.chars += ": ";
        // The colon and blank take the attribute of the key's last character.
        field.attrs.append(2, static_cast<char>(key.attrs.empty() ? blank : key.attrs.back()));
      }
      field.chars += value.chars;
      field.attrs += value.attrs;
      for (Line& line : Wrap(field.chars, field.attrs, width)) lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace

std::vector<Line> TableLines(const Block& table, int width, const InkAttribute& ink_of) {
  const Attribute border = ink_of(Ink::kText);
  std::vector<std::vector<Cell>> cells;
  std::size_t columns = table.align.size();
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    std::vector<Cell>& row = cells.emplace_back();
    for (const std::vector<Span>& spans : table.rows[r].cells)
      row.push_back(Gather(spans, r == 0, ink_of));
    columns = std::max(columns, row.size());
  }
  if (cells.empty() || columns == 0) return {};
  // Pads short rows with empty cells, so that the loops below can index every row by column.
  for (std::vector<Cell>& row : cells) row.resize(columns);

  // Each column as wide as its widest cell when they all fit; else each
  // as wide as its longest word, and what is left shared out to the columns
  // that want more.
  std::vector<std::size_t> natural(columns, 1), least(columns, 1);
  for (const std::vector<Cell>& row : cells)
    for (std::size_t c = 0; c < columns; ++c) {
      natural[c] = std::max(natural[c], Widest(row[c].chars, "\n"));
      least[c] = std::max(least[c], Widest(row[c].chars, " \n"));
    }
  // Two blanks and a vertical line for each column, and the line at the far left: 10 for three
  // columns.
  const std::size_t frame = 3 * columns + 1;
  const auto sum = [](const std::vector<std::size_t>& v) {
    std::size_t total = 0;
    for (std::size_t w : v) total += w;
    return total;
  };
  const std::size_t room = static_cast<std::size_t>(std::max(width, 1));
  // Past this test room covers frame and least, so the unsigned subtraction for spare cannot wrap
  // round.
  if (frame + sum(least) > room) return Records(cells, width, border);
  std::vector<std::size_t> widths = natural;
  if (frame + sum(natural) > room) {
    // Shared out in proportion to what each column wants past its least.
    const std::size_t spare = room - frame - sum(least);
    // Not 0 here: the natural widths overflow the room and the least ones do not.
    const std::size_t wanted = sum(natural) - sum(least);
    std::size_t given = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      // With room 30, least 5 and 4, natural 10 and 30, spare is 14 and wanted 31. The columns get
      // 5 + 2 = 7 and 4 + 11 = 15.
      widths[c] = least[c] + spare * (natural[c] - least[c]) / wanted;
      given += widths[c] - least[c];
    }
    // Division rounds down, which loses less than one character per column, so one pass hands out
    // the rest. In the example above one is left, and the first column grows to 8.
    for (std::size_t c = 0; given < spare && c < columns; ++c)
      if (widths[c] < natural[c]) ++widths[c], ++given;
  }

  std::vector<std::vector<std::vector<Line>>> wrapped(cells.size());
  // Set only by body rows: once one of them wraps, rules are drawn between all of them, as it
  // would be hard to see where a row ends.
  bool tall = false;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    for (std::size_t c = 0; c < columns; ++c)
      wrapped[r].push_back(Wrap(cells[r][c].chars, cells[r][c].attrs, static_cast<int>(widths[c])));
    if (r > 0)
      for (const std::vector<Line>& cell : wrapped[r]) tall = tall || cell.size() > 1;
  }

  std::vector<Line> lines;
  lines.push_back(EdgeLine(kTop, widths, border));
  for (std::size_t r = 0; r < cells.size(); ++r) {
    // Drawn ahead of the first body row, so a table of a header alone goes straight to its bottom
    // edge.
    if (r == 1) lines.push_back(EdgeLine(kUnderHeader, widths, border));
    if (r > 1 && tall) lines.push_back(EdgeLine(kBetweenRows, widths, border));
    std::size_t height = 1;
    for (const std::vector<Line>& cell : wrapped[r]) height = std::max(height, cell.size());
    for (std::size_t k = 0; k < height; ++k) {
      Line line;
      Add(line, std::string(1, kDown), border);
      for (std::size_t c = 0; c < columns; ++c) {
        const Line empty;
        const Line& part = k < wrapped[r][c].size() ? wrapped[r][c][k] : empty;
        // Needs parts no longer than the column, or the unsigned difference would wrap round.
        const std::size_t gap = widths[c] - part.chars.size();
        const char align = c < table.align.size() ? table.align[c] : ' ';
        // A gap of 5 is 5 before for 'r', 2 before and 3 after for 'c', and all after otherwise.
        const std::size_t before = align == 'r' ? gap : align == 'c' ? gap / 2 : 0;
        Add(line, std::string(before + 1, ' '), border);
        line.chars += part.chars;
        line.attrs += part.attrs;
        Add(line, std::string(gap - before + 1, ' '), border);
        Add(line, std::string(1, kDown), border);
      }
      lines.push_back(std::move(line));
    }
  }
  lines.push_back(EdgeLine(kBottom, widths, border));
  return lines;
}

}  // namespace mivo::compose
