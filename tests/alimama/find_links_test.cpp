// Finding the links of a text: no server involved.
#include <gtest/gtest.h>

#include "alimama/alimama.h"
#include "base/codepage.h"

namespace ravonde::testing {
namespace {

TEST(FindLinksTest, FindsEveryWebAddressInOrderWhereItEnds) {
  struct Case {
    const char* text;  // UTF-8, converted to the program's text
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"", {}},
      {"没有链接的文字", {}},
      // The same link twice is found twice, in order with the others.
      {"领券 https://s.click.taobao.com/t?e=m1 下单 http://a.cn/x "
       "https://s.click.taobao.com/t?e=m1",
       {"https://s.click.taobao.com/t?e=m1", "http://a.cn/x", "https://s.click.taobao.com/t?e=m1"}},
      // The scheme is written in lower case, and the host needs a dot.
      {"HTTPS://A.CN/x Http://a.cn/y http://localhost/z", {}},
      {"ftp://files.a.cn/list.txt", {"ftp://files.a.cn/list.txt"}},
      // A Chinese character, a blank, a quote or a bracket ends the link.
      {"https://uland.taobao.com/coupon/edetail?e=Ab1领券购买",
       {"https://uland.taobao.com/coupon/edetail?e=Ab1"}},
      {"(https://a.cn/b) \"https://a.cn/c\" <https://a.cn/d>",
       {"https://a.cn/b", "https://a.cn/c", "https://a.cn/d"}},
      // The last character may be any of "&", "a", "m", "p" and ";", but not "." or ",".
      {"https://a.cn/b?x=1;下一行", {"https://a.cn/b?x=1;"}},
      {"https://a.cn/b?x=1&amp;", {"https://a.cn/b?x=1&amp;"}},
      {"https://a.cn/b?x=1&", {"https://a.cn/b?x=1&"}},
      {"见https://a.cn/b.，再见https://a.cn/c,", {"https://a.cn/b", "https://a.cn/c"}},
      {"https://a.cn/b.html?id=1#top", {"https://a.cn/b.html?id=1#top"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TAlimama::FindLinks(Ansi(c.text)), c.links) << c.text;
  }
}

}  // namespace
}  // namespace ravonde::testing
