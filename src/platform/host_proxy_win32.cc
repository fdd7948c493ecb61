// The user's proxy on Windows: the Internet settings, through WinHTTP, so
// that a proxy script or automatic detection gives the proxy a browser
// would use.
#include <cstdlib>
#include <map>
#include <string>

// clang-format off
#include "platform/platform.h"  // brings winsock2.h, which must precede windows.h
#include <windows.h>
#include <winhttp.h>
// clang-format on

namespace platform {

namespace {

void freeGlobal(LPWSTR text) {
  if (text != nullptr) GlobalFree(text);
}

// The strings WinHTTP hands over are the caller's to free; these own them.
struct InternetSettings {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  ~InternetSettings() {
    freeGlobal(config.lpszAutoConfigUrl);
    freeGlobal(config.lpszProxy);
    freeGlobal(config.lpszProxyBypass);
  }
};

struct ScriptAnswer {
  WINHTTP_PROXY_INFO info{};
  ~ScriptAnswer() {
    freeGlobal(info.lpszProxy);
    freeGlobal(info.lpszProxyBypass);
  }
};

struct Session {
  HINTERNET handle = nullptr;
  ~Session() {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};

// UTF-8, so that a user name or password in a proxy's address reaches the
// proxy as browsers send it.
std::string narrow(const wchar_t* wide) {
  if (wide == nullptr || wide[0] == L'\0') return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string text(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr) != size) {
    return {};
  }
  text.resize(static_cast<size_t>(size - 1));
  return text;
}

std::wstring widen(const char* text) {
  int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (size <= 1) return {};
  std::wstring wide(static_cast<size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size) != size) return {};
  wide.resize(static_cast<size_t>(size - 1));
  return wide;
}

HostProxySettings fromLists(const wchar_t* proxyList, const wchar_t* bypassList) {
  HostProxySettings settings;
  settings.proxyList = narrow(proxyList);
  settings.bypassList = narrow(bypassList);
  return settings;
}

// What the proxy script, or the one automatic detection finds, says for the
// site's address. False when there is no answer (no script found, a
// script that fails, no network), and the static settings then decide, as
// they do for a browser.
bool proxyFromScript(const char* host, int port, const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& config,
                     HostProxySettings* out) {
  std::wstring wideHost = widen(host);
  if (wideHost.empty()) return false;
  if (wideHost.find(L':') != std::wstring::npos) wideHost = L"[" + wideHost + L"]";
  std::wstring url = L"https://" + wideHost + L":" + std::to_wstring(port) + L"/";

  // The session fetches the script itself, which must not go through the
  // proxy it is asking about.
  Session session;
  session.handle = WinHttpOpen(L"tarlox", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
  if (session.handle == nullptr) return false;
  // Finding and fetching the script must not hold a scheduled run for
  // long: a network without one answers within seconds, or not at all.
  WinHttpSetTimeouts(session.handle, 10000, 10000, 10000, 10000);

  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (config.fAutoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (config.lpszAutoConfigUrl != nullptr && config.lpszAutoConfigUrl[0] != L'\0') {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
  }
  // A script on a server inside the company may ask for the user's Windows
  // logon before it is given out.
  options.fAutoLogonIfChallenged = TRUE;

  ScriptAnswer answer;
  if (!WinHttpGetProxyForUrl(session.handle, url.c_str(), &options, &answer.info)) return false;
  if (answer.info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    // A script may name several proxies to try in turn; the first is the
    // one a single connection uses.
    *out = fromLists(answer.info.lpszProxy, answer.info.lpszProxyBypass);
  } else {
    *out = HostProxySettings{};
  }
  return true;
}

}  // namespace

HostProxySettings hostProxySettingsFor(const char* host, int port) {
  if (host == nullptr || host[0] == '\0') return {};
  InternetSettings settings;
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings.config)) return {};
  const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& config = settings.config;
  bool scripted = config.fAutoDetect ||
                  (config.lpszAutoConfigUrl != nullptr && config.lpszAutoConfigUrl[0] != L'\0');
  HostProxySettings fromScript;
  if (scripted && proxyFromScript(host, port, config, &fromScript)) return fromScript;
  return fromLists(config.lpszProxy, config.lpszProxyBypass);
}

const char* environmentValue(const char* name) {
  // Each value is kept for the program's life, so the pointer handed out
  // stays valid; the environment is read a handful of times a run.
  static std::map<std::string, std::string> values;
  auto found = values.find(name);
  if (found != values.end()) return found->second.c_str();
  std::wstring wideName = widen(name);
  const wchar_t* wide = wideName.empty() ? nullptr : _wgetenv(wideName.c_str());
  if (wide == nullptr) return nullptr;
  return values.emplace(name, narrow(wide)).first->second.c_str();
}

}  // namespace platform
