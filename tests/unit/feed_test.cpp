/*
 * Checks the reading of feeds from raw bytes to the blocks of a Document, along with the date
 * parser, the guess at a source's kind and the UTF-16 decoder that go with it. The larger tests
 * build a feed as a string, hand it to ReadFeed with a limit on items, flatten the Document with
 * AllText and compare the result with one expected string. Small builders wrap a fragment in RSS
 * 2.0, RSS 1.0, Atom or Atom 0.3, so a table of cases need spell out only what differs. The tests
 * share no state; each reading gets its own Document.
 */
#include "compose/feed.h"

#include <gtest/gtest.h>

#include "compose/feed_date.h"
#include "compose/sources.h"

namespace mivo::compose {
namespace {

// Flattens a document to one line per block, the block's kind as a number in brackets and then its
// spans joined without separators, so a whole layout compares as one string. Level, marker and
// tight don't appear in it, so a test that cares about those must check them separately.
std::string AllText(const Document& document) {
  std::string text;
  for (const Block& block : document.blocks) {
    text += "[" + std::to_string(static_cast<int>(block.kind)) + "]";
    for (const Span& span : block.spans) text += span.text;
    text += "\n";
  }
  return text;
}

// Each date goes through ParseFeedDate and back through FeedDateText, so the expected text is in
// UTC and to the minute. An offset is subtracted: 09:30 at +0200 shows as 07:30, and 00:15 EST,
// five hours behind, as 05:15. Seconds and their fractions are accepted but not shown.
TEST(FeedTest, DatesOfRssAndAtom) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: not a date
  };
  // The edge cases are a missing weekday or time, a two-digit year (99 is 1999), a leap day,
  // leading blanks and a moment before 1970, which must count as a date like the others. Month 13,
  // an unknown month name and an empty text must give no value.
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
    // The optional is tested for holding a value, not for the number in it, so a date whose count
    // of seconds is 0 would still pass as a date.
    if (c.shown == nullptr) {
      EXPECT_FALSE(seconds) << c.text;
    } else {
      // ASSERT leaves the test on failure, which keeps the next line from dereferencing an empty
      // optional.
      ASSERT_TRUE(seconds) << c.text;
      EXPECT_EQ(FeedDateText(*seconds), c.shown) << c.text;
    }
  }
}

TEST(FeedTest, RssItemsNewestFirstEachWithTitleDateTextAndLink) {
  // The items stand in the order old, undated, new, so file order can't pass for sorted order. The
  // newest has a guid and no link, which makes the guid the address shown, and its body is CDATA
  // where the old item's is escaped markup; both must come out as the same kind of text, without
  // the script.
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
  // These properties are lost in AllText. Block 0 is the feed's title and block 1 the first
  // item's; block 2 is the date, so blocks 3 and 4 are the list entries a and b.
  EXPECT_EQ(document.blocks[0].level, 1);
  EXPECT_EQ(document.blocks[1].level, 2);
  EXPECT_EQ(document.blocks[3].marker, "\xF9 ");
  EXPECT_TRUE(document.blocks[4].tight);

  Document two;
  // With a limit of 1 the item kept is the last one in the file, which shows that the limit
  // applies after sorting by date and not while reading.
  ASSERT_TRUE(ReadFeed(rss, 1, two, &error));
  EXPECT_EQ(AllText(two),
            "[1]News & more\n[1]New\n[0]2003-06-11 04:00 UTC\n[0]a\n[0]b\n"
            "[0]http://x/2\n");
}

