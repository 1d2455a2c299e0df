/*
 * Turns paired open and close calls, with text between them, into finished blocks appended to the
 * Document. StartBlock stamps the current nesting on a single pending block, AddText and AddCode
 * fill its spans or its last table cell, and EndBlock moves it out. Quotes, lists, inks and links
 * live in counters and stacks that outlast a block, so they still apply when one ends inside them.
 * An open picture diverts text into its own block until EndPicture. Unmatched close calls are
 * ignored.
 */
#include "compose/document_builder.h"

#include <algorithm>

namespace mivo::compose {

void DocumentBuilder::OpenQuote() { ++quote_depth_; }

void DocumentBuilder::CloseQuote() {
  if (quote_depth_ > 0) --quote_depth_;
}

void DocumentBuilder::OpenList(bool ordered, int start, bool tight) {
  lists_.push_back(List{ordered, start, tight, 0});
}

void DocumentBuilder::CloseList() {
  if (!lists_.empty()) lists_.pop_back();
}

void DocumentBuilder::OpenItem(Task task) {
  std::string marker = task == Task::kNone ? "\xF9 " : "";
  if (!lists_.empty()) {
    List& list = lists_.back();
    ++list.items;
    if (list.ordered) marker = std::to_string(list.next_number++) + ". ";
  }
  if (task != Task::kNone) marker += task == Task::kDone ? "[\xFB] " : "[ ] ";
  // The marker is CP437, so its bytes are its columns: a bullet takes 2, and a "10. " item inside
  // it takes 4 more, making the indent 6.
  indent_.push_back(indent_.back() + static_cast<int>(marker.size()));
  // A marker not yet placed (an empty item before) is dropped for this one.
  marker_ = std::move(marker);
  first_of_item_ = true;
}

void DocumentBuilder::CloseItem() {
  // The constructor's 0 at the bottom stays, since Place and OpenItem read indent_.back()
  // unchecked.
  if (indent_.size() > 1) indent_.pop_back();
  // An item that placed no block must not leave its marker to the text after the list.
  marker_.clear();
  first_of_item_ = false;
}

void DocumentBuilder::Place(Block& block) {
  block.quote_depth = quote_depth_;
  block.indent = indent_.back();
  block.marker = std::move(marker_);
  marker_.clear();
  // Later blocks of an item, and blocks outside items, keep the tight they came with. In an
  // outermost tight list item 1 gets false and item 2 true; a nested list's item 1 already gets
  // true.
  if (first_of_item_)
    block.tight =
        !lists_.empty() && lists_.back().tight && !(lists_.size() == 1 && lists_.back().items == 1);
  first_of_item_ = false;
}

void DocumentBuilder::StartBlock(Block::Kind kind, int level) {
  EndBlock();
  block_ = Block{};
  block_.kind = kind;
  block_.level = level;
  Place(block_);
  open_ = true;
}

void DocumentBuilder::EndBlock() {
  after_picture_ = false;
  if (!open_) return;
  out_.Add(std::move(block_));
  // CloseLink reads Spans() even with nothing open, so the moved-from block must become an empty
  // paragraph again.
  block_ = Block{};
  open_ = false;
}

void DocumentBuilder::AddBlock(Block block) {
  EndBlock();
  Place(block);
  out_.Add(std::move(block));
}

void DocumentBuilder::OpenTable(std::string align) {
  StartBlock(Block::Kind::kTable);
  block_.align = std::move(align);
}

void DocumentBuilder::OpenRow() {
  if (open_ && block_.kind == Block::Kind::kTable) block_.rows.emplace_back();
}

void DocumentBuilder::OpenCell() {
  if (open_ && block_.kind == Block::Kind::kTable && !block_.rows.empty())
    block_.rows.back().cells.emplace_back();
}

void DocumentBuilder::OpenInk(Ink ink) {
  if (ink == Ink::kEmphasis) ++emphasis_;
  if (ink == Ink::kStrong) ++strong_;
}

void DocumentBuilder::CloseInk(Ink ink) {
  if (ink == Ink::kEmphasis && emphasis_ > 0) --emphasis_;
  if (ink == Ink::kStrong && strong_ > 0) --strong_;
}

void DocumentBuilder::OpenLink() { links_.push_back(open_ ? Spans().size() : 0); }

void DocumentBuilder::CloseLink(std::string_view url) {
  if (links_.empty()) return;
  const std::vector<Span>& spans = Spans();
  // The block may have ended inside the link, split by a picture for instance, leaving an index
  // past the new block's spans.
  const std::size_t first = std::min(links_.back(), spans.size());
  links_.pop_back();
  if (url.empty() || !open_) return;
  std::string text;
  for (std::size_t i = first; i < spans.size(); ++i) text += spans[i].text;
  if (url.starts_with("mailto:")) url.remove_prefix(7);
  // An address written out as the text (www.x.org for http://www.x.org) says it already.
  if (text == url || (url.starts_with("http://") && text == url.substr(7))) return;
  Append(" (" + std::string(url) + ")",
         block_.kind == Block::Kind::kHeading ? Ink::kHeading : Ink::kLink);
}

// The block's kind wins over any ink, then link, strong and emphasis: strong text inside a link is
// link ink.
Ink DocumentBuilder::TextInk() const {
  if (block_.kind == Block::Kind::kHeading) return Ink::kHeading;
  if (block_.kind == Block::Kind::kCode) return Ink::kCode;
  if (!links_.empty()) return Ink::kLink;
  if (strong_ > 0) return Ink::kStrong;
  if (emphasis_ > 0) return Ink::kEmphasis;
  return Ink::kText;
}

void DocumentBuilder::StartPicture(std::string_view source) {
  if (pictures_++ > 0) return;
  picture_as_text_ = open_ && block_.kind != Block::Kind::kParagraph;
  if (picture_as_text_) return;
  picture_ = Block{};
  picture_.kind = Block::Kind::kPicture;
  picture_.picture_source = std::string(source);
  // Text after it in the same paragraph goes on from the picture.
  const bool in_paragraph = open_;
  if (open_ && block_.spans.empty()) {
    // A paragraph that is the picture alone: the picture takes its place.
    picture_.quote_depth = block_.quote_depth;
    // Copied rather than taken from Place: the paragraph's own Place already cleared
    // first_of_item_, so the tight flag would be lost.
    picture_.indent = block_.indent;
    picture_.tight = block_.tight;
    block_ = Block{};
    open_ = false;
  } else {
    // Read before EndBlock, which clears open_.
    picture_.continues = open_;
    EndBlock();
    Place(picture_);
  }
  // Set last, because EndBlock above clears it.
  after_picture_ = in_paragraph;
}

void DocumentBuilder::EndPicture(std::string_view title) {
  // The count drops before picture_as_text_ is tested, so a picture kept as text is still closed.
  if (pictures_ == 0 || --pictures_ > 0 || picture_as_text_) return;
  if (picture_.picture_text.find_first_not_of(' ') == std::string::npos)
    picture_.picture_text = std::string(title);
  out_.Add(std::move(picture_));
  picture_ = Block{};
}

void DocumentBuilder::OpenParagraph() {
  // Saved first, since StartBlock clears the flag through EndBlock.
  const bool continues = after_picture_;
  StartBlock(Block::Kind::kParagraph);
  block_.continues = continues;
}

void DocumentBuilder::AddPicture(std::string_view source, std::string_view text) {
  StartPicture(source);
  AddText(text);
  EndPicture();
}

void DocumentBuilder::AddText(std::string_view text) {
  // Tested before open_, so alt text never opens a paragraph.
  if (pictures_ > 0 && !picture_as_text_) {
    picture_.picture_text += text;
    return;
  }
  if (!open_) OpenParagraph();
  Append(text, TextInk());
}

void DocumentBuilder::AddCode(std::string_view text) {
  if (pictures_ > 0 && !picture_as_text_) {
    picture_.picture_text += text;
    return;
  }
  if (!open_) OpenParagraph();
  Append(text, block_.kind == Block::Kind::kHeading ? Ink::kHeading : Ink::kCode);
}

std::vector<Span>& DocumentBuilder::Spans() {
  if (block_.kind == Block::Kind::kTable) {
    // Text outside any cell has a cell of its own.
    if (block_.rows.empty()) block_.rows.emplace_back();
    if (block_.rows.back().cells.empty()) block_.rows.back().cells.emplace_back();
    return block_.rows.back().cells.back();
  }
  return block_.spans;
}

void DocumentBuilder::Append(std::string_view text, Ink ink) {
  std::vector<Span>& spans = Spans();
  if (!spans.empty() && spans.back().ink == ink)
    spans.back().text += text;
  else
    spans.push_back(Span{std::string(text), ink});
}

}  // namespace mivo::compose
