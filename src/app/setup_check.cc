#include "app/setup_check.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/output_folder.h"
#include "app/proxy_choice.h"
#include "app/run_log.h"
#include "app/settings_file.h"
#include "app/site_settings.h"
#include "app/startup.h"
#include "config/console_texts.h"
#include "config/market_table.h"
#include "config/message_text.h"
#include "config/settings.h"
#include "net/quote_client.h"
#include "output/failure_reason.h"
#include "output/market_job.h"
#include "platform/platform.h"
#include "text/ascii_text.h"

namespace {

// The report as it is printed: every line goes out at once, so that a
// step that then waits on the network has its predecessors on the screen.
class Report {
 public:
  void held(const char* label, const platform::ConsoleText& found) {
    line(text::kCheckOk, label, found);
  }
  void failed(const char* label, const platform::ConsoleText& reason,
              const platform::ConsoleText& remedy) {
    ++failures_;
    line(text::kCheckFailed, label, reason);
    platform::consoleWrite(stdout, fillConsoleText(text::kCheckRemedyFormat, {remedy}));
  }
  void notTried(const char* label) { line(text::kCheckSkipped, label, text::kCheckNotTried); }
  int finish() const {
    if (failures_ == 0) {
      platform::consoleWrite(stdout, text::kCheckAllWell);
      return 0;
    }
    platform::consoleWrite(
        stdout, fillText(text::kCheckFailedCountFormat, {std::to_string(failures_)}).c_str());
    return 1;
  }

