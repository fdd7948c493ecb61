// Weekly pages in the quote site's form (see page_generator.h).
//
// A page is laid out as the parser's marker texts imply:
//   head and page furniture (styles, scripts, menus; `paddingBytes` of them)
//   the week heading "週初からの動き（M/D～M/D）" or "前週の動き（M/D～M/D）"
//   a table with one <tr> per stock:
//     <a href="/nkd/company/?scode=CODE">NAME</a><span ...>CODE</span>
//     (or the "/markets/company/?scode=" kind), so that the first text run
//     from the link is the name and the second is the code, then nine
//     <td class="cmn-item..."> value cells (open, high, low, close, change,
//     change ratio, PER, dividend, volume)
//   a footer.
// Line breaks stand between tags as on the real pages, but never between
// the link and the code, nor between a value cell's tag and its text.
#include "support/page_generator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// Deterministic pseudo-random numbers (xorshift32), the same everywhere.
class Random {
 public:
  // Unsigned arithmetic wraps modulo 2^32, and since the factor is odd, different seeds give
  // different states, while neighbouring seeds land far apart.
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
    // Zero is the one state xorshift can't leave: each shift and xor of zero is zero again, so
    // every draw would be 0.
    if (state_ == 0) state_ = 0x12345678u;
    // Four draws are thrown away so that the seed's bits have spread through the state before the
    // first number is used.
    for (int i = 0; i < 4; ++i) next();
  }
  // Each of the three steps can be undone, so a state that isn't zero never becomes zero.
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // A number in [low, high].
  int range(int low, int high) {
    // Needs low <= high, or the divisor can become zero. range(-8, 8) takes the draw modulo 17,
    // giving 0 to 16, and adds -8.
    return low + static_cast<int>(next() % static_cast<uint32_t>(high - low + 1));
  }
  // Uses up one draw whatever the percentage, so changing a percentage doesn't by itself shift the
  // draws that follow.
  bool chance(int percent) { return range(1, 100) <= percent; }

 private:
  uint32_t state_;
};

// "1234567" -> "1,234,567" for the integer part of a decimal text.
std::string groupThousands(long long value) {
  // The digits are taken without the sign, so that a minus isn't counted when the groups are
  // measured; it is put back at the end.
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  int lead = static_cast<int>(digits.size()) % 3;
  // With a digit count divisible by three the first group is a full one; otherwise "123456" would
  // begin with a comma. Seven digits give a lead of 1: "1", then ",234" and ",567".
  if (lead == 0) lead = 3;
  out.append(digits, 0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) {
    out += ',';
    out.append(digits, i, 3);
  }
  return value < 0 ? "-" + out : out;
}

