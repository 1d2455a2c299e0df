#include "compose/feed.h"

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "compose/cp437_text.h"
#include "compose/document_builder.h"
#include "compose/feed_date.h"
#include "compose/html_text.h"
#include "compose/sources.h"

namespace mivo::compose {
namespace {

// What the feed's entities may add up to: they expand only inside the feed,
// and never to more than this.
constexpr std::size_t kMostExpandedBytes = 2 * kMostSourceBytes;

bool AsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// libxml2 writes some problems (a declared encoding that the bytes break)
// to standard error whatever the parser's options say; the refusal's one
// line says what matters.
void Quiet(void*, const char*, ...) {}

xmlParserInputPtr NoExternalLoad(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool Prefixed(const xmlNode* node, const char* prefix) {
  return node->ns != nullptr && node->ns->prefix != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->prefix), prefix) == 0;
}

const xmlNode* Child(const xmlNode* parent, const char* name, const char* prefix = nullptr) {
  for (const xmlNode* c = parent->children; c != nullptr; c = c->next)
    if (Named(c, name) && (prefix == nullptr ? !Prefixed(c, "content") && !Prefixed(c, "media")
                                             : Prefixed(c, prefix)))
      return c;
  return nullptr;
}

std::string Attribute(const xmlNode* node, const char* name) {
  std::unique_ptr<xmlChar, decltype(xmlFree)> value(
      xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)), xmlFree);
  return value ? reinterpret_cast<const char*>(value.get()) : "";
}

// The text under node, its entities expanded within the budget, walked with
// a stack of our own: no nesting exhausts the program's.
class TextGathering {
 public:
  explicit TextGathering(std::size_t& budget) : budget_(budget) {}
  bool over() const { return over_; }

  std::string Of(const xmlNode* node) {
    std::string text;
    if (node == nullptr) return text;
    std::vector<const xmlNode*> stack;
    Push(stack, node->children);
    while (!stack.empty() && !over_) {
      const xmlNode* n = stack.back();
      stack.pop_back();
      if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        if (n->content != nullptr) Add(text, reinterpret_cast<const char*>(n->content));
      } else if (n->type == XML_ENTITY_REF_NODE) {
        const xmlEntity* entity = xmlGetDocEntity(n->doc, n->name);
        if (entity != nullptr && entity->etype == XML_INTERNAL_GENERAL_ENTITY)
          Push(stack, entity->children);
        else if (entity == nullptr)
          AddHtmlEntity(text, n->name);
      } else if (n->type == XML_ELEMENT_NODE) {
        Push(stack, n->children);
      }
    }
    return text;
  }

 private:
  void Push(std::vector<const xmlNode*>& stack, const xmlNode* first) {
    const std::size_t at = stack.size();
    for (const xmlNode* c = first; c != nullptr; c = c->next) {
      if (budget_ == 0) {
        over_ = true;
        return;
      }
      --budget_;  // each node visited costs, so shared entities cannot multiply for free
      stack.push_back(c);
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
  }
  void Add(std::string& text, const char* s) {
    const std::size_t n = std::strlen(s);
    if (n > budget_) {
      over_ = true;
      return;
    }
    budget_ -= n;
    text += s;
  }

  // An entity the feed never declares, as a DTD it names but that is never
  // read would (RSS 0.91's gives HTML's): the character HTML names so.
  void AddHtmlEntity(std::string& text, const xmlChar* name) {
    const htmlEntityDesc* known = htmlEntityLookup(name);
    if (known == nullptr) return;
    std::string utf8;
    const unsigned u = known->value;
    if (u < 0x80) {
      utf8.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      utf8 += {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    } else {
      utf8 += {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
               static_cast<char>(0x80 | (u & 0x3F))};
    }
    Add(text, utf8.c_str());
  }

  std::size_t& budget_;
  bool over_ = false;
};

std::string Trimmed(std::string s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const std::size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return Trimmed(std::move(s));
}

// A text construct as the feed reader shows it: plain text, or HTML to be
// reduced to its text (xhtml is written out as HTML).
struct Construct {
  std::string content;
  bool html = false;
};

struct Item {
  std::string title;
  std::string date_text;
  std::optional<long long> date;
  Construct body;
  std::string link;
  std::string picture;  // its own picture's URL: an enclosure's, or Media RSS's
  std::size_t order = 0;
};

// An external entity (a file, a URL) would be read, or a parameter entity
// pull a DTD in: a feed that declares one is refused, whatever it uses.
const xmlEntity* ExternalEntity(const xmlDoc* doc) {
  if (doc->intSubset == nullptr) return nullptr;
  for (const xmlNode* n = doc->intSubset->children; n != nullptr; n = n->next) {
    if (n->type != XML_ENTITY_DECL) continue;
    const auto* entity = reinterpret_cast<const xmlEntity*>(n);
    if (entity->etype != XML_INTERNAL_GENERAL_ENTITY &&
        entity->etype != XML_INTERNAL_PREDEFINED_ENTITY)
      return entity;
  }
  return nullptr;
}

// Text that an engine wrote as HTML though the format says text (RSS's
// titles often are): a tag, a comment or an entity in it.
bool LooksLikeHtml(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i], next = text[i + 1];
    if (c == '<' && (AsciiAlpha(next) || next == '/' || next == '!')) return true;
    if (c == '&') {
      std::size_t end = i + 1;
      if (end < text.size() && text[end] == '#') ++end;
      const std::size_t start = end;
      while (end < text.size() && (AsciiAlpha(text[end]) || (text[end] >= '0' && text[end] <= '9')))
        ++end;
      if (end > start && end < text.size() && text[end] == ';') return true;
    }
  }
  return false;
}