TEST(FeedTest, AtomEntriesInTextHtmlAndXhtml) {
  // The dates run 2020, 2021, 2019 in the file and must come out 2021, 2020, 2019. T2 has only a
  // published date and the others only an updated one, so either must serve for sorting. The
  // summary without a type is plain text and keeps <text>, while the html and xhtml contents lose
  // their tags.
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

// Small feeds around one item (or entry) of each format.
std::string Rss2(const std::string& item) {
  // The argument is pasted in as XML, so the caller must already have escaped it as the feed
  // would.
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>F</title><item>" + item +
         "</item></channel></rss>";
}
std::string Rss1(const std::string& item) {
  // In RSS 1.0 the item stands beside the channel, not inside it as in Rss2, so this also checks
  // that items are found there.
  return "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns=\"http://purl.org/rss/1.0/\"><channel><title>F</title></channel><item>" +
         item + "</item></rdf:RDF>";
}
std::string Atom1(const std::string& entry) {
  // The entry's tags are plain text around the argument, so a case can close the entry itself and
  // open a second one, which the closing tag here then ends.
  return "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>F</title><entry>" + entry +
         "</entry></feed>";
}
std::string Atom03(const std::string& entry) {
  return "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><title>F</title><entry>" +
         entry + "</entry></feed>";
}

// The item's blocks after the feed's title, as AllText gives them.
std::string ItemText(const std::string& feed) {
  // EXPECT is used because ASSERT can't be used in a function that returns a value. After a failed
  // read the code goes on: if the text has no newline, find gives npos, adding 1 wraps it to 0,
  // and substr returns the whole text. Cutting a single line works because the builders' feeds
  // have a title and no description.
  Document document;
  std::string error;
  EXPECT_TRUE(ReadFeed(feed, 20, document, &error)) << error << "\n" << feed;
  std::string all = AllText(document);
  return all.substr(all.find('\n') + 1);
}

TEST(FeedTest, EveryTextConstructShowsTheTextAFeedReaderShows) {
  struct Case {
    const char* what;
    std::string feed;
    const char* shown;  // the item's blocks: [1] its heading, [0] its text
  };
  // Text is decoded once by XML and, where it counts as HTML, once more: "News &amp;amp; views"
  // becomes "News &amp; views" and then "News & views". Atom's type or mode decides whether the
  // second step happens, so "a &lt;b&gt;" in a text title stays "a <b>". RSS titles carry no type,
  // so both markup and a bare "<" as in "AT&T < 5" must come out right. In the last case the
  // made-up heading stops after eleven words with "...", while the body keeps all thirteen.
  const Case cases[] = {
      {"Atom html title, entities twice",
       Atom1("<title type=\"html\">News &amp;amp; views</title>"), "[1]News & views\n"},
      {"Atom html title in CDATA",
       Atom1("<title type=\"html\"><![CDATA[Hello &#8220;world&#8221; &amp; <em>friends</em>]]>"
             "</title>"),
       "[1]Hello \xE2\x80\x9Cworld\xE2\x80\x9D & friends\n"},
      {"Atom text title keeps its signs", Atom1("<title type=\"text\">a &lt;b&gt; &amp;c</title>"),
       "[1]a <b> &c\n"},
      {"Atom xhtml title without its script",
       Atom1("<title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">X<script>"
             "alert(2)</script>Y <b>z</b><!-- note --></div></title>"),
       "[1]XY z\n"},
      {"Atom 0.3 escaped title",
       Atom03("<title mode=\"escaped\" type=\"text/html\">&lt;img onclick=\"location.href='x'\"&gt;"
              "Pic &lt;script&gt;evil()&lt;/script&gt;&lt;style&gt;b{}&lt;/style&gt;</title>"),
       "[1]Pic\n"},
      {"Atom 0.3 base64 HTML title",
       Atom03("<title mode=\"base64\" type=\"text/html\">PGI+Qm9sZDwvYj4gbW92ZQ==</title>"),
       "[1]Bold move\n"},  // "<b>Bold</b> move"
      {"Atom 0.3 base64 text",
       Atom03("<title>t</title><summary mode=\"base64\">YSA8Yj4=</summary>"), "[1]t\n[0]a <b>\n"},
      {"RSS title of plain signs", Rss2("<title>AT&amp;T &lt; 5 &amp; up</title>"),
       "[1]AT&T < 5 & up\n"},
      {"RSS title escaped twice", Rss2("<title>News &amp;amp; views</title>"), "[1]News & views\n"},
      {"RSS title as HTML in CDATA", Rss2("<title><![CDATA[<i>It</i> works]]></title>"),
       "[1]It works\n"},
      {"RSS 1.0 title with markup and a comment",
       Rss1("<title>x <b>y</b>a<!-- hidden -->b</title>"), "[1]x yab\n"},
      {"script, style, comments and event handlers in a body",
       Rss2("<title>t</title><description>&lt;p onmouseover=\"steal()\"&gt;Read "
            "&lt;a href=\"javascript:go()\"&gt;this&lt;/a&gt;&lt;!-- no --&gt;&lt;/p&gt;"
            "&lt;script&gt;steal()&lt;/script&gt;&lt;style&gt;p{color:red}&lt;/style&gt;"
            "</description>"),
       "[1]t\n[0]Read this\n"},
      {"a link that is not http(s) is left out",
       Rss2("<title>t</title><link>javascript:alert(1)</link><guid>data:text/html,x</guid>"),
       "[1]t\n"},
      {"an Atom link the same", Atom1("<title>t</title><link href=\" JavaScript:x\"/>"), "[1]t\n"},
      {"Atom text/* content as it is",
       Atom1("<title>t</title><content type=\"text/plain\">&lt;b&gt;kept&lt;/b&gt;</content>"),
       "[1]t\n[0]<b>kept</b>\n"},
      {"Atom XML content, its text",
       Atom1("<title>t</title><content type=\"application/xml\"><data><v>value</v>"
             "<script>x</script></data></content>"),
       "[1]t\n[0]valuex\n"},
      {"Atom content of another type or elsewhere: nothing",
       Atom1("<title>t</title><content type=\"image/png\">iVBORw0KGgo=</content></entry>"
             "<entry><title>u</title><content src=\"http://x/y\" type=\"text/html\"/>"),
       "[1]t\n[1]u\n"},
      {"Atom 0.3 escaped content",
       Atom03("<title>t</title><content mode=\"escaped\" type=\"text/html\">&lt;p&gt;para"
              "&lt;/p&gt;</content>"),
       "[1]t\n[0]para\n"},
      {"a summary with nothing in it gives way to the content",
       Atom1("<title>t</title><summary></summary><content type=\"html\">&lt;p&gt;c&lt;/p&gt;"
             "</content>"),
       "[1]t\n[0]c\n"},
      {"no title: media's",
       Rss2("<media:content xmlns:media=\"http://search.yahoo.com/mrss/\">"
            "<media:title>Clip</media:title></media:content>"),
       "[1]Clip\n"},
      {"no title: the first words",
       Rss2("<description>&lt;p&gt;One two three four five six seven eight nine ten eleven "
            "twelve thirteen&lt;/p&gt;</description>"),
       "[1]One two three four five six seven eight nine ten eleven...\n"
       "[0]One two three four five six seven eight nine ten eleven twelve thirteen\n"},
  };
  // ItemText doesn't end the test on a failed read, so the remaining cases still run, and the
  // case's name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(ItemText(c.feed), c.shown) << c.what;
}

TEST(FeedTest, TheFeedsOwnDescriptionStandsUnderItsTitle) {
  struct Case {
    const char* what;
    std::string feed;
    const char* shown;
  };
  // These feeds have no items, which must still count as a successful read. The last one has no
  // title either, and its tagline then stands alone with no empty heading before it.
  const Case cases[] = {
      {"RSS",
       "<rss><channel><title>T</title><description>About &lt;b&gt;us&lt;/b&gt;"
       "</description></channel></rss>",
       "[1]T\n[0]About us\n"},
      {"Atom",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>T</title><subtitle>Sub"
       "</subtitle></feed>",
       "[1]T\n[0]Sub\n"},
      {"Atom 0.3",
       "<feed version=\"0.3\"><tagline mode=\"escaped\">&lt;i&gt;Tag&lt;/i&gt;"
       "</tagline></feed>",
       "[0]Tag\n"},
  };
  for (const Case& c : cases) {
    Document document;
    std::string error;
    // A failed read ends the test here, so AllText is never compared on a document that ReadFeed
    // gave up on.
    ASSERT_TRUE(ReadFeed(c.feed, 20, document, &error)) << c.what << ": " << error;
    EXPECT_EQ(AllText(document), c.shown) << c.what;
  }
}

// The same feed as UTF-16, either way round, with its byte-order mark.
std::string Utf16(const std::string& ascii, bool little) {
  // Each character becomes two bytes, one of them zero: "a" is 61 00 after FF FE, or 00 61 after
  // FE FF. This holds only for ASCII input, since the high byte is always written as zero.
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    out.push_back(little ? c : '\0');
    out.push_back(little ? '\0' : c);
  }
  return out;
}

