#include "compose/markdown.h"

#include <cmark.h>

#include <memory>
#include <vector>

#include "compose/cp437_text.h"
#include "compose/html_text.h"

namespace mivo::compose {
namespace {

bool Utf8OrSay(std::string_view text, std::string* error) {
  std::size_t bad = 0;
  if (ValidUtf8(text, &bad)) return true;
  if (error) *error = "not UTF-8 at byte " + std::to_string(bad);
  return false;
}

// The Markdown tree walked with cmark's iterator (no recursion, so no depth
// of nesting can exhaust the stack), each leaf block made a Block in place.
class MarkdownWalk {
 public:
  explicit MarkdownWalk(Document& out) : out_(out) {}

  void Walk(cmark_node* root) {
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(root),
                                                                 cmark_iter_free);
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (event == CMARK_EVENT_ENTER)
        Enter(node);
      else
        Exit(node);
    }
  }

 private:
  struct List {
    bool ordered = false;
    int next_number = 1;
    bool tight = false;
    int items = 0;
  };

  BlockPlace Place() {
    BlockPlace place;
    place.quote_depth = quote_depth_;
    place.indent = indent_.empty() ? 0 : indent_.back();
    place.marker = std::move(marker_);
    marker_.clear();
    // In a tight list an item follows the line before it without a blank.
    place.tight = first_of_item_ && !lists_.empty() && lists_.back().tight &&
                  !(lists_.size() == 1 && lists_.back().items == 1);
    first_of_item_ = false;
    return place;
  }

  void Start(Block::Kind kind, int level = 0) {
    BlockPlace place = Place();
    block_ = Block{};
    block_.kind = kind;
    block_.level = level;
    block_.quote_depth = place.quote_depth;
    block_.indent = place.indent;
    block_.marker = std::move(place.marker);
    block_.tight = place.tight;
  }

  Ink CurrentInk() const {
    return block_.kind == Block::Kind::kHeading ? Ink::kHeading : inks_.Current();
  }

  void AddText(std::string_view text, Ink ink) {
    if (!block_.spans.empty() && block_.spans.back().ink == ink)
      block_.spans.back().text += text;
    else
      block_.spans.push_back(Span{std::string(text), ink});
  }

  static std::string_view Literal(cmark_node* node) {
    const char* s = cmark_node_get_literal(node);
    return s ? std::string_view(s) : std::string_view();
  }

  void Enter(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE: ++quote_depth_; break;
      case CMARK_NODE_LIST: {
        List list;
        list.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        list.next_number = cmark_node_get_list_start(node);
        list.tight = cmark_node_get_list_tight(node) != 0;
        lists_.push_back(list);
        break;
      }
      case CMARK_NODE_ITEM: {
        List& list = lists_.back();
        ++list.items;
        std::string marker =
            list.ordered ? std::to_string(list.next_number++) + ". " : std::string("\xF9 ");
        const int outer = indent_.empty() ? 0 : indent_.back();
        indent_.push_back(outer + static_cast<int>(marker.size()));
        // A marker not yet placed (an empty item before) is dropped for this one.
        marker_ = std::move(marker);
        first_of_item_ = true;
        break;
      }
      case CMARK_NODE_PARAGRAPH: Start(Block::Kind::kParagraph); break;
      case CMARK_NODE_HEADING:
        Start(Block::Kind::kHeading, cmark_node_get_heading_level(node));
        break;
      case CMARK_NODE_CODE_BLOCK: {
        Start(Block::Kind::kCode);
        std::string_view code = Literal(node);
        if (code.ends_with('\n')) code.remove_suffix(1);
        block_.spans.push_back(Span{std::string(code), Ink::kCode});
        out_.Add(std::move(block_));
        break;
      }
      case CMARK_NODE_HTML_BLOCK: AddHtmlBlocks(Literal(node), Place(), out_); break;
      case CMARK_NODE_THEMATIC_BREAK:
        Start(Block::Kind::kPageBreak);
        out_.Add(std::move(block_));
        break;
      case CMARK_NODE_TEXT: AddText(Literal(node), CurrentInk()); break;
      case CMARK_NODE_CODE:
        AddText(Literal(node), block_.kind == Block::Kind::kHeading ? Ink::kHeading : Ink::kCode);
        break;
      case CMARK_NODE_SOFTBREAK: AddText(" ", CurrentInk()); break;
      case CMARK_NODE_LINEBREAK: AddText("\n", CurrentInk()); break;
      case CMARK_NODE_EMPH: ++inks_.emphasis; break;
      case CMARK_NODE_STRONG: ++inks_.strong; break;
      case CMARK_NODE_LINK:
        ++inks_.links;
        link_texts_.push_back(block_.spans.size());
        break;
      default: break;  // the document, images (their text is the alt text), raw inline HTML
    }
  }

  void Exit(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE: --quote_depth_; break;
      case CMARK_NODE_LIST: lists_.pop_back(); break;
      case CMARK_NODE_ITEM:
        indent_.pop_back();
        marker_.clear();
        first_of_item_ = false;
        break;
      case CMARK_NODE_PARAGRAPH:
      case CMARK_NODE_HEADING:
        out_.Add(std::move(block_));
        block_ = Block{};
        break;
      case CMARK_NODE_EMPH: --inks_.emphasis; break;
      case CMARK_NODE_STRONG: --inks_.strong; break;
      case CMARK_NODE_LINK: ExitLink(node); break;
      default: break;
    }
  }

  // A caller cannot follow a link: an address that is not the text itself
  // follows it in brackets.
  void ExitLink(cmark_node* node) {
    --inks_.links;
    const std::size_t first = link_texts_.back();
    link_texts_.pop_back();
    const char* url = cmark_node_get_url(node);
    if (url == nullptr || std::string_view(url).find(':') == std::string_view::npos) return;
    std::string text;
    for (std::size_t i = first; i < block_.spans.size(); ++i) text += block_.spans[i].text;
    std::string_view address(url);
    if (address.starts_with("mailto:")) address.remove_prefix(7);
    if (text == address) return;
    AddText(" (" + std::string(address) + ")",
            block_.kind == Block::Kind::kHeading ? Ink::kHeading : Ink::kLink);
  }

  Document& out_;
  Block block_;
  int quote_depth_ = 0;
  std::vector<List> lists_;
  std::vector<int> indent_;
  std::string marker_;
  bool first_of_item_ = false;
  OpenInks inks_;
  std::vector<std::size_t> link_texts_;
};

}  // namespace

bool ReadMarkdown(std::string_view utf8, Document& out, std::string* error) {
  if (!Utf8OrSay(utf8, error)) return false;
  std::unique_ptr<cmark_node, decltype(&cmark_node_free)> root(
      cmark_parse_document(utf8.data(), utf8.size(), CMARK_OPT_DEFAULT), cmark_node_free);
  if (!root) {
    if (error) *error = "out of memory";
    return false;
  }
  MarkdownWalk(out).Walk(root.get());
  return true;
}

}  // namespace mivo::compose