std::string Base64Decoded(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+' || c == '-')
      v = 62;
    else if (c == '/' || c == '_')
      v = 63;
    else
      continue;  // blanks, line ends and the padding
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// The markup under node written out, for the HTML reader.
std::string Markup(const xmlNode* node) {
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
  for (xmlNode* c = node->children; c != nullptr; c = c->next)
    xmlNodeDump(buffer.get(), node->doc, c, 0, 0);
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

bool XmlType(std::string_view type) { return type.ends_with("+xml") || type.ends_with("/xml"); }

// An Atom element's text construct (RFC 4287's "text", "html" and "xhtml";
// Atom 0.3's MIME types with its modes "xml", "escaped" and "base64"), or
// an atom:content of any MIME type: text/* is text as it is, an XML type
// its text, and any other type (or content held elsewhere, src=) nothing.
std::optional<Construct> AtomConstruct(const xmlNode* node, TextGathering& text) {
  if (node == nullptr) return std::nullopt;
  std::string type = Attribute(node, "type");
  for (char& c : type) c = AsciiLower(c);
  const std::string mode = Attribute(node, "mode");
  if (!Attribute(node, "src").empty()) return std::nullopt;
  const bool html = type == "html" || type == "text/html";
  const bool xhtml = type == "xhtml" || type == "application/xhtml+xml";
  const bool plain = type.empty() || type == "text" || type.starts_with("text/");
  if (mode == "base64") {
    if (!html && !plain && !xhtml) return std::nullopt;
    // Decoded bytes are anyone's: only UTF-8 goes on.
    std::string decoded = Base64Decoded(text.Of(node));
    MarkBadUtf8(decoded);
    return Construct{std::move(decoded), !plain || html};
  }
  if (mode == "escaped") return Construct{text.Of(node), true};
  if (xhtml) return Construct{Markup(node), true};
  if (html) return Construct{text.Of(node), true};
  if (plain) return Construct{text.Of(node), false};
  if (XmlType(type)) return Construct{text.Of(node), false};
  return std::nullopt;
}

// RSS's text: its descriptions are HTML, its titles text that engines
// often write as HTML all the same.
Construct RssConstruct(const xmlNode* node, TextGathering& text, bool html) {
  Construct construct{text.Of(node), html};
  construct.html = construct.html || LooksLikeHtml(construct.content);
  return construct;
}

// A construct on one line: HTML's text, its blocks joined by blanks.
std::string LineOf(const std::optional<Construct>& construct) {
  if (!construct) return "";
  if (!construct->html) return OneLine(construct->content);
  Document reduced;
  DocumentBuilder builder(reduced);
  AddHtmlBlocks(construct->content, builder);
  std::string line;
  for (const Block& block : reduced.blocks) {
    if (!line.empty()) line += ' ';
    for (const Span& span : block.spans) line += span.text;
  }
  std::string blanks_once;
  for (char c : OneLine(line))
    if (c != ' ' || (!blanks_once.empty() && blanks_once.back() != ' ')) blanks_once.push_back(c);
  return Trimmed(blanks_once);
}

// Only a web address is a link a caller can take down; any other
// (javascript:, data:, a path without the feed's address) is left out.
std::string WebAddress(std::string address) {
  address = OneLine(std::move(address));
  std::string scheme = address.substr(0, address.find(':') + 1);
  for (char& c : scheme) c = AsciiLower(c);
  return scheme == "http:" || scheme == "https:" ? address : "";
}

// Media RSS's title: on the item, or on its media.
std::string MediaTitle(const xmlNode* item, TextGathering& text) {
  if (const xmlNode* title = Child(item, "title", "media"))
    return LineOf(RssConstruct(title, text, false));
  for (const char* holder : {"content", "group"})
    for (const xmlNode* c = item->children; c != nullptr; c = c->next)
      if (Named(c, holder) && Prefixed(c, "media"))
        if (const xmlNode* title = Child(c, "title", "media"))
          return LineOf(RssConstruct(title, text, false));
  return "";
}

// An item without a title of its own: its media's, or its text's first words.
std::string TitleFallback(const xmlNode* node, const Item& item, TextGathering& text) {
  std::string title = MediaTitle(node, text);
  if (!title.empty()) return title;
  constexpr std::size_t kMostTitle = 60;
  const std::string words = LineOf(item.body);
  if (words.size() <= kMostTitle) return words;
  std::size_t cut = words.rfind(' ', kMostTitle);
  if (cut == std::string::npos || cut == 0) cut = kMostTitle;
  // Never inside a character.
  while (cut > 0 && (static_cast<unsigned char>(words[cut]) & 0xC0) == 0x80) --cut;
  return Trimmed(words.substr(0, cut)) + "...";
}

bool ImageType(const std::string& type) { return type.starts_with("image/"); }

bool Media(const xmlNode* node) {
  return Prefixed(node, "media") || (node->ns != nullptr && node->ns->href != nullptr &&
                                     std::strcmp(reinterpret_cast<const char*>(node->ns->href),
                                                 "http://search.yahoo.com/mrss/") == 0);
}

// The item's picture: the first enclosure of an image type (RSS's, or
// Atom's link), Media RSS thumbnail, or Media RSS content of an image type,
// also inside a media:group.
std::string ItemPicture(const xmlNode* item) {
  std::vector<const xmlNode*> children;
  for (const xmlNode* c = item->children; c != nullptr; c = c->next) {
    if (Named(c, "group") && Media(c))
      for (const xmlNode* g = c->children; g != nullptr; g = g->next) children.push_back(g);
    else
      children.push_back(c);
  }
  for (const xmlNode* c : children) {
    if (Named(c, "enclosure") && !Media(c) && ImageType(Attribute(c, "type")))
      return Attribute(c, "url");
    if (Named(c, "link") && Attribute(c, "rel") == "enclosure" && ImageType(Attribute(c, "type")))
      return Attribute(c, "href");
    if (!Media(c)) continue;
    if (Named(c, "thumbnail")) return Attribute(c, "url");
    if (Named(c, "content") &&
        (Attribute(c, "medium") == "image" || ImageType(Attribute(c, "type"))))
      return Attribute(c, "url");
  }
  return "";
}

void ReadRssItem(const xmlNode* node, TextGathering& text, Item& item) {
  item.picture = ItemPicture(node);
  item.title = LineOf(RssConstruct(Child(node, "title"), text, false));
  item.link = WebAddress(text.Of(Child(node, "link")));
  if (item.link.empty())
    if (const xmlNode* guid = Child(node, "guid");
        guid && Attribute(guid, "isPermaLink") != "false")
      item.link = WebAddress(text.Of(guid));
  const xmlNode* date = Child(node, "pubDate");
  if (date == nullptr) date = Child(node, "date");  // dc:date, RSS 1.0
  item.date_text = OneLine(text.Of(date));
  const xmlNode* body = Child(node, "description");
  if (body == nullptr) body = Child(node, "encoded", "content");
  if (body != nullptr) item.body = RssConstruct(body, text, true);
  if (item.title.empty()) item.title = TitleFallback(node, item, text);
}

void ReadAtomEntry(const xmlNode* node, TextGathering& text, Item& item) {
  item.picture = ItemPicture(node);
  item.title = LineOf(AtomConstruct(Child(node, "title"), text));
  for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (!Named(c, "link")) continue;
    const std::string rel = Attribute(c, "rel");
    if (rel.empty() || rel == "alternate") {
      item.link = WebAddress(Attribute(c, "href"));
      break;
    }
  }
  const xmlNode* date = Child(node, "published");
  if (date == nullptr) date = Child(node, "issued");  // Atom 0.3
  if (date == nullptr) date = Child(node, "updated");
  if (date == nullptr) date = Child(node, "modified");  // Atom 0.3
  item.date_text = OneLine(text.Of(date));
  // The summary, or the content where there is none that can be shown.
  std::optional<Construct> body = AtomConstruct(Child(node, "summary"), text);
  if (!body || Trimmed(body->content).empty()) body = AtomConstruct(Child(node, "content"), text);
  if (body) item.body = std::move(*body);
  if (item.title.empty()) item.title = TitleFallback(node, item, text);
}

void AddHeading(DocumentBuilder& builder, int level, const std::string& text) {
  builder.StartBlock(Block::Kind::kHeading, level);
  builder.AddText(text);
  builder.EndBlock();
}

void AddText(const Construct& construct, DocumentBuilder& builder,
             HtmlPictures pictures = HtmlPictures::kNone) {
  if (construct.html)
    AddHtmlBlocks(construct.content, builder, pictures);
  else
    AddPlainText(construct.content, builder);
}

void AddItem(const Item& item, DocumentBuilder& builder) {
  AddHeading(builder, 2, item.title.empty() ? "(no title)" : item.title);
  const std::string date = item.date ? FeedDateText(*item.date) : item.date_text;
  if (!date.empty()) {
    Block line;
    line.tight = true;
    line.spans.push_back(Span{date, Ink::kDate});
    builder.AddBlock(std::move(line));
  }
  // Its own picture, or else the first of its HTML, under the date.
  if (!item.picture.empty()) builder.AddPicture(OneLine(item.picture), "");
  AddText(item.body, builder, item.picture.empty() ? HtmlPictures::kFirst : HtmlPictures::kNone);
  if (!item.link.empty()) {
    Block link;
    link.spans.push_back(Span{item.link, Ink::kLink});
    builder.AddBlock(std::move(link));
  }
}

}  // namespace

