/*
 * Reads Markdown into the document's blocks. ReadMarkdown checks the text, takes off a byte order
 * mark and front matter, and has cmark-gfm parse the rest into a tree; MarkdownWalk then goes
 * through the tree in order and turns each node into calls on a DocumentBuilder. What a node opens
 * on entry has to be closed on its exit, in the same nesting.
 */
#include "compose/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>

#include "compose/cp437_text.h"
#include "compose/document_builder.h"
#include "compose/html_text.h"

namespace mivo::compose {
namespace {

// GitHub's extensions, as sysops and forges write: tables, task lists,
// strikethrough, and addresses that are links without <>.
constexpr const char* kExtensions[] = {"table", "tasklist", "strikethrough", "autolink"};

// Extension nodes have no constants that a switch could name, so they are told by their type's
// string, which is checked for null before strcmp reads it.
bool TypeIs(cmark_node* node, const char* name) {
  const char* type = cmark_node_get_type_string(node);
  return type != nullptr && std::strcmp(type, name) == 0;
}

// The Markdown tree walked with cmark's iterator (no recursion, so no depth
// of nesting can exhaust the stack), each node handed to the builder.
class MarkdownWalk {
 public:
  explicit MarkdownWalk(DocumentBuilder& builder) : builder_(builder) {}

  void Walk(cmark_node* root) {
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(root),
                                                                 cmark_iter_free);
    // cmark reports an exit only for nodes that can have children. Text, code, breaks and HTML
    // blocks are entered and never exited, so Enter must deal with them completely.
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
  // The view points into the node, so it holds only as long as the tree does.
  static std::string_view Literal(cmark_node* node) {
    const char* s = cmark_node_get_literal(node);
    return s ? std::string_view(s) : std::string_view();
  }

  // The extensions' nodes, told by their names.
  void EnterExtension(cmark_node* node) {
    if (TypeIs(node, "table")) {
      const int columns = cmark_gfm_extensions_get_table_columns(node);
      const std::uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
      std::string align;
      for (int i = 0; i < columns; ++i) {
        const char a = alignments ? static_cast<char>(alignments[i]) : 0;
        // One character a column, a blank where the source sets no alignment: "|:--|--:|---|"
        // gives "lr ".
        align.push_back(a == 'l' || a == 'c' || a == 'r' ? a : ' ');
      }
      builder_.OpenTable(std::move(align));
    } else if (TypeIs(node, "table_header") || TypeIs(node, "table_row")) {
      builder_.OpenRow();
    } else if (TypeIs(node, "table_cell")) {
      builder_.OpenCell();
    } else if (TypeIs(node, "strikethrough")) {
      // One sign on entry and one on exit, so "~~old~~" reads "~old~".
      builder_.AddText("~");
    }
  }

  // Rows and cells are opened but send nothing on their exit; only the table as a whole is closed.
  void ExitExtension(cmark_node* node) {
    if (TypeIs(node, "table"))
      builder_.CloseTable();
    else if (TypeIs(node, "strikethrough"))
      builder_.AddText("~");
  }

  void Enter(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE: builder_.OpenQuote(); break;
      case CMARK_NODE_LIST:
        builder_.OpenList(cmark_node_get_list_type(node) == CMARK_ORDERED_LIST,
                          cmark_node_get_list_start(node), cmark_node_get_list_tight(node) != 0);
        break;
      case CMARK_NODE_ITEM:
        // A task keeps the type of a plain list item and differs only in its name, so it is found
        // here and not among the extensions.
        if (TypeIs(node, "tasklist"))
          builder_.OpenItem(cmark_gfm_extensions_get_tasklist_item_checked(node)
                                ? DocumentBuilder::Task::kDone
                                : DocumentBuilder::Task::kOpen);
        else
          builder_.OpenItem();
        break;
      case CMARK_NODE_PARAGRAPH: builder_.StartBlock(Block::Kind::kParagraph); break;
      case CMARK_NODE_HEADING:
        builder_.StartBlock(Block::Kind::kHeading, cmark_node_get_heading_level(node));
        break;
      case CMARK_NODE_CODE_BLOCK: {
        std::string_view code = Literal(node);
        // cmark ends the code with a line break, and the layout starts a line after each one, so
        // the block would gain an empty line. Only one is removed: blank lines in the code itself
        // stay.
        if (code.ends_with('\n')) code.remove_suffix(1);
        builder_.StartBlock(Block::Kind::kCode);
        builder_.AddText(code);
        builder_.EndBlock();
        break;
      }
      // The HTML's blocks go to the same builder and so nest in the quote or list open at this
      // point.
      case CMARK_NODE_HTML_BLOCK: AddHtmlBlocks(Literal(node), builder_); break;
      // A rule in the source draws nothing: it starts a new page.
      case CMARK_NODE_THEMATIC_BREAK: {
        Block page_break;
        page_break.kind = Block::Kind::kPageBreak;
        builder_.AddBlock(std::move(page_break));
        break;
      }
      case CMARK_NODE_TEXT: builder_.AddText(Literal(node)); break;
      case CMARK_NODE_CODE: builder_.AddCode(Literal(node)); break;
      // A line end in the source is only a blank, as the layout wraps the text anew; the hard
      // break below is the "\n" that Wrap obeys.
      case CMARK_NODE_SOFTBREAK: builder_.AddText(" "); break;
      case CMARK_NODE_LINEBREAK: builder_.AddText("\n"); break;
      case CMARK_NODE_EMPH: builder_.OpenInk(Ink::kEmphasis); break;
      case CMARK_NODE_STRONG: builder_.OpenInk(Ink::kStrong); break;
      case CMARK_NODE_LINK: builder_.OpenLink(); break;
      case CMARK_NODE_IMAGE: {
        const char* url = cmark_node_get_url(node);
        // The alt text follows as child nodes, so it reaches the builder between this call and
        // EndPicture.
        builder_.StartPicture(url ? url : "");
        break;
      }
      // The document, raw inline HTML.
      default: EnterExtension(node); break;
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
      case CMARK_NODE_IMAGE: {
        const char* title = cmark_node_get_title(node);
        builder_.EndPicture(title ? title : "");
        break;
      }
      case CMARK_NODE_LINK: {
        // Only a web or mail address says where a link goes; any other
        // (javascript:, a file, a relative path) is left out.
        const char* url = cmark_node_get_url(node);
        const std::string_view address = url ? std::string_view(url) : std::string_view();
        const bool shown = address.starts_with("http://") || address.starts_with("https://") ||
                           address.starts_with("mailto:");
        // Called with an empty address too, since the link was opened on entry and must be closed
        // either way.
        builder_.CloseLink(shown ? address : std::string_view());
        break;
      }
      default: ExitExtension(node); break;
    }
  }

