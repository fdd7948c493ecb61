/*
 * Checks, by tables of cases, how a proxy is chosen and when a host goes without one. The first
 * two tests run proxyFromEnvironment over a made-up environment: each row points
 * currentEnvironment at its table, the call reads it through fakeLookUp, and the pointer is
 * cleared at the end. The second of them passes the value on to parseProxyUrl, so the two steps
 * have to agree. The other tests hand text straight to noProxyMatches, httpsProxyFromList and
 * bypassListMatches and share no state.
 */
#include "config/user_proxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/proxy_setting.h"

namespace {

// An environment for proxyFromEnvironment: a table of name/value pairs that
// each test case sets before the call, in place of the process's own.
struct Variable {
  // A null name ends the table. A table without that last entry would send fakeLookUp past the end
  // of the array.
  const char* name;
  const char* value;
};
// fakeLookUp takes only a name, so the table reaches it through this pointer. It owns nothing and
// must be set before each call, as fakeLookUp reads through it without a null check; an
// environment with nothing set is a table holding just the terminator.
const Variable* currentEnvironment = nullptr;

// Compares names exactly, case included, so https_proxy and HTTPS_PROXY are two variables. One set
// to "" comes back as an empty string and an absent one as null, which lets the cases tell the two
// apart.
const char* fakeLookUp(const char* name) {
  for (const Variable* variable = currentEnvironment; variable->name != nullptr; ++variable) {
    if (std::strcmp(variable->name, name) == 0) return variable->value;
  }
  return nullptr;
}

// The order has to come from proxyFromEnvironment and not from the table: in "lower case before
// upper case" HTTPS_PROXY stands first, yet https_proxy must win with lower:2.
TEST(UserProxyTest, EnvironmentIsReadInCurlsOrder) {
  struct Case {
    const char* description;
    // Room for five variables and the terminator. Entries that a row leaves out are zeroed, so
    // their names are null as well.
    Variable environment[6];
    const char* value;
    // The name of the variable that supplied the value, spelt in the case it was found under;
    // empty whenever the host goes direct.
    const char* source;
  } cases[] = {
      {"nothing set", {{nullptr, nullptr}}, "", ""},
      {"https_proxy alone",
       {{"https_proxy", "h1:3128"}, {nullptr, nullptr}},
       "h1:3128",
       "https_proxy"},
      {"lower case before upper case",
       {{"HTTPS_PROXY", "upper:1"}, {"https_proxy", "lower:2"}, {nullptr, nullptr}},
       "lower:2",
       "https_proxy"},
      {"https before all",
       {{"ALL_PROXY", "all-upper:1"},
        {"all_proxy", "all:1"},
        {"HTTPS_PROXY", "https:1"},
        {nullptr, nullptr}},
       "https:1",
       "HTTPS_PROXY"},
      {"all_proxy when no https variable",
       {{"ALL_PROXY", "all-upper:1"}, {"all_proxy", "all:1"}, {nullptr, nullptr}},
       "all:1",
       "all_proxy"},
      {"ALL_PROXY last",
       {{"ALL_PROXY", "http://all-upper:1/"}, {nullptr, nullptr}},
       "http://all-upper:1/",
       "ALL_PROXY"},
      {"empty values are skipped",
       {{"https_proxy", ""},
        {"HTTPS_PROXY", ""},
        {"all_proxy", ""},
        {"ALL_PROXY", "last:9"},
        {nullptr, nullptr}},
       "last:9",
       "ALL_PROXY"},
      {"all empty", {{"https_proxy", ""}, {"ALL_PROXY", ""}, {nullptr, nullptr}}, "", ""},
      {"http_proxy is not for https",
       {{"http_proxy", "plain:80"}, {"HTTP_PROXY", "plain:80"}, {nullptr, nullptr}},
       "",
       ""},
      {"no_proxy sends the host direct",
       {{"https_proxy", "h1:3128"},
        {"no_proxy", "localhost,quotes.example.com"},
        {nullptr, nullptr}},
       "",
       ""},
      {"NO_PROXY sends the host direct",
       {{"https_proxy", "h1:3128"}, {"NO_PROXY", ".example.com"}, {nullptr, nullptr}},
       "",
       ""},
      {"no_proxy is read before NO_PROXY",
       {{"https_proxy", "h1:3128"},
        {"no_proxy", "other.example"},
        {"NO_PROXY", "*"},
        {nullptr, nullptr}},
       "h1:3128",
       "https_proxy"},
      {"an empty no_proxy leaves NO_PROXY in force",
       {{"https_proxy", "h1:3128"},
        {"no_proxy", ""},
        {"NO_PROXY", "example.com"},
        {nullptr, nullptr}},
       "",
       ""},
      {"no_proxy naming other hosts",
       {{"all_proxy", "h2:8080"}, {"no_proxy", "localhost,127.0.0.1"}, {nullptr, nullptr}},
       "h2:8080",
       "all_proxy"},
  };
  // A no_proxy with text in it hides NO_PROXY even when it does not match: with
  // no_proxy=other.example and NO_PROXY=* the host still gets h1:3128. With no_proxy empty,
  // NO_PROXY=example.com applies and covers quotes.example.com, so both value and source come back
  // empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    currentEnvironment = c.environment;
    UserProxy proxy = proxyFromEnvironment("quotes.example.com", 443, fakeLookUp);
    EXPECT_EQ(proxy.value, c.value);
    EXPECT_EQ(proxy.source, c.source);
  }
  // The tables live in this function's own array, so the pointer must not outlast it.
  currentEnvironment = nullptr;
}

