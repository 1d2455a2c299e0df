/*
 * Turns the date strings of feeds into seconds since 1970 and such seconds back into a short UTC
 * text. ParseFeedDate picks the ISO or the RFC 822 reader by the fifth character; both eat a
 * DateText from the front, piece by piece, let ZoneMinutes read what follows the time, and hand
 * the fields to Seconds for the range check and the sum. Day numbers come from whole-number
 * calendar formulas, so the machine's own time zone plays no part.
 */
#include "compose/feed_date.h"

#include <cstdio>

#include "base/ascii.h"

namespace mivo::compose {
namespace {

// Days from 1970-01-01 to a Gregorian date. Years are counted from March, so that the leap day
// comes last and no month length depends on it: 1970-01-01 becomes year 1969 with doy 306, and
// 584388 + 135080 - 719468 gives 0.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates towards zero, so a negative year is shifted first to round down: January of
  // year 0 is y = -1, era -1, yoe 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. The formula yields the days before a month, for April (153 * 1 + 2) / 5 =
  // 31. The -3 wraps in unsigned arithmetic and the sum comes out right.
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
  // Digits past digits_most stay in the text for the next read. On false, the digits found are
  // already gone, so a caller gives up rather than tries another form.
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
  // A date without a zone is taken as UTC.
  if (t.s.empty()) return 0;
  if (t.s.front() == '+' || t.s.front() == '-') {
    const int sign = t.s.front() == '-' ? -1 : 1;
    t.s.remove_prefix(1);
    int hours = 0, minutes = 0;
    if (!t.Number(2, 2, hours)) return std::nullopt;
    // The colon is optional, so the result is ignored: "-05:00" and "-0500" both give -300.
    t.Char(':');
    if (!t.Number(2, 2, minutes)) return std::nullopt;
    return sign * (hours * 60 + minutes);
  }
  const std::string_view word = t.Word();
  struct Zone {
    const char* name;
    int hours;
  };
  static constexpr Zone kZones[] = {{"Z", 0},    {"UT", 0},   {"UTC", 0},  {"GMT", 0},
                                    {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                    {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  for (const Zone& z : kZones)
    if (SameIgnoringCase(word, z.name)) return z.hours * 60;
  // An unlisted single letter counts as UTC; another unknown name, or no letters at all, fails the
  // whole date.
  return word.size() == 1 ? std::optional<int>(0) : std::nullopt;  // military letters: unknowable
}

std::optional<long long> Seconds(int year, int month, int day, int hour, int minute, int second,
                                 int zone_minutes) {
  // Second 60, a leap second, is let in and falls on the start of the next minute. The time needs
  // no lower bounds, since Number reads no sign.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  // The zone is east of UTC and so is subtracted: 04:00 at +0200 is 02:00 UTC.
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second - zone_minutes * 60LL;
}

std::optional<long long> ParseIsoDate(std::string_view text) {
  DateText t{text};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!t.Number(4, 4, year) || !t.Char('-') || !t.Number(2, 2, month) || !t.Char('-') ||
      !t.Number(2, 2, day))
    return std::nullopt;
  // The time may be missing, which leaves midnight. Char eats its character when it matches, so
  // after a separator the hour and minute must follow.
  if (t.Char('T') || t.Char('t') || t.Char(' ')) {
    if (!t.Number(2, 2, hour) || !t.Char(':') || !t.Number(2, 2, minute)) return std::nullopt;
    if (t.Char(':') && !t.Number(2, 2, second)) return std::nullopt;
    if (t.Char('.') || t.Char(',')) {
      int fraction = 0;
      // The fraction is read to get past it and then dropped. Nine digits still fit an int; the
      // loop below eats the rest, so that the zone comes next.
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
  // The weekday is skipped unread, so a wrong or foreign one does no harm.
  if (const std::size_t comma = t.s.find(','); comma != std::string_view::npos)
    t.s.remove_prefix(comma + 1);
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  t.Blanks();
  if (!t.Number(1, 2, day)) return std::nullopt;
  t.Blanks();
  const std::string_view month_name = t.Word();
  int month = 0;
  // Three letters decide, so "June" and "Sept" are understood too.
  for (int i = 0; i < 12; ++i)
    if (month_name.size() >= 3 && SameIgnoringCase(month_name.substr(0, 3), kMonths[i]))
      month = i + 1;
  t.Blanks();
  if (month == 0 || !t.Number(2, 4, year)) return std::nullopt;
  // Two-digit years turn at 50: "03" is 2003, "99" is 1999.
  if (year < 100) year += year < 50 ? 2000 : 1900;
  t.Blanks();
  // Without a digit here there is no time: it stays midnight, and what follows is read as the
  // zone.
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
  // "2003-12-13" has its hyphen at index 4, where "Tue, 10 Jun" has a blank. The index holds
  // because leading blanks were taken off above.
  if (text.size() >= 5 && text[4] == '-') return ParseIsoDate(text);
  return ParseRfc822Date(text);
}

std::string FeedDateText(long long seconds) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // Before 1970 the remainder is negative; borrowing a day mends it: -1 becomes day -1 and 86399,
  // shown as 1969-12-31 23:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // The civil date of a day number (the inverse of DaysFromCivil).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing, or the last day of a leap year would count as the
  // next year: doe 1460 gives 1459 / 365 = 3, not 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March, so 10 and 11 are January and February, which belong to the next civil
  // year; hence the 1 added to year below.
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2);
  char out[40];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02u %02lld:%02lld UTC", year, month, day,
                rest / 3600, rest % 3600 / 60);
  return out;
}

}  // namespace mivo::compose