bool ReadFeed(std::string_view bytes, int max_items, Document& out, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (bytes.size() > kMostSourceBytes) return fail("bigger than the limit of 4 MiB");
  xmlSetExternalEntityLoader(NoExternalLoad);
  xmlSetGenericErrorFunc(nullptr, Quiet);
  xmlResetLastError();
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: entities stay
  // references, no DTD is read, and libxml2's own bounds on expansion hold.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA),
      xmlFreeDoc);
  if (!doc) {
    const xmlError* problem = xmlGetLastError();
    std::string why = "not a well-formed feed";
    if (problem != nullptr && problem->message != nullptr)
      why += ": line " + std::to_string(problem->line) + ": " + OneLine(problem->message);
    return fail(why);
  }
  if (const xmlEntity* entity = ExternalEntity(doc.get()))
    return fail(std::string("declares the external entity ") +
                reinterpret_cast<const char*>(entity->name) + ", which is never read");
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return fail("not a feed");
  std::size_t budget = kMostExpandedBytes;
  TextGathering text(budget);
  std::vector<Item> items;
  std::string title;
  Construct description;
  const bool atom = Named(root, "feed");
  if (atom) {
    title = LineOf(AtomConstruct(Child(root, "title"), text));
    std::optional<Construct> subtitle = AtomConstruct(Child(root, "subtitle"), text);
    if (!subtitle) subtitle = AtomConstruct(Child(root, "tagline"), text);  // Atom 0.3
    if (subtitle) description = std::move(*subtitle);
    for (const xmlNode* c = root->children; c != nullptr; c = c->next)
      if (Named(c, "entry")) {
        Item item;
        ReadAtomEntry(c, text, item);
        items.push_back(std::move(item));
      }
  } else if (Named(root, "rss") || Named(root, "RDF")) {
    const xmlNode* channel = Child(root, "channel");
    if (channel == nullptr) return fail("an RSS feed without its channel");
    title = LineOf(RssConstruct(Child(channel, "title"), text, false));
    if (const xmlNode* about = Child(channel, "description"))
      description = RssConstruct(about, text, true);
    for (const xmlNode* parent : {channel, root})
      for (const xmlNode* c = parent->children; c != nullptr; c = c->next)
        if (Named(c, "item")) {
          Item item;
          ReadRssItem(c, text, item);
          items.push_back(std::move(item));
        }
  } else {
    return fail(std::string("not an RSS or Atom feed (its root is <") +
                reinterpret_cast<const char*>(root->name) + ">)");
  }
  if (text.over()) return fail("its entities expand past the limit");
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].order = i;
    items[i].date = ParseFeedDate(items[i].date_text);
  }
  // Newest first; the undated after them, in the feed's order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.date.has_value() != b.date.has_value()) return a.date.has_value();
    return a.date && *a.date > *b.date;
  });
  if (items.size() > static_cast<std::size_t>(max_items))
    items.resize(static_cast<std::size_t>(max_items));
  DocumentBuilder builder(out);
  if (!title.empty()) AddHeading(builder, 1, title);
  AddText(description, builder);
  for (const Item& item : items) AddItem(item, builder);
  return true;
}

}  // namespace mivo::compose
