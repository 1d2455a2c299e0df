// The pictures a document names, read in before it is laid out: a local
// file (relative to the document's own) or an http(s) URL, within the
// limits of a source (4 MiB, the fetch's time, the network's rules), at
// most so many a run. One that cannot be had becomes a paragraph of its
// text, with one line saying why.
#pragma once

#include <string>
#include <vector>

#include "compose/document.h"
#include "compose/fetch.h"

namespace mivo::compose {

// Where a document's pictures may come from.
struct PictureOrigin {
  std::string directory;  // local paths are read relative to it; "" : no local pictures
  std::string base_url;   // relative URLs are resolved against it; "" : none
  Reach reach = Reach::kAnywhere;
};

class PictureReader {
 public:
  PictureReader(int most_pictures, int timeout_seconds)
      : most_(most_pictures), timeout_seconds_(timeout_seconds) {}

  // Every picture block of document given its picture, or made a
  // paragraph of its text; a line ("PICTURE: why") for each one not read.
  void ReadPictures(Document& document, const PictureOrigin& origin,
                    std::vector<std::string>& lines);

  // The pictures past the most, left as their text.
  int left_out() const { return left_out_; }

 private:
  bool ReadOne(const std::string& where, const PictureOrigin& origin, Block& block,
               std::string* error);

  int most_;
  int timeout_seconds_;
  int read_ = 0;
  int left_out_ = 0;
};

// A picture's block as a paragraph of its text (none when it has none).
void PictureAsText(Block& block);
// Paragraphs that a picture split, joined again where it became text.
void JoinSplitParagraphs(Document& document);

}  // namespace mivo::compose