// What a proxy variable names once read: a path after the port is dropped,
// as curl drops it, while the [Site] proxy setting keeps refusing one
// (proxy_setting_test.cc).
TEST(UserProxyTest, APathAfterTheProxysPortIsIgnored) {
  struct Case {
    const char* value;
    const char* read;  // UserProxy::value
    const char* host;  // what parseProxyUrl makes of it; empty: unusable
    int32_t port;
  } cases[] = {
      {"http://127.0.0.1:3128/proxy/", "http://127.0.0.1:3128", "127.0.0.1", 3128},
      {"http://h1:3128/", "http://h1:3128/", "h1", 3128},
      {"h1:3128/proxy", "h1:3128", "h1", 3128},
      {"http://user:pw@h1:3128/a/b?c=d#e", "http://user:pw@h1:3128", "h1", 3128},
      {"http://h1:3128?x", "http://h1:3128", "h1", 3128},
      {"http://[::1]:3128#x", "http://[::1]:3128", "::1", 3128},
      {"http://h1/proxy", "http://h1", "h1", kDefaultProxyPort},
      // curl refuses a value with a blank in it, path or not.
      {"http://h1:3128/a b", "http://h1:3128/a b", "", 0},
      // Another scheme stays unusable, path or not.
      {"socks5://h1:1080/x", "socks5://h1:1080", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Lives for one pass of the loop only, so currentEnvironment has to be set again in each pass
    // before the call.
    Variable environment[] = {{"https_proxy", c.value}, {nullptr, nullptr}};
    currentEnvironment = environment;
    UserProxy proxy = proxyFromEnvironment("quotes.example.com", 443, fakeLookUp);
    EXPECT_EQ(proxy.value, c.read);
    // New for each row, so that a host left by an earlier row cannot make the checks below pass or
    // fail.
    ProxyServer server;
    EXPECT_EQ(parseProxyUrl(proxy.value.c_str(), &server), c.host[0] != '\0' ? 0 : -1);
    // Checked for refused values too: parseProxyUrl must then leave the host empty.
    EXPECT_EQ(server.host, c.host);
    if (c.host[0] != '\0') {
      EXPECT_EQ(server.port, c.port);
    }
  }
  currentEnvironment = nullptr;
}

// An entry is judged by its kind, and the kinds do not mix. A name also covers the hosts under it,
// so example.com takes in a.b.example.com, while an address covers only itself: 0.0.1 is no suffix
// match for 127.0.0.1. A final dot is ignored on a name, on either side, but spoils an IPv4 entry.
TEST(UserProxyTest, NoProxyMatchesAsCurlDoes) {
  struct Case {
    // An IPv6 host may come with or without brackets and must give the same answer. An empty host
    // matches no name.
    const char* host;
    // Compared only when the entry carries a port of its own. Equal numbers are not enough: port 0
    // against an entry ending in :0 must fail, since 0 is not a valid port.
    int port;
    // An IPv6 entry needs brackets to carry a port. Without them ::1:443 is itself an IPv6
    // address, and a different one from ::1.
    const char* list;
    bool matches;
  } cases[] = {
      // "*" counts only as the whole value; anywhere else it is a name that
      // matches nothing.
      {"quotes.example.com", 443, "*", true},
      {"[::1]", 443, "*", true},
      {"10.0.0.1", 443, " * ", false},
      {"10.0.0.1", 443, "*,", false},
      {"quotes.example.com", 443, "localhost, * ,other", false},
      {"quotes.example.com", 443, "other.example,*", false},
      {"quotes.example.com", 443, "**", false},
      {"quotes.example.com", 443, "", false},
      {"quotes.example.com", 443, " , ,", false},
      // A name matches itself and the hosts under it, with or without a
      // leading dot, and never a name that merely ends alike.
      {"example.com", 443, "example.com", true},
      {"www.example.com", 443, "example.com", true},
      {"a.b.example.com", 443, "example.com", true},
      {"example.com", 443, ".example.com", true},
      {"www.example.com", 443, ".example.com", true},
      {"example.com", 443, "..example.com", false},
      {"badexample.com", 443, "example.com", false},
      {"badexample.com", 443, ".example.com", false},
      {"example.com", 443, "www.example.com", false},
      {"example.co", 443, "example.com", false},
      {"example.com.evil", 443, "example.com", false},
      {"quotes.example.com", 443, "*.example.com", false},
      {"WWW.Example.COM", 443, "example.com", true},
      {"www.example.com", 443, "EXAMPLE.Com", true},
      {"www.example.com.", 443, "example.com", true},
      {"www.example.com", 443, "example.com.", true},
      {"example.com.", 443, ".example.com.", true},
      {"example.com", 443, ".", false},
      // Commas, spaces and tabs all separate entries, empty ones skipped; a
      // line end is no separator.
      {"www.example.com", 443, "localhost ,\texample.com\t, other.example", true},
      {"www.example.com", 443, "localhost example.com", true},
      {"www.example.com", 443, "localhost\texample.com", true},
      {"www.example.com", 443, ",,example.com,,", true},
      {"www.example.com", 443, "localhost,other.example", false},
      {"www.example.com", 443, "exa mple.com", false},
      {"www.example.com", 443, "example.com\n", false},
      // A port: that port only. One that is no port matches nothing.
      {"proxyless.example", 8080, "proxyless.example:8080", true},
      {"proxyless.example", 443, "proxyless.example:8080", false},
      {"www.proxyless.example", 8080, ".proxyless.example:8080", true},
      {"proxyless.example", 443, "proxyless.example:", false},
      {"proxyless.example", 0, "proxyless.example:0", false},
      {"proxyless.example", 443, "proxyless.example:99999", false},
      {"127.0.0.1", 443, "localhost,127.0.0.1:443", true},
      {"127.0.0.1", 8443, "127.0.0.1:443", false},
      {"::1", 8080, "[::1]:8080", true},
      {"[::1]", 8443, "[::1]:8080", false},
      {"::1", 443, "::1:443", false},
      // Addresses match the same address only, however an IPv6 one is
      // spelt; an IPv4 entry is taken as written.
      {"127.0.0.1", 443, "127.0.0.1", true},
      {"127.0.0.1", 443, "0.0.1", false},
      {"127.0.0.10", 443, "127.0.0.1", false},
      {"127.0.0.1", 443, "127.0.0.1.", false},
      {"127.0.0.1", 443, "[127.0.0.1]", false},
      {"127.0.0.1", 443, "localhost", false},
      {"::1", 443, "::1", true},
      {"[::1]", 443, "::1", true},
      {"::1", 443, "[::1]", true},
      {"::1", 443, "0:0:0:0:0:0:0:1", true},
      {"2001:DB8::1", 443, "2001:db8::1", true},
      {"2001:db8::2", 443, "2001:db8::1", false},
      {"::1", 443, "localhost", false},
      {"::1", 443, "[::1", false},
      {"localhost", 443, "::1,127.0.0.1", false},
      {"", 443, "example.com", false},
      // CIDR ranges: every address in them, of their own kind, never a name.
      {"10.0.0.0", 443, "10.0.0.0/8", true},
      {"10.1.2.3", 443, "10.0.0.0/8", true},
      {"11.0.0.0", 443, "10.0.0.0/8", false},
      {"127.0.0.1", 443, "127.0.0.0/8", true},
      {"127.0.0.1", 443, "127.0.0.1/32", true},
      {"127.0.0.2", 443, "127.0.0.1/32", false},
      {"127.0.0.1", 443, "127.0.0.2/31", false},
      {"127.0.0.1", 443, "127.0.0.2/30", true},
      {"192.168.1.200", 443, "192.168.1.128/25", true},
      {"192.168.1.127", 443, "192.168.1.128/25", false},
      {"203.0.113.9", 443, "0.0.0.0/0", true},
      {"127.0.0.1", 443, "127.0.0.1/33", false},
      {"127.0.0.1", 443, "127.0.0.1/", true},
      {"127.0.0.1", 443, "127.0.0.0/", false},
      {"127.0.0.1", 443, "127.0.0.0/8x", true},
      {"::1", 443, "::/0", true},
      {"2001:db8::5", 443, "::/0", true},
      {"127.0.0.1", 443, "::/0", false},
      {"::1", 443, "0.0.0.0/0", false},
      {"::1", 443, "::1/128", true},
      {"::1", 443, "::0/127", true},
      {"::1", 443, "::2/127", false},
      {"::1", 443, "[::]/64", true},
      {"fe80::1", 443, "fe80::/10", true},
      {"febf::1", 443, "fe80::/10", true},
      {"fec0::1", 443, "fe80::/10", false},
      {"::1", 443, "fe80::/10", false},
      {"2001:db8::1", 443, "2001:db8::/129", false},
      {"localhost", 443, "localhost/8", false},
      {"quotes.example.com", 443, "0.0.0.0/0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port) + " in \"" + c.list + "\"");
    EXPECT_EQ(noProxyMatches(c.host, c.port, c.list), c.matches);
  }
}

// An https= entry wins wherever it stands; failing that, the first entry without a scheme tag
// serves. So all.example:81;https=h2:8080 gives h2:8080, and http=h1:80;all.example:81 gives
// all.example:81. Entries tagged for http, ftp or socks are passed over, and a list holding
// nothing else gives an empty string.
TEST(UserProxyTest, HttpsProxyFromWindowsProxyLists) {
  struct Case {
    const char* list;
    const char* proxy;
  } cases[] = {
      {"proxy.example.com:8080", "proxy.example.com:8080"},
      {"  proxy.example.com:8080  ", "proxy.example.com:8080"},
      {"http://proxy.example.com:8080", "http://proxy.example.com:8080"},
      {"[::1]:3128", "[::1]:3128"},
      {"first.example:80;second.example:80", "first.example:80"},
      {"first.example:80 second.example:80", "first.example:80"},
      {"http=h1:80;https=h2:8080", "h2:8080"},
      {"https=h2:8080;http=h1:80", "h2:8080"},
      {"http=h1:80 https=h2:8080 ftp=h3:21", "h2:8080"},
      {"HTTPS=h2:8080", "h2:8080"},
      {"http=h1:80;https=http://h2:8080", "http://h2:8080"},
      {"ftp=h3:21;https=h2:8080;socks=h4:1080", "h2:8080"},
      {"http=h1:80", ""},
      {"http=h1:80;ftp=h3:21;socks=h4:1080", ""},
      {"https=", ""},
      {"", ""},
      {" ; ;", ""},
      {"http=h1:80;all.example:81", "all.example:81"},
      {"all.example:81;https=h2:8080", "h2:8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(httpsProxyFromList(c.list), c.proxy);
  }
  // A null list counts as an empty one, so a caller need not test for it first.
  EXPECT_EQ(httpsProxyFromList(nullptr), "");
}

// Unlike a no_proxy entry, a pattern must cover the whole host: example.com does not take in
// quotes.example.com, and *.example.com does not take in example.com, which lacks the dot. Case is
// ignored, and so is a final dot on the host.
TEST(UserProxyTest, BypassListMatchesAsInternetOptionsDo) {
  struct Case {
    const char* host;
    // Patterns are separated by semicolons, spaces or tabs, empty ones are skipped, and one match
    // is enough.
    const char* list;
    // Having no dot is not sufficient for <local>: the address ::1 has none and must still be
    // refused, while intranet. counts as local despite its final dot.
    bool matches;
  } cases[] = {
      {"quotes.example.com", "quotes.example.com", true},
      {"quotes.example.com", "QUOTES.Example.com", true},
      {"QUOTES.example.COM", "quotes.example.com", true},
      {"quotes.example.com", "example.com", false},
      {"quotes.example.com", "*.example.com", true},
      {"example.com", "*.example.com", false},
      {"quotes.example.com", "*example.com", true},
      {"quotes.example.com", "quotes.*", true},
      {"quotes.example.com", "*", true},
      {"quotes.example.com", "q*s.ex*le.c*", true},
      {"quotes.example.com", "q*s.ex*le.c*x", false},
      {"aaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*b", true},
      {"aaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*b", false},
      {"10.1.2.3", "10.*", true},
      {"10.1.2.3", "192.168.*", false},
      {"quotes.example.com", "localhost;*.internal;*.example.com", true},
      {"quotes.example.com", "localhost *.internal\t*.example.com", true},
      {"quotes.example.com", " ; localhost ; ", false},
      {"quotes.example.com.", "*.example.com", true},
      // <local>: names without a dot only.
      {"intranet", "<local>", true},
      {"intranet", "*.example.com;<LOCAL>", true},
      {"intranet.", "<local>", true},
      {"quotes.example.com", "<local>", false},
      {"::1", "<local>", false},
      {"::1", "::1", true},
      {"2001:db8::1", "2001:db8::*", true},
      {"quotes.example.com", "", false},
  };
  // A star stands for any run of characters, dots included, and may be empty. In q*s.ex*le.c*
  // against quotes.example.com the stars take "uote", "amp" and "om"; with an x added to the
  // pattern nothing fits, as the host ends in m. The rows of repeated letters check that a matcher
  // with many stars still insists on the final b.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " in \"" + c.list + "\"");
    EXPECT_EQ(bypassListMatches(c.host, c.list), c.matches);
  }
}

}  // namespace
