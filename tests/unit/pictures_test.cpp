/*
 * Follows pictures through a composed document, from the text that names them to the decoded
 * pixels. Markdown and feeds are read into blocks, where a picture stands as a block of its own
 * and the text around it is split. PictureReader then goes over that document in place: it
 * attaches the pictures it can read, turns the rest back into text and reports failures as lines.
 * Most checks compare the blocks in a short written form, and the last test covers how relative
 * picture addresses are resolved.
 */
#include "compose/pictures.h"

#include <gtest/gtest.h>

#include "compose/feed.h"
#include "compose/markdown.h"
#include "compose/picture.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace mivo::compose {
namespace {

using mivo::testing::TempDir;

// Each block as "kind[source|text]" or "P:text" (+ when it continues the one before).
std::vector<std::string> Shape(const Document& document) {
  std::vector<std::string> out;
  for (const Block& block : document.blocks) {
    std::string text;
    for (const Span& span : block.spans) text += span.text;
    // Headings show as "H:" and any kind that is neither picture nor heading as "P:". Spans are
    // run together, so differences in styling do not show.
    std::string shown = block.kind == Block::Kind::kPicture
                            ? "picture[" + block.picture_source + "|" + block.picture_text + "]"
                        : block.kind == Block::Kind::kHeading ? "H:" + text
                                                              : "P:" + text;
    if (block.continues) shown = "+" + shown;
    out.push_back(shown);
  }
  return out;
}

Document Markdown(const std::string& text) {
  Document document;
  // A failed read is recorded but does not stop the test, which goes on with whatever the document
  // holds.
  EXPECT_TRUE(ReadMarkdown(text, document, nullptr));
  return document;
}

TEST(PicturesTest, MarkdownImagesAreBlocksOfTheirOwnInTheTextTheySplit) {
  using V = std::vector<std::string>;
  // Emphasis inside the alt text is dropped, leaving plain words.
  EXPECT_EQ(Shape(Markdown("![The *new* board](board.jpg)\n")),
            V({"picture[board.jpg|The new board]"}));
  // With an empty alt text the title in quotes takes its place.
  EXPECT_EQ(Shape(Markdown("![](logo.png \"Our logo\")\n")), V({"picture[logo.png|Our logo]"}));
  // One paragraph becomes three blocks. The second and third carry the "+" that ties them to the
  // first, and "Next." has none because it is a new paragraph.
  EXPECT_EQ(Shape(Markdown("See ![it](a.png) here.\n\nNext.\n")),
            V({"P:See ", "+picture[a.png|it]", "+P: here.", "P:Next."}));
  // The link around the image leaves no trace: just the picture remains, with the text after it as
  // a continuation.
  EXPECT_EQ(Shape(Markdown("[![badge](b.png)](https://x.org) after\n")),
            V({"picture[b.png|badge]", "+P: after"}));
  // A heading is never split: the alt text stays in it.
  EXPECT_EQ(Shape(Markdown("# Title ![logo](l.png)\n")), V({"H:Title logo"}));
}

TEST(PicturesTest, AFeedItemsOwnPictureOrElseTheFirstOfItsHtml) {
  // The first item has an audio enclosure to pass over and an image in its HTML that must give way
  // to its own. The group likewise passes over a video. The last item has no picture of its own,
  // so the first image of its HTML is used and the second vanishes along with its alt text.
  const std::string rss =
      "<?xml version=\"1.0\"?><rss xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
      "<item><title>enclosure</title><enclosure url=\"http://x/audio.mp3\" type=\"audio/mpeg\"/>"
      "<enclosure url=\"http://x/e.jpg\" type=\"image/jpeg\"/>"
      "<description>&lt;p&gt;&lt;img src='/no.png'&gt;text&lt;/p&gt;</description></item>"
      "<item><title>thumbnail</title><media:thumbnail url=\"http://x/t.png\"/></item>"
      "<item><title>group</title><media:group><media:content url=\"http://x/v.mp4\" "
      "medium=\"video\"/><media:content url=\"http://x/g.webp\" medium=\"image\"/></media:group>"
      "</item>"
      "<item><title>html</title><description>&lt;p&gt;Before &lt;img src='/first.gif' "
      "alt='The first'&gt; after &lt;img src='/second.gif' alt='second'&gt;&lt;/p&gt;"
      "</description></item>"
      "</channel></rss>";
  Document document;
  std::string error;
  ASSERT_TRUE(ReadFeed(rss, 20, document, &error)) << error;
  EXPECT_EQ(Shape(document),
            (std::vector<std::string>{"H:enclosure", "picture[http://x/e.jpg|]", "P:text",
                                      "H:thumbnail", "picture[http://x/t.png|]", "H:group",
                                      "picture[http://x/g.webp|]", "H:html", "P:Before ",
                                      "+picture[/first.gif|The first]", "+P: after "}));
  // In Atom the enclosure link gives the picture, while the plain link becomes a paragraph with
  // its address.
  const std::string atom =
      "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>a</title>"
      "<link rel=\"enclosure\" type=\"image/png\" href=\"https://x/a.png\"/>"
      "<link href=\"https://x/page\"/></entry></feed>";
  Document from_atom;
  ASSERT_TRUE(ReadFeed(atom, 20, from_atom, &error)) << error;
  EXPECT_EQ(Shape(from_atom),
            (std::vector<std::string>{"H:a", "picture[https://x/a.png|]", "P:https://x/page"}));
}

TEST(PicturesTest, LocalPicturesAreReadOthersBecomeTheirTextJoinedAgain) {
  TempDir dir;
  dir.Put("art/ok.png", testing::PngFile(testing::VgaSquare()));
  dir.Put("art/bomb.png", testing::PngHeaderOnly(100000, 100000));
  Document document = Markdown(
      "![ok](art/ok.png)\n\nA ![missing](none.png) one, ![a bomb](art/bomb.png) two.\n\n"
      "![file](file:///etc/passwd)\n\n![again](art/ok.png)\n\n![past the most](art/ok.png)\n");
  // The text names six pictures. The first five use up the allowance although three of them fail,
  // so the sixth is left out even though its file was read twice before.
  PictureReader reader(5, 5);  // every one tried counts, read or not
  std::vector<std::string> lines;
  reader.ReadPictures(document, PictureOrigin{dir.Host(""), "", Reach::kAnywhere}, lines);
  // The refused pictures in the middle paragraph become their alt text and the pieces are joined,
  // so five blocks become one without a "+".
  EXPECT_EQ(Shape(document),
            (std::vector<std::string>{"picture[art/ok.png|ok]", "P:A missing one, a bomb two.",
                                      "P:file", "picture[art/ok.png|again]", "P:past the most"}));
  ASSERT_TRUE(document.blocks[0].picture);
  EXPECT_EQ(document.blocks[0].picture->width, 4);
  // One line for each failure, in document order. The picture past the allowance adds no line and
  // is counted by left_out() instead.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "none.png: cannot be read",
                       "art/bomb.png: 100000 x 100000 pixels, over the limit of 16 megapixels",
                       "file:///etc/passwd: not an http:// or https:// URL"}));
  EXPECT_EQ(reader.left_out(), 1);
  // A feed file's pictures are the web's: a path is no picture of its.
  Document feed = Markdown("![x](art/ok.png)\n");
  // Emptied so that the next comparison sees the feed's lines alone.
  lines.clear();
  PictureReader(20, 5).ReadPictures(feed, PictureOrigin{}, lines);
  EXPECT_EQ(Shape(feed), (std::vector<std::string>{"P:x"}));
  EXPECT_EQ(lines, (std::vector<std::string>{"art/ok.png: not an http:// or https:// URL"}));
}

TEST(PicturesTest, RelativeUrlsFollowTheFeedsAddress) {
  // A leading slash replaces the whole path of the feed's address, and a bare name replaces just
  // what follows its last slash. Two slashes keep nothing but the scheme, and a full URL is taken
  // as it is.
  EXPECT_EQ(ResolveUrl("https://bbs.example.org/news/feed.xml", "/img/a.png"),
            "https://bbs.example.org/img/a.png");
  EXPECT_EQ(ResolveUrl("https://bbs.example.org/news/feed.xml", "b.png"),
            "https://bbs.example.org/news/b.png");
  EXPECT_EQ(ResolveUrl("https://bbs.example.org/news/", "//cdn.example.org/c.png"),
            "https://cdn.example.org/c.png");
  EXPECT_EQ(ResolveUrl("https://bbs.example.org/", "http://other.example.org/d.png"),
            "http://other.example.org/d.png");
}

}  // namespace
}  // namespace mivo::compose
