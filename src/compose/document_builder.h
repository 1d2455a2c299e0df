// The one place where a reader's nesting becomes the document's blocks: the
// quotes, the lists and their items, the inks open around a text, and where
// each block stands (quote bars, the item's hanging indent and marker, no
// blank line before a tight item). The Markdown and HTML walkers drive it as
// they meet the markup; a reader with a block of its own (a page break, a
// picture) hands it over ready with AddBlock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compose/document.h"

namespace mivo::compose {

class DocumentBuilder {
 public:
  explicit DocumentBuilder(Document& out) : out_(out) { indent_.push_back(0); }

  void OpenQuote();
  void CloseQuote();
  // A tight list's items follow the line before them without a blank (but
  // for the first item of a list inside no other).
  void OpenList(bool ordered, int start, bool tight);
  void CloseList();
  // An item's marker and hanging indent go to its first block; outside a
  // list it is a bullet's. A task item's box stands in for the bullet.
  enum class Task { kNone, kOpen, kDone };
  void OpenItem(Task task = Task::kNone);
  void CloseItem();

  // A block of kind at the place here; one still open goes out first.
  void StartBlock(Block::Kind kind, int level = 0);
  // The open block out, if there is one; a block once started goes out
  // even when nothing was added to it.
  void EndBlock();
  bool InBlock() const { return open_; }
  // A ready block at the place here, after the open one.
  void AddBlock(Block block);

  // A table: align has a letter for each column ('l', 'c', 'r', ' ');
  // text goes into the cell opened last.
  void OpenTable(std::string align);
  void OpenRow();
  void OpenCell();
  void CloseTable() { EndBlock(); }

  // Emphasis and strong; a link's ink with OpenLink.
  void OpenInk(Ink ink);
  void CloseInk(Ink ink);
  void OpenLink();
  // url follows the link's text in brackets (a caller cannot follow a
  // link) unless it is empty or the text itself; a mail address without
  // its "mailto:".
  void CloseLink(std::string_view url);

  // A picture where the builder stands: in a paragraph, the text before it
  // goes out as a block and the text after it opens a new one; the text met
  // until EndPicture is its alt text (title, when it has none). In a
  // heading it stays text (a picture does not split a heading).
  void StartPicture(std::string_view source);
  void EndPicture(std::string_view title = {});
  // StartPicture, its text and EndPicture at once.
  void AddPicture(std::string_view source, std::string_view text);

  // text in the ink that the open block and inks give it: a heading's
  // text is the heading's, a code block's is code. A paragraph opens
  // when no block is open.
  void AddText(std::string_view text);
  // Inline code: code's ink but in a heading.
  void AddCode(std::string_view text);

 private:
  struct List {
    bool ordered = false;
    int next_number = 1;
    bool tight = false;
    int items = 0;
  };

  // The nesting's part of a block, taken by the block that starts here.
  void Place(Block& block);
  // A paragraph for text met outside any block.
  void OpenParagraph();
  Ink TextInk() const;
  std::vector<Span>& Spans();
  void Append(std::string_view text, Ink ink);

  Document& out_;
  Block block_;
  bool open_ = false;
  int quote_depth_ = 0;
  std::vector<List> lists_;
  std::vector<int> indent_;
  std::string marker_;  // the open item's, until a block takes it
  bool first_of_item_ = false;
  int emphasis_ = 0;
  int strong_ = 0;
  std::vector<std::size_t> links_;  // each open link's first span
  Block picture_;                   // the picture being read, its text gathered
  int pictures_ = 0;                // open pictures (one inside another's alt text is text)
  bool picture_as_text_ = false;    // the open one stays text (in a heading)
  bool after_picture_ = false;      // in a paragraph right after a picture it split
};

}  // namespace mivo::compose