  DocumentBuilder& builder_;
};

// The "\r" goes only from the end, where files with CR LF leave it.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Plain ASCII ranges, so the answer does not change with the locale main sets.
bool KeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// Front matter, as Jekyll and Hugo write it: a block at the very top
// between two lines of "---", every line in it "key: value" (or a value's
// continuation: indented, or an item of a list; blank lines and comments
// too). Its length (0 for none), and its title, quotes stripped.
std::size_t FrontMatter(std::string_view text, std::string* title) {
  std::size_t at = 0;
  bool first = true;
  bool keys = false;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t next = end == text.npos ? text.size() : end + 1;
    // Both forms are needed: raw still shows whether the line was indented, line is what it says.
    const std::string_view raw = text.substr(at, next - at);
    const std::string_view line = Trimmed(raw.substr(0, raw.find('\n')));
    at = next;
    if (first) {
      if (line != "---" || raw.front() != '-') return 0;
      first = false;
      continue;
    }
    // at is already past this line, so "---\ntitle: Hi\n---\nText" gives 4 + 10 + 4 = 18, where
    // "Text" starts. Without a key between them the two lines are thematic breaks and stay in the
    // text.
    if (line == "---" && raw.front() == '-') return keys ? at : 0;
    if (line.empty() || line.front() == '#') continue;
    // A value's continuation: indented, or an item of a list.
    if (raw.front() == ' ' || raw.front() == '\t' || line.starts_with("- ") || line == "-") {
      if (!keys) return 0;
      continue;
    }
    std::size_t key = 0;
    while (key < line.size() && KeyChar(line[key])) ++key;
    if (key == 0 || key >= line.size() || line[key] != ':' ||
        (key + 1 < line.size() && line[key + 1] != ' ' && line[key + 1] != '\t'))
      return 0;
    keys = true;
    if (title != nullptr && line.substr(0, key) == "title") {
      std::string_view value = Trimmed(line.substr(key + 1));
      // Only a matching pair goes, and the length test keeps a lone quote from counting as both
      // ends. Escapes inside are left as written.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      *title = std::string(value);
    }
  }
  return 0;  // never closed: the first "---" is a thematic break
}

}  // namespace

bool ReadMarkdown(std::string_view utf8, Document& out, std::string* error) {
  if (!CheckUtf8(utf8, error)) return false;
  // Must come before FrontMatter, which accepts "---" only as the very first bytes.
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  std::string title;
  utf8.remove_prefix(FrontMatter(utf8, &title));

  // Has to run before the extensions are looked up by name below; one that is not found is passed
  // over, and its syntax stays plain text.
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(
      cmark_parser_new(CMARK_OPT_DEFAULT), cmark_parser_free);
  if (!parser) {
    if (error) *error = "out of memory";
    return false;
  }
  for (const char* name : kExtensions)
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  cmark_parser_feed(parser.get(), utf8.data(), utf8.size());
  std::unique_ptr<cmark_node, decltype(&cmark_node_free)> root(cmark_parser_finish(parser.get()),
                                                               cmark_node_free);
  if (!root) {
    if (error) *error = "out of memory";
    return false;
  }
  // The builder first touches out here, after every failure return, so a failed read leaves the
  // document as it was.
  DocumentBuilder builder(out);
  // Goes in ahead of the walk, so the title stands above the text as a level 1 heading.
  if (!title.empty()) {
    builder.StartBlock(Block::Kind::kHeading, 1);
    builder.AddText(title);
    builder.EndBlock();
  }
  MarkdownWalk(builder).Walk(root.get());
  return true;
}

}  // namespace mivo::compose
