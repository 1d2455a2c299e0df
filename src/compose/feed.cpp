#include "compose/feed.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "compose/html_text.h"
#include "compose/sources.h"
#include "base/ascii.h"

namespace mivo::compose {
namespace {

// What the feed's entities may add up to: they expand only inside the feed,
// and never to more than this.
constexpr std::size_t kMostExpandedBytes = 2 * kMostSourceBytes;

xmlParserInputPtr NoExternalLoad(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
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
    if (entity->etype != XML_INTERNAL_GENERAL_ENTITY && entity->etype != XML_INTERNAL_PREDEFINED_ENTITY)
      return entity;
  }
  return nullptr;
}

void ReadRssItem(const xmlNode* node, TextGathering& text, Item& item) {
  item.title = OneLine(text.Of(Child(node, "title")));
  item.link = OneLine(text.Of(Child(node, "link")));
  if (item.link.empty())
    if (const xmlNode* guid = Child(node, "guid"); guid && Attribute(guid, "isPermaLink") != "false")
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

void AddItem(const Item& item, Document& out) {
  Block heading;
  heading.kind = Block::Kind::kHeading;
  heading.level = 2;
  heading.spans.push_back(Span{item.title.empty() ? "(no title)" : item.title, Ink::kHeading});
  out.Add(heading);
  const std::string date = item.date ? FeedDateText(*item.date) : item.date_text;
  if (!date.empty()) {
    Block line;
    line.tight = true;
    line.spans.push_back(Span{date, Ink::kDate});
    out.Add(line);
  }
  if (item.plain) {
    Document text;
    ReadPlainText(item.html, text, nullptr);
    for (Block& b : text.blocks) out.Add(std::move(b));
  } else {
    AddHtmlBlocks(item.html, BlockPlace{}, out);
  }
  if (!item.link.empty()) {
    Block link;
    link.spans.push_back(Span{item.link, Ink::kLink});
    out.Add(link);
  }
}

long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// A little reader of the date's text: numbers, words, single characters.
struct DateText {
  std::string_view s;
  void Blanks() {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  }
  bool Number(int digits_least, int digits_most, int& n) {
    int count = 0;
    n = 0;
    while (count < digits_most && !s.empty() && s.front() >= '0' && s.front() <= '9') {
      n = n * 10 + (s.front() - '0');
      s.remove_prefix(1);
      ++count;
    }
    return count >= digits_least;
  }
  bool Char(char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
  }
  std::string_view Word() {
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= 'A' && s[n] <= 'Z') || (s[n] >= 'a' && s[n] <= 'z'))) ++n;
    const std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    return w;
  }
};

// "Z", "GMT", "+0200", "-05:00", "EST": minutes east of UTC.
std::optional<int> ZoneMinutes(DateText& t) {
  t.Blanks();
  if (t.s.empty()) return 0;
  if (t.s.front() == '+' || t.s.front() == '-') {
    const int sign = t.s.front() == '-' ? -1 : 1;
    t.s.remove_prefix(1);
    int hours = 0, minutes = 0;
    if (!t.Number(2, 2, hours)) return std::nullopt;
    t.Char(':');
    if (!t.Number(2, 2, minutes)) return std::nullopt;
    return sign * (hours * 60 + minutes);
  }
  const std::string_view word = t.Word();
  struct Zone {
    const char* name;
    int hours;
  };
  static constexpr Zone kZones[] = {{"Z", 0},   {"UT", 0},  {"UTC", 0}, {"GMT", 0},
                                    {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                    {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  for (const Zone& z : kZones)
    if (SameIgnoringCase(word, z.name)) return z.hours * 60;
  return word.size() == 1 ? std::optional<int>(0) : std::nullopt;  // military letters: unknowable
}

std::optional<long long> Seconds(int year, int month, int day, int hour, int minute, int second,
                                 int zone_minutes) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second - zone_minutes * 60LL;
}

std::optional<long long> ParseIsoDate(std::string_view text) {
  DateText t{text};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!t.Number(4, 4, year) || !t.Char('-') || !t.Number(2, 2, month) || !t.Char('-') ||
      !t.Number(2, 2, day))
    return std::nullopt;
  if (t.Char('T') || t.Char('t') || t.Char(' ')) {
    if (!t.Number(2, 2, hour) || !t.Char(':') || !t.Number(2, 2, minute)) return std::nullopt;
    if (t.Char(':') && !t.Number(2, 2, second)) return std::nullopt;
    if (t.Char('.') || t.Char(',')) {
      int fraction = 0;
      t.Number(1, 9, fraction);
      while (!t.s.empty() && t.s.front() >= '0' && t.s.front() <= '9') t.s.remove_prefix(1);
    }
  }
  const std::optional<int> zone = ZoneMinutes(t);
  if (!zone) return std::nullopt;
  return Seconds(year, month, day, hour, minute, second, *zone);
}

std::optional<long long> ParseRfc822Date(std::string_view text) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  DateText t{text};
  if (const std::size_t comma = t.s.find(','); comma != std::string_view::npos)
    t.s.remove_prefix(comma + 1);
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  t.Blanks();
  if (!t.Number(1, 2, day)) return std::nullopt;
  t.Blanks();
  const std::string_view month_name = t.Word();
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (month_name.size() >= 3 && SameIgnoringCase(month_name.substr(0, 3), kMonths[i])) month = i + 1;
  t.Blanks();
  if (month == 0 || !t.Number(2, 4, year)) return std::nullopt;
  if (year < 100) year += year < 50 ? 2000 : 1900;
  t.Blanks();
  if (!t.s.empty() && t.s.front() >= '0' && t.s.front() <= '9') {
    if (!t.Number(1, 2, hour) || !t.Char(':') || !t.Number(2, 2, minute)) return std::nullopt;
    if (t.Char(':') && !t.Number(2, 2, second)) return std::nullopt;
  }
  const std::optional<int> zone = ZoneMinutes(t);
  if (!zone) return std::nullopt;
  return Seconds(year, month, day, hour, minute, second, *zone);
}

}  // namespace

std::optional<long long> ParseFeedDate(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.size() >= 5 && text[4] == '-') return ParseIsoDate(text);
  return ParseRfc822Date(text);
}

std::string FeedDateText(long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // The civil date of a day number (the inverse of DaysFromCivil).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2);
  char out[40];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02u %02lld:%02lld UTC", year, month, day,
                rest / 3600, rest % 3600 / 60);
  return out;
}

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
  if (items.size() > static_cast<std::size_t>(max_items)) items.resize(static_cast<std::size_t>(max_items));
  if (!title.empty()) {
    Block heading;
    heading.kind = Block::Kind::kHeading;
    heading.level = 1;
    heading.spans.push_back(Span{title, Ink::kHeading});
    out.Add(heading);
  }
  for (const Item& item : items) AddItem(item, out);
  return true;
}

}  // namespace mivo::compose