// A price held in tenths of yen: "1,500" or "1,580.5".
std::string priceText(long long tenths) {
  // Expects a value that isn't negative, because % keeps the sign and would put a minus after the
  // point. Amounts that can be negative go through signedTenths.
  std::string text = groupThousands(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text;
}

// Splits off the sign before dividing, since -5 / 10 is 0 and would lose the minus: -5 becomes
// "-0.5". Zero gets no sign even with `plusSign`.
std::string signedTenths(long long tenths, bool plusSign) {
  std::string sign = tenths < 0 ? "-" : (plusSign && tenths > 0 ? "+" : "");
  long long magnitude = tenths < 0 ? -tenths : tenths;
  std::string text = sign + groupThousands(magnitude / 10);
  if (magnitude % 10 != 0) text += "." + std::to_string(magnitude % 10);
  return text;
}

// For values of zero or more; the caller writes the sign itself. The padding keeps 105 as "1.05"
// rather than "1.5", and thousands aren't grouped.
std::string hundredths(long long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld.%02lld", value / 100, value % 100);
  return buffer;
}

// A name is chosen by a draw modulo the list's length, so adding, removing or reordering entries
// in these lists changes the names that a given seed produces.
const char* const kNameHeads[] = {"蒼穹", "霧笛",   "琥珀",   "翡翠",   "銀杏", "月影", "星霜",
                                  "雲雀", "白鷺",   "朝凪",   "夕凪",   "若葉", "紫苑", "萌黄",
                                  "瑠璃", "茜雲",   "汐見",   "桐生野", "鈴蘭", "柊木", "藍染",
                                  "浅葱", "東雲台", "北辰丸", "羽衣",   "玉響", "陽炎", "雪見坂"};
const char* const kNameTails[] = {"精機",     "化成",   "商事",   "ホールディングス",
                                  "電子",     "製作所", "フーズ", "物産",
                                  "建設",     "薬品",   "テック", "システムズ",
                                  "工業",     "運輸",   "不動産", "繊維",
                                  "ケミカル", "通信",   "銀行",   "産業"};
const char* const kAsciiHeads[] = {"Quillmere", "Zephyrine", "Ostrabright", "Marrowick",
                                   "Tellurian", "Fennwood",  "Corvatti",    "Lumaveil"};
const char* const kAsciiTails[] = {" Systems", " Foods",   " Holdings", " Labs",
                                   " Works",   " Trading", " Motors",   " Pharma"};

// The array is taken by reference so that its length N is deduced and the index stays in range for
// a list of any size.
template <size_t N>
const char* pick(Random& random, const char* const (&list)[N]) {
  return list[random.next() % N];
}

// Of 100 draws, 12 give an all-ASCII name, 6 a full-width Latin prefix before a Japanese name, 6
// an ASCII head with a Japanese tail, and the other 76 a Japanese name. The parser thus meets
// mixed scripts within one page.
std::string madeUpName(Random& random) {
  int kind = random.range(1, 100);
  if (kind <= 12) return std::string(pick(random, kAsciiHeads)) + pick(random, kAsciiTails);
  if (kind <= 18) {
    return std::string("ＮＥＯ") + pick(random, kNameHeads) + pick(random, kNameTails);
  }
  if (kind <= 24) return std::string(pick(random, kAsciiHeads)) + pick(random, kNameTails);
  return std::string(pick(random, kNameHeads)) + pick(random, kNameTails);
}

// Page furniture: styles, scripts and menus, in blocks of realistic markup.
const char* const kFurniture[] = {
    "<style>\n.cmn-table_style2{width:100%;border-collapse:collapse;font-size:13px}\n"
    ".cmn-table_style2 th,.cmn-table_style2 td{padding:4px 6px;border-bottom:1px solid #ddd}\n"
    ".cmn-item_number{text-align:right;white-space:nowrap}\n"
    ".cmn-plus{color:#c00}.cmn-minus{color:#06c}\n"
    ".m-headline{margin:16px 0 8px}.m-headline h2{font-size:18px;font-weight:bold}\n</style>\n",
    "<script>\nwindow.dataLayer = window.dataLayer || [];\n"
    "function gtag(){dataLayer.push(arguments);}\ngtag('js', new Date());\n"
    "gtag('config', 'G-TARLOX0001', {'page_path': '/markets/kabu/highlow/'});\n</script>\n",
    "<nav class=\"l-gnav\">\n<ul class=\"l-gnav_list\">\n"
    "<li class=\"l-gnav_item\"><a href=\"/markets/\">マーケット</a></li>\n"
    "<li class=\"l-gnav_item\"><a href=\"/markets/kabu/\">株式</a></li>\n"
    "<li class=\"l-gnav_item\"><a href=\"/markets/kawase/\">為替</a></li>\n"
    "<li class=\"l-gnav_item\"><a href=\"/markets/kinri/\">金利</a></li>\n"
    "<li class=\"l-gnav_item\"><a href=\"/markets/shohin/\">商品</a></li>\n"
    "<li class=\"l-gnav_item\"><a href=\"/markets/fund/\">投資信託</a></li>\n</ul>\n</nav>\n",
    "<script type=\"text/javascript\">\n(function(){\n"
    "  var menu = document.querySelectorAll('.l-gnav_item');\n"
    "  for (var i = 0; i < menu.length; i++) {\n"
    "    menu[i].addEventListener('mouseover', function(e){\n"
    "      e.currentTarget.classList.add('is-hover');\n    });\n  }\n})();\n</script>\n",
    "<div class=\"m-sidemenu\">\n<h3 class=\"m-sidemenu_title\">ランキング</h3>\n<ul>\n"
    "<li><a href=\"/markets/ranking/page/?bd=uprate\">値上がり率</a></li>\n"
    "<li><a href=\"/markets/ranking/page/?bd=downrate\">値下がり率</a></li>\n"
    "<li><a href=\"/markets/ranking/page/?bd=vol\">売買高上位</a></li>\n"
    "<li><a href=\"/markets/ranking/page/?bd=highlow\">年初来高値・安値</a></li>\n</ul>\n</div>\n",
    "<link rel=\"stylesheet\" href=\"/assets/css/markets.css?v=20240601\" media=\"all\">\n"
    "<meta property=\"og:title\" content=\"週間高値・安値 : 株式 : マーケット\">\n"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n",
};

// Adds exactly `bytes` bytes: whole blocks in turn for as long as they fit, then filler for what
// is left.
void appendFurniture(std::string& page, size_t bytes) {
  size_t largest = 0;
  for (const char* block : kFurniture) largest = std::max(largest, std::string(block).size());
  size_t start = page.size();
  // Tests for room for the largest block, not the next one, so no block can overshoot. The list is
  // gone through again from its start when it runs out.
  for (size_t i = 0; page.size() - start + largest <= bytes; ++i) {
    page += kFurniture[i % (sizeof kFurniture / sizeof kFurniture[0])];
  }
  // Can't wrap below zero, because the loop never adds more than `bytes`. What is left is smaller
  // than the largest block.
  size_t rest = bytes - (page.size() - start);
  // The comment's opening and its closing with the line break take 4 bytes each, so 8 is the
  // smallest that fits; a rest of 20 gets 12 dashes between them. A smaller rest is filled with
  // line breaks.
  if (rest >= 8) {
    page += "<!--";
    page.append(rest - 8, '-');
    page += "-->\n";
  } else {
    page.append(rest, '\n');
  }
}

}  // namespace

