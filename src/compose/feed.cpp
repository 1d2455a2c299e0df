#include "compose/feed.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "compose/document_builder.h"
#include "compose/feed_date.h"
#include "compose/html_text.h"
#include "compose/sources.h"

namespace mivo::compose {
namespace {

// What the feed's entities may add up to: they expand only inside the feed,
// and never to more than this.
constexpr std::size_t kMostExpandedBytes = 2 * kMostSourceBytes;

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

struct Item {
  std::string title;
  std::string date_text;
  std::optional<long long> date;
  std::string html;  // or text, when plain
  bool plain = false;
  std::string link;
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

void ReadRssItem(const xmlNode* node, TextGathering& text, Item& item) {
  item.title = OneLine(text.Of(Child(node, "title")));
  item.link = OneLine(text.Of(Child(node, "link")));
  if (item.link.empty())
    if (const xmlNode* guid = Child(node, "guid");
        guid && Attribute(guid, "isPermaLink") != "false")
      item.link = OneLine(text.Of(guid));
  const xmlNode* date = Child(node, "pubDate");
  if (date == nullptr) date = Child(node, "date");  // dc:date, RSS 1.0
  item.date_text = OneLine(text.Of(date));
  const xmlNode* body = Child(node, "description");
  if (body == nullptr) body = Child(node, "encoded", "content");
  item.html = text.Of(body);
}

void ReadAtomEntry(const xmlNode* node, TextGathering& text, Item& item) {
  item.title = OneLine(text.Of(Child(node, "title")));
  for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (!Named(c, "link")) continue;
    const std::string rel = Attribute(c, "rel");
    if (rel.empty() || rel == "alternate") {
      item.link = Attribute(c, "href");
      break;
    }
  }
  const xmlNode* date = Child(node, "published");
  if (date == nullptr) date = Child(node, "updated");
  item.date_text = OneLine(text.Of(date));
  const xmlNode* body = Child(node, "summary");
  if (body == nullptr) body = Child(node, "content");
  if (body == nullptr) return;
  const std::string type = Attribute(body, "type");
  if (type == "xhtml") {
    // The markup itself is the content: written out, it is read as HTML.
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    for (xmlNode* c = body->children; c != nullptr; c = c->next)
      xmlNodeDump(buffer.get(), body->doc, c, 0, 0);
    item.html.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
  } else {
    item.html = text.Of(body);
    item.plain = type.empty() || type == "text";
  }
}

void AddHeading(DocumentBuilder& builder, int level, const std::string& text) {
  builder.StartBlock(Block::Kind::kHeading, level);
  builder.AddText(text);
  builder.EndBlock();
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
  if (item.plain)
    AddPlainText(item.html, builder);
  else
    AddHtmlBlocks(item.html, builder);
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
  const bool atom = Named(root, "feed");
  if (atom) {
    title = OneLine(text.Of(Child(root, "title")));
    for (const xmlNode* c = root->children; c != nullptr; c = c->next)
      if (Named(c, "entry")) {
        Item item;
        ReadAtomEntry(c, text, item);
        items.push_back(std::move(item));
      }
  } else if (Named(root, "rss") || Named(root, "RDF")) {
    const xmlNode* channel = Child(root, "channel");
    if (channel == nullptr) return fail("an RSS feed without its channel");
    title = OneLine(text.Of(Child(channel, "title")));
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
  for (const Item& item : items) AddItem(item, builder);
  return true;
}

}  // namespace mivo::compose