TEST(FeedTest, WhatXmlLetsComeBeforeTheRootAndUtf16) {
  // The accented letter and the no-break space are written as character references, which keeps
  // the source ASCII so that Utf16 can convert it. The no-break space at the end must survive any
  // trimming of the title.
  const std::string rss =
      "<rss version=\"0.91\"><channel><title>caf&#233; &amp; bar&#160;"
      "</title></channel></rss>";
  const std::string doctype =
      "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
      "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">";
  // Each prologue hides the root element from a simple look at the first bytes. The one with an
  // internal subset has a comment containing "] >", so a scan that stops at the first bracket
  // would take the doctype to end too early.
  const std::string files[] = {
      "\xEF\xBB\xBF" + rss,
      " \r\n\t" + rss,
      "<!-- made by hand -->\n" + rss,
      "<?xml-stylesheet href=\"s.xsl\"?>" + rss,
      doctype + "\n" + rss,
      "<!DOCTYPE rss [<!ENTITY e \"x\"> <!-- ] > -->]>" + rss,
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doctype + rss,
      // HTML's entities, as the DTD named (and never read) would give them.
      doctype + "<rss><channel><title>caf&eacute; &amp; bar&nbsp;</title></channel></rss>",
  };
  for (const std::string& file : files) {
    // Each file is tried as it stands and in both byte orders. The skip drops the UTF-16 forms of
    // the file that already has a UTF-8 mark, and the plain form of the one declaring UTF-16,
    // leaving 21 of 24 readings.
    for (const std::string& bytes : {file, Utf16(file, true), Utf16(file, false)}) {
      // A byte-order mark is UTF-8's or UTF-16's; a declaration says which.
      if (bytes != file ? file.starts_with("\xEF") : file.find("UTF-16") != file.npos) continue;
      // The name ends in .txt, so the answer has to come from the content.
      EXPECT_EQ(KindOf("news.txt", bytes), SourceKind::kFeed) << file;
      Document document;
      std::string error;
      ASSERT_TRUE(ReadFeed(bytes, 20, document, &error)) << file << ": " << error;
      EXPECT_EQ(AllText(document), "[1]caf\xC3\xA9 & bar\xC2\xA0\n") << file;
    }
  }
  // The reverse check: a doctype or a leading comment alone must not make a feed, and UTF-16 bytes
  // must not upset a kind given by the name.
  EXPECT_EQ(KindOf("page.txt", "<!DOCTYPE html><html><body>x</body></html>"), SourceKind::kText);
  EXPECT_EQ(KindOf("notes.md", "<!-- draft -->\n# Notes"), SourceKind::kMarkdown);
  EXPECT_EQ(KindOf("notes.md", Utf16("# Notes", true)), SourceKind::kMarkdown);
  std::string utf8, error;
  // The length 6 is given because the bytes start with a zero, at which a plain C string would
  // end. They are U+00E9 and the surrogate pair D83D DE00, which joins into U+1F600 and takes four
  // bytes in UTF-8.
  ASSERT_TRUE(
      Utf16ToUtf8(Utf16("a", false) + std::string("\x00\xE9\xD8\x3D\xDE\x00", 6), utf8, &error));
  EXPECT_EQ(utf8, "a\xC3\xA9\xF0\x9F\x98\x80");
  // The added bytes are D800 in little-endian order, the first half of a pair with nothing after
  // it. The offset counts from zero and includes the mark: 2 bytes of mark and 4 for "ab" put it
  // at byte 6.
  EXPECT_FALSE(Utf16ToUtf8(Utf16("ab", true) + std::string("\x00\xD8", 2), utf8, &error));
  EXPECT_EQ(error, "not UTF-16 at byte 6");
}