std::vector<FakeStock> madeUpStocks(int count, uint32_t seed) {
  // One generator feeds every field of every stock in turn, so adding, removing or moving a draw
  // below changes what comes after it for the same seed.
  Random random(seed);
  std::vector<FakeStock> stocks;
  // Must come before the reserve, where a negative count would turn into a huge size, and before
  // the division by `count`.
  if (count <= 0) return stocks;
  stocks.reserve(count);
  // Spreads the codes over 1301 to 9999 without running past the end: 100 stocks step by up to 9,
  // 2000 by up to 4 (8698 / 2000). The lower bound of 1 keeps the range below valid for very large
  // counts.
  int maxStep = std::max(1, std::min(9, (9999 - 1301) / count));
  int code = 1301;
  for (int i = 0; i < count; ++i) {
    FakeStock stock;
    // Codes stay four digits long: 10000 is shown as 1000, 10001 as 1001. Only counts above 8699
    // get here, and codes repeat only after 9000 stocks.
    int shown = code > 9999 ? 1000 + (code - 1000) % 9000 : code;
    stock.code = std::to_string(shown);
    code += random.range(1, maxStep);
    stock.name = madeUpName(random);

    // Prices in tenths of yen; a few stocks trade in half yen.
    bool halves = random.chance(15);
    // In tenths, 50 to 2000 times 10 is 50 to 2,000 yen; one stock in five is ten times dearer, up
    // to 20,000 yen, so that prices with a thousands comma are common.
    long long base = random.range(50, 2000) * (random.chance(20) ? 100 : 10);
    // Draws a price within 8 percent of the given one, rounded down to the stock's price step and
    // never below one step. From 1230 with a draw of 3: 1230 + 36 = 1266, which becomes 1265 in
    // half yen or 1260 in whole yen.
    auto near = [&](long long price) {
      long long step = halves ? 5 : 10;
      long long moved = price + (random.range(-8, 8) * price / 100);
      moved = moved / step * step;
      return moved < step ? step : moved;
    };
    long long open = near(base);
    long long close = near(base);
    // Starts from the larger of open and close and only adds, as low starts from the smaller and
    // only subtracts, so low <= open, close <= high holds in every row.
    long long high = std::max(open, close) + (halves ? 5 : 10) * random.range(0, 20);
    long long low = std::min(open, close) - (halves ? 5 : 10) * random.range(0, 20);
    // Keeps the value positive, as priceText needs. With the present ranges low can't fall below
    // 260, so this matters only if the base prices are made smaller.
    if (low < 5) low = 5;
    long long previous = near(base);
    long long change = close - previous;

    stock.cells[0] = priceText(open);
    stock.cells[1] = priceText(high);
    stock.cells[2] = priceText(low);
    stock.cells[3] = priceText(close);
    stock.cells[4] = signedTenths(change, true);
    // The ratio in hundredths of a percent, cut toward zero: a change of 65 on 1200 gives 650000 /
    // 1200 = 541, shown as "+5.41".
    long long ratioHundredths = previous > 0 ? change * 10000 / previous : 0;
    // The sign follows the cut ratio, not the change, so a tiny rise can show "+0.5" in the change
    // cell and an unsigned "0.00" here.
    stock.cells[5] = (ratioHundredths < 0 ? "-" : (ratioHundredths > 0 ? "+" : "")) +
                     hundredths(ratioHundredths < 0 ? -ratioHundredths : ratioHundredths);
    // Two kinds of placeholder text stand in for 12 percent of the values, so the parser also
    // meets cells that hold no number. The dividend cell does the same with its own draw.
    int perKind = random.range(1, 100);
    stock.cells[6] = perKind <= 8    ? "－"
                     : perKind <= 12 ? "---"
                                     : std::to_string(random.range(3, 80)) + "." +
                                           std::to_string(random.range(0, 9));
    int dividendKind = random.range(1, 100);
    // Steps of 50 hundredths, from "0.00" to "150.00"; a draw of 3 gives "1.50".
    stock.cells[7] = dividendKind <= 10   ? "－"
                     : dividendKind <= 14 ? "---"
                                          : hundredths(random.range(0, 300) * 50);
    // Whole lots of 100 shares. The rare factor of 1000 takes the volume up to 5,000,000,000,
    // which no longer fits in 32 bits, hence the wide type.
    long long volume = static_cast<long long>(random.range(1, 50000)) * 100;
    if (random.chance(5)) volume *= 1000;
    stock.cells[8] = groupThousands(volume);
    stocks.push_back(std::move(stock));
  }
  return stocks;
}

