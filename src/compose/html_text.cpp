#include "compose/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <vector>

namespace mivo::compose {
namespace {

bool Named(const xmlNode* node, std::initializer_list<const char*> names) {
  const char* name = reinterpret_cast<const char*>(node->name);
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

bool Skipped(const xmlNode* node) {
  return Named(node, {"script", "style", "head", "title", "noscript", "iframe", "object",
                      "template", "svg", "math", "select"});
}

bool BlockLevel(const xmlNode* node) {
  return Named(node, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol",
                      "blockquote", "pre", "table", "tr", "section", "article", "header",
                      "footer", "aside", "nav", "hr", "dl", "dt", "dd", "figure", "figcaption",
                      "address", "main", "center", "form", "fieldset", "details", "summary"});
}

// The tree walked by its parent links (no recursion: markup nests as deep as
// it likes), each text in the ink of the elements around it.
class HtmlWalk {
 public:
  HtmlWalk(const BlockPlace& place, Document& out) : first_(place), out_(out) {
    quote_depth_ = place.quote_depth;
    indent_.push_back(place.indent);
  }

  void Walk(xmlNode* root) {
    xmlNode* node = root;
    while (true) {
      const bool descend = Enter(node);
      if (descend && node->children != nullptr) {
        node = node->children;
        continue;
      }
      if (descend) Exit(node);
      while (node != root && node->next == nullptr) {
        node = node->parent;
        Exit(node);
      }
      if (node == root) break;
      node = node->next;
    }
    Flush();
  }

 private:
  struct List {
    bool ordered = false;
    int next_number = 1;
    int items = 0;
  };

  Ink CurrentInk() const { return inks_.Current(); }

  void AddText(std::string text, Ink ink) {
    if (pre_ == 0) {
      for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t' || c == '\f') c = ' ';
      if (block_.spans.empty() && text.find_first_not_of(' ') == text.npos) return;
    }
    if (!block_.spans.empty() && block_.spans.back().ink == ink)
      block_.spans.back().text += text;
    else
      block_.spans.push_back(Span{std::move(text), ink});
  }

  // The block gathered so far, out, in its place.
  void Flush() {
    if (!block_.spans.empty()) {
      block_.kind = pre_ > 0 ? Block::Kind::kCode : Block::Kind::kParagraph;
      if (block_.kind == Block::Kind::kCode)
        for (Span& span : block_.spans) span.ink = Ink::kCode;
      block_.quote_depth = quote_depth_;
      block_.indent = indent_.back();
      if (!first_used_) {
        block_.marker = first_.marker;
        block_.tight = first_.tight;
        first_used_ = true;
      }
      if (!marker_.empty()) {
        // Items after a list's first follow the line before them.
        block_.tight = !lists_.empty() && lists_.back().items > 1;
        block_.marker = std::move(marker_);
        marker_.clear();
      }
      out_.Add(std::move(block_));
    }
    block_ = Block{};
  }

  // false: the element's content is left out.
  bool Enter(xmlNode* node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) AddText(reinterpret_cast<const char*>(node->content), CurrentInk());
      return false;
    }
    if (node->type != XML_ELEMENT_NODE) return node->type == XML_DOCUMENT_NODE ||
                                               node->type == XML_HTML_DOCUMENT_NODE;
    if (Skipped(node)) return false;
    if (Named(node, {"br"})) {
      AddText("\n", CurrentInk());
      return false;
    }
    if (BlockLevel(node)) Flush();
    if (Named(node, {"ul", "ol"})) {
      List list;
      list.ordered = Named(node, {"ol"});
      lists_.push_back(list);
    } else if (Named(node, {"li"})) {
      std::string marker = "\xF9 ";
      if (!lists_.empty()) ++lists_.back().items;
      if (!lists_.empty() && lists_.back().ordered)
        marker = std::to_string(lists_.back().next_number++) + ". ";
      indent_.push_back(indent_.back() + static_cast<int>(marker.size()));
      marker_ = std::move(marker);
    } else if (Named(node, {"blockquote"})) {
      ++quote_depth_;
    } else if (Named(node, {"pre"})) {
      ++pre_;
    } else if (Named(node, {"em", "i", "cite", "u"})) {
      ++inks_.emphasis;
    } else if (Named(node, {"strong", "b", "h1", "h2", "h3", "h4", "h5", "h6", "dt", "th"})) {
      ++inks_.strong;
    } else if (Named(node, {"a"})) {
      ++inks_.links;
    } else if (Named(node, {"td"})) {
      AddText(" ", CurrentInk());
    }
    return true;
  }

  void Exit(xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || Skipped(node) || Named(node, {"br"})) return;
    if (BlockLevel(node)) Flush();
    if (Named(node, {"ul", "ol"})) {
      if (!lists_.empty()) lists_.pop_back();
    } else if (Named(node, {"li"})) {
      if (indent_.size() > 1) indent_.pop_back();
      marker_.clear();
    } else if (Named(node, {"blockquote"})) {
      --quote_depth_;
    } else if (Named(node, {"pre"})) {
      --pre_;
    } else if (Named(node, {"em", "i", "cite", "u"})) {
      --inks_.emphasis;
    } else if (Named(node, {"strong", "b", "h1", "h2", "h3", "h4", "h5", "h6", "dt", "th"})) {
      --inks_.strong;
    } else if (Named(node, {"a"})) {
      --inks_.links;
    }
  }

  BlockPlace first_;
  bool first_used_ = false;
  Document& out_;
  Block block_;
  int quote_depth_ = 0;
  std::vector<int> indent_;
  std::vector<List> lists_;
  std::string marker_;
  int pre_ = 0;
  OpenInks inks_;
};

}  // namespace

void AddHtmlBlocks(std::string_view html, const BlockPlace& place, Document& out) {
  if (html.empty()) return;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                         HTML_PARSE_NONET),
      xmlFreeDoc);
  if (!doc) return;
  HtmlWalk(place, out).Walk(reinterpret_cast<xmlNode*>(doc.get()));
}

}  // namespace mivo::compose
