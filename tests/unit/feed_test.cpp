#include "compose/feed.h"

#include <gtest/gtest.h>

#include "compose/feed_date.h"
#include "compose/sources.h"

namespace mivo::compose {
namespace {

std::string AllText(const Document& document) {
  std::string text;
  for (const Block& block : document.blocks) {
    text += "[" + std::to_string(static_cast<int>(block.kind)) + "]";
    for (const Span& span : block.spans) text += span.text;
    text += "\n";
  }
  return text;
}

TEST(FeedTest, DatesOfRssAndAtom) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: not a date
  };
  const Case cases[] = {
      {"Tue, 10 Jun 2003 04:00:00 GMT", "2003-06-10 04:00 UTC"},
      {"Wed, 11 Jun 2003 09:30:00 +0200", "2003-06-11 07:30 UTC"},
      {"1 Jan 2027 00:15 EST", "2027-01-01 05:15 UTC"},
      {"Sat, 29 Feb 2020 23:59:59 -0000", "2020-02-29 23:59 UTC"},
      {"  Mon, 3 Mar 99 12:00:00 Z", "1999-03-03 12:00 UTC"},
      {"2003-12-13T18:30:02Z", "2003-12-13 18:30 UTC"},
      {"2003-12-13T18:30:02.25+01:00", "2003-12-13 17:30 UTC"},
      {"2024-02-29", "2024-02-29 00:00 UTC"},
      {"1969-12-31T23:00:00Z", "1969-12-31 23:00 UTC"},
      {"yesterday", nullptr},
      {"2003-13-01T00:00Z", nullptr},
      {"Tue, 10 Foo 2003", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<long long> seconds = ParseFeedDate(c.text);
    if (c.shown == nullptr) {
      EXPECT_FALSE(seconds) << c.text;
    } else {
      ASSERT_TRUE(seconds) << c.text;
      EXPECT_EQ(FeedDateText(*seconds), c.shown) << c.text;
    }
  }
}

TEST(FeedTest, RssItemsNewestFirstEachWithTitleDateTextAndLink) {
  const std::string rss =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News &amp; more</title>"
      "<item><title>Old</title><link>http://x/1</link><pubDate>Tue, 10 Jun 2003 04:00:00 GMT"
      "</pubDate><description>&lt;p&gt;old &lt;b&gt;bold&lt;/b&gt;&lt;/p&gt;&lt;script&gt;no"
      "&lt;/script&gt;</description></item>"
      "<item><title>Undated</title><description>plain</description></item>"
      "<item><title>New</title><guid>http://x/2</guid><pubDate>Wed, 11 Jun 2003 04:00:00 GMT"
      "</pubDate><description><![CDATA[<ul><li>a</li><li>b</li></ul>]]></description></item>"
      "</channel></rss>";
  Document document;
  std::string error;
  ASSERT_TRUE(ReadFeed(rss, 20, document, &error)) << error;
  EXPECT_EQ(AllText(document),
            "[1]News & more\n"
            "[1]New\n[0]2003-06-11 04:00 UTC\n[0]a\n[0]b\n[0]http://x/2\n"
            "[1]Old\n[0]2003-06-10 04:00 UTC\n[0]old bold\n[0]http://x/1\n"
            "[1]Undated\n[0]plain\n");
  EXPECT_EQ(document.blocks[0].level, 1);
  EXPECT_EQ(document.blocks[1].level, 2);
  EXPECT_EQ(document.blocks[3].marker, "\xF9 ");
  EXPECT_TRUE(document.blocks[4].tight);

  Document two;
  ASSERT_TRUE(ReadFeed(rss, 1, two, &error));
  EXPECT_EQ(AllText(two), "[1]News & more\n[1]New\n[0]2003-06-11 04:00 UTC\n[0]a\n[0]b\n"
                          "[0]http://x/2\n");
}

TEST(FeedTest, AtomEntriesInTextHtmlAndXhtml) {
  const std::string atom =
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom</title>"
      "<entry><title>T1</title><link rel=\"alternate\" href=\"http://a/1\"/>"
      "<updated>2020-01-01T00:00:00Z</updated><summary>just &lt;text&gt;</summary></entry>"
      "<entry><title>T2</title><link href=\"http://a/2\"/><published>2021-01-01T00:00:00Z"
      "</published><content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">"
      "<p>x<em>y</em></p></div></content></entry>"
      "<entry><title>T3</title><updated>2019-01-01T00:00:00Z</updated>"
      "<content type=\"html\">&lt;p&gt;h&lt;/p&gt;</content></entry></feed>";
  Document document;
  std::string error;
  ASSERT_TRUE(ReadFeed(atom, 20, document, &error)) << error;
  EXPECT_EQ(AllText(document),
            "[1]Atom\n"
            "[1]T2\n[0]2021-01-01 00:00 UTC\n[0]xy\n[0]http://a/2\n"
            "[1]T1\n[0]2020-01-01 00:00 UTC\n[0]just <text>\n[0]http://a/1\n"
            "[1]T3\n[0]2019-01-01 00:00 UTC\n[0]h\n");
}

TEST(FeedTest, HostileFeedsAreRefusedWithOneLine) {
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"" +
                       std::string(50, 'a') + "\">";
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(c - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><rss><channel><title>&j;</title></channel></rss>";
  struct Case {
    const char* what;
    std::string feed;
    const char* said;
  };
  const Case cases[] = {
      {"billion laughs", laughs, "not a well-formed feed"},
      {"an external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<rss><channel><title>&x;</title></channel></rss>",
       "external entity x"},
      {"an external parameter entity",
       "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x\">]>"
       "<rss><channel><title>t</title></channel></rss>",
       "external entity p"},
      {"not UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>\xC3("
                    "</title></channel></rss>",
       "not a well-formed feed: line 1"},
      {"not well formed", "<rss><channel><title>t</channel>", "not a well-formed feed"},
      {"not a feed", "<html><body>hi</body></html>", "not an RSS or Atom feed (its root is <html>)"},
      {"RSS without its channel", "<rss version=\"2.0\"></rss>", "without its channel"},
  };
  for (const Case& c : cases) {
    Document document;
    std::string error;
    EXPECT_FALSE(ReadFeed(c.feed, 20, document, &error)) << c.what;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
  }
}

TEST(FeedTest, InternalEntitiesExpandWithinTheFeed) {
  Document document;
  std::string error;
  ASSERT_TRUE(ReadFeed("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY bbs \"Mivo BBS\">]>"
                       "<rss><channel><title>&bbs; news</title></channel></rss>",
                       20, document, &error))
      << error;
  EXPECT_EQ(AllText(document), "[1]Mivo BBS news\n");
}

TEST(FeedTest, SourcesAreToldApartByNameAndContent) {
  EXPECT_EQ(KindOf("https://x/news", ""), SourceKind::kFeed);
  EXPECT_EQ(KindOf("news.xml", "\xEF\xBB\xBF  <?xml version='1.0'?>"), SourceKind::kFeed);
  EXPECT_EQ(KindOf("news.txt", "\n<rss>"), SourceKind::kFeed);
  EXPECT_EQ(KindOf("news.MD", "# x"), SourceKind::kMarkdown);
  EXPECT_EQ(KindOf("news.markdown", "x"), SourceKind::kMarkdown);
  EXPECT_EQ(KindOf("news.txt", "<b>x</b>"), SourceKind::kText);
}

}  // namespace
}  // namespace mivo::compose