// Names, codes and cell texts go into the markup as they are, without escaping, so a text with "&"
// or "<" must already hold the entity it needs.
std::string generateWeekPage(const WeekPageSpec& spec) {
  std::string page;
  // Only an estimate, with 900 bytes for each row; a page that grows larger is still right and
  // merely costs a reallocation.
  page.reserve(spec.paddingBytes + 4096 + spec.stocks.size() * 900);
  page +=
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n"
      "<title>週間高値・安値 : 株式 : マーケット</title>\n";
  // The furniture stands before the heading, so `paddingBytes` moves the heading and the table
  // back by exactly that many bytes.
  appendFurniture(page, spec.paddingBytes);
  page += "</head>\n<body>\n<div class=\"l-container\">\n<main class=\"l-main\">\n";
  page += "<div class=\"m-headline\">\n<h2 class=\"m-headline_text\">";
  page += spec.previousWeek ? "前週の動き（" : "週初からの動き（";
  page += std::to_string(spec.fromMonth) + "/" + std::to_string(spec.fromDay) + "～" +
          std::to_string(spec.toMonth) + "/" + std::to_string(spec.toDay) + "）";
  page += "</h2>\n</div>\n";

  // The week heading above is written in this case too, and any stocks in the spec are ignored.
  if (spec.noData) {
    page += "<div class=\"m-artcle_nodata\">\n<p>該当データがありません</p>\n</div>\n";
  } else {
    page +=
        "<div class=\"m-tableType01\">\n<table class=\"cmn-table_style2\">\n<thead>\n<tr>\n"
        "<th>コード・銘柄名</th>\n<th>始値</th>\n<th>高値</th>\n<th>安値</th>\n<th>終値</th>\n"
        "<th>前週比</th>\n<th>騰落率（％）</th>\n<th>PER（倍）</th>\n<th>配当（円）</th>\n"
        "<th>売買高（株）</th>\n</tr>\n</thead>\n<tbody>\n";
    const char* link = spec.linkKind == LinkKind::kNkd ? "<a href=\"/nkd/company/?scode="
                                                       : "<a href=\"/markets/company/?scode=";
    // siteUnknownLayoutPage finds the links, the code span and these cell tags by their exact
    // text, so a change to the row markup here must be made there as well.
    static const char* const kCellClasses[9] = {"cmn-item_number",
                                                "cmn-item_number",
                                                "cmn-item_number",
                                                "cmn-item_number",
                                                "cmn-item_number cmn-item_change",
                                                "cmn-item_number cmn-item_change",
                                                "cmn-item_number",
                                                "cmn-item_number",
                                                "cmn-item_number"};
    for (const FakeStock& stock : spec.stocks) {
      page += "<tr>\n<th class=\"cmn-notes\" scope=\"row\">\n";
      page += link + stock.code + "\">" + stock.name + "</a><span class=\"cmn-code\">" +
              stock.code + "</span>\n</th>\n";
      for (int cell = 0; cell < 9; ++cell) {
        page += "<td class=\"";
        page += kCellClasses[cell];
        page += "\">";
        // The two change cells have a span between the cell's tag and its text. Zero, or an empty
        // text, counts as plus; the test for empty comes first so that the first character exists.
        if (cell == 4 || cell == 5) {
          bool minus = !stock.cells[cell].empty() && stock.cells[cell][0] == '-';
          page += minus ? "<span class=\"cmn-minus\">" : "<span class=\"cmn-plus\">";
          page += stock.cells[cell] + "</span>";
        } else {
          page += stock.cells[cell];
        }
        page += "</td>\n";
      }
      page += "</tr>\n";
    }
    page += "</tbody>\n</table>\n</div>\n";
    // The pager is the same on every page, as the spec carries no page number; a reader can't tell
    // from it which page it holds or whether another follows.
    page +=
        "<div class=\"m-pager\">\n<ul>\n<li><a href=\"?ba=11&amp;hm=1\">前へ</a></li>\n"
        "<li><a href=\"?ba=11&amp;hm=2\">次へ</a></li>\n</ul>\n</div>\n";
  }
  page +=
      "</main>\n</div>\n<footer class=\"l-footer\">\n<p class=\"l-footer_note\">"
      "※株価は20分以上遅れて表示しています。</p>\n<p>Copyright &copy; tarlox test quote site</p>\n"
      "</footer>\n</body>\n</html>\n";
  return page;
}
