#include "compose/block_art.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/cp437.h"

namespace mivo::compose {
namespace {

// The glyphs a picture may use, in Unicode (for chafa) and in code page 437.
struct Glyph {
  gunichar unicode;
  std::uint8_t cp437;
};
constexpr Glyph kGlyphs[] = {
    {0x0020, 0x20},  // blank
    {0x2580, 0xDF},  // upper half
    {0x2584, 0xDC},  // lower half
    {0x2588, 0xDB},  // full block
    {0x258C, 0xDD},  // left half
    {0x2590, 0xDE},  // right half
    {0x2591, 0xB0},  // light shade
    {0x2592, 0xB1},  // medium shade
    {0x2593, 0xB2},  // dark shade
};

// chafa's cell: 8 x 8 of its pixels.
constexpr int kCellPixels = 8;

// Each cell's pixels on one axis: [first, last) of the source, the mean of
// a span when the picture is reduced, the nearest pixel when enlarged (so
// that a small picture's colours stay pure instead of blending at edges).
struct Span {
  int first, last;
};
std::vector<Span> Spans(int source, int target) {
  std::vector<Span> spans(static_cast<std::size_t>(target));
  for (int i = 0; i < target; ++i) {
    if (source >= target) {
      spans[i].first = static_cast<int>(static_cast<long long>(i) * source / target);
      spans[i].last = std::max(spans[i].first + 1,
                               static_cast<int>(static_cast<long long>(i + 1) * source / target));
    } else {
      spans[i].first = static_cast<int>((2LL * i + 1) * source / (2LL * target));
      spans[i].last = spans[i].first + 1;
    }
  }
  return spans;
}

// The picture at exactly the canvas's pixels: chafa then scales nothing.
std::vector<std::uint8_t> Resampled(const Picture& picture, int width, int height) {
  const std::vector<Span> xs = Spans(picture.width, width), ys = Spans(picture.height, height);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned sum[3] = {0, 0, 0};
      for (int sy = ys[y].first; sy < ys[y].last; ++sy)
        for (int sx = xs[x].first; sx < xs[x].last; ++sx)
          for (int c = 0; c < 3; ++c)
            sum[c] += picture.rgb[(static_cast<std::size_t>(sy) * picture.width + sx) * 3 + c];
      const unsigned area =
          static_cast<unsigned>((ys[y].last - ys[y].first) * (xs[x].last - xs[x].first));
      for (int c = 0; c < 3; ++c)
        out[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>(sum[c] / area);
    }
  }
  return out;
}

// chafa's colour numbers are ANSI's (1 red, 4 blue); a side the glyph does
// not show is -1.
int PcColour(int ansi) { return ansi < 0 ? 0 : AnsiToPcColour(ansi & 0x0F); }

std::uint8_t Cp437Of(gunichar c) {
  for (const Glyph& g : kGlyphs)
    if (g.unicode == c) return g.cp437;
  return 0x20;  // chafa keeps to the map: never met
}

}  // namespace

void FitCells(int width, int height, int most_columns, int most_rows, int& columns, int& rows) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  most_columns = std::max(most_columns, 1);
  most_rows = std::max(most_rows, 1);
  rows = most_rows;
  columns = static_cast<int>(std::lround(rows * 2.0 * width / height));
  if (columns > most_columns) {
    columns = most_columns;
    rows = static_cast<int>(std::lround(columns * static_cast<double>(height) / (2.0 * width)));
  }
  columns = std::clamp(columns, 1, most_columns);
  rows = std::clamp(rows, 1, most_rows);
}

BlockArt DrawBlockArt(const Picture& picture, int columns, int rows) {
  BlockArt art;
  art.columns = std::max(columns, 1);
  art.rows = std::max(rows, 1);
  art.cells.resize(static_cast<std::size_t>(art.columns) * art.rows);
  if (picture.width <= 0 || picture.height <= 0) return art;
  // One thread: the composer draws a few small canvases, and each of chafa's
  // workers would take a stack of its own from the data limit.
  chafa_set_n_threads(1);
  std::unique_ptr<ChafaSymbolMap, decltype(&chafa_symbol_map_unref)> map(chafa_symbol_map_new(),
                                                                         chafa_symbol_map_unref);
  for (const Glyph& g : kGlyphs) chafa_symbol_map_add_by_range(map.get(), g.unicode, g.unicode);
  std::unique_ptr<ChafaCanvasConfig, decltype(&chafa_canvas_config_unref)> config(
      chafa_canvas_config_new(), chafa_canvas_config_unref);
  chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_INDEXED_16_8);
  chafa_canvas_config_set_geometry(config.get(), art.columns, art.rows);
  // The 16 colours come out as themselves only in RGB, unprocessed.
  chafa_canvas_config_set_color_space(config.get(), CHAFA_COLOR_SPACE_RGB);
  chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
  chafa_canvas_config_set_symbol_map(config.get(), map.get());
  chafa_canvas_config_set_work_factor(config.get(), 1.0f);
  std::unique_ptr<ChafaCanvas, decltype(&chafa_canvas_unref)> canvas(chafa_canvas_new(config.get()),
                                                                     chafa_canvas_unref);
  const int width = art.columns * kCellPixels, height = art.rows * kCellPixels;
  const std::vector<std::uint8_t> pixels = Resampled(picture, width, height);
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, pixels.data(), width, height,
                               width * 3);
  for (int row = 0; row < art.rows; ++row) {
    for (int column = 0; column < art.columns; ++column) {
      int foreground = -1, background = -1;
      chafa_canvas_get_raw_colors_at(canvas.get(), column, row, &foreground, &background);
      ArtCell& cell = art.cells[static_cast<std::size_t>(row) * art.columns + column];
      cell.glyph = Cp437Of(chafa_canvas_get_char_at(canvas.get(), column, row));
      cell.attribute =
          static_cast<std::uint8_t>(PcColour(foreground) | ((PcColour(background) & 0x07) << 4));
    }
  }
  return art;
}

}  // namespace mivo::compose