 private:
  static void line(const char* mark, const char* label, const platform::ConsoleText& found) {
    platform::ConsoleText text(std::string(mark) + label + ": ");
    text += found;
    text += "\n";
    platform::consoleWrite(stdout, text);
  }
  int failures_ = 0;
};

// "v1.04" out of the banner, which is where the version is kept.
std::string programVersion() {
  const char* title = text::kBannerTitle;
  const char* start = std::strstr(title, " v");
  if (start == nullptr) return "";
  // In a title like "X v1.04 Y" the search stops at the blank before the v. Without this step the
  // next search would find that same blank and the version would be empty.
  ++start;
  const char* end = std::strchr(start, ' ');
  // A version that ends the title has no blank after it and is taken to the end of the text.
  return end != nullptr ? std::string(start, end) : std::string(start);
}

const char* encodingName(textcode::FileEncoding encoding) {
  switch (encoding) {
    case textcode::FileEncoding::kUtf8WithMark:
      return text::kCheckUtf8WithMark;
    case textcode::FileEncoding::kUtf8:
      return text::kCheckUtf8;
    case textcode::FileEncoding::kUtf16LittleEndian:
    case textcode::FileEncoding::kUtf16BigEndian:
      return text::kCheckUtf16;
    // Leaves the switch for the last return, which also answers for a value outside the list, so
    // that every path returns a name.
    case textcode::FileEncoding::kAnsi:
      break;
  }
  return text::kCheckAnsi;
}

// The places a settings file is looked for, in order, where the host has
// more than the one beside the program: one's own, beside the program, the
// machine's.
std::vector<std::string> settingsPlaces(const char* exePath, const std::string& ownFile,
                                        const std::string& machineFile) {
  if (ownFile.empty() && machineFile.empty()) return {};
  char exeFolder[platform::kPathLimit];
  char besideProgram[platform::kPathLimit];
  deriveSettingsPaths(exePath, platform::kPathSeparator, exeFolder, besideProgram,
                      platform::kPathLimit);
  return settingsFilePlaces(besideProgram);
}

void checkSettingsFile(Report& report, const char* exePath) {
  const platform::ConsoleText path = platform::hostValue(settings.settingsPath);
  // Where the host has a file of one's own, that is the place to name.
  const std::string ownFile =
      userSettingsFile(platform::userConfigFolder(), platform::kPathSeparator);
  const std::string machineFile = platform::machineSettingsFile();
  if (settings.settingsRead != 0) {
    report.held(text::kCheckSettingsLabel,
                fillConsoleText(text::kCheckSettingsFormat,
                                {path, encodingName(settings.settingsEncoding)}));
  } else if (platform::fileKindOf(settings.settingsPath) == platform::FileKind::kMissing) {
    platform::ConsoleText remedy = text::kCheckSettingsMissingRemedy;
    if (!ownFile.empty() && !machineFile.empty()) {
      remedy = fillConsoleText(text::kCheckSettingsMissingOwnOrMachineRemedyFormat,
                               {platform::hostValue(ownFile), platform::hostValue(machineFile)});
    } else if (!ownFile.empty()) {
      remedy = fillConsoleText(text::kCheckSettingsMissingOwnRemedyFormat,
                               {platform::hostValue(ownFile)});
    }
    report.failed(text::kCheckSettingsLabel,
                  fillConsoleText(text::kCheckSettingsMissingFormat, {path}), remedy);
  } else {
    report.failed(text::kCheckSettingsLabel,
                  fillConsoleText(text::kCheckSettingsUnreadableFormat, {path}),
                  text::kCheckSettingsUnreadableRemedy);
  }
  // Which file a run reads is not obvious where there are three places:
  // the order is said, so that one who edits a file learns whether it is
  // the one read.
  const std::vector<std::string> places = settingsPlaces(exePath, ownFile, machineFile);
  if (!places.empty()) {
    platform::ConsoleText joined;
    for (const std::string& place : places) {
      if (!joined.shiftJis.empty()) joined += text::kCheckListSeparator;
      joined += platform::hostValue(place);
    }
    platform::consoleWrite(stdout, fillConsoleText(text::kCheckSettingsOrderFormat, {joined}));
  }
  if (settings.unusableSetting[0] != '\0') {
    report.failed(text::kCheckValueLabel,
                  fillText(withoutLineEnd(text::kProxyUnusableFormat), {settings.unusableSetting}),
                  text::kCheckValueRemedy);
  }
  for (const SettingsNotice& notice : settingsNotices) {
    report.failed(text::kCheckValueLabel, notice.text, notice.remedy);
  }
}

// The levels of the output folder that the check made, from the top down,
// each by its full name (the folder it was made in, as the system names
// it, and the level's own name) and its identity, so that exactly these
// are removed again: never a folder that a ".." or a link in the path
// would reach by climbing the text.
struct MadeLevel {
  std::string path;
  platform::FolderIdentity identity;
};
std::vector<MadeLevel> madeLevels;
// The folder the first level was made in, to leave the made ones for.
std::string aboveMadeLevels;

int makeAndNoteDirectory(const char* path) {
  if (platform::makeDirectory(path) != 0) return -1;
  // The walk makes one level at a time, each within the current folder.
  std::string parent = platform::currentFolder();
  if (parent.empty()) {
    // Made, but with no name to find it by: left rather than guessed at.
    madeLevels.push_back({});
    return 0;
  }
  if (madeLevels.empty()) aboveMadeLevels = parent;
  if (!platform::isPathSeparator(parent.back(), platform::kPathRules)) {
    parent += platform::kPathSeparator;
  }
  const std::string full = parent + path;
  madeLevels.push_back({full, platform::folderIdentity(full.c_str())});
  return 0;
}

// Each level the walk made is removed, deepest first, when it is still the
// folder that was made there. Only empty folders go: a level another
// program filled meanwhile stays. The walk left the deepest current, which
// some hosts do not let go, so the check steps above them first.
void removeMadeLevels() {
  if (!aboveMadeLevels.empty()) platform::changeDirectory(aboveMadeLevels.c_str());
  for (auto level = madeLevels.rbegin(); level != madeLevels.rend(); ++level) {
    if (!level->identity.known) continue;
    if (platform::folderIdentity(level->path.c_str()) != level->identity) continue;
    platform::removeDirectory(level->path.c_str());
  }
  madeLevels.clear();
  aboveMadeLevels.clear();
}

// A file of its own name, made, written and removed, as the run stages
// each week's file there.
// False with the system's reason in `cause` when it cannot.
bool folderTakesAFile(const char* folder, platform::FailureCause* cause) {
  char name[platform::kPathLimit];
  const std::string prefix = std::string(folder) + "tarlox-check-";
  FILE* file = platform::createUniqueFile(prefix.c_str(), name, sizeof name);
  if (file == nullptr) {
    *cause = platform::lastFailureCause();
    return false;
  }
  bool written = std::fputs("tarlox\r\n", file) >= 0 && std::fflush(file) == 0 &&
                 std::ferror(file) == 0;
  if (!written) *cause = platform::lastFailureCause();
  platform::discardUniqueFile(file, name);
  return written && platform::fileKindOf(name) == platform::FileKind::kMissing;
}

void checkOutputFolder(Report& report) {
  const char* folder = settings.outputFolder;
  const platform::ConsoleText shown = platform::hostValue(folder);
  madeLevels.clear();
  aboveMadeLevels.clear();
  const FolderOps ops = {platform::changeDrive, platform::changeDirectory, makeAndNoteDirectory,
                         platform::kPathRules};
  if (ensureOutputFolderWith(folder, ops) != 0) {
    removeMadeLevels();
    report.failed(text::kCheckFolderLabel,
                  fillConsoleText(withoutLineEnd(text::kCannotMakeFolderFormat), {shown}),
                  text::kCheckFolderRemedy);
    return;
  }
  bool made = !madeLevels.empty();
  platform::FailureCause cause = platform::FailureCause::kOther;
  bool writable = folderTakesAFile(folder, &cause);
  removeMadeLevels();
  if (!writable) {
    report.failed(text::kCheckFolderLabel,
                  [&] {
                    platform::ConsoleText said =
                        fillConsoleText(withoutLineEnd(text::kCannotWriteFormat), {shown});
                    said += writeCauseText(cause);
                    return said;
                  }(),
                  text::kCheckFolderRemedy);
    return;
  }
  report.held(text::kCheckFolderLabel,
              fillConsoleText(
                  made ? text::kCheckFolderMadeFormat : text::kCheckFolderWritableFormat, {shown}));
}

void checkRunLog(Report& report) {
  const char* log = settings.logPath;
  if (log[0] == '\0') {
    report.held(text::kCheckLogLabel, text::kCheckNoLog);
    return;
  }
  const platform::ConsoleText shown = platform::hostValue(log);
  if (!runLogNameFits(log) || platform::tryAppendingTo(log) != 0) {
    report.failed(text::kCheckLogLabel,
                  fillConsoleText(withoutLineEnd(text::kCannotWriteFormat), {shown}),
                  text::kCheckLogRemedy);
    return;
  }
  report.held(text::kCheckLogLabel, fillConsoleText(text::kCheckLogWritableFormat, {shown}));
}

// The run's context, as the run makes it; null when its roots cannot be
// read, which the report says.
ssl_ctx_st* checkTrustedRoots(Report& report) {
  ssl_ctx_st* context = makeSiteTlsContext(settings.siteCaFile);
  const bool ownFile = settings.siteCaFile[0] != '\0';
  if (context == nullptr && ownFile) {
    report.failed(text::kCheckCertificateLabel,
                  fillConsoleText(withoutLineEnd(text::kCaFileUnreadableFormat),
                                  {platform::hostValue(settings.siteCaFile)}),
                  text::kCheckCaFileRemedy);
  } else if (context == nullptr) {
    report.failed(text::kCheckCertificateLabel, text::kCheckSystemRootsUnreadable,
                  text::kCheckSystemRootsRemedy);
  } else {
    report.held(text::kCheckCertificateLabel,
                ownFile ? platform::hostValue(settings.siteCaFile)
                        : platform::ConsoleText(text::kCheckSystemRoots));
  }
  return context;
}

// False when the run would stop at its proxy.
bool checkProxy(Report& report, ProxyServer* proxy) {
  std::string source;
  bool internetSettings = false;
  // The same call with the same settings as the run makes, so both come to the same choice. What
  // it leaves in the proxy is used later to reach the site.
  if (chooseProxy(settings.siteProxy, settings.siteHost, sitePortFromSettings(), proxy, &source,
                  &internetSettings) != 0) {
    report.failed(text::kCheckProxyLabel,
                  internetSettings
                      ? withoutLineEnd(text::kSystemProxyUnusable)
                      : fillText(withoutLineEnd(text::kProxyUnusableFormat), {source}),
                  text::kCheckProxyRemedy);
    return false;
  }
  // An empty host is how a direct connection is told, whether "none" was set or no source had a
  // value.
  if (proxy->host.empty()) {
    report.held(text::kCheckProxyLabel, text::kCheckNoProxy);
  } else {
    report.held(text::kCheckProxyLabel,
                fillText(text::kCheckProxyFormat,
                         {hostAndPort(proxy->host, proxy->port), proxy->origin}));
  }
  return true;
}

// The first market a run would fetch; null when none is selected.
const MarketEntry* checkMarkets(Report& report) {
  const MarketEntry* first = nullptr;
  std::string names;
  for (const MarketEntry& entry : marketTable) {
    if (entry.selected == 0) continue;
    // The order of the table decides, not that of the arguments: with the letters g and t the
    // first market is t. The pointer leads into the table itself and stays valid after the return.
    if (first == nullptr) first = &entry;
    if (!names.empty()) names += text::kCheckListSeparator;
    names += entry.displayName;
  }
  if (first == nullptr) {
    report.failed(text::kCheckMarketsLabel, withoutLineEnd(text::kNoMarketSelected),
                  text::kCheckMarketsRemedy);
  } else {
    report.held(text::kCheckMarketsLabel, names);
  }
  return first;
}

void showPeriodAndPacing(Report& report) {
  // These two lines show values and test nothing, so they cannot fail.
  report.held(text::kCheckPeriodLabel,
              fillText(text::kCheckPeriodFormat,
                       {settings.previousWeek != 0 ? text::kLogPreviousWeek : text::kLogThisWeek,
                        settings.catchUp != 0 ? text::kCheckCatchUpOn : text::kCheckCatchUpOff}));
  report.held(text::kCheckPacingLabel,
              fillText(text::kCheckPacingFormat,
                       {std::to_string(settings.sleepTimeMs), std::to_string(settings.waitTime1Sec),
                        std::to_string(settings.waitTimesSec),
                        std::to_string(settings.siteTimeoutSec)}));
}

// A failure of the way to the site, with where it happened.
std::string at(const std::string& place, const std::string& reason) {
  return fillText(text::kCheckPlaceFormat, {place, reason});
}

std::string noAnswerText(const char* format) {
  return fillText(format, {std::to_string(settings.siteTimeoutSec)});
}

// The steps on the way to the site from `from` on, said not to be tried:
// after one that failed they would mean nothing. The tunnel is a step only
// through a proxy.
void notTriedFrom(Report& report, AttemptStep from, bool throughProxy) {
  const struct {
    AttemptStep step;
    const char* label;
  } steps[] = {{AttemptStep::kConnect, text::kCheckConnectLabel},
               {AttemptStep::kTunnel, text::kCheckTunnelLabel},
               {AttemptStep::kHandshake, text::kCheckTlsLabel},
               {AttemptStep::kPage, text::kCheckPageLabel}};
  for (const auto& step : steps) {
    // Relies on AttemptStep's values rising in the order of the way: connect, tunnel, handshake,
    // page. From kTunnel without a proxy, the tunnel is left out and the handshake and page lines
    // are printed.
    if (step.step < from || (step.step == AttemptStep::kTunnel && !throughProxy)) continue;
    report.notTried(step.label);
  }
}

// The steps on the way to the site; false from the first that failed, the
// ones after it said not to be tried.
bool reportConnection(Report& report, const QuoteClient& client, const PageAttempt& tried) {
  const bool throughProxy = !client.site.proxy.host.empty();
  const ProxyServer& proxy = client.site.proxy;
  const std::string siteTarget = hostAndPort(bareHost(settings.siteHost), sitePortFromSettings());

  const std::string firstHop = throughProxy ? hostAndPort(proxy.host, proxy.port) : siteTarget;
  if (tried.failedAt == AttemptStep::kConnect) {
    // The first hop is the proxy: the site's settings are not the ones to
    // look at.
    const std::string remedy =
        throughProxy ? fillText(text::kCheckProxyRefusedRemedyFormat, {proxy.origin})
        : tried.timedOut ? text::kCheckNoAnswerRemedy
                         : text::kCheckRefusedRemedy;
    report.failed(text::kCheckConnectLabel,
                  at(firstHop, tried.timedOut ? noAnswerText(text::kCheckNoAnswerFormat)
                                              : text::kCheckRefused),
                  remedy);
    notTriedFrom(report, AttemptStep::kTunnel, throughProxy);
    return false;
  }
  report.held(text::kCheckConnectLabel, firstHop);

  if (throughProxy) {
    if (tried.failedAt == AttemptStep::kTunnel) {
      if (client.proxyAuthFailed != 0) {
        report.failed(text::kCheckTunnelLabel,
                      fillText(withoutLineEnd(text::kProxyAuthFailedFormat),
                               {hostAndPort(proxy.host, proxy.port), proxy.origin}),
                      text::kCheckProxyAuthRemedy);
      } else if (tried.timedOut) {
        report.failed(text::kCheckTunnelLabel,
                      at(siteTarget, noAnswerText(text::kCheckNoAnswerFormat)),
                      text::kCheckNoAnswerRemedy);
      } else {
        report.failed(text::kCheckTunnelLabel, at(siteTarget, text::kCheckTunnelRefused),
                      text::kCheckTunnelRemedy);
      }
      notTriedFrom(report, AttemptStep::kHandshake, throughProxy);
      return false;
    }
    report.held(text::kCheckTunnelLabel, fillText(text::kCheckTunnelFormat, {siteTarget}));
  }

  if (tried.failedAt == AttemptStep::kHandshake) {
    if (client.certificateRejected != 0) {
      report.failed(text::kCheckTlsLabel, at(siteTarget, withoutLineEnd(text::kCertificateRejected)),
                    text::kCheckCertificateRemedy);
    } else if (tried.timedOut) {
      report.failed(text::kCheckTlsLabel, at(siteTarget, noAnswerText(text::kCheckNoAnswerFormat)),
                    text::kCheckNoAnswerRemedy);
    } else {
      report.failed(text::kCheckTlsLabel, at(siteTarget, text::kCheckTlsFailed),
                    text::kCheckTlsRemedy);
    }
    notTriedFrom(report, AttemptStep::kPage, throughProxy);
    return false;
  }
  report.held(text::kCheckTlsLabel,
              fillText(text::kCheckTlsFormat, {hostForUrl(bareHost(settings.siteHost))}));
  return true;
}

void reportPage(Report& report, const MarketEntry& market, const PageAttempt& tried, int32_t month,
                int32_t day, int32_t rowCount) {
  const char* label = text::kCheckPageLabel;
  const std::string page = fillText(text::kCheckFirstPageFormat, {market.displayName});
  // Called once the connection is known to stand, so what is left is the request, the answer and
  // its content. The two cases here have their own texts; every other place goes on to the tests
  // below.
  switch (tried.failedAt) {
    case AttemptStep::kDone:
      // No data is a good result, as the page was read and says so. The date and row count are
      // shown only when rows came.
      if (tried.result == kFetchNoData) {
        report.held(label, fillText(text::kCheckPageNoDataFormat, {page}));
      } else if (tried.result == kFetchRows) {
        report.held(label, fillText(text::kCheckPageFormat,
                                    {page, std::to_string(month),
                                     std::to_string(day), std::to_string(rowCount)}));
      } else {
        // A first page with no row read is a table the run no longer reads.
        report.failed(label, at(page, withoutLineEnd(text::kLayoutUnknown)),
                      text::kCheckLayoutRemedy);
      }
      return;
    case AttemptStep::kRequest:
      report.failed(label, at(page, text::kCheckRequestFailed), text::kCheckPageRemedy);
      return;
    default:
      break;
  }
  // The order goes from cause to effect: an answer that ran out of time may also be cut short, and
  // an error page is also no quote page. Each is told by the first test that fits. A negative
  // status is passed over, as it is no number to show.
  if (tried.timedOut) {
    report.failed(label, at(page, noAnswerText(text::kCheckPageTimeFormat)),
                  text::kCheckPageRemedy);
  } else if (tried.status >= 0 && tried.status != 200) {
    report.failed(label, at(page, fillText(text::kCheckStatusFormat, {std::to_string(tried.status)})),
                  text::kCheckPageRemedy);
  } else if (tried.failedAt == AttemptStep::kAnswer && !tried.whole) {
    report.failed(label, at(page, text::kCheckAnswerCut), text::kCheckPageRemedy);
  } else {
    report.failed(label, at(page, text::kCheckNotQuotePage), text::kCheckPageRemedy);
  }
}

void checkSite(Report& report, const ProxyServer& proxy, ssl_ctx_st* context,
               const MarketEntry* market) {
  const bool throughProxy = !proxy.host.empty();
  // Without the roots the client would make none of its own either.
  QuoteClient client(siteFromSettings(proxy), Pacing{}, allocateAnswerBuffer, context);
  // The client looks the host up while it is being made, so the result can be read before any
  // connection is tried. Through a proxy it is the proxy's name that this machine has to find.
  const char* nameLabel = throughProxy ? text::kCheckProxyHostLabel : text::kCheckSiteHostLabel;
  const std::string name = bareHost(throughProxy ? proxy.host : settings.siteHost);
  if (client.hostNotFound != 0) {
    report.failed(nameLabel, at(name, withoutLineEnd(text::kHostNotFound)),
                  text::kCheckHostRemedy);
    notTriedFrom(report, AttemptStep::kConnect, throughProxy);
    return;
  }
  report.held(nameLabel,
              fillText(text::kCheckAddressesFormat,
                       {name, std::to_string(client.serverAddresses.size())}));
  // A null context has its failure line from checkTrustedRoots already, so the steps are only said
  // not to be tried.
  if (client.ready == 0 || context == nullptr) {
    notTriedFrom(report, AttemptStep::kConnect, throughProxy);
    return;
  }

  int32_t month = 0;
  int32_t day = 0;
  int32_t rowCount = 0;
  std::vector<QuoteRow> rows;
  PageAttempt tried;
  if (market != nullptr) {
    // A market with the scanner's code is tried with the first site code that stands behind it;
    // the report still shows the market's own name.
    int32_t siteCode =
        market->siteCode == kScannerSiteCode ? kScannerFirstSiteCode : market->siteCode;
    // Asks for page 1 of the week the run would fetch, once and without retries, so that a fault
    // shows at once.
    tried = client.tryWeekPageOnce(siteCode, 1, settings.previousWeek, &month, &day, &rowCount,
                                   rows);
  } else {
    // Nothing to ask for: the way there is still worth knowing.
    tried.failedAt = client.connectTls() == 0 ? AttemptStep::kDone : client.connectFailedAt;
    // The clock is asked only after a failure, so a connection that was made is not called timed
    // out, and before the connection is closed.
    tried.timedOut = tried.failedAt != AttemptStep::kDone && client.attemptTimeRanOut();
    client.disconnectTls();
  }
  if (!reportConnection(report, client, tried)) return;
  if (market == nullptr) {
    // The missing market was counted as a failure by checkMarkets; here the page is only said not
    // to be tried.
    notTriedFrom(report, AttemptStep::kPage, throughProxy);
    return;
  }
  reportPage(report, *market, tried, month, day, rowCount);
}

}  // namespace

bool isCheckRequest(int argc, const char* const* argv) {
  // Starts after the program's name and takes the word at any place, so it can stand beside market
  // letters, which the caller has applied by then.
  for (int i = 1; i < argc; ++i) {
    if (textcode::equalsIgnoringCase(argv[i], "/check") ||
        textcode::equalsIgnoringCase(argv[i], "--check")) {
      return true;
    }
  }
  return false;
}

int runSetupCheck(const char* exePath) {
  Report report;
  report.held(text::kCheckProgramLabel,
              fillConsoleText(text::kCheckProgramFormat,
                              {platform::hostValue(exePath), programVersion()}));
  checkSettingsFile(report, exePath);
  checkOutputFolder(report);
  checkRunLog(report);
  ssl_ctx_st* context = checkTrustedRoots(report);
  ProxyServer proxy;
  const bool proxyUsable = checkProxy(report, &proxy);
  const MarketEntry* market = checkMarkets(report);
  showPeriodAndPacing(report);
  if (proxyUsable) {
    checkSite(report, proxy, context, market);
  } else {
    report.notTried(text::kCheckSiteHostLabel);
    notTriedFrom(report, AttemptStep::kConnect, false);
  }
  releaseSiteTlsContext(context);
  return report.finish();
}