TEST(FeedTest, HostileFeedsAreRefusedWithOneLine) {
  // Entity a is 50 characters and each of the nine from b to j repeats the one before it ten
  // times, so expanding &j; in full would give 50 billion characters from a very short file. The
  // reader has to refuse it without doing that.
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"" + std::string(50, 'a') + "\">";
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string("<!ENTITY ") + c + " \"";
    // The cast is needed because c - 1 is an int, which can't be added to a string with +.
    for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(c - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><rss><channel><title>&j;</title></channel></rss>";
  struct Case {
    const char* what;
    std::string feed;
    const char* said;
  };
  // The parameter entity p is declared but never used, so the declaration alone must lead to
  // refusal. In the UTF-8 case the byte C3 opens a two-byte sequence and "(" can't continue it.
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
      {"not UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>\xC3("
       "</title></channel></rss>",
       "not a well-formed feed: line 1"},
      {"not well formed", "<rss><channel><title>t</channel>", "not a well-formed feed"},
      {"not a feed", "<html><body>hi</body></html>",
       "not an RSS or Atom feed (its root is <html>)"},
      {"RSS without its channel", "<rss version=\"2.0\"></rss>", "without its channel"},
  };
  for (const Case& c : cases) {
    Document document;
    std::string error;
    EXPECT_FALSE(ReadFeed(c.feed, 20, document, &error)) << c.what;
    // The expected text need only occur somewhere in the message, which leaves the parser's own
    // details free to vary. The next check holds the message to a single line.
    EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
  }
}

