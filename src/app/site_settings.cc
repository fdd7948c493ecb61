/*
 * Turns the global settings into the structures that the page fetching and its pacing take.
 */
#include "app/site_settings.h"

#include "config/settings.h"

QuoteSite siteFromSettings(const ProxyServer& proxy) {
  QuoteSite site;
  site.proxy = proxy;
  site.host = settings.siteHost;
  // Passed on as set, even zero; only sitePortFromSettings puts 443 in its place.
  site.port = settings.sitePort;
  site.caFile = settings.siteCaFile;
  site.timeoutMs = settings.siteTimeoutSec * 1000;
  return site;
}

int32_t sitePortFromSettings() { return settings.sitePort > 0 ? settings.sitePort : 443; }

Pacing pacingFromSettings() {
  Pacing pacing;
  pacing.sleepTimeMs = settings.sleepTimeMs;
  pacing.waitTime1Sec = settings.waitTime1Sec;
  pacing.waitTimesSec = settings.waitTimesSec;
  return pacing;
}
