#include "compose/markdown.h"

#include <cmark.h>

#include <memory>

#include "compose/cp437_text.h"
#include "compose/document_builder.h"
#include "compose/html_text.h"

namespace mivo::compose {
namespace {

// The Markdown tree walked with cmark's iterator (no recursion, so no depth
// of nesting can exhaust the stack), each node handed to the builder.
class MarkdownWalk {
 public:
  explicit MarkdownWalk(Document& out) : builder_(out) {}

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
    builder_.EndBlock();
  }

 private:
  static std::string_view Literal(cmark_node* node) {
    const char* s = cmark_node_get_literal(node);
    return s ? std::string_view(s) : std::string_view();
  }

  void Enter(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE: builder_.OpenQuote(); break;
      case CMARK_NODE_LIST:
        builder_.OpenList(cmark_node_get_list_type(node) == CMARK_ORDERED_LIST,
                          cmark_node_get_list_start(node), cmark_node_get_list_tight(node) != 0);
        break;
      case CMARK_NODE_ITEM: builder_.OpenItem(); break;
      case CMARK_NODE_PARAGRAPH: builder_.StartBlock(Block::Kind::kParagraph); break;
      case CMARK_NODE_HEADING:
        builder_.StartBlock(Block::Kind::kHeading, cmark_node_get_heading_level(node));
        break;
      case CMARK_NODE_CODE_BLOCK: {
        std::string_view code = Literal(node);
        if (code.ends_with('\n')) code.remove_suffix(1);
        builder_.StartBlock(Block::Kind::kCode);
        builder_.AddText(code);
        builder_.EndBlock();
        break;
      }
      case CMARK_NODE_HTML_BLOCK: AddHtmlBlocks(Literal(node), builder_); break;
      case CMARK_NODE_THEMATIC_BREAK: {
        Block page_break;
        page_break.kind = Block::Kind::kPageBreak;
        builder_.AddBlock(std::move(page_break));
        break;
      }
      case CMARK_NODE_TEXT: builder_.AddText(Literal(node)); break;
      case CMARK_NODE_CODE: builder_.AddCode(Literal(node)); break;
      case CMARK_NODE_SOFTBREAK: builder_.AddText(" "); break;
      case CMARK_NODE_LINEBREAK: builder_.AddText("\n"); break;
      case CMARK_NODE_EMPH: builder_.OpenInk(Ink::kEmphasis); break;
      case CMARK_NODE_STRONG: builder_.OpenInk(Ink::kStrong); break;
      case CMARK_NODE_LINK: builder_.OpenLink(); break;
      default: break;  // the document, images (their text is the alt text), raw inline HTML
    }
  }

  void Exit(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE: builder_.CloseQuote(); break;
      case CMARK_NODE_LIST: builder_.CloseList(); break;
      case CMARK_NODE_ITEM: builder_.CloseItem(); break;
      case CMARK_NODE_PARAGRAPH:
      case CMARK_NODE_HEADING: builder_.EndBlock(); break;
      case CMARK_NODE_EMPH: builder_.CloseInk(Ink::kEmphasis); break;
      case CMARK_NODE_STRONG: builder_.CloseInk(Ink::kStrong); break;
      case CMARK_NODE_LINK: {
        // Only an address with a scheme says where it goes.
        const char* url = cmark_node_get_url(node);
        const bool absolute =
            url != nullptr && std::string_view(url).find(':') != std::string_view::npos;
        builder_.CloseLink(absolute ? std::string_view(url) : std::string_view());
        break;
      }
      default: break;
    }
  }

  DocumentBuilder builder_;
};

}  // namespace

bool ReadMarkdown(std::string_view utf8, Document& out, std::string* error) {
  if (!CheckUtf8(utf8, error)) return false;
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