TEST(FeedTest, InternalEntitiesExpandWithinTheFeed) {
  Document document;
  std::string error;
  // The counterpart to the refusals above: an entity whose value is given inside the document is
  // ordinary XML and must be expanded, so refusing each doctype that declares entities would fail
  // here.
  ASSERT_TRUE(
      ReadFeed("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY bbs \"Mivo BBS\">]>"
               "<rss><channel><title>&bbs; news</title></channel></rss>",
               20, document, &error))
      << error;
  EXPECT_EQ(AllText(document), "[1]Mivo BBS news\n");
}

TEST(FeedTest, SourcesAreToldApartByNameAndContent) {
  // A web address is a feed even with empty content, so it can be classified before anything is
  // fetched. For the other names the extension is matched without regard to case, and a .txt name
  // gives way to content with a feed's root, while other markup such as <b> leaves it text.
  EXPECT_EQ(KindOf("https://x/news", ""), SourceKind::kFeed);
  EXPECT_EQ(KindOf("news.xml", "\xEF\xBB\xBF  <?xml version='1.0'?>"), SourceKind::kFeed);
  EXPECT_EQ(KindOf("news.txt", "\n<rss>"), SourceKind::kFeed);
  EXPECT_EQ(KindOf("news.MD", "# x"), SourceKind::kMarkdown);
  EXPECT_EQ(KindOf("news.markdown", "x"), SourceKind::kMarkdown);
  EXPECT_EQ(KindOf("news.txt", "<b>x</b>"), SourceKind::kText);
}

}  // namespace
}  // namespace mivo::compose
