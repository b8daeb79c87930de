// The proxy a transfer uses: a variable first, then the system's settings,
// then none; and how Windows' proxy and bypass lists are read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "net/curl_transport.h"
#include "os/proxy.h"

namespace platform {
namespace {

using transport::ChooseProxy;
using transport::ProxyChoice;
using From = ProxyChoice::From;

TEST(ChooseProxyTest, VariableThenSystemThenNone) {
  struct Case {
    std::string scheme;
    std::map<std::string, std::string> variables;
    std::string system;
    From from;
    std::string variable;
    std::string proxy;
  };
  const Case cases[] = {
      {"https", {}, "", From::kNone, "", ""},
      {"https", {}, "10.0.0.1:8080", From::kSystem, "", "10.0.0.1:8080"},
      {"https", {{"https_proxy", "http://p:3128"}}, "10.0.0.1:8080", From::kVariable, "https_proxy", "http://p:3128"},
      {"https", {{"HTTPS_PROXY", "http://P:1"}}, "10.0.0.1:8080", From::kVariable, "HTTPS_PROXY", "http://P:1"},
      {"https", {{"ALL_PROXY", "socks5://s:1080"}}, "", From::kVariable, "ALL_PROXY", "socks5://s:1080"},
      // libcurl's order: the lower-case name first.
      {"https", {{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:2"}}, "", From::kVariable, "https_proxy", "a:1"},
      // An empty variable is no setting; another scheme's variable is none for this one.
      {"https", {{"https_proxy", ""}}, "10.0.0.1:8080", From::kSystem, "", "10.0.0.1:8080"},
      {"https", {{"http_proxy", "h:1"}}, "", From::kNone, "", ""},
      {"http", {{"http_proxy", "h:1"}}, "s:2", From::kVariable, "http_proxy", "h:1"},
      // libcurl never reads HTTP_PROXY.
      {"http", {{"HTTP_PROXY", "h:1"}}, "s:2", From::kSystem, "", "s:2"},
  };
  for (const Case& c : cases) {
    int system_asked = 0;
    const ProxyChoice choice = ChooseProxy(
        c.scheme,
        [&c](const char* name) {
          const auto found = c.variables.find(name);
          return found == c.variables.end() ? std::string() : found->second;
        },
        [&c, &system_asked] {
          ++system_asked;
          return c.system;
        });
    SCOPED_TRACE(c.scheme + " " + c.proxy);
    EXPECT_EQ(choice.from, c.from);
    EXPECT_EQ(choice.variable, c.variable);
    EXPECT_EQ(choice.proxy, c.proxy);
    // The system is not asked (a PAC lookup may take seconds) when a variable decides.
    EXPECT_EQ(system_asked, c.from == From::kVariable ? 0 : 1);
  }
}

TEST(ProxyListTest, TheEntryForTheSchemeOrForAll) {
  EXPECT_EQ(ProxyFromList("10.0.0.1:8080", "https"), "10.0.0.1:8080");
  EXPECT_EQ(ProxyFromList("a:1;b:2", "https"), "a:1");
  EXPECT_EQ(ProxyFromList("http=a:1;https=b:2", "https"), "b:2");
  EXPECT_EQ(ProxyFromList("http=a:1;https=b:2", "http"), "a:1");
  EXPECT_EQ(ProxyFromList("HTTPS=b:2", "https"), "b:2");
  EXPECT_EQ(ProxyFromList("http=a:1;ftp=c:3", "https"), "");
  EXPECT_EQ(ProxyFromList("socks=s:1080", "https"), "");
  // PAC answers come with white space between entries.
  EXPECT_EQ(ProxyFromList("  p1:80 ; p2:80", "https"), "p1:80");
  EXPECT_EQ(ProxyFromList("", "https"), "");
}

TEST(ProxyListTest, BypassEntriesWithWildcardsAndLocal) {
  const std::pair<const char*, bool> hosts[] = {
      {"mp.weixin.qq.com", false}, {"printer", true}, {"intranet.corp.local", true}, {"10.1.2.3", true},
      {"INTRANET.CORP.LOCAL", true}, {"example.org", true}, {"www.example.org", false}, {"110.1.2.3", false},
  };
  const std::string bypass = "*.local; 10.*;<local>\texample.org";
  for (const auto& [host, named] : hosts) EXPECT_EQ(BypassListNames(bypass, host), named) << host;
  EXPECT_FALSE(BypassListNames("", "printer"));
  EXPECT_TRUE(BypassListNames("https://*.qq.com", "mp.weixin.qq.com"));
}

void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  if (value[0] == '\0') {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

// This process's variables, each host looked up once: the proxy a failure
// names, without its user and password, or how to set one.
TEST(ProxyNoteTest, NamesTheProxyWithoutItsUser) {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) SetVariable(name, "");
  SetVariable("https_proxy", "http://reader:secret@proxy.invalid:3128");
  EXPECT_EQ(transport::ProxyNote("https://first.invalid/s"), "（经由代理 http://proxy.invalid:3128，来自环境变量 https_proxy）");
  SetVariable("https_proxy", "");
  const std::string none = transport::ProxyNote("https://second.invalid/s");
  // (A test machine's own system settings could name a proxy on Windows.)
  if (SystemProxyFor("https://second.invalid/s").empty()) {
    EXPECT_EQ(none.rfind("（未使用代理；如果需要代理才能上网，请", 0), 0u) << none;
    EXPECT_NE(none.find("https_proxy 环境变量"), std::string::npos) << none;
  }
  // Each host keeps the choice made for it.
  EXPECT_EQ(transport::ProxyNote("https://first.invalid/other"), "（经由代理 http://proxy.invalid:3128，来自环境变量 https_proxy）");
}

}  // namespace
}  // namespace platform
