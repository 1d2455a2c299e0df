/*
 * Reduces HTML to the blocks of a document. libxml2 parses even broken markup into a tree,
 * HtmlWalk goes through it in document order, and what it meets becomes calls on the caller's
 * DocumentBuilder: text, lists, quotes, links, inks and at most one picture. Enter and Exit mirror
 * each other: what Enter opens for an element Exit must close, so a tag added to one needs its
 * counterpart in the other.
 */
#include "compose/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace mivo::compose {
namespace {

// Compares case exactly; lower-case names suffice because libxml2's HTML parser lowers the tags it
// knows.
bool Named(const xmlNode* node, std::initializer_list<const char*> names) {
  const char* name = reinterpret_cast<const char*>(node->name);
  for (const char* n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// Elements dropped with everything beneath them, since Walk does not descend where Enter returns
// false.
bool Skipped(const xmlNode* node) {
  return Named(node, {"script", "style", "head", "title", "noscript", "iframe", "object",
                      "template", "svg", "math", "select"});
}

// The table cells are not listed, so the cells of a row share one block and the row's edges end
// it.
bool BlockLevel(const xmlNode* node) {
  return Named(node,
               {"p",    "div",     "h1",      "h2",       "h3",         "h4",         "h5",
                "h6",   "li",      "ul",      "ol",       "blockquote", "pre",        "table",
                "tr",   "section", "article", "header",   "footer",     "aside",      "nav",
                "hr",   "dl",      "dt",      "dd",       "figure",     "figcaption", "address",
                "main", "center",  "form",    "fieldset", "details",    "summary"});
}

// The tree walked by its parent links (no recursion: markup nests as deep as
// it likes), each text in the ink of the elements around it. A block opens
// with its first text that is more than blanks, and ends at the edges of the
// block-level elements.
class HtmlWalk {
 public:
  HtmlWalk(DocumentBuilder& builder, HtmlPictures pictures)
      : builder_(builder), picture_wanted_(pictures == HtmlPictures::kFirst) {}

  // An element that was descended into gets one Exit, after its last child. For a p holding "a"
  // and a b with "c": Enter p, a, b, c, then Exit b, Exit p.
  void Walk(xmlNode* root) {
    xmlNode* node = root;
    while (true) {
      const bool descend = Enter(node);
      if (descend && node->children != nullptr) {
        node = node->children;
        continue;
      }
      // Reached with no children to visit; the climb below calls Exit for parents, so this node
      // needs its own here.
      if (descend) Exit(node);
      // Climbs while there is no next sibling, closing each parent on the way. Stopping at root
      // keeps the walk inside its subtree.
      while (node != root && node->next == nullptr) {
        node = node->parent;
        Exit(node);
      }
      if (node == root) break;
      node = node->next;
    }
    builder_.EndBlock();
  }

 private:
  // Outside preformatted text any run of white space is a blank.
  void AddText(std::string text) {
    if (pre_ == 0) {
      for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t' || c == '\f') c = ' ';
      // The line break between two paragraphs is a text node too; without this it would open an
      // empty paragraph.
      if (!builder_.InBlock() && text.find_first_not_of(' ') == text.npos) return;
    }
    // Outside a block the builder opens a paragraph (one that a picture
    // split goes on).
    if (!builder_.InBlock() && pre_ > 0) builder_.StartBlock(Block::Kind::kCode);
    builder_.AddText(text);
  }

  static bool Emphasis(const xmlNode* node) { return Named(node, {"em", "i", "cite", "u"}); }
  // Headings are set as strong text in a block of their own, not as headings of the document.
  static bool Strong(const xmlNode* node) {
    return Named(node, {"strong", "b", "h1", "h2", "h3", "h4", "h5", "h6", "dt", "th"});
  }

  // false: the element's content is left out.
  bool Enter(xmlNode* node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) AddText(reinterpret_cast<const char*>(node->content));
      return false;
    }
    // Comments and the like are passed over, but the document node must be let through, as the
    // walk starts there.
    if (node->type != XML_ELEMENT_NODE)
      return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
    if (Skipped(node)) return false;
    if (Named(node, {"br"})) {
      // A line break inside a block; none opens one.
      if (builder_.InBlock()) builder_.AddText("\n");
      return false;
    }
    if (Named(node, {"img"})) {
      // The first img uses up the wish, even if it has no src; later ones leave nothing. The title
      // attribute stands in when alt is missing or blank.
      if (picture_wanted_) {
        picture_wanted_ = false;
        std::string text = Attribute(node, "alt");
        if (text.find_first_not_of(' ') == std::string::npos) text = Attribute(node, "title");
        for (char& c : text)
          if (c == '\n' || c == '\r' || c == '\t' || c == '\f') c = ' ';
        builder_.AddPicture(Attribute(node, "src"), text);
      }
      return false;
    }
    // Comes before any list, item or quote is opened, so that text already gathered stays outside
    // it.
    if (BlockLevel(node)) builder_.EndBlock();
    if (Named(node, {"ul", "ol"})) {
      builder_.OpenList(Named(node, {"ol"}), 1, true);
    } else if (Named(node, {"li"})) {
      builder_.OpenItem();
    } else if (Named(node, {"blockquote"})) {
      builder_.OpenQuote();
    } else if (Named(node, {"pre"})) {
      // A counter rather than a flag, since pre elements can nest.
      ++pre_;
    } else if (Emphasis(node)) {
      builder_.OpenInk(Ink::kEmphasis);
    } else if (Strong(node)) {
      builder_.OpenInk(Ink::kStrong);
    } else if (Named(node, {"a"})) {
      builder_.OpenLink();
    } else if (Named(node, {"td"})) {
      // Sets a cell apart from the one before. For a row's first cell no block is open, and
      // AddText drops the blank unless it is preformatted.
      AddText(" ");
    }
    return true;
  }

  void Exit(xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || Skipped(node) || Named(node, {"br"})) return;
    // The block has to end before its list, item or quote is closed, or its text would still be
    // open when the container is gone.
    if (BlockLevel(node)) builder_.EndBlock();
    if (Named(node, {"ul", "ol"})) {
      builder_.CloseList();
    } else if (Named(node, {"li"})) {
      builder_.CloseItem();
    } else if (Named(node, {"blockquote"})) {
      builder_.CloseQuote();
    } else if (Named(node, {"pre"})) {
      --pre_;
    } else if (Emphasis(node)) {
      builder_.CloseInk(Ink::kEmphasis);
    } else if (Strong(node)) {
      builder_.CloseInk(Ink::kStrong);
    } else if (Named(node, {"a"})) {
      // The href is not read; the builder gets an empty value in its place.
      builder_.CloseLink({});
    }
  }

  // A missing attribute and an empty one both give "". The text is copied into the result before
  // libxml2's buffer is freed.
  static std::string Attribute(const xmlNode* node, const char* name) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> value(
        xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)), xmlFree);
    return value ? reinterpret_cast<const char*>(value.get()) : "";
  }

  DocumentBuilder& builder_;
  int pre_ = 0;
  bool picture_wanted_;
};

void Quiet(void*, const char*, ...) {}

}  // namespace

void AddHtmlBlocks(std::string_view html, DocumentBuilder& builder, HtmlPictures pictures) {
  if (html.empty()) return;
  // This handler is libxml2's own setting, not one of this parse, and it stays in place
  // afterwards. Without it messages go to stderr.
  xmlSetGenericErrorFunc(nullptr, Quiet);
  // The encoding passed here wins over a charset the markup declares, so html must already be
  // UTF-8.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      htmlReadMemory(
          html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
          HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
      xmlFreeDoc);
  if (!doc) return;
  // The cast works because libxml2 lays out documents and nodes with the same leading fields,
  // among them the type, children, parent and next that the walk uses.
  HtmlWalk(builder, pictures).Walk(reinterpret_cast<xmlNode*>(doc.get()));
}

}  // namespace mivo::compose
